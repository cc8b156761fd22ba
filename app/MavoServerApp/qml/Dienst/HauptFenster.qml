// The service pane: a fixed header, a divider, and below it the content the setup model's step asks for
// (spinner, disk choice, progress, access help, failure, or the running view with its footer). The pane
// decides nothing itself: every state comes from `Einrichtung`, every action is one of its operations.
// Its view state (the last role message, the three key fields, the last key message) lives as long as
// the pane; the key fields are emptied when it goes.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI
import Mavo.Server

Item {
    id: pane
    objectName: "HauptFenster"

    property var rollenMeldung: undefined
    property string tmdbEingabe: ""
    property string osEingabe: ""
    property string subdlEingabe: ""
    property var zugangsMeldung: undefined
    // Whether the TMDb guide is unfolded.
    property bool anleitungOffen: false
    // The folder chooser: an object with `waehle(fertig)`, which calls `fertig(pfad)` only when a folder was
    // chosen. Tests put their own in its place.
    property var ordnerwahl: standardwahl

    // Started operations waiting for their end, by number: what to do with the result.
    property var ausstehend: ({})

    // The keys' section in view, where the running view shows it.
    function zeigeZugaenge() {
        if (inhalt.item && typeof inhalt.item.zeigeZugaenge === "function")
            inhalt.item.zeigeZugaenge()
    }

    // Starts nothing itself: remembers what to do when operation `auftrag` ends.
    function nachher(auftrag, fertig) {
        ausstehend[auftrag] = fertig
        return auftrag
    }

    Connections {
        target: Einrichtung
        function onBeendet(auftrag, ergebnis) {
            const fertig = pane.ausstehend[auftrag]
            if (fertig === undefined)
                return
            delete pane.ausstehend[auftrag]
            fertig(ergebnis)
        }
    }

    Component.onDestruction: {
        tmdbEingabe = ""
        osEingabe = ""
        subdlEingabe = ""
    }

    Ordnerwahl {
        id: standardwahl
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "kopf"
            Layout.fillWidth: true
            Layout.leftMargin: 30
            Layout.rightMargin: 30
            Layout.topMargin: 20
            Layout.bottomMargin: 20
            spacing: 14

            Item {
                objectName: "marke"
                implicitWidth: 44
                implicitHeight: 44

                Marke {
                    id: marke
                    anchors.centerIn: parent
                    hoehe: 44
                    scale: Math.min(44 / Math.max(1, implicitWidth), 44 / Math.max(1, implicitHeight))
                }
            }
            ColumnLayout {
                spacing: 2

                Label {
                    objectName: "produkt"
                    text: Texte.t("Mavo Pro Server")
                    textFormat: Text.PlainText
                    font: Schrift.gestuft("title2", Massstab.wert, true)
                }
                Label {
                    objectName: "unterzeile"
                    text: Texte.t("Der Dienst für deine Mediathek")
                    textFormat: Text.PlainText
                    font: Schrift.gestuft("callout", Massstab.wert)
                    color: Stil.sekundaer(palette.windowText)
                }
            }
            Item {
                Layout.fillWidth: true
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Stil.quartaer(palette.windowText)
        }

        Loader {
            id: inhalt
            objectName: "inhalt"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 30
            sourceComponent: {
                switch (Einrichtung.schritt) {
                case "nichtEingerichtet":
                case "ohneMediathek":
                    return plattenwahl
                case "richteEin": return einrichten
                case "liestEin": return einlesen
                case "fehler": return fehler
                case "zugriffFehlt": return zugriffFehlt
                case "laeuft": return laeuft
                default: return pruefen
                }
            }
        }
    }

    Component {
        id: pruefen
        Item {
            objectName: "pruefeAnsicht"
            BusyIndicator {
                objectName: "spinner"
                anchors.centerIn: parent
                running: true
            }
        }
    }

    Component {
        id: plattenwahl
        Plattenwahl {}
    }

    Component {
        id: einrichten
        Fortschritt {
            objectName: "einrichtenAnsicht"
            text: Einrichtung.schrittText
        }
    }

    Component {
        id: einlesen
        Fortschritt {
            objectName: "einlesenAnsicht"
            text: Texte.t("Filme werden eingelesen …")

            Pruefschleife {
                objectName: "schleife"
            }
        }
    }

    Component {
        id: fehler
        Fehleransicht {
            text: Einrichtung.schrittText
        }
    }

    Component {
        id: zugriffFehlt
        ZugriffHilfe {
            namen: Einrichtung.gesperrtePlatten
        }
    }

    Component {
        id: laeuft
        LaeuftAnsicht {
            fenster: pane
        }
    }
}
