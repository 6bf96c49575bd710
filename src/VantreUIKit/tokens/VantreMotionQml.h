#pragma once

#include "VantreAnimationQml.h"
#include "VantreMotion.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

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
