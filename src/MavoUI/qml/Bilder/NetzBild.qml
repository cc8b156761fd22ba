// A picture from the network with one retry and a fallback address; `platzhalter` shows while there is no
// picture. The owner sizes and clips it; `bildrahmen` frames the picture elsewhere than the whole item.
import QtQuick
import Mavo.UI

Item {
    id: netzBild

    property url url
    property url ersatzURL
    property int modus: Bildflaeche.Fuellen
    property Component platzhalter
    property rect bildrahmen
    property color grundfarbe: "transparent"
    property real eckenradius: 0
    readonly property bool hatBild: steuerung.hatBild
    readonly property alias steuerung: steuerung

    // True when a picture is on screen, false when none is.
    signal beiAusgang(bool da)

    NetzBildSteuerung {
        id: steuerung
        url: netzBild.url
        ersatzURL: netzBild.ersatzURL
        modus: netzBild.modus
        aktiv: netzBild.visible && netzBild.Window.window !== null
        zielgroesse: {
            const r = netzBild.bildrahmen.width > 0 && netzBild.bildrahmen.height > 0
                    ? netzBild.bildrahmen : Qt.rect(0, 0, netzBild.width, netzBild.height)
            const v = netzBild.Screen.devicePixelRatio > 0 ? netzBild.Screen.devicePixelRatio : 1
            return Qt.size(Math.ceil(r.width * v), Math.ceil(r.height * v))
        }
        onAusgang: da => netzBild.beiAusgang(da)
    }

    // While there is no picture the ground is a flat rounded rectangle: nothing to paint or upload.
    Rectangle {
        objectName: "grund"
        anchors.fill: parent
        visible: !steuerung.hatBild
        color: netzBild.grundfarbe
        radius: netzBild.eckenradius
        antialiasing: netzBild.eckenradius > 0
    }

    Bildflaeche {
        objectName: "flaeche"
        anchors.fill: parent
        visible: steuerung.hatBild
        grundfarbe: netzBild.grundfarbe
        bild: steuerung.bild
        modus: netzBild.modus
        bildrahmen: netzBild.bildrahmen
        eckenradius: netzBild.eckenradius
    }

    Loader {
        objectName: "platzhalter"
        anchors.fill: parent
        active: !steuerung.hatBild && netzBild.platzhalter !== null
        sourceComponent: netzBild.platzhalter
    }
}
