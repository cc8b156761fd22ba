// "Untertitel aus dem Netz" in a modal window of its own (at least 560 by 420 at text size 100 %, larger by
// the text size within the screen): a message, "Nichts gefunden.", the hits, or a spinner while the search
// runs; each row downloads its hit. A message about the provider keys leads to where they are entered. A
// window of its own, so the stored appearance is applied here as in the main window. "Fertig" and Escape
// close it.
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

    readonly property real massstab: Einstellungen.massstab
    function aufDemSchirm(wert, verfuegbar) {
        return Math.round(verfuegbar > 0 ? Math.min(wert * massstab, verfuegbar) : wert * massstab)
    }

    width: aufDemSchirm(600, Screen.desktopAvailableWidth)
    height: aufDemSchirm(460, Screen.desktopAvailableHeight)
    minimumWidth: aufDemSchirm(560, Screen.desktopAvailableWidth)
    minimumHeight: aufDemSchirm(420, Screen.desktopAvailableHeight)
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    title: Texte.t("Untertitel aus dem Netz")
    color: Einstellungen.farben.active.window

    Netzuntertitelsteuerung {
        id: steuerung
        onGeladen: fenster.geladen()
    }
    Component.onCompleted: steuerung.suche()

    Shortcut {
        sequence: "Escape"
        onActivated: fenster.close()
    }

    Erscheinungsbild {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 12
            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName: "fertig"
                    text: Texte.t("Fertig")
                    font: Schrift.gestuft("body", Massstab.wert)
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
                        font: Schrift.gestuft("body", Massstab.wert)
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
                        id: fund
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
                                Label { objectName: "sprache"; text: fund.modelData.sprache; textFormat: Text.PlainText
                                        font: Schrift.gestuft("subheadline", Massstab.wert, true) }
                                Label { objectName: "name"; text: fund.modelData.name; textFormat: Text.PlainText
                                        elide: Text.ElideRight; Layout.fillWidth: true
                                        color: Stil.sekundaer(palette.windowText)
                                        font: Schrift.gestuft("caption", Massstab.wert) }
                                // The marks in one line, continued on the next where the text size leaves
                                // no room; the match mark in the accent as text, the others tertiary.
                                Flow {
                                    Layout.fillWidth: true
                                    spacing: 10
                                    Repeater {
                                        model: fund.modelData.marken
                                        Label {
                                            required property string modelData
                                            required property int index
                                            objectName: "marke"
                                            text: modelData
                                            textFormat: Text.PlainText
                                            color: index === 0 && fund.modelData.passtGenau
                                                   ? palette.link : Stil.tertiaer(palette.windowText)
                                            font: Schrift.gestuft("caption2", Massstab.wert)
                                        }
                                    }
                                }
                            }
                            Item {
                                implicitWidth: 20 * Massstab.wert
                                implicitHeight: 20 * Massstab.wert
                                Symbol {
                                    objectName: "zustand"
                                    anchors.fill: parent
                                    visible: fund.modelData.zustand !== "laeuft"
                                    name: fund.modelData.zustand === "fertig" ? "checkmark.circle.fill" : "arrow.down.circle"
                                    primaer: fund.modelData.zustand === "fertig" ? palette.highlight
                                                                                : Stil.sekundaer(palette.windowText)
                                }
                                BusyIndicator { anchors.fill: parent; visible: fund.modelData.zustand === "laeuft"; running: visible }
                            }
                        }
                    }
                }
            }
        }
    }

    onClosing: fenster.destroy()
}
