#pragma once

#include "VantreMotion.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// VantreMotion for QML. An animation is a value {enabled, duration}: duration in milliseconds (QML's unit),
// enabled false and duration 0 when the animation is absent (reduced motion). Typical use:
//
//     Behavior on scale {
//         enabled: VantreMotion.quick(reduceMotion).enabled
//         NumberAnimation {
//             duration: VantreMotion.quickDuration(reduceMotion)
//             easing.type: Easing.Bezier
//             easing.bezierCurve: VantreMotion.easeOutCurve
//         }
//     }
class VantreMotionQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VantreMotion)
    QML_SINGLETON
    // Control points for NumberAnimation's easing.bezierCurve (Easing.Bezier): the kit's ease-out.
    Q_PROPERTY(QVariantList easeOutCurve READ easeOutCurve CONSTANT)

public:
    using QObject::QObject;

    QVariantList easeOutCurve() const { return { 0.0, 0.0, 0.58, 1.0, 1.0, 1.0 }; }

    Q_INVOKABLE QVariantMap quick(bool reduceMotion) const { return toMap(VantreMotion::quick(reduceMotion)); }
    Q_INVOKABLE QVariantMap transition(bool reduceMotion) const
    {
        return toMap(VantreMotion::transition(reduceMotion));
    }
    // The same durations as plain numbers of milliseconds; 0 when absent.
    Q_INVOKABLE int quickDuration(bool reduceMotion) const { return durationMs(VantreMotion::quick(reduceMotion)); }
    Q_INVOKABLE int transitionDuration(bool reduceMotion) const
    {
        return durationMs(VantreMotion::transition(reduceMotion));
    }

private:
    static int durationMs(const std::optional<VantreAnimation> &animation)
    {
        return animation ? animation->durationMs() : 0;
    }
    static QVariantMap toMap(const std::optional<VantreAnimation> &animation)
    {
        return { { QStringLiteral("enabled"), animation.has_value() },
            { QStringLiteral("duration"), durationMs(animation) } };
    }
};
