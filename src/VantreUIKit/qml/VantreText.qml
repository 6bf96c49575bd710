import QtQuick
import VantreUIKit

// Text in the kit's font: `size` in points (logical pixels, fractions allowed), `weight` a Font weight
// (Font.Normal, Font.Medium, Font.DemiBold), `monospaced` for the monospaced design, `tabularDigits` for
// fixed-width figures where the face allows (see VantreFont.h). The colour is the primary label colour of the
// environment's scheme, or the secondary one with `secondary: true`; set `color` to override.
// Plain text only: a caller's string is never read as markup. Screen readers read it.
Text {
    id: root

    property real size: 13
    property int weight: Font.Normal
    property bool monospaced: false
    property bool tabularDigits: false
    property bool secondary: false

    readonly property bool dark: VantreEnvironment.dark

    font: VantreFont.font(size, weight, monospaced, tabularDigits)
    color: secondary ? VantreStyle.secondaryLabel(dark) : VantreStyle.primaryLabel(dark)
    textFormat: Text.PlainText

    // Read by screen readers whatever the platform (Qt only adds texts itself once an assistive tool is
    // running); a text a caller hides with `visible: false` drops out with it.
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
