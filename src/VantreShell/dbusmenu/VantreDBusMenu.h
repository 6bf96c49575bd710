#pragma once

#include "VantreDBusMenuTypes.h"
#include "VantreMenuItem.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class VantreDBusMenuAdaptor;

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
    // False for an unknown id. "clicked" on an enabled entry runs it; "opened" on the root reports the menu open.
    bool handleEvent(int id, const QString &eventId);
    // A host is about to show the menu (AboutToShow or "opened" on the root; hosts send one or both).
    void handleAboutToShow(int id);

Q_SIGNALS:
    void triggered(int index);
    // The host shows the menu now, usually below the item that was just clicked.
    void aboutToShow();

private:
    QVariantMap allProperties(int id) const;

    QList<VantreMenuItem> m_items;
    quint32 m_revision = 1;
    VantreDBusMenuAdaptor *m_adaptor = nullptr;
    QDBusConnection m_connection { QString() };
    QString m_path;
};
