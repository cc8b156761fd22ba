// One provider key row: whether the service holds a key, a hidden field for a new one, and "Hinterlegen",
// which sends the field exactly as typed. The field is emptied on success and kept on failure.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

Rectangle {
    id: zugang

    property string name
    property string hinweis
    property bool vorhanden
    property string weg
    // The pane's field content (two-way through `eingabeGeaendert`).
    property string eingabe
    signal eingabeGeaendert(string text)
    // Pressed: the content to send.
    signal hinterlegen(string schluessel)

    implicitHeight: reihe.implicitHeight + 20
    radius: 8
    // The quinary fill.
    color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.05)

    RowLayout {
        id: reihe
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        Item {
            implicitWidth: 22
            implicitHeight: zeichen.implicitHeight

            Symbol {
                id: zeichen
                objectName: "symbol"
                anchors.centerIn: parent
                name: zugang.vorhanden ? "checkmark.circle.fill" : "key"
                implicitWidth: Schrift.groesse("body") * Massstab.wert
                implicitHeight: implicitWidth
                // The appearance's system green with a key, else secondary.
                primaer: zugang.vorhanden ? Einstellungen.gruen : Stil.sekundaer(palette.windowText)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            // Wrapped, not cut, when the field and the button leave little room at a large text size.
            Label {
                objectName: "name"
                Layout.fillWidth: true
                text: zugang.name
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "zustand"
                Layout.fillWidth: true
                text: zugang.vorhanden ? Texte.t("Hinterlegt") : zugang.hinweis
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Schrift.gestuft("caption", Massstab.wert)
                color: Stil.sekundaer(palette.windowText)
            }
        }
        TextField {
            id: feld
            objectName: "feld"
            Layout.preferredWidth: 220
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
            placeholderText: Texte.t("Einfügen …")
            text: zugang.eingabe
            onTextEdited: zugang.eingabeGeaendert(text)
            // Return does nothing here.
            Keys.onReturnPressed: event => event.accepted = true
            Keys.onEnterPressed: event => event.accepted = true
        }
        Button {
            objectName: "hinterlegen"
            text: Texte.t("Hinterlegen")
            // Blanks and tabs at both ends do not count; line breaks do.
            enabled: zugang.eingabe.replace(/^[ \t]+|[ \t]+$/g, "").length > 0
            onClicked: zugang.hinterlegen(zugang.eingabe)
        }
    }
}
