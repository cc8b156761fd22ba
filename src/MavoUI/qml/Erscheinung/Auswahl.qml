// A choice box whose size follows its font: the style's box keeps the height and width of the platform
// font whatever the text size (its text field reports no size of its own), so at a large size its text
// would be cut. As high as a line of the font and as wide as its widest choice.
import QtQuick
import QtQuick.Controls

ComboBox {
    id: auswahl

    FontMetrics {
        id: mass
        font: auswahl.font
    }

    // The widest choice in the box's font. The model and the font are read so the width follows them;
    // advanceWidth() alone is no dependency.
    readonly property real textbreite: {
        auswahl.model
        mass.font
        let breite = 0
        for (let i = 0; i < auswahl.count; ++i)
            breite = Math.max(breite, mass.advanceWidth(auswahl.textAt(i)))
        return Math.max(breite, mass.advanceWidth(auswahl.displayText))
    }

    // The text field's own padding (4 on each side) beside the box's.
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            Math.ceil(textbreite) + 8 + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             Math.ceil(mass.height) + 8 + topPadding + bottomPadding)
}
