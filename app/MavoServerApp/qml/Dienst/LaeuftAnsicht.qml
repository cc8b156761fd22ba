// The running view: a scrolling column of five sections (status and invitation, what the library reads,
// folder roles, adding places, keys) above a fixed footer with the address and the stop command.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI
import Mavo.Server

Item {
    id: ansicht
    objectName: "laeuftAnsicht"

    // The pane, for its view state.
    required property Item fenster

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ScrollView {
            id: rolle
            objectName: "rolle"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            ColumnLayout {
                objectName: "abschnitte"
                width: rolle.availableWidth
                spacing: 26

                ColumnLayout {
                    objectName: "zustand"
                    Layout.fillWidth: true
                    spacing: 12

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12

                        Symbol {
                            objectName: "laeuftSymbol"
                            name: "checkmark.circle.fill"
                            implicitWidth: Schrift.groesse("title2") * Massstab.wert
                            implicitHeight: implicitWidth
                            // The system green.
                            primaer: Qt.rgba(52 / 255, 199 / 255, 89 / 255, 1)
                        }
                        Label {
                            objectName: "laeuftText"
                            text: Texte.t("Läuft.")
                            textFormat: Text.PlainText
                            font: Schrift.gestuft("title3", Massstab.wert, true)
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "titelzahl"
                            text: Texte.f("%lld Titel", Einrichtung.bestandTitel)
                            textFormat: Text.PlainText
                            font: Schrift.gestuft("callout", Massstab.wert)
                            color: Stil.sekundaer(palette.windowText)
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 14

                        QRBild {
                            objectName: "qr"
                            url: Einstieg.appStoreAdresse
                            Layout.preferredWidth: 96
                            Layout.preferredHeight: 96
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 8

                            Label {
                                objectName: "einladung"
                                Layout.fillWidth: true
                                text: Texte.t("Jetzt auf Telefon, Tablet und Fernseher Mavo Pro laden. Die App findet diese Mediathek von selbst — nichts einzutippen.")
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: Schrift.gestuft("callout", Massstab.wert)
                                color: Stil.sekundaer(palette.windowText)
                            }
                            Label {
                                objectName: "imStore"
                                text: Texte.t("Im Store öffnen")
                                textFormat: Text.PlainText
                                font: Schrift.gestuft("callout", Massstab.wert)
                                color: palette.link
                                Accessible.role: Accessible.Link

                                HoverHandler {
                                    cursorShape: Qt.PointingHandCursor
                                }
                                TapHandler {
                                    onTapped: Dienstbereich.oeffne(Einstieg.appStoreAdresse)
                                }
                            }
                        }
                    }
                }

                Dabei {
                    Layout.fillWidth: true
                }
                Ordnerrollen {
                    Layout.fillWidth: true
                    fenster: ansicht.fenster
                }
                Dazu {
                    Layout.fillWidth: true
                    fenster: ansicht.fenster
                }
                Zugaenge {
                    Layout.fillWidth: true
                    fenster: ansicht.fenster
                }
                Item {
                    implicitHeight: 10 - 26
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Stil.quartaer(palette.windowText)
        }

        Fuss {
            Layout.fillWidth: true
            Layout.topMargin: 14
        }
    }
}
