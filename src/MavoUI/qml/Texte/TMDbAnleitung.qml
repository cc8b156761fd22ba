// The collapsible guide to the TMDb read-access token: a title with a chevron that unfolds four numbered
// steps and folds them again.
import QtQuick
import QtQuick.Controls
import Mavo.UI

Column {
    id: anleitung

    required property bool offen
    property font font: Schrift.gestuft("body", Massstab.wert)
    property color farbe: palette.windowText

    spacing: 8

    AbstractButton {
        id: knopf
        objectName: "knopf"
        text: TMDbZugang.titel
        contentItem: Row {
            spacing: 6

            Symbol {
                objectName: "chevron"
                anchors.verticalCenter: parent.verticalCenter
                name: anleitung.offen ? "chevron.down" : "chevron.right"
                width: Math.round(anleitung.font.pixelSize * 0.8)
                height: width
                primaer: anleitung.farbe
            }
            Text {
                text: knopf.text
                textFormat: Text.PlainText
                font: anleitung.font
                color: anleitung.farbe
            }
        }
        onClicked: anleitung.offen = !anleitung.offen
    }

    Item {
        objectName: "schritte"
        width: parent.width
        height: anleitung.offen ? schritte.implicitHeight : 0
        visible: height > 0
        clip: true

        Behavior on height {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }

        TextMetrics {
            id: nummernbreite
            font: anleitung.font
            text: "4."
        }

        Column {
            id: schritte
            width: parent.width
            spacing: 6

            Repeater {
                model: TMDbZugang.schritte

                Row {
                    id: zeile
                    required property int index
                    required property string modelData
                    width: schritte.width
                    spacing: 8

                    Text {
                        objectName: "nummer"
                        width: Math.ceil(nummernbreite.advanceWidth)
                        text: (zeile.index + 1) + "."
                        textFormat: Text.PlainText
                        font: anleitung.font
                        color: Stil.tertiaer(anleitung.farbe)
                    }
                    Text {
                        objectName: "schritt"
                        width: zeile.width - Math.ceil(nummernbreite.advanceWidth) - zeile.spacing
                        text: zeile.modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: anleitung.font
                        color: anleitung.farbe
                    }
                }
            }
        }
    }
}
