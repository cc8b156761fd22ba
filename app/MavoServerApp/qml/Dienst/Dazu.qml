// "Hinzufügen": the attached disks and network shares the service could read, each with "Hinzufügen";
// a folder of one's own choice; a new look; and the model's message of the last addition or removal.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

ColumnLayout {
    id: dazu
    objectName: "dazu"
    spacing: 10

    required property Item fenster

    Label {
        objectName: "kopf"
        text: Texte.t("Hinzufügen")
        textFormat: Text.PlainText
        font: Schrift.gestuft("headline", Massstab.wert, true)
    }

    Repeater {
        model: Einrichtung.freigaben

        Eintrag {
            id: freigabe
            required property string name
            required property string pfad
            required property bool istNetzfreigabe
            objectName: "freigabe." + name
            Layout.fillWidth: true
            symbol: istNetzfreigabe ? "externaldrive.connected.to.line.below" : "externaldrive"
            titel: name
            unterzeile: istNetzfreigabe ? Texte.f("Freigabe im Netz · %@", pfad) : Texte.f("Angesteckte Platte · %@", pfad)

            Button {
                objectName: "hinzufuegen"
                highlighted: true
                text: Texte.t("Hinzufügen")
                onClicked: Einrichtung.nimmAuf(freigabe.pfad)
            }
        }
    }

    RowLayout {
        Layout.topMargin: 4
        spacing: 12

        Button {
            objectName: "ordnerWaehlen"
            text: Texte.t("Ordner wählen …")
            onClicked: dazu.fenster.ordnerwahl.waehle(pfad => Einrichtung.nimmAuf(pfad))
        }
        Button {
            objectName: "nochmalNachsehen"
            text: Texte.t("Nochmal nachsehen")
            onClicked: Einrichtung.pruefe()
        }
    }

    Label {
        objectName: "dazuHinweis"
        Layout.fillWidth: true
        text: Texte.t("Eine zweite Platte einfach anstecken, ein NAS oder einen anderen Rechner zuerst im Dateimanager verbinden (mit dem Server verbinden) — danach steht beides hier. Mavo liest von dort nur; geschrieben wird ausschließlich in die Mediathek auf der eigenen Platte.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Schrift.gestuft("callout", Massstab.wert)
        color: Stil.tertiaer(palette.windowText)
    }

    Rectangle {
        objectName: "meldungskasten"
        visible: Einrichtung.meldung !== undefined && Einrichtung.meldung !== null
        Layout.fillWidth: true
        implicitHeight: kasten.implicitHeight + 24
        radius: 8
        // The quaternary fill at 40 %.
        color: Stil.quartaer(Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.4))

        RowLayout {
            id: kasten
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10

            Symbol {
                Layout.alignment: Qt.AlignTop
                name: "info.circle"
                implicitWidth: Schrift.groesse("callout") * Massstab.wert
                implicitHeight: implicitWidth
                primaer: Einstellungen.orange
            }
            Label {
                objectName: "meldung"
                Layout.fillWidth: true
                text: parent.parent.visible ? Einrichtung.meldung : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Schrift.gestuft("callout", Massstab.wert)
            }
        }
    }
}
