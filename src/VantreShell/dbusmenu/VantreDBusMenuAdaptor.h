/*
 * Publishes a menu on D-Bus: the slots are the calls a host makes, the signals tell it what
 * changed, and the properties are read on request. QtDBus builds the bus signatures from these
 * declarations, so parameter types and their order are the wire format. The structured arguments
 * need the registrations of VantreDBusMenuTypes::registerTypes() before they can be marshalled.
 */
#pragma once

#include "VantreDBusMenuTypes.h"

#include <QDBusAbstractAdaptor>
#include <QList>

class VantreDBusMenu;

// The com.canonical.dbusmenu interface over a VantreDBusMenu. Unknown ids get an InvalidArgs error, as hosts
// expect from the reference implementation.
class VantreDBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit VantreDBusMenuAdaptor(VantreDBusMenu *menu);

    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    // QtDBus sends the return value first and then every non-const reference parameter, so the
    // reply holds the uint followed by layout. Making layout const would turn it into an input.
    uint GetLayout(
        int parentId, int recursionDepth, const QStringList &propertyNames, VantreDBusMenuLayoutItem &layout);
    VantreDBusMenuItemList GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames);
    QDBusVariant GetProperty(int id, const QString &name);
    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp);
    QList<int> EventGroup(const VantreDBusMenuEventList &events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors);

Q_SIGNALS:
    void ItemsPropertiesUpdated(
        const VantreDBusMenuItemList &updatedProps, const VantreDBusMenuItemKeysList &removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    void unknownId(int id);
    void sendError(const QString &message);

    VantreDBusMenu *m_menu;
};
