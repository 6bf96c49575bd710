/*
 * Presents the tray item on D-Bus by handing each property read and each host call straight to the
 * item. The adaptor keeps no copy of any value, so a property read through it gives whatever the
 * item holds at that moment. Calls arrive as slots and end in the item's handle methods with their
 * arguments unchanged.
 */
#include "VantreStatusNotifierItemAdaptor.h"

#include "VantreStatusNotifierItem.h"

// The item is both the QObject parent and the target: QtDBus finds adaptors among the children of
// a registered object, and the parent deletes this one, so m_item stays valid for the adaptor's
// life.
VantreStatusNotifierItemAdaptor::VantreStatusNotifierItemAdaptor(VantreStatusNotifierItem *item)
    : QDBusAbstractAdaptor(item)
    , m_item(item)
{
}

QString VantreStatusNotifierItemAdaptor::category() const
{
    return m_item->category();
}
QString VantreStatusNotifierItemAdaptor::id() const
{
    return m_item->id();
}
QString VantreStatusNotifierItemAdaptor::title() const
{
    return m_item->title();
}
QString VantreStatusNotifierItemAdaptor::status() const
{
    return m_item->status();
}
QString VantreStatusNotifierItemAdaptor::iconName() const
{
    return m_item->iconName();
}
QString VantreStatusNotifierItemAdaptor::iconThemePath() const
{
    return m_item->iconThemePath();
}
QList<VantreSniPixmap> VantreStatusNotifierItemAdaptor::iconPixmap() const
{
    return m_item->iconPixmaps();
}
VantreSniToolTip VantreStatusNotifierItemAdaptor::toolTip() const
{
    return m_item->toolTip();
}
QDBusObjectPath VantreStatusNotifierItemAdaptor::menu() const
{
    return m_item->menu();
}
QString VantreStatusNotifierItemAdaptor::label() const
{
    return m_item->label();
}
QString VantreStatusNotifierItemAdaptor::labelGuide() const
{
    return m_item->labelGuide();
}

void VantreStatusNotifierItemAdaptor::Activate(int x, int y)
{
    m_item->handleActivate(x, y);
}
void VantreStatusNotifierItemAdaptor::SecondaryActivate(int x, int y)
{
    m_item->handleSecondaryActivate(x, y);
}
void VantreStatusNotifierItemAdaptor::ContextMenu(int x, int y)
{
    m_item->handleContextMenu(x, y);
}
void VantreStatusNotifierItemAdaptor::Scroll(int delta, const QString &orientation)
{
    m_item->handleScroll(delta, orientation);
}
void VantreStatusNotifierItemAdaptor::ProvideXdgActivationToken(const QString &token)
{
    m_item->handleActivationToken(token);
}
