// A menu of actions as wide as its widest shown entry (at least 200), so no entry is cut at a larger text
// size, and kept 8 off the window's edges.
import QtQuick
import QtQuick.Controls

Menu {
    id: menue

    margins: 8
    width: {
        let breite = 200
        for (let i = 0; i < count; ++i) {
            const eintrag = itemAt(i)
            if (eintrag && eintrag.visible)
                breite = Math.max(breite, eintrag.implicitWidth)
        }
        return breite + leftPadding + rightPadding
    }
}
