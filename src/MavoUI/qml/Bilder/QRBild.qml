// An address as a QR code on a white rounded plate, sharp at any size: the code's bitmap (one pixel per
// module) is stretched without smoothing to the square that fits, less 10 on every side. When no code can
// be made nothing is drawn and the item takes no room of its own.
import QtQuick
import Mavo.UI

Item {
    id: qr

    property url url
    readonly property string text: url.toString()
    // The code's side in modules; 0 without a code.
    readonly property int module: text.length > 0 ? QRQuelle.module(text) : 0
    readonly property bool hatCode: module > 0
    readonly property real seite: Math.min(width, height)

    visible: hatCode
    Accessible.ignored: true

    Rectangle {
        objectName: "platte"
        anchors.centerIn: parent
        width: qr.seite
        height: qr.seite
        radius: 12
        color: "white"

        Image {
            objectName: "code"
            anchors.fill: parent
            anchors.margins: 10
            source: qr.hatCode ? QRQuelle.adresse(qr.text) : ""
            fillMode: Image.PreserveAspectFit
            smooth: false
            mipmap: false
        }
    }
}
