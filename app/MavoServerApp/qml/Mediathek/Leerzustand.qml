// The empty-state panel of the library views: a symbol, a bold label, an optional description and a row of
// buttons (the children), centred in the space it is given.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

Item {
    id: panel

    property string titel
    property string symbol
    property string beschreibung
    default property alias knoepfe: knopfreihe.data

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(panel.width - 40, 420)
        spacing: 10

        Symbol {
            objectName: "leerSymbol"
            Layout.alignment: Qt.AlignHCenter
            name: panel.symbol
            implicitWidth: 40
            implicitHeight: 40
            primaer: Stil.sekundaer(palette.windowText)
        }
        Label {
            objectName: "leerTitel"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: panel.titel
            textFormat: Text.PlainText
            font: Schrift.gestuft("title2", Massstab.wert, true)
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "leerBeschreibung"
            Layout.fillWidth: true
            visible: panel.beschreibung !== ""
            horizontalAlignment: Text.AlignHCenter
            text: panel.beschreibung
            textFormat: Text.PlainText
            // Named, not inherited: the body style at the text size wherever the panel stands.
            font: Schrift.gestuft("body", Massstab.wert)
            color: Stil.sekundaer(palette.windowText)
            wrapMode: Text.Wrap
        }
        Row {
            id: knopfreihe
            objectName: "leerKnoepfe"
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
        }
    }
}
