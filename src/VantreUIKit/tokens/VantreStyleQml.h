/*
 * Gives QML the kit's palette through a singleton that keeps no state and computes no colour
 * itself. Colours and factors without inputs are constant properties; those that depend on scheme,
 * contrast or pressed state are methods, so a binding passes the current settings and is evaluated
 * again when they change. The scheme arrives as a Boolean and is converted by vantreScheme before
 * the call is forwarded to the VantreStyle namespace.
 */
#pragma once

#include "VantreStyle.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// VantreStyle for QML. The scheme is passed as a Boolean `dark` (the environment's VantreEnvironment.dark):
// VantreStyle.cardFill(dark, increasedContrast), VantreStyle.subtleFill(dark), VantreStyle.red.
class VantreStyleQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VantreStyle)
    QML_SINGLETON
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor red READ red CONSTANT)
    Q_PROPERTY(QColor onAccent READ onAccent CONSTANT)
    Q_PROPERTY(QColor switchKnobShadow READ switchKnobShadow CONSTANT)
    Q_PROPERTY(QColor segmentShadow READ segmentShadow CONSTANT)
    Q_PROPERTY(qreal accentPressedFactor READ accentPressedFactor CONSTANT)
    Q_PROPERTY(qreal tonalPressedFactor READ tonalPressedFactor CONSTANT)
    Q_PROPERTY(qreal popoverTranslucentOpacity READ popoverTranslucentOpacity CONSTANT)

public:
    using QObject::QObject;

    // The namespace returns a reference to a shared static; returning by value here hands QML a
    // copy of its own.
    QColor green() const { return VantreStyle::green(); }
    QColor orange() const { return VantreStyle::orange(); }
    QColor red() const { return VantreStyle::red(); }
    QColor onAccent() const { return VantreStyle::onAccent(); }
    QColor switchKnobShadow() const { return VantreStyle::switchKnobShadow(); }
    QColor segmentShadow() const { return VantreStyle::segmentShadow(); }
    // Not a finished opacity but a multiplier for withOpacity: an opaque accent plate drops to
    // 0.82 while pressed.
    qreal accentPressedFactor() const { return VantreStyle::accentPressedFactor; }
    // Above 1, so pressing makes the faint tonal plate stronger: subtleFill goes from 0.09 to
    // 0.162 in the dark scheme and from 0.05 to 0.09 in the light one.
    qreal tonalPressedFactor() const { return VantreStyle::tonalPressedFactor; }
    qreal popoverTranslucentOpacity() const { return VantreStyle::popoverTranslucentOpacity; }

    Q_INVOKABLE QColor brand(bool dark) const { return VantreStyle::brand(vantreScheme(dark)); }
    // Both arguments are Booleans, so a swapped pair goes unnoticed: (true, false) is white at
    // 0.06, while (false, true) is white at 0.95.
    Q_INVOKABLE QColor cardFill(bool dark, bool increasedContrast) const
    {
        return VantreStyle::cardFill(vantreScheme(dark), increasedContrast);
    }
    Q_INVOKABLE QColor subtleFill(bool dark) const { return VantreStyle::subtleFill(vantreScheme(dark)); }
    Q_INVOKABLE QColor hairline(bool dark, bool increasedContrast) const
    {
        return VantreStyle::hairline(vantreScheme(dark), increasedContrast);
    }
    Q_INVOKABLE QColor disabledFill(bool dark) const { return VantreStyle::disabledFill(vantreScheme(dark)); }
    Q_INVOKABLE QColor disabledInk(bool dark) const { return VantreStyle::disabledInk(vantreScheme(dark)); }
    Q_INVOKABLE QColor primaryLabel(bool dark) const { return VantreStyle::primaryLabel(vantreScheme(dark)); }
    Q_INVOKABLE QColor secondaryLabel(bool dark) const { return VantreStyle::secondaryLabel(vantreScheme(dark)); }
    Q_INVOKABLE QColor popoverOpaque(bool dark) const { return VantreStyle::popoverOpaque(vantreScheme(dark)); }
    Q_INVOKABLE QColor popoverTranslucent(bool dark) const
    {
        return VantreStyle::popoverTranslucent(vantreScheme(dark));
    }
    // Order matters here too: dark comes first, then pressed. A pressed switch in the light scheme
    // is (false, true), black at 0.13.
    Q_INVOKABLE QColor switchWell(bool dark, bool pressed) const
    {
        return VantreStyle::switchWell(vantreScheme(dark), pressed);
    }
    // The only argument is the pressed state, not the scheme; passing dark by habit would show the
    // pressed knob throughout the dark scheme.
    Q_INVOKABLE QColor switchKnob(bool pressed) const { return VantreStyle::switchKnob(pressed); }
    Q_INVOKABLE QColor toolTipFill(bool dark) const { return VantreStyle::toolTipFill(vantreScheme(dark)); }
    Q_INVOKABLE QColor toolTipShadow(bool dark) const { return VantreStyle::toolTipShadow(vantreScheme(dark)); }
    Q_INVOKABLE QColor menuShadow(bool dark) const { return VantreStyle::menuShadow(vantreScheme(dark)); }
    // Scales the colour's opacity instead of setting it: a factor of 0.5 on a colour at 0.5 gives
    // 0.25, and a fully transparent colour stays transparent whatever the factor.
    Q_INVOKABLE QColor withOpacity(const QColor &color, qreal factor) const
    {
        return VantreStyle::withOpacity(color, factor);
    }
    // The second argument is the scheme here but the contrast in cardHighlightStroke, so the two
    // calls for one card take different Booleans.
    Q_INVOKABLE QColor cardHighlightFill(const QColor &highlight, bool dark) const
    {
        return VantreStyle::cardHighlightFill(highlight, vantreScheme(dark));
    }
    // An opaque highlight gives an outline at 0.34, or 0.55 under increased contrast, in either
    // scheme.
    Q_INVOKABLE QColor cardHighlightStroke(const QColor &highlight, bool increasedContrast) const
    {
        return VantreStyle::cardHighlightStroke(highlight, increasedContrast);
    }
};
