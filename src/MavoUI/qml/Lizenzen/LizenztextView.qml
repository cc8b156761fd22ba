// One record's page: its purpose, the note on dynamic linking, where the source lies (selectable), and the
// full licence text in a monospaced font, selectable; "lizenzen.fehlt" when the text cannot be read. A
// plain column with fixed widths, so the long text is laid out once.
import QtQuick
import QtQuick.Controls
import Mavo.UI

Flickable {
    id: seite

    property var baustein: null
    readonly property string title: baustein ? baustein.name : ""
    // Read from its file once, when the page is built.
    readonly property var lizenztext: baustein ? Lizenzen.text(baustein) : null
    property color farbe: palette.windowText
    readonly property real rand: 20

    clip: true
    contentWidth: width
    contentHeight: spalte.height + 2 * rand
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        policy: ScrollBar.AlwaysOn
    }

    Column {
        id: spalte
        x: seite.rand
        y: seite.rand
        width: seite.width - 2 * seite.rand
        spacing: 16

        Text {
            objectName: "zweck"
            width: spalte.width
            text: seite.baustein ? seite.baustein.zweck : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Schrift.gestuft("body", seite.Massstab.wert)
            color: seite.farbe
        }
        Text {
            objectName: "dynamisch"
            width: spalte.width
            visible: seite.baustein !== null && seite.baustein.dynamisch === true
            text: Texte.t("lizenzen.dynamisch")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Schrift.gestuft("body", seite.Massstab.wert)
            color: Stil.sekundaer(seite.farbe)
        }
        Row {
            spacing: 6

            Text {
                id: quelltext
                anchors.verticalCenter: parent.verticalCenter
                text: Texte.t("lizenzen.quelltext")
                textFormat: Text.PlainText
                font: Schrift.gestuft("callout", seite.Massstab.wert)
                color: Stil.sekundaer(seite.farbe)
            }
            TextEdit {
                objectName: "quelle"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, spalte.width - quelltext.width - 6)
                text: seite.baustein ? seite.baustein.quelle : ""
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                font: Schrift.gestuft("callout", seite.Massstab.wert)
                color: seite.farbe
                selectionColor: seite.palette.highlight
                selectedTextColor: seite.palette.highlightedText
            }
        }
        Rectangle {
            width: spalte.width
            height: 1
            color: Stil.quartaer(seite.farbe)
        }
        TextEdit {
            objectName: "lizenztext"
            width: spalte.width
            visible: seite.lizenztext !== null
            text: seite.lizenztext !== null ? seite.lizenztext : ""
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.family: "monospace"
            font.pixelSize: Schrift.gestuft("footnote", seite.Massstab.wert).pixelSize
            color: seite.farbe
            selectionColor: seite.palette.highlight
            selectedTextColor: seite.palette.highlightedText
        }
        Text {
            objectName: "fehlt"
            width: spalte.width
            visible: seite.lizenztext === null
            text: Texte.t("lizenzen.fehlt")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Schrift.gestuft("body", seite.Massstab.wert)
            color: Stil.sekundaer(seite.farbe)
        }
    }
}
