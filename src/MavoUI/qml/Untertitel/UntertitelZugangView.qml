// The subtitle-provider keys as a form section: whether a key is stored, then one block per provider with
// its masked field, the store button and the library's verdict. State and rules live in `UntertitelZugang`.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

ColumnLayout {
    id: bereich

    property color farbe: palette.windowText
    readonly property alias zugang: zugang

    spacing: 12

    UntertitelZugang {
        id: zugang
    }

    component Anbieter: ColumnLayout {
        id: block

        required property string name
        required property string erklaerung
        required property bool hinterlegt
        required property string eingabe
        required property string stand
        required property bool bereit

        signal eingabeGeaendert(string text)
        signal hinterlegen()

        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        spacing: 8

        RowLayout {
            spacing: 8

            Text {
                objectName: "name"
                text: block.name
                textFormat: Text.PlainText
                font: Schrift.gestuft("headline", bereich.Massstab.wert, true)
                color: bereich.farbe
            }
            Symbol {
                objectName: "haken"
                visible: block.hinterlegt
                name: "checkmark.circle.fill"
                implicitWidth: Schrift.gestuft("headline", bereich.Massstab.wert).pixelSize
                implicitHeight: implicitWidth
                primaer: bereich.palette.highlight
            }
        }
        Text {
            objectName: "erklaerung"
            Layout.fillWidth: true
            text: block.erklaerung
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Schrift.gestuft("footnote", bereich.Massstab.wert)
            color: Stil.sekundaer(bereich.farbe)
        }
        TextField {
            id: feld
            objectName: "feld"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            placeholderText: Texte.t("untertitel.feld")
            font: Schrift.gestuft("body", bereich.Massstab.wert)
            onTextEdited: block.eingabeGeaendert(text)
            // Return stores nothing: only the button does.
            Keys.onReturnPressed: ereignis => ereignis.accepted = true
            Keys.onEnterPressed: ereignis => ereignis.accepted = true
            Component.onCompleted: text = block.eingabe
        }
        // The state empties the input after a stored key; typing goes the other way through textEdited.
        onEingabeChanged: if (feld.text !== eingabe) feld.text = eingabe

        RowLayout {
            spacing: 12

            Button {
                objectName: "hinterlegen"
                text: Texte.t("untertitel.hinterlegen")
                enabled: block.bereit
                font: Schrift.gestuft("body", bereich.Massstab.wert)
                onClicked: block.hinterlegen()
            }
            Text {
                objectName: "stand"
                Layout.fillWidth: true
                visible: block.stand.length > 0
                text: block.stand
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Schrift.gestuft("footnote", bereich.Massstab.wert)
                color: Stil.sekundaer(bereich.farbe)
            }
        }
    }

    Text {
        objectName: "titel"
        text: Texte.t("untertitel.titel")
        textFormat: Text.PlainText
        font: Schrift.gestuft("headline", bereich.Massstab.wert, true)
        color: bereich.farbe
    }
    Text {
        objectName: "statuszeile"
        Layout.fillWidth: true
        text: zugang.statuszeile
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Schrift.gestuft("footnote", bereich.Massstab.wert)
        color: Stil.sekundaer(bereich.farbe)
    }
    Anbieter {
        objectName: "opensubtitles"
        name: Texte.t("untertitel.opensubtitles")
        erklaerung: Texte.t("untertitel.opensubtitles.anleitung")
        hinterlegt: zugang.osHinterlegt
        eingabe: zugang.opensubtitles
        stand: zugang.standOS
        bereit: zugang.osBereit
        onEingabeGeaendert: text => zugang.opensubtitles = text
        onHinterlegen: zugang.hinterlegeOpenSubtitles()
    }
    Anbieter {
        objectName: "subdl"
        name: Texte.t("untertitel.subdl")
        erklaerung: Texte.t("untertitel.subdl.anleitung")
        hinterlegt: zugang.subdlHinterlegt
        eingabe: zugang.subdl
        stand: zugang.standSubDL
        bereit: zugang.subdlBereit
        onEingabeGeaendert: text => zugang.subdl = text
        onHinterlegen: zugang.hinterlegeSubDL()
    }
    Text {
        objectName: "ablage"
        Layout.fillWidth: true
        text: Texte.t("untertitel.ablage")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Schrift.gestuft("footnote", bereich.Massstab.wert)
        color: Stil.sekundaer(bereich.farbe)
    }
}
