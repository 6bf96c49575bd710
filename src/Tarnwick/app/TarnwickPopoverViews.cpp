/*
 * Names the popover's QML inside the program's own resources, so no file on disk is needed.
 */
#include "TarnwickPopoverViews.h"

QUrl TarnwickPopoverViews::popoverViewUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/TarnwickPopoverView.qml"));
}
