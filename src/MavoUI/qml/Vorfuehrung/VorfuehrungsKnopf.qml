// The button that opens the demo library, with a short explanation under it. Without demo films in the
// program it is empty and takes no room.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

Item {
    id: knopf

    readonly property var modell: Kontext.modell
    readonly property bool vorhanden: modell !== null && modell.vorfuehrungVorhanden
    property color farbe: palette.windowText

    implicitWidth: vorhanden ? spalte.implicitWidth : 0
    implicitHeight: vorhanden ? spalte.implicitHeight : 0
    visible: vorhanden

    ColumnLayout {
        id: spalte
        width: knopf.width
        spacing: 8

        Button {
            id: ansehen
            objectName: "ansehen"
            Layout.alignment: Qt.AlignHCenter
            text: Vorfuehrungstexte.ansehen
            font: Schrift.gestuft("body", knopf.Massstab.wert)
            contentItem: Row {
                spacing: 6

                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "film.stack"
                    width: ansehen.font.pixelSize * 1.2
                    height: width
                    primaer: knopf.farbe
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: ansehen.text
                    textFormat: Text.PlainText
                    font: ansehen.font
                    color: knopf.farbe
                }
            }
            onClicked: knopf.modell.waehleVorfuehrung()
        }
        Text {
            objectName: "erklaerung"
            Layout.fillWidth: true
            Layout.maximumWidth: Math.max(ansehen.implicitWidth, 320)
            Layout.alignment: Qt.AlignHCenter
            text: Vorfuehrungstexte.erklaerung
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Schrift.gestuft("footnote", knopf.Massstab.wert)
            color: Stil.sekundaer(knopf.farbe)
        }
    }
}
