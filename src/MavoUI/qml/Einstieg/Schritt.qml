// One numbered step of the instructions: the number in a circle, the text, and below it what the step
// adds (`zusatz`, nothing when unset). Its width is given; its height follows the text.
import QtQuick
import Mavo.UI

Item {
    id: schritt

    property int nummer: 1
    property string text
    property color farbe: palette.windowText
    property Component zusatz: null
    readonly property real kreis: 30.8

    implicitWidth: 460
    implicitHeight: Math.max(kreis, spalte.y + spalte.implicitHeight)

    Rectangle {
        width: schritt.kreis
        height: schritt.kreis
        radius: width / 2
        color: Stil.quartaer(schritt.farbe)

        Text {
            objectName: "nummer"
            anchors.centerIn: parent
            text: String(schritt.nummer)
            textFormat: Text.PlainText
            font: Schrift.gestuft("body", schritt.Massstab.wert, true)
            color: schritt.farbe
        }
    }
    Column {
        id: spalte
        x: schritt.kreis + 13.2
        // The text's first line sits level with the number.
        y: Math.max(0, (schritt.kreis - schrittText.contentHeight / Math.max(1, schrittText.lineCount)) / 2)
        width: schritt.width - x
        spacing: 8

        Text {
            id: schrittText
            objectName: "text"
            width: spalte.width
            text: schritt.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Schrift.gestuft("body", schritt.Massstab.wert)
            color: schritt.farbe
        }
        Loader {
            objectName: "zusatz"
            width: spalte.width
            active: schritt.zusatz !== null
            visible: active
            sourceComponent: schritt.zusatz
        }
    }
}
