/*
 * Converts the dbusmenu structures to and from D-Bus arguments and registers them with QtDBus.
 * Each pair of operators must write and read the same fields in the same order, since a D-Bus
 * structure carries no field names. The layout node is recursive: its children travel inside
 * variants, which lead back to the same operators. registerTypes() has to run before QtDBus meets
 * one of these types.
 */
#include "VantreDBusMenuTypes.h"

#include <QDBusMetaType>

QDBusArgument &operator<<(QDBusArgument &argument, const VantreDBusMenuLayoutItem &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    // The element type is named up front so that a leaf still sends a well-formed empty array of
    // variants. For a root 0 with children 1 and 2, the loop writes two variants; marshalling each
    // runs this operator again, and those two write empty arrays.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const VantreDBusMenuLayoutItem &child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, VantreDBusMenuLayoutItem &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    // The caller may pass a node that already has children; without this the new ones would be
    // appended after the old.
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant variant;
        argument >> variant;
        // A child arrives as a demarshalled argument (from the bus) or as the value itself (in process).
        const QVariant value = variant.variant();
        VantreDBusMenuLayoutItem child;
        // Reading from the nested argument calls this operator again, so each pass takes in a
        // whole subtree.
        if (value.canConvert<QDBusArgument>())
            value.value<QDBusArgument>() >> child;
        else
            child = value.value<VantreDBusMenuLayoutItem>();
        item.children.append(child);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const VantreDBusMenuItem &item)
{
    // The structure brackets keep id and properties together as one element; without them a list
    // of items could not be an array of (ia{sv}).
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, VantreDBusMenuItem &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const VantreDBusMenuItemKeys &keys)
{
    argument.beginStructure();
    argument << keys.id << keys.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, VantreDBusMenuItemKeys &keys)
{
    argument.beginStructure();
    argument >> keys.id >> keys.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const VantreDBusMenuEvent &event)
{
    argument.beginStructure();
    // data is a QDBusVariant, so it goes out as a variant (v) whatever type it holds, which keeps
    // the signature fixed.
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, VantreDBusMenuEvent &event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

void VantreDBusMenuTypes::registerTypes()
{
    // The static's initialiser runs once, on the first call, even if several threads arrive
    // together; later calls do nothing.
    static const bool registered = [] {
        qDBusRegisterMetaType<VantreDBusMenuLayoutItem>();
        qDBusRegisterMetaType<VantreDBusMenuItem>();
        qDBusRegisterMetaType<VantreDBusMenuItemList>();
        qDBusRegisterMetaType<VantreDBusMenuItemKeys>();
        qDBusRegisterMetaType<VantreDBusMenuItemKeysList>();
        qDBusRegisterMetaType<VantreDBusMenuEvent>();
        qDBusRegisterMetaType<VantreDBusMenuEventList>();
        qDBusRegisterMetaType<QList<int>>();
        // Adaptor signatures spell the lists by their alias; QtDBus finds types by the spelled name.
        qRegisterMetaType<VantreDBusMenuItemList>("VantreDBusMenuItemList");
        qRegisterMetaType<VantreDBusMenuItemKeysList>("VantreDBusMenuItemKeysList");
        qRegisterMetaType<VantreDBusMenuEventList>("VantreDBusMenuEventList");
        return true;
    }();
    Q_UNUSED(registered);
}
