// The library home: the title, the way out of the demo while it is shown, and "Aktualisieren" on top; below,
// by the client model's status, the search or connect spinner, the first steps when no library is known, the
// failure panel (with a restart of the service when it runs but does not answer), or the stage and the home
// rows.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

Item {
    id: ansicht
    objectName: "MediathekView"

    property Pfad pfad
    readonly property string titel: AppModell.overview ? AppModell.overview.localizedName : Texte.t("Mediathek")
    // A restart of the service started here is under way.
    property bool neustartLaeuft: false
    // systemd's last answer whether the service runs; undefined while the question is open.
    property var dienstLaeuft: undefined
    property int dienstFrage: 0
    property int neustartAuftrag: 0
    property int neustartNeuladen: 0

    // The child the status asks for.
    readonly property string verlangt: {
        const s = AppModell.status
        if (AppModell.ersteSchritte && (s === "idle" || s === "searching" || s === "failed"))
            return "ersteSchritte"
        if (s === "idle" || s === "searching") return "suche"
        if (s === "connecting") return "verbinde"
        if (s === "failed") return dienstLaeuft === undefined ? "frage" : "fehler"
        return AppModell.regale.leer ? "leer" : "inhalt"
    }
    // The child shown, as a name (tests read it): the home counts once it stands, until then the spinner
    // without text stays.
    readonly property string zustand: verlangt === "inhalt" && startseitenLader.status !== Loader.Ready
                                      ? "leer" : verlangt

    // Asked on a worker, never while drawing: when the status turns failed and after each restart.
    function frageDienst() {
        dienstLaeuft = undefined
        dienstFrage = Einrichtung.dienstLaeuft()
    }

    function starteDienstNeu() {
        if (neustartLaeuft) return
        neustartLaeuft = true
        neustartAuftrag = Einrichtung.starteDienstNeu()
    }

    Component.onCompleted: if (AppModell.status === "failed") frageDienst()

    Connections {
        target: AppModell
        function onStatusChanged() {
            if (AppModell.status === "failed") ansicht.frageDienst()
        }
        function onBeendet(auftrag, ergebnis) {
            if (auftrag !== ansicht.neustartNeuladen || auftrag === 0) return
            ansicht.neustartNeuladen = 0
            ansicht.neustartLaeuft = false
            if (AppModell.status === "failed") ansicht.frageDienst()
        }
    }
    Connections {
        target: Einrichtung
        function onBeendet(auftrag, ergebnis) {
            if (auftrag === ansicht.dienstFrage && auftrag !== 0) {
                ansicht.dienstFrage = 0
                ansicht.dienstLaeuft = ergebnis === true
            } else if (auftrag === ansicht.neustartAuftrag && auftrag !== 0) {
                // A failed restart is not reported: the wait and the reload come all the same.
                ansicht.neustartAuftrag = 0
                wartezeit.start()
            }
        }
    }
    Timer {
        id: wartezeit
        objectName: "neustartWartezeit"
        interval: 6000
        onTriggered: ansicht.neustartNeuladen = AppModell.reload()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 8

                Label {
                    objectName: "titel"
                    Layout.fillWidth: true
                    text: ansicht.titel
                    textFormat: Text.PlainText
                    font: Schrift.gestuft("headline", Massstab.wert, true)
                    elide: Text.ElideRight
                }
                // The way out of the demo: back to the known libraries, or to the first steps without one.
                Button {
                    objectName: "vorfuehrungBeenden"
                    visible: AppModell.vorfuehrungAktiv
                    text: Vorfuehrungstexte.beenden
                    onClicked: AppModell.waehleDienst()
                }
                ToolButton {
                    objectName: "aktualisieren"
                    text: Texte.t("Aktualisieren")
                    Accessible.name: text
                    display: AbstractButton.IconOnly
                    ToolTip.visible: hovered
                    ToolTip.text: text
                    onClicked: AppModell.reload()
                    contentItem: Symbol {
                        name: "arrow.clockwise"
                        implicitWidth: 16 * Massstab.wert
                        implicitHeight: 16 * Massstab.wert
                        primaer: palette.buttonText
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                objectName: "inhaltLader"
                anchors.fill: parent
                sourceComponent: {
                    switch (ansicht.zustand) {
                    case "ersteSchritte": return ersteSchritte
                    case "suche": return suche
                    case "verbinde": return verbinde
                    case "fehler": return fehler
                    case "inhalt": return null
                    default: return stumm
                    }
                }
            }
            // The home with its rows and their tiles is made a slice per frame: made at once on a large
            // library it would stop the window for a moment.
            Loader {
                id: startseitenLader
                objectName: "startseitenLader"
                anchors.fill: parent
                asynchronous: true
                active: ansicht.verlangt === "inhalt"
                visible: status === Loader.Ready
                sourceComponent: inhalt
            }
        }
    }

    // The first steps stay while no library is known, also when a typed address failed; the model's failure
    // text then stands above them, so the user sees why nothing came and can correct the address.
    Component {
        id: ersteSchritte
        ColumnLayout {
            spacing: 0

            // Not the quiet failure of the window's own try at this computer, and not while a typed address
            // is tried anew.
            RowLayout {
                objectName: "ersteSchritteFehler"
                visible: AppModell.fehlerGemeldet && !(Kontext.modell !== null && Kontext.modell.verbindet)
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: Math.min(ansicht.width - 40, 520)
                Layout.topMargin: 16
                spacing: 8

                Symbol {
                    name: "exclamationmark.triangle"
                    implicitWidth: 18 * Massstab.wert
                    implicitHeight: 18 * Massstab.wert
                    primaer: Einstellungen.orange
                }
                Label {
                    objectName: "ersteSchritteMeldung"
                    Layout.fillWidth: true
                    text: AppModell.status === "failed" ? AppModell.statusText : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    maximumLineCount: 4
                    elide: Text.ElideRight
                }
            }
            ErsteSchritte {
                objectName: "ErsteSchritte"
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }
    Component {
        id: suche
        Fortschrittsanzeige { text: Texte.t("Suche die Mediathek im Heimnetz …") }
    }
    Component {
        id: verbinde
        Fortschrittsanzeige { text: Texte.f("Verbinde mit %@ …", AppModell.statusText) }
    }
    Component {
        id: stumm
        Fortschrittsanzeige {}
    }
    Component {
        id: fehler
        Leerzustand {
            id: fehlerPanel
            objectName: "fehlerPanel"
            // An answer that could not be read is neither silence nor a library out of reach: the model's
            // text says what came, and a restart of a service that answers is no remedy.
            readonly property bool stumm: ansicht.dienstLaeuft === true && !AppModell.antwortUnlesbar
            titel: AppModell.antwortUnlesbar ? Texte.t("Daten nicht lesbar")
                                             : stumm ? Texte.t("Dienst antwortet nicht") : Texte.t("Nicht erreichbar")
            symbol: "exclamationmark.triangle"
            beschreibung: stumm
                          ? Texte.t("Der Dienst läuft, gibt aber keine Antwort. Ein Neustart behebt das meist.")
                          : AppModell.statusText

            Button {
                objectName: "neustart"
                visible: fehlerPanel.stumm
                enabled: !ansicht.neustartLaeuft
                text: ansicht.neustartLaeuft ? Texte.t("Startet neu …") : Texte.t("Dienst neu starten")
                onClicked: ansicht.starteDienstNeu()
            }
            Button {
                objectName: "erneut"
                text: Texte.t("Erneut versuchen")
                onClicked: AppModell.reload()
            }
        }
    }
    Component {
        id: inhalt
        Startseite { pfad: ansicht.pfad }
    }
}
