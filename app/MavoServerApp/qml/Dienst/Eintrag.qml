// One place row of the running view: a symbol, a bold title over a one-line subline shortened in the
// middle, and trailing content (a button, or nothing).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

Rectangle {
    id: eintrag

    property string symbol
    property string titel
    property string unterzeile
    property color farbe: Stil.sekundaer(palette.windowText)
    default property alias rechts: ablage.data

    implicitHeight: reihe.implicitHeight + 24
    radius: 10
    // The quaternary fill at 40 %.
    color: Stil.quartaer(Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.4))

    RowLayout {
        id: reihe
        anchors.fill: parent
        anchors.margins: 12
        spacing: 14

        Item {
            implicitWidth: 26
            implicitHeight: zeichen.implicitHeight

            Symbol {
                id: zeichen
                objectName: "symbol"
                anchors.centerIn: parent
                name: eintrag.symbol
                implicitWidth: Schrift.groesse("title3") * Massstab.wert
                implicitHeight: implicitWidth
                primaer: eintrag.farbe
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                objectName: "titel"
                Layout.fillWidth: true
                text: eintrag.titel
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Schrift.fett(Schrift.gestuft("body", Massstab.wert))
            }
            Label {
                objectName: "unterzeile"
                Layout.fillWidth: true
                text: eintrag.unterzeile
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font: Schrift.gestuft("callout", Massstab.wert)
                color: Stil.sekundaer(palette.windowText)
            }
        }
        Item {
            implicitWidth: 12
        }
        Row {
            id: ablage
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
