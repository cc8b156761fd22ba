// "Untertitel aus dem Netz" in a modal window of its own (at least 560 by 420): a message, "Nichts
// gefunden.", the hits, or a spinner while the search runs; each row downloads its hit. A message about the
// provider keys leads to where they are entered. Its texts follow the text size. "Fertig" and Escape close it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Mavo.UI
import Mavo.Server

Window {
    id: fenster
    objectName: "NetzUntertitelView"

    property alias mediaID: steuerung.mediaID
    readonly property alias steuerung: steuerung
    signal geladen()

    width: 600
    height: 460
    minimumWidth: 560
    minimumHeight: 420
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    title: Texte.t("Untertitel aus dem Netz")
    color: palette.window
    // A window of its own, outside the main window's appearance: the text size read from the settings.
    readonly property real massstab: Einstellungen.massstab

    Netzuntertitelsteuerung {
        id: steuerung
        onGeladen: fenster.geladen()
    }
    Component.onCompleted: steuerung.suche()

    Shortcut {
        sequence: "Escape"
        onActivated: fenster.close()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        Massstab.wert: fenster.massstab
        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "fertig"
                text: Texte.t("Fertig")
                font: Schrift.gestuft("body", fenster.massstab)
                onClicked: fenster.close()
            }
            Item { Layout.fillWidth: true }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Leerzustand {
                objectName: "meldung"
                anchors.fill: parent
                visible: steuerung.hatMeldung
                titel: Texte.t("Untertitel aus dem Netz")
                symbol: "text.bubble"
                beschreibung: steuerung.meldung

                // The keys are entered in the service's area: there, and this window closed.
                Button {
                    objectName: "zuDenZugaengen"
                    visible: steuerung.umSchluessel
                    text: Texte.t("Zu den Zugängen")
                    font: Schrift.gestuft("body", fenster.massstab)
                    onClicked: {
                        Dienstbereich.zeigeZugaenge()
                        fenster.close()
                    }
                }
            }
            Leerzustand {
                objectName: "nichtsGefunden"
                anchors.fill: parent
                visible: !steuerung.hatMeldung && steuerung.beantwortet && steuerung.zeilen.length === 0
                titel: Texte.t("Nichts gefunden.")
                symbol: "text.bubble"
            }
            BusyIndicator {
                anchors.centerIn: parent
                running: !steuerung.hatMeldung && !steuerung.beantwortet
                visible: running
            }
            ListView {
                objectName: "funde"
                anchors.fill: parent
                clip: true
                visible: !steuerung.hatMeldung && steuerung.zeilen.length > 0
                model: steuerung.zeilen
                delegate: ItemDelegate {
                    required property var modelData
                    objectName: "fund"
                    width: ListView.view.width
                    enabled: modelData.zustand !== "laeuft"
                    onClicked: steuerung.lade(modelData.id)
                    topPadding: 3 + 6
                    bottomPadding: 3 + 6
                    contentItem: RowLayout {
                        spacing: 12
                        ColumnLayout {
                            spacing: 3
                            Layout.fillWidth: true
                            Label { objectName: "sprache"; text: modelData.sprache; textFormat: Text.PlainText
                                    font: Schrift.gestuft("subheadline", fenster.massstab, true) }
                            Label { text: modelData.name; textFormat: Text.PlainText; elide: Text.ElideRight
                                    Layout.fillWidth: true; opacity: 0.7; font: Schrift.gestuft("caption", fenster.massstab) }
                            Row {
                                spacing: 10
                                Repeater {
                                    model: modelData.marken
                                    Label { required property string modelData; text: modelData; opacity: 0.5
                                            font: Schrift.gestuft("caption2", fenster.massstab) }
                                }
                            }
                        }
                        Item {
                            implicitWidth: 20 * fenster.massstab
                            implicitHeight: 20 * fenster.massstab
                            Symbol {
                                objectName: "zustand"
                                anchors.fill: parent
                                visible: modelData.zustand !== "laeuft"
                                name: modelData.zustand === "fertig" ? "checkmark.circle.fill" : "arrow.down.circle"
                            }
                            BusyIndicator { anchors.fill: parent; visible: modelData.zustand === "laeuft"; running: visible }
                        }
                    }
                }
            }
        }
    }

    onClosing: fenster.destroy()
}
