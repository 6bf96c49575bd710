#pragma once

#include "VantreDBusMenuTypes.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class VantreDBusMenuAdaptor;

// One entry of a tray menu. An empty label makes a separator.
struct VantreMenuItem {
    QString label;
    std::function<void()> triggered;
    bool enabled = true;

    bool isSeparator() const { return label.isEmpty(); }
};

// A flat menu exported as com.canonical.dbusmenu (version 3), the form in which StatusNotifierItem hosts fetch
// an item's menu. Item ids are 1..n in order; 0 is the root. Clicks run the item's callback from the event
// loop, after the reply has gone out, so a "quit" entry does not leave the host waiting for an answer.
class VantreDBusMenu : public QObject, public QDBusContext {
    Q_OBJECT

public:
    static constexpr const char *defaultPath = "/MenuBar";

    explicit VantreDBusMenu(QObject *parent = nullptr);
    ~VantreDBusMenu() override;

    // Registers the menu object on the connection; false when the path is taken or the bus is gone.
    bool exportOn(const QDBusConnection &connection, const QString &path = QString::fromLatin1(defaultPath));
    QString path() const { return m_path; }

    void setItems(const QList<VantreMenuItem> &items);
    QList<VantreMenuItem> items() const { return m_items; }
    quint32 revision() const { return m_revision; }

    bool contains(int id) const;
    // The subtree below id (depth -1: everything, 0: the node alone), with the properties named (all when
    // none are named); nullopt for an unknown id.
    std::optional<VantreDBusMenuLayoutItem> layout(int id, int depth, const QStringList &propertyNames) const;
    std::optional<QVariantMap> properties(int id, const QStringList &propertyNames) const;
    // False for an unknown id. Only "clicked" on an enabled entry does anything.
    bool handleEvent(int id, const QString &eventId);

Q_SIGNALS:
    void triggered(int index);

private:
    QVariantMap allProperties(int id) const;

    QList<VantreMenuItem> m_items;
    quint32 m_revision = 1;
    VantreDBusMenuAdaptor *m_adaptor = nullptr;
    QDBusConnection m_connection { QString() };
    QString m_path;
};
