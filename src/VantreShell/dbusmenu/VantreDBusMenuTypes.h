#pragma once

#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The structures of the com.canonical.dbusmenu interface.

// A node of the menu tree (ia{sv}av): the children travel as variants that each hold a node.
struct VantreDBusMenuLayoutItem {
    qint32 id = 0;
    QVariantMap properties;
    QList<VantreDBusMenuLayoutItem> children;
};

// One item's properties (ia{sv}).
struct VantreDBusMenuItem {
    qint32 id = 0;
    QVariantMap properties;
};

// The names of the properties an item lost (ias).
struct VantreDBusMenuItemKeys {
    qint32 id = 0;
    QStringList properties;
};

// One event of an EventGroup call (isvu).
struct VantreDBusMenuEvent {
    qint32 id = 0;
    QString eventId;
    QDBusVariant data;
    quint32 timestamp = 0;
};

using VantreDBusMenuItemList = QList<VantreDBusMenuItem>;
using VantreDBusMenuItemKeysList = QList<VantreDBusMenuItemKeys>;
using VantreDBusMenuEventList = QList<VantreDBusMenuEvent>;

Q_DECLARE_METATYPE(VantreDBusMenuLayoutItem)
Q_DECLARE_METATYPE(VantreDBusMenuItem)
Q_DECLARE_METATYPE(VantreDBusMenuItemKeys)
Q_DECLARE_METATYPE(VantreDBusMenuEvent)

QDBusArgument &operator<<(QDBusArgument &argument, const VantreDBusMenuLayoutItem &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, VantreDBusMenuLayoutItem &item);
QDBusArgument &operator<<(QDBusArgument &argument, const VantreDBusMenuItem &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, VantreDBusMenuItem &item);
QDBusArgument &operator<<(QDBusArgument &argument, const VantreDBusMenuItemKeys &keys);
const QDBusArgument &operator>>(const QDBusArgument &argument, VantreDBusMenuItemKeys &keys);
QDBusArgument &operator<<(QDBusArgument &argument, const VantreDBusMenuEvent &event);
const QDBusArgument &operator>>(const QDBusArgument &argument, VantreDBusMenuEvent &event);

namespace VantreDBusMenuTypes {
// Registers the structures with QtDBus; safe to call more than once.
void registerTypes();
} // namespace VantreDBusMenuTypes
