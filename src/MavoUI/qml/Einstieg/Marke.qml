// The brand mark: our picture at height `hoehe` on a dark rounded square-ish plate.
import QtQuick

Rectangle {
    id: marke

    property real hoehe: 72
    readonly property real rand: hoehe * 0.25

    implicitWidth: bild.width + 2 * rand
    implicitHeight: hoehe + 2 * rand
    radius: hoehe / 3
    color: Qt.rgba(0.05, 0.05, 0.06, 1)
    Accessible.ignored: true

    Image {
        id: bild
        x: marke.rand
        y: marke.rand
        height: marke.hoehe
        width: implicitHeight > 0 ? marke.hoehe * implicitWidth / implicitHeight : marke.hoehe
        source: "../../bilder/Marke.svg"
        sourceSize.height: Math.ceil(marke.hoehe * Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectFit
    }
}
