import QtQuick
import QtQuick.Templates as T
import VantreUIKit

// A context menu in the popover's own look: an opaque rounded plate with a hairline and a soft shadow, text
// items (VantreMenuItem) and hairline separators (VantreMenuSeparator), in the scheme and contrast of the item
// the menu is declared in (VantreEnvironment carries them into the overlay, where the menu's items live).
//
// The menu takes the keyboard while it is open and gives it back, when it closes, to the item that had it before
// (the search field, so typing filters again).
T.Menu {
    id: menu

    readonly property bool dark: VantreEnvironment.dark
    readonly property bool increasedContrast: VantreEnvironment.increasedContrast
    // Where the keyboard was when the menu opened; cleared by the engine if that item goes away.
    property Item focusBeforeOpening: null

    onAboutToShow: focusBeforeOpening = parent ? parent.Window.activeFocusItem : null
    onClosed: {
        const item = focusBeforeOpening
        focusBeforeOpening = null
        if (item && item.visible && item.enabled)
            item.forceActiveFocus(Qt.PopupFocusReason)
    }

    padding: 5
    margins: 6
    overlap: 1
    implicitWidth: Math.max(180, contentWidth + leftPadding + rightPadding)
    implicitHeight: contentHeight + topPadding + bottomPadding

    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: false
        currentIndex: menu.currentIndex
    }

    background: Item {
        VantreShadow {
            anchors.fill: parent
            anchors.margins: -extent
            radius: VantrePrimitive.r8
            color: VantreStyle.menuShadow(menu.dark)
            blur: 12
            offsetY: 4
        }
        VantreShape {
            anchors.fill: parent
            radius: VantrePrimitive.r8
            fillColor: VantreStyle.popoverOpaque(menu.dark)
        }
        // A card's wash on top, so the menu stands off the popover it opens over, in the dark scheme above all.
        VantreShape {
            anchors.fill: parent
            radius: VantrePrimitive.r8
            fillColor: VantreStyle.cardFill(menu.dark, menu.increasedContrast)
            strokeColor: VantreStyle.hairline(menu.dark, menu.increasedContrast)
            strokeWidth: VantrePrimitive.lineWidth(menu.increasedContrast)
        }
    }
}
