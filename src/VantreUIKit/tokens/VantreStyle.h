#pragma once

#include "VantreScheme.h"

#include <QColor>

// The kit's colour palette: sRGB colours as pure functions of the colour scheme and, for the card plate and
// lines, of the increased-contrast setting. Every function returns the same colour for the same inputs and
// keeps no state, so any thread may call them.
namespace VantreStyle {

// Default plate of the accent button.
QColor brand(VantreScheme scheme);
// Card plate. White in both schemes: a milky plate on the light popover, a faint wash on the dark one.
QColor cardFill(VantreScheme scheme, bool increasedContrast);
// Hover plate of the icon button, plate of the tonal button, plate of the search field.
QColor subtleFill(VantreScheme scheme);
// Card outline and divider.
QColor hairline(VantreScheme scheme, bool increasedContrast);
// Plate of a disabled accent button. Equal in value to the standard hairline, but a separate token.
QColor disabledFill(VantreScheme scheme);
// Label of a disabled accent or tonal button.
QColor disabledInk(VantreScheme scheme);

// Status colours of the application's views; the same in both schemes. Created once, on first use.
const QColor &green();
const QColor &orange();
const QColor &red();

// Label colours of a native light or dark desktop, for text and symbols that the platform would draw in its
// adaptive label colours: primary is the default text colour, secondary the dimmed one.
// Light: black at 0.85 and black at 0.50. Dark: white at 0.85 and white at 0.55.
QColor primaryLabel(VantreScheme scheme);
QColor secondaryLabel(VantreScheme scheme);

// The popover background where it is drawn opaque (preview, reduced transparency, increased contrast).
QColor popoverOpaque(VantreScheme scheme);
// The popover background over a compositor: the opaque colour at popoverTranslucentOpacity, which lets the
// desktop (blurred, where the window manager blurs behind the window) show through a little.
inline constexpr double popoverTranslucentOpacity = 0.86;
QColor popoverTranslucent(VantreScheme scheme);

// Ink on a filled colour plate: the accent button's label, the highlighted menu item's label and the symbol on
// the header's icon tile. White in both schemes.
QColor onAccent();

// The switch: the track while off (a neutral well, a little deeper while pressed), the knob (a touch darker
// while pressed) and the knob's shadow. While on, the track is brand.
QColor switchWell(VantreScheme scheme, bool pressed);
QColor switchKnob(bool pressed);
QColor switchKnobShadow();

// The raised plate of the segmented control's selected segment casts this shadow in the light scheme.
QColor segmentShadow();

// Tooltip: its plate (nearly opaque, lifted a little from the popover colour) and its shadow.
QColor toolTipFill(VantreScheme scheme);
QColor toolTipShadow(VantreScheme scheme);

// The shadow under a context menu; its plate is popoverOpaque under a cardFill wash.
QColor menuShadow(VantreScheme scheme);

// The colour with its own opacity multiplied by factor (clamped to 0..1); red, green and blue are kept.
QColor withOpacity(const QColor &color, double factor);

// A highlighted card tints plate and outline with one colour: the plate's opacity factor depends on the scheme
// (0.13 dark, 0.10 light), the outline's on the contrast (0.55 increased, 0.34 standard).
double highlightFillFactor(VantreScheme scheme);
double highlightStrokeFactor(bool increasedContrast);
QColor cardHighlightFill(const QColor &highlight, VantreScheme scheme);
QColor cardHighlightStroke(const QColor &highlight, bool increasedContrast);

// Pressed plates: the accent plate's opacity is multiplied by this while pressed, the tonal plate's too.
inline constexpr double accentPressedFactor = 0.82;
inline constexpr double tonalPressedFactor = 1.8;

} // namespace VantreStyle
