// One numbered step of the instructions: the number in a circle, the text, and below it what the step
// adds (its children).
import QtQuick
import QtQuick.Layouts
import Mavo.UI

RowLayout {
    id: schritt

    property int nummer: 1
    property string text
    property color farbe: palette.windowText
    default property alias zusatz: zusatzOrt.data

    spacing: 13.2

    Rectangle {
        Layout.alignment: Qt.AlignTop
        implicitWidth: 30.8
        implicitHeight: 30.8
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
    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: Math.max(0, (30.8 - schrittText.font.pixelSize * 1.2) / 2)
        spacing: 8

        Text {
            id: schrittText
            objectName: "text"
            Layout.fillWidth: true
            text: schritt.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Schrift.gestuft("body", schritt.Massstab.wert)
            color: schritt.farbe
        }
        Item {
            id: zusatzOrt
            Layout.fillWidth: true
            implicitHeight: childrenRect.height
            visible: children.length > 0
        }
    }
}
