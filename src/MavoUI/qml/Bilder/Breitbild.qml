// The banner's wide picture: 16:9 across the full width, as high as the banner; a picture taller than the
// banner is shifted up by at most a tenth of its height. The quaternary fill shows while there is none.
import QtQuick
import Mavo.UI

Item {
    id: breitbild

    property url bild
    property url ersatz
    property real hoehe
    property real eckenradius: 0
    readonly property real bildhoehe: width * 9 / 16
    readonly property real verschiebung: Regeln.verschiebung(width, hoehe)

    height: hoehe
    clip: true

    NetzBild {
        objectName: "netzBild"
        anchors.fill: parent
        url: breitbild.bild
        ersatzURL: breitbild.ersatz
        modus: Bildflaeche.Fuellen
        bildrahmen: Qt.rect(0, -breitbild.verschiebung, breitbild.width, Math.max(breitbild.bildhoehe, breitbild.hoehe))
        grundfarbe: Stil.quartaer(palette.windowText)
        eckenradius: breitbild.eckenradius
    }
}
