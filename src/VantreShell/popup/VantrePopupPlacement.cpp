/*
 * Picks the point a tray popup belongs to and turns it into a rectangle on the screen. anchor()
 * chooses between hint and pointer, trayCorner() derives a point from the room a panel takes, and
 * place() accepts either result. Everything is arithmetic on the arguments, with no state kept.
 */
#include "VantrePopupPlacement.h"

#include <algorithm>
#include <cstdlib>

QPoint VantrePopupPlacement::clamped(qint64 x, qint64 y)
{
    return QPoint(int(std::clamp<qint64>(x, -coordinateLimit, coordinateLimit)),
        int(std::clamp<qint64>(y, -coordinateLimit, coordinateLimit)));
}

QPoint VantrePopupPlacement::anchor(const QPoint &rawHint, const QPoint &rawPointer)
{
    const QPoint hint = clamped(rawHint);
    const QPoint pointer = clamped(rawPointer);
    // A null hint counts as no hint, even with the pointer close to the origin.
    if (hint.isNull())
        return pointer;
    const QPoint distance = hint - pointer;
    if (std::abs(distance.x()) > pointerTolerance || std::abs(distance.y()) > pointerTolerance)
        return pointer;
    return hint;
}

QRect VantrePopupPlacement::place(
    const QPoint &rawAnchor, const QSize &size, const QRect &screenGeometry, const QRect &availableGeometry)
{
    const QPoint anchor = clamped(rawAnchor);
    const bool above = anchor.y() > screenGeometry.center().y();
    int x = anchor.x() - size.width() / 2;
    int y = above ? anchor.y() - gap - size.height() : anchor.y() + gap;

    // right() is the last pixel inside, hence the + 1 below. On a free screen 1920 wide, a popup
    // 360 wide anchored at x = 1919 starts at 1739 and moves to 1914 - 360 = 1554.
    const QRect area = (availableGeometry.isValid() ? availableGeometry : screenGeometry)
                           .adjusted(edgeGap, edgeGap, -edgeGap, -edgeGap);
    // max() last, so an oversized popup stays anchored at the area's top-left corner.
    x = std::max(std::min(x, area.right() + 1 - size.width()), area.left());
    y = std::max(std::min(y, area.bottom() + 1 - size.height()), area.top());
    return QRect(QPoint(x, y), size);
}

QPoint VantrePopupPlacement::trayCorner(const QRect &screen, const QRect &rawAvailable)
{
    const QRect available = rawAvailable.isValid() ? rawAvailable.intersected(screen) : screen;
    const int top = available.top() - screen.top();
    const int bottom = screen.bottom() - available.bottom();
    const int left = available.left() - screen.left();
    const int right = screen.right() - available.right();
    // Ties go to the bottom, then top, then right. A 40 pixel panel below a 1920 x 1080 screen
    // gives (1919, 1060).
    if (bottom > 0 && bottom >= std::max({ top, left, right }))
        return QPoint(screen.right(), available.bottom() + 1 + bottom / 2);
    if (top > 0 && top >= std::max(left, right))
        return QPoint(screen.right(), screen.top() + top / 2);
    if (right > 0 && right >= left)
        return QPoint(available.right() + 1 + right / 2, screen.bottom());
    if (left > 0)
        return QPoint(screen.left() + left / 2, screen.bottom());
    return screen.topRight();
}
