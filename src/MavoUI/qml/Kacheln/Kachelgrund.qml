// The drawn face of a genre, epoch or box-set tile: black, the picture in grey when there is one, the
// style's gradient (at 0.7 over a picture), a faint large symbol when there is no picture, and the title
// in the bottom leading corner. It fills and is clipped to the frame its owner gives it.
import QtQuick
import Mavo.UI

Item {
    id: grund

    property color von
    property color bis
    property string symbol
    property bool waagerecht
    property string title
    property url bildURL
    property url ersatzBildURL
    property real zeichengroesse
    property font schrift
    property real innenabstand
    property real eckenradius: 0
    readonly property bool mitBild: bildURL.toString() !== ""

    NetzBildSteuerung {
        id: steuerung
        url: grund.bildURL
        ersatzURL: grund.ersatzBildURL
        modus: Bildflaeche.Fuellen
        aktiv: grund.mitBild && grund.visible && grund.Window.window !== null
        zielgroesse: {
            const v = grund.Screen.devicePixelRatio > 0 ? grund.Screen.devicePixelRatio : 1
            return Qt.size(Math.ceil(grund.width * v), Math.ceil(grund.height * v))
        }
    }

    Bildflaeche {
        objectName: "flaeche"
        anchors.fill: parent
        grundfarbe: "black"
        bild: steuerung.bild
        grau: true
        verlaufVon: grund.von
        verlaufBis: grund.bis
        verlaufWaagerecht: grund.waagerecht
        verlaufDeckkraft: grund.mitBild ? 0.7 : 1
        eckenradius: grund.eckenradius
    }

    Item {
        anchors.fill: parent
        clip: true
        visible: !grund.mitBild

        Symbol {
            objectName: "zeichen"
            name: Symbole.vorhanden(grund.symbol, "film.fill")
            width: grund.zeichengroesse
            height: grund.zeichengroesse
            x: (parent.width - width) / 2 + 0.47 * grund.zeichengroesse
            y: (parent.height - height) / 2 + 0.27 * grund.zeichengroesse
            primaer: Qt.rgba(1, 1, 1, 0.16)
        }
    }

    FontMetrics {
        id: masse
        font: grund.schrift
    }

    Text {
        objectName: "titel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: grund.innenabstand
        height: masse.lineSpacing * 2
        text: grund.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        verticalAlignment: Text.AlignBottom
        fontSizeMode: Text.Fit
        minimumPixelSize: Math.max(1, Math.round(grund.schrift.pixelSize / 2))
        font: Schrift.fett(grund.schrift)
        color: "white"
        style: Text.Outline
        styleColor: Qt.rgba(0, 0, 0, 0.15)
    }
}
