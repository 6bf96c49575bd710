#pragma once

#include "VantreMotion.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// One of the kit's animations as a QML value: `enabled` false and `duration` 0 when the animation is absent
// (reduced motion), otherwise true and the duration in milliseconds (QML's unit).
class VantreAnimationQml {
    Q_GADGET
    QML_VALUE_TYPE(vantreAnimation)
    Q_PROPERTY(bool enabled READ enabled CONSTANT FINAL)
    Q_PROPERTY(int duration READ duration CONSTANT FINAL)

public:
    VantreAnimationQml() = default;
    explicit VantreAnimationQml(const std::optional<VantreAnimation> &animation)
        : m_enabled(animation.has_value())
        , m_duration(animation ? animation->durationMs() : 0)
    {
    }

    bool enabled() const { return m_enabled; }
    int duration() const { return m_duration; }

    bool operator==(const VantreAnimationQml &) const = default;

private:
    bool m_enabled = false;
    int m_duration = 0;
};

// VantreMotion for QML. Views animate a value with VantreEase, which takes one of these animations:
//
//     VantreEase on scale { motion: VantreMotion.quick(reduceMotion) }
class VantreMotionQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VantreMotion)
    QML_SINGLETON
    // Control points for NumberAnimation's easing.bezierCurve (Easing.Bezier): the kit's ease-out.
    Q_PROPERTY(QVariantList easeOutCurve READ easeOutCurve CONSTANT)

public:
    using QObject::QObject;

    QVariantList easeOutCurve() const { return { 0.0, 0.0, 0.58, 1.0, 1.0, 1.0 }; }

    Q_INVOKABLE VantreAnimationQml quick(bool reduceMotion) const
    {
        return VantreAnimationQml(VantreMotion::quick(reduceMotion));
    }
    Q_INVOKABLE VantreAnimationQml transition(bool reduceMotion) const
    {
        return VantreAnimationQml(VantreMotion::transition(reduceMotion));
    }
};
