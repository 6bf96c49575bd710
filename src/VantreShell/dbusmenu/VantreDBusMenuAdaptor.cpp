/*
 * Translates dbusmenu calls into lookups on the menu object and turns their failures into replies.
 * Calls about a single item answer an unknown id with a D-Bus error, while the group calls skip or
 * collect such ids, so one stale id does not spoil the batch. The menu is also the QObject parent,
 * which ties the adaptor's lifetime to it.
 */
#include "VantreDBusMenuAdaptor.h"

#include "VantreDBusMenu.h"

#include <QGuiApplication>

VantreDBusMenuAdaptor::VantreDBusMenuAdaptor(VantreDBusMenu *menu)
    : QDBusAbstractAdaptor(menu)
    , m_menu(menu)
{
}

QString VantreDBusMenuAdaptor::textDirection() const
{
    // Read on each request, so the answer follows the application's current layout direction.
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
}

void VantreDBusMenuAdaptor::sendError(const QString &message)
{
    // QtDBus keeps the call's context on the exported object, not on its adaptors.
    if (m_menu->calledFromDBus())
        m_menu->sendErrorReply(QDBusError::InvalidArgs, message);
}

void VantreDBusMenuAdaptor::unknownId(int id)
{
    sendError(QStringLiteral("No menu item with id %1").arg(id));
}

uint VantreDBusMenuAdaptor::GetLayout(
    int parentId, int recursionDepth, const QStringList &propertyNames, VantreDBusMenuLayoutItem &layout)
{
    const auto node = m_menu->layout(parentId, recursionDepth, propertyNames);
    if (!node) {
        unknownId(parentId);
        // A placeholder: on a D-Bus call the error reply has already been sent in its place.
        return 0;
    }
    layout = *node;
    // The revision lets the host match this layout with the LayoutUpdated signals it receives.
    return m_menu->revision();
}

VantreDBusMenuItemList VantreDBusMenuAdaptor::GetGroupProperties(
    const QList<int> &ids, const QStringList &propertyNames)
{
    VantreDBusMenuItemList result;
    // An empty id list asks for every item, as in the reference implementation.
    QList<int> wanted = ids;
    if (wanted.isEmpty()) {
        // Starts at 0 to include the root, so two items give ids 0, 1 and 2.
        for (int id = 0; id <= m_menu->items().size(); ++id)
            wanted.append(id);
    }
    for (int id : wanted) {
        // Unknown ids are dropped silently, so the result may be shorter than the request.
        if (const auto properties = m_menu->properties(id, propertyNames))
            result.append({ id, *properties });
    }
    return result;
}

QDBusVariant VantreDBusMenuAdaptor::GetProperty(int id, const QString &name)
{
    const auto properties = m_menu->properties(id, { name });
    if (!properties) {
        unknownId(id);
        return QDBusVariant(QString());
    }
    // A known id lacking the property gives an empty map, not nullopt, which keeps the two errors
    // apart. Asking a separator for "label" ends here.
    if (!properties->contains(name)) {
        sendError(QStringLiteral("Menu item %1 has no property %2").arg(id).arg(name));
        return QDBusVariant(QString());
    }
    return QDBusVariant(properties->value(name));
}

void VantreDBusMenuAdaptor::Event(int id, const QString &eventId, const QDBusVariant &, uint)
{
    // The event's data and timestamp are ignored; only the id and event name matter.
    if (!m_menu->handleEvent(id, eventId))
        unknownId(id);
}

QList<int> VantreDBusMenuAdaptor::EventGroup(const VantreDBusMenuEventList &events)
{
    QList<int> idErrors;
    for (const VantreDBusMenuEvent &event : events) {
        // A bad id does not stop the events after it, and one sent twice is listed twice.
        if (!m_menu->handleEvent(event.id, event.eventId))
            idErrors.append(event.id);
    }
    return idErrors;
}

bool VantreDBusMenuAdaptor::AboutToShow(int id)
{
    if (!m_menu->contains(id))
        unknownId(id);
    // The layout never changes behind the host's back: LayoutUpdated announces every change.
    return false;
}

QList<int> VantreDBusMenuAdaptor::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
{
    idErrors.clear();
    for (int id : ids) {
        if (!m_menu->contains(id))
            idErrors.append(id);
    }
    // Unknown ids go out through idErrors; the empty return value says that no menu needs fetching
    // again.
    return {};
}
