/*
 * Gives QML the popover frame's measures and colours through a singleton that keeps no state.
 * Fixed measures are constant properties, while colours that depend on the scheme are methods,
 * which turn a Boolean into a VantreScheme and forward it. The numbers themselves stay in the
 * VantrePopoverFrame namespace.
 */
#pragma once

#include "VantrePopoverFrame.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// VantrePopoverFrame for QML: VantrePopoverFrame.cornerRadius, VantrePopoverFrame.outline(dark).
class VantrePopoverFrameQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VantrePopoverFrame)
    QML_SINGLETON
    Q_PROPERTY(qreal cornerRadius READ cornerRadius CONSTANT)
    Q_PROPERTY(qreal outlineWidth READ outlineWidth CONSTANT)
    Q_PROPERTY(qreal opaqueOutlineWidth READ opaqueOutlineWidth CONSTANT)
    Q_PROPERTY(qreal shadowBlur READ shadowBlur CONSTANT)
    Q_PROPERTY(qreal shadowOffsetY READ shadowOffsetY CONSTANT)

public:
    using QObject::QObject;

    // The namespace must be spelled out in these getters: a bare cornerRadius would name the
    // member function itself.
    qreal cornerRadius() const { return VantrePopoverFrame::cornerRadius; }
    qreal outlineWidth() const { return VantrePopoverFrame::outlineWidth; }
    qreal opaqueOutlineWidth() const { return VantrePopoverFrame::opaqueOutlineWidth; }
    qreal shadowBlur() const { return VantrePopoverFrame::shadowBlur; }
    qreal shadowOffsetY() const { return VantrePopoverFrame::shadowOffsetY; }

    // A QML binding that calls this is evaluated again when the property passed as dark changes.
    // True gives white at 0.14, false white at 0.65.
    Q_INVOKABLE QColor outline(bool dark) const { return VantrePopoverFrame::outline(vantreScheme(dark)); }
    Q_INVOKABLE QColor shadow(bool dark) const { return VantrePopoverFrame::shadow(vantreScheme(dark)); }
    Q_INVOKABLE QColor opaqueOutline(bool dark) const { return VantrePopoverFrame::opaqueOutline(vantreScheme(dark)); }
};
