/*
 * Gives QML the kit's spacings, radii and line widths through a singleton that keeps no state.
 * Each getter reads one compile-time constant, so the properties can be CONSTANT and need no
 * change signal. The one choice made at run time, the line width for a contrast setting, is a
 * method instead. A new measure needs its constant in the namespace, a property and a getter here.
 */
#pragma once

#include "VantrePrimitive.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// VantrePrimitive for QML: VantrePrimitive.s8, VantrePrimitive.r6 (6.5), VantrePrimitive.lineWidth(contrast).
class VantrePrimitiveQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VantrePrimitive)
    QML_SINGLETON
    Q_PROPERTY(qreal s4 READ s4 CONSTANT)
    Q_PROPERTY(qreal s8 READ s8 CONSTANT)
    Q_PROPERTY(qreal s10 READ s10 CONSTANT)
    Q_PROPERTY(qreal s12 READ s12 CONSTANT)
    Q_PROPERTY(qreal s14 READ s14 CONSTANT)
    Q_PROPERTY(qreal s16 READ s16 CONSTANT)
    Q_PROPERTY(qreal r6 READ r6 CONSTANT)
    Q_PROPERTY(qreal r8 READ r8 CONSTANT)
    Q_PROPERTY(qreal r10 READ r10 CONSTANT)
    Q_PROPERTY(qreal r12 READ r12 CONSTANT)
    Q_PROPERTY(qreal r16 READ r16 CONSTANT)
    Q_PROPERTY(qreal minIconHit READ minIconHit CONSTANT)
    Q_PROPERTY(qreal hairlineWidth READ hairlineWidth CONSTANT)
    Q_PROPERTY(qreal strongLineWidth READ strongLineWidth CONSTANT)

public:
    using QObject::QObject;

    qreal s4() const { return VantrePrimitive::s4; }
    qreal s8() const { return VantrePrimitive::s8; }
    qreal s10() const { return VantrePrimitive::s10; }
    qreal s12() const { return VantrePrimitive::s12; }
    qreal s14() const { return VantrePrimitive::s14; }
    qreal s16() const { return VantrePrimitive::s16; }
    // Not a whole number, so sizes computed from it should stay real in QML: a plate rounded to a
    // full half circle is 13 high, not 12.
    qreal r6() const { return VantrePrimitive::r6; }
    qreal r8() const { return VantrePrimitive::r8; }
    qreal r10() const { return VantrePrimitive::r10; }
    qreal r12() const { return VantrePrimitive::r12; }
    qreal r16() const { return VantrePrimitive::r16; }
    qreal minIconHit() const { return VantrePrimitive::minIconHit; }
    // Fixed widths that ignore the contrast setting. A line that must follow it takes lineWidth(),
    // which gives 0.5 for false and 1.0 for true.
    qreal hairlineWidth() const { return VantrePrimitive::hairlineWidth; }
    qreal strongLineWidth() const { return VantrePrimitive::strongLineWidth; }

    // strongLineWidth under increased contrast, hairlineWidth otherwise.
    Q_INVOKABLE qreal lineWidth(bool increasedContrast) const { return VantrePrimitive::lineWidth(increasedContrast); }
};
