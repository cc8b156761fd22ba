// A long plain text cut to `zeilen` lines, with a button that unfolds it and folds it again. The button
// shows only when the text needs more lines: a hidden copy without a line limit at the same width measures
// the whole text.
import QtQuick
import QtQuick.Controls
import Mavo.UI

Column {
    id: aufklapp

    required property string text
    required property int zeilen
    property bool offen: false
    property font font: Schrift.gestuft("body", Massstab.wert)
    property color farbe: palette.windowText
    readonly property real sichtbareHoehe: anzeige.height
    readonly property real ganzeHoehe: ganz.height
    readonly property bool knopfSichtbar: Regeln.zeigeKnopf(sichtbareHoehe, ganzeHoehe, offen)

    spacing: 6

    Item {
        width: parent.width
        height: anzeige.height
        clip: true

        Behavior on height {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }

        Text {
            id: anzeige
            objectName: "anzeige"
            width: parent.width
            text: aufklapp.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: aufklapp.offen ? 2147483647 : Math.max(1, aufklapp.zeilen)
            elide: Text.ElideRight
            font: aufklapp.font
            color: aufklapp.farbe
        }

        Text {
            id: ganz
            objectName: "ganz"
            visible: false
            width: anzeige.width
            text: aufklapp.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: aufklapp.font
        }
    }

    AbstractButton {
        id: knopf
        objectName: "knopf"
        visible: aufklapp.knopfSichtbar
        text: Texte.t(aufklapp.offen ? "text.weniger" : "text.mehr")
        contentItem: Text {
            text: knopf.text
            textFormat: Text.PlainText
            font: Schrift.gestuft("footnote", aufklapp.Massstab.wert)
            color: palette.link
        }
        onClicked: aufklapp.offen = !aufklapp.offen
    }
}
