// The access help: the service runs but may not read the named disks. Says which, that nothing is
// damaged, how to let the service read them, shows the service program in the file manager, and checks
// again every 5 s (from the start again whenever the names change) so the pane moves on by itself.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI
import Mavo.Server

Item {
    id: hilfe
    objectName: "zugriffHilfe"

    property var namen: []
    property var letzteNamen: []

    onNamenChanged: {
        const neu = Array.from(namen)
        const gleich = neu.length === letzteNamen.length && neu.every((n, i) => n === letzteNamen[i])
        letzteNamen = neu
        if (!gleich)
            schleife.neuStart()
    }

    Pruefschleife {
        id: schleife
        objectName: "schleife"
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width, 480)
        spacing: 18

        Symbol {
            objectName: "symbol"
            Layout.alignment: Qt.AlignHCenter
            name: "lock.trianglebadge.exclamationmark"
            implicitWidth: 40
            implicitHeight: 40
            primaer: Einstellungen.orange
        }
        Label {
            objectName: "titel"
            Layout.alignment: Qt.AlignHCenter
            text: Texte.t("Der Dienst darf die Platte nicht lesen")
            textFormat: Text.PlainText
            font: Schrift.gestuft("title3", Massstab.wert, true)
        }
        Label {
            objectName: "erklaerung"
            Layout.fillWidth: true
            text: Texte.f("Der Dienst darf %@ nicht lesen. Die Mediathek ist unversehrt — es fehlt nur die Erlaubnis.",
                          Array.from(hilfe.namen).join(", "))
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        ColumnLayout {
            objectName: "schritte"
            Layout.fillWidth: true
            spacing: 8

            Repeater {
                model: [Texte.t("So gibst du ihn frei:"),
                        Texte.t("1. Prüfen, dass die Platte angesteckt und eingehängt ist (sie steht im Dateimanager unter „Geräte“)."),
                        Texte.t("2. Dafür sorgen, dass dein Benutzer die Platte lesen darf — bei Linux-Dateisystemen die Rechte der Ordner, bei anderen die Einhänge-Optionen."),
                        Texte.t("3. Die Platte abziehen und neu anstecken, wenn sie gerade erst eingehängt wurde.")]

                Label {
                    required property string modelData
                    required property int index
                    Layout.fillWidth: true
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Schrift.gestuft("callout", Massstab.wert, index === 0)
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12

            Button {
                objectName: "zeigen"
                text: Texte.t("mavo-server im Dateimanager zeigen")
                onClicked: Dienstbereich.zeigeDienstprogramm()
            }
        }
        Label {
            objectName: "nachsehen"
            Layout.fillWidth: true
            text: Texte.t("Sobald die Erlaubnis da ist, startet der Dienst von selbst. Dieses Fenster sieht alle paar Sekunden nach.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Schrift.gestuft("callout", Massstab.wert)
            color: Stil.sekundaer(palette.windowText)
        }
    }
}
