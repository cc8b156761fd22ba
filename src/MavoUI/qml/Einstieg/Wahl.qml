// One answer of the first steps: symbol, title and explanation, a chevron; the whole card is the button.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

AbstractButton {
    id: wahl

    property string zeichen
    property string titel
    property string beschreibung
    property color farbe: palette.windowText

    padding: 16
    hoverEnabled: true
    text: titel
    Accessible.name: titel
    Accessible.description: beschreibung

    background: Rectangle {
        radius: 14
        color: Qt.rgba(wahl.farbe.r, wahl.farbe.g, wahl.farbe.b, wahl.down ? 0.16 : wahl.hovered ? 0.12 : 0.08)
    }

    contentItem: RowLayout {
        spacing: 16

        Symbol {
            objectName: "zeichen"
            Layout.preferredWidth: 44
            Layout.preferredHeight: Schrift.gestuft("title", wahl.Massstab.wert).pixelSize * 1.2
            name: wahl.zeichen
            primaer: wahl.palette.highlight
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            Text {
                objectName: "titel"
                Layout.fillWidth: true
                text: wahl.titel
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Schrift.gestuft("headline", wahl.Massstab.wert, true)
                color: wahl.farbe
            }
            Text {
                objectName: "text"
                Layout.fillWidth: true
                text: wahl.beschreibung
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Schrift.gestuft("subheadline", wahl.Massstab.wert)
                color: Stil.sekundaer(wahl.farbe)
            }
        }
        Symbol {
            Layout.preferredWidth: Schrift.gestuft("body", wahl.Massstab.wert).pixelSize
            Layout.preferredHeight: Layout.preferredWidth
            name: "chevron.right"
            primaer: Stil.tertiaer(wahl.farbe)
        }
    }
}
