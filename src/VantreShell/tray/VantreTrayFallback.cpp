/*
 * Keeps the icon, tooltip and menu on its own side and passes them to a QSystemTrayIcon that is
 * made only when first shown. Setters may therefore be called before or after that moment. Hiding
 * keeps the object for the next show.
 */
#include "VantreTrayFallback.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

VantreTrayFallback::VantreTrayFallback(QObject *parent)
    : QObject(parent)
{
}

VantreTrayFallback::~VantreTrayFallback()
{
    // The tray icon is made without a parent, so it is deleted here; null is fine.
    delete m_tray;
}

void VantreTrayFallback::setIcon(const QIcon &icon)
{
    m_icon = icon;
    if (m_tray)
        m_tray->setIcon(icon);
}

void VantreTrayFallback::setToolTip(const QString &toolTip)
{
    m_toolTip = toolTip;
    if (m_tray)
        m_tray->setToolTip(toolTip);
}

void VantreTrayFallback::setContextMenu(QMenu *menu)
{
    m_menu = menu;
    if (m_tray)
        m_tray->setContextMenu(menu);
}

bool VantreTrayFallback::isVisible() const
{
    return m_tray && m_tray->isVisible();
}

void VantreTrayFallback::setVisible(bool visible)
{
    if (!visible) {
        if (m_tray)
            m_tray->hide();
        return;
    }
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(m_icon);
        m_tray->setToolTip(m_toolTip);
        // The QPointer is null if the caller has destroyed the menu since setting it.
        if (m_menu)
            m_tray->setContextMenu(m_menu);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Other reasons, such as a double click or a context-menu request, are not passed on.
            if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::MiddleClick)
                return;
            const QRect geometry = m_tray->geometry();
            // A 24 by 24 icon at (100, 0) gives the anchor (111, 23).
            Q_EMIT activated(geometry.isValid() ? QPoint(geometry.center().x(), geometry.bottom()) : QCursor::pos());
        });
    }
    m_tray->show();
}
