// A modal question over its page (title, text, buttons) in the window's font, which follows the text
// size. Its width is counted from the title's own text instead of the style's header: that count loops over
// the width whenever the font changes after the dialog is made (a text size chosen while the page lives).
import QtQuick
import QtQuick.Controls
import Mavo.UI

Dialog {
    id: frage

    anchors.centerIn: parent
    modal: true
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, contentWidth + leftPadding + rightPadding,
                            implicitFooterWidth, title !== "" ? Math.ceil(titelMass.advanceWidth) + 12 : 0)

    // The header's text: bold, 6 of room on each side.
    TextMetrics {
        id: titelMass
        text: frage.title
        font: Schrift.fett(frage.font)
    }
}
