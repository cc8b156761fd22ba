// The stage banner: the wide picture darkened towards the bottom, with eyebrow, title, an optional sub-line
// and an optional progress bar over its lower leading corner, inside a rounded rectangle. Its fonts follow
// the text size, as callers scale its height.
import QtQuick
import Mavo.UI

Item {
    id: buehne

    property url bild
    property url ersatz
    property string augenbraue
    property string titel
    property string unterzeile
    // The watched share; no bar when absent, not a number, or 0 and below.
    property var anteil
    property real hoehe

    readonly property real radius: 14
    readonly property real massstab: Massstab.wert

    height: hoehe

    Breitbild {
        objectName: "breitbild"
        anchors.fill: parent
        bild: buehne.bild
        ersatz: buehne.ersatz
        hoehe: buehne.hoehe
        eckenradius: buehne.radius
    }

    Rectangle {
        objectName: "verlauf"
        anchors.fill: parent
        radius: buehne.radius
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0) }
            GradientStop { position: 0.45; color: Qt.rgba(0, 0, 0, 0.25) }
            GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.85) }
        }
    }

    Column {
        objectName: "texte"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        spacing: 4

        Text {
            objectName: "augenbraue"
            width: parent.width
            text: Texte.gross(buehne.augenbraue)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: {
                const f = Schrift.gestuft("caption2", buehne.massstab, true)
                f.letterSpacing = 1.2 * buehne.massstab
                return f
            }
            color: Qt.rgba(1, 1, 1, 0.85)
            style: Text.Outline
            styleColor: Qt.rgba(0, 0, 0, 0.2)
        }
        Text {
            objectName: "titel"
            width: parent.width
            text: buehne.titel
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font: Schrift.gestuft("title2", buehne.massstab, true)
            color: "white"
            style: Text.Outline
            styleColor: Qt.rgba(0, 0, 0, 0.2)
        }
        Text {
            objectName: "unterzeile"
            visible: buehne.unterzeile !== ""
            width: parent.width
            text: buehne.unterzeile
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Schrift.gestuft("subheadline", buehne.massstab)
            color: Qt.rgba(1, 1, 1, 0.9)
            style: Text.Outline
            styleColor: Qt.rgba(0, 0, 0, 0.2)
        }
        Item {
            objectName: "fortschritt"
            visible: Regeln.zeigtAnteil(buehne.anteil)
            width: Math.min(260, parent.width)
            height: 6

            Rectangle {
                objectName: "fortschrittSpur"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.3)

                Rectangle {
                    objectName: "fortschrittBalken"
                    width: Regeln.zeigtAnteil(buehne.anteil) ? parent.width * Math.min(Number(buehne.anteil), 1) : 0
                    height: parent.height
                    radius: 2
                    color: "white"
                }
            }
        }
    }
}
