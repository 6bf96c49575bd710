/*
 * Computes the kit's colours from literal channel values, choosing by scheme, contrast or pressed
 * state. Small local helpers build the plain, white and black colours, and most neutral plates and
 * inks differ only in the opacity they pass. Derived colours, such as the translucent popover and
 * the card highlights, go through withOpacity, which scales the opacity a colour already has.
 */
#include "VantreStyle.h"

#include <algorithm>

namespace {

// Channels and opacity run from 0 to 1; QColor returns an invalid colour for an opacity outside
// that range. The casts make the narrowing to fromRgbF's float parameters explicit.
QColor rgb(double r, double g, double b, double a = 1.0)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

QColor white(double a)
{
    return rgb(1, 1, 1, a);
}

QColor black(double a)
{
    return rgb(0, 0, 0, a);
}

bool isDark(VantreScheme scheme)
{
    return scheme == VantreScheme::dark;
}

} // namespace

namespace VantreStyle {

QColor brand(VantreScheme scheme)
{
    return isDark(scheme) ? rgb(0.22, 0.58, 1.0) : rgb(0.04, 0.46, 0.98);
}

QColor cardFill(VantreScheme scheme, bool increasedContrast)
{
    if (isDark(scheme))
        return white(increasedContrast ? 0.11 : 0.06);
    return white(increasedContrast ? 0.95 : 0.70);
}

QColor subtleFill(VantreScheme scheme)
{
    return isDark(scheme) ? white(0.09) : black(0.05);
}

QColor hairline(VantreScheme scheme, bool increasedContrast)
{
    if (isDark(scheme))
        return white(increasedContrast ? 0.32 : 0.10);
    return black(increasedContrast ? 0.26 : 0.08);
}

QColor disabledFill(VantreScheme scheme)
{
    return isDark(scheme) ? white(0.10) : black(0.08);
}

QColor disabledInk(VantreScheme scheme)
{
    return isDark(scheme) ? white(0.38) : black(0.34);
}

// Function-local statics: C++ guarantees a thread-safe one-time initialisation on first use.
const QColor &green()
{
    // The static lives until the program ends, so the returned reference stays good for callers
    // that keep it.
    static const QColor color = rgb(0.16, 0.72, 0.32);
    return color;
}

const QColor &orange()
{
    static const QColor color = rgb(0.96, 0.52, 0.0);
    return color;
}

const QColor &red()
{
    static const QColor color = rgb(0.92, 0.24, 0.20);
    return color;
}

QColor primaryLabel(VantreScheme scheme)
{
    return isDark(scheme) ? white(0.85) : black(0.85);
}

QColor secondaryLabel(VantreScheme scheme)
{
    return isDark(scheme) ? white(0.55) : black(0.50);
}

QColor popoverOpaque(VantreScheme scheme)
{
    // No opacity is passed, so it defaults to 1; popoverTranslucent relies on this to end up at
    // exactly its own factor.
    return isDark(scheme) ? rgb(0.145, 0.149, 0.165) : rgb(0.96, 0.965, 0.978);
}

QColor popoverTranslucent(VantreScheme scheme)
{
    // Opacity 1 times 0.86 gives 0.86, and a change to the opaque colour carries over by itself.
    return withOpacity(popoverOpaque(scheme), popoverTranslucentOpacity);
}

QColor onAccent()
{
    return white(1);
}

QColor switchWell(VantreScheme scheme, bool pressed)
{
    if (isDark(scheme))
        return white(pressed ? 0.20 : 0.15);
    return black(pressed ? 0.13 : 0.09);
}

QColor switchKnob(bool pressed)
{
    return pressed ? rgb(0.96, 0.96, 0.96) : white(1);
}

QColor switchKnobShadow()
{
    return black(0.28);
}

QColor segmentShadow()
{
    return black(0.14);
}

QColor toolTipFill(VantreScheme scheme)
{
    // The fourth value is the plate's opacity, which is part of the colour; scaling it with
    // withOpacity starts from 0.98, not 1.
    return isDark(scheme) ? rgb(0.20, 0.205, 0.22, 0.98) : rgb(0.985, 0.985, 0.99, 0.98);
}

QColor toolTipShadow(VantreScheme scheme)
{
    return black(isDark(scheme) ? 0.35 : 0.16);
}

QColor menuShadow(VantreScheme scheme)
{
    return black(isDark(scheme) ? 0.45 : 0.18);
}

QColor withOpacity(const QColor &color, double factor)
{
    QColor result = color;
    // The clamp matters for factors above 1: the tonal factor 1.8 takes 0.09 to 0.162, but would
    // take 0.98 to 1.764, which setAlphaF does not accept as an opacity.
    result.setAlphaF(float(std::clamp(color.alphaF() * factor, 0.0, 1.0)));
    return result;
}

double highlightFillFactor(VantreScheme scheme)
{
    return isDark(scheme) ? 0.13 : 0.10;
}

double highlightStrokeFactor(bool increasedContrast)
{
    return increasedContrast ? 0.55 : 0.34;
}

QColor cardHighlightFill(const QColor &highlight, VantreScheme scheme)
{
    // The factor multiplies the highlight's own opacity: an opaque colour ends at 0.13 in the dark
    // scheme, one at half opacity at 0.065.
    return withOpacity(highlight, highlightFillFactor(scheme));
}

QColor cardHighlightStroke(const QColor &highlight, bool increasedContrast)
{
    return withOpacity(highlight, highlightStrokeFactor(increasedContrast));
}

} // namespace VantreStyle
