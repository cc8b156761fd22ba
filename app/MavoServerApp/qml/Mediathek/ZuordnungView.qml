// The match correction: searches the provider (TVmaze for series, TMDb for films) under a search text,
// lists the candidates and saves the chosen one as the new match. Only the newest search's answer counts;
// searching and saving are tracked apart, so an ending search never frees "Übernehmen" during a save.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

Item {
    id: ansicht
    objectName: "ZuordnungView"

    // {fall: "serie", schluessel, name, id} or {fall: "film", mediaID, name, id}
    property var ziel
    signal berichtigt()
    signal schliessen()

    property string suchbegriff: ziel ? ziel.name : ""
    property var treffer: []
    property string auswahl: ""
    property bool gesucht: false
    property bool fehlschlag: false
    // undefined until the service's settings have been read.
    property var hatTMDb: undefined
    property int suche: 0
    property int speichern: 0
    property int einstellungen: 0
    readonly property bool sucht: suche !== 0
    readonly property bool speichert: speichern !== 0
    readonly property bool laeuft: sucht || speichert
    readonly property var gewaehlt: {
        for (let i = 0; i < treffer.length; ++i)
            if (treffer[i].id === auswahl) return treffer[i]
        return undefined
    }

    implicitWidth: 560
    implicitHeight: 460

    function suchen() {
        const text = suchbegriff.trim()
        if (text === "") return
        fehlschlag = false
        suche = ziel.fall === "serie" ? AppModell.seriesCandidates(text) : AppModell.movieCandidates(text)
    }

    function uebernehmen(kandidat) {
        if (speichert || sucht || !kandidat) return
        fehlschlag = false
        speichern = ziel.fall === "serie" ? AppModell.applySeriesMatch(kandidat, ziel.schluessel)
                                          : AppModell.applyMovieMatch(kandidat, ziel.mediaID)
    }

    Component.onCompleted: {
        feld.forceActiveFocus()
        suchen()
        einstellungen = AppModell.librarySettings()
    }

    Connections {
        target: AppModell
        function onBeendet(auftrag, ergebnis) {
            if (auftrag === ansicht.suche) {
                const liste = ergebnis || []
                ansicht.treffer = liste
                ansicht.auswahl = liste.length > 0 ? liste[0].id : ""
                ansicht.gesucht = true
                ansicht.suche = 0
            } else if (auftrag === ansicht.speichern) {
                ansicht.speichern = 0
                if (ergebnis === true) {
                    ansicht.berichtigt()
                    ansicht.schliessen()
                } else {
                    ansicht.fehlschlag = true
                }
            } else if (auftrag === ansicht.einstellungen) {
                ansicht.einstellungen = 0
                ansicht.hatTMDb = ergebnis ? ergebnis.hasTMDbToken : undefined
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Einstellungen.schwarz ? "black" : palette.window
    }

    Shortcut {
        sequence: "Escape"
        onActivated: ansicht.schliessen()
    }
    Keys.onReturnPressed: ansicht.uebernehmen(ansicht.gewaehlt)
    Keys.onEnterPressed: ansicht.uebernehmen(ansicht.gewaehlt)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 10

            Label {
                text: Texte.t("Zuordnung berichtigen")
                textFormat: Text.PlainText
                font: Schrift.gestuft("title3", Massstab.wert, true)
            }
            Label {
                objectName: "zielname"
                Layout.fillWidth: true
                text: ansicht.ziel ? ansicht.ziel.name : ""
                textFormat: Text.PlainText
                font: Schrift.gestuft("callout", Massstab.wert)
                color: Stil.sekundaer(palette.windowText)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                TextField {
                    id: feld
                    objectName: "suchfeld"
                    Layout.fillWidth: true
                    placeholderText: Texte.t("Suchbegriff")
                    text: ansicht.suchbegriff
                    onTextEdited: ansicht.suchbegriff = text
                    onAccepted: ansicht.suchen()
                }
                Button {
                    objectName: "suchen"
                    text: Texte.t("Suchen")
                    enabled: ansicht.suchbegriff.trim() !== ""
                    onClicked: ansicht.suchen()
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Stil.quartaer(palette.windowText) }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "listenSpinner"
                anchors.centerIn: parent
                visible: ansicht.laeuft && ansicht.treffer.length === 0
                running: visible
            }
            Leerzustand {
                objectName: "keineTreffer"
                anchors.fill: parent
                visible: !(ansicht.laeuft && ansicht.treffer.length === 0) && ansicht.treffer.length === 0
                         && ansicht.gesucht
                readonly property bool ohneSchluessel: ansicht.ziel && ansicht.ziel.fall === "film"
                                                       && ansicht.hatTMDb === false
                titel: ohneSchluessel ? Texte.t("Kein TMDb-Zugang") : Texte.t("Nichts gefunden.")
                symbol: ohneSchluessel ? "key.slash" : "magnifyingglass"
                beschreibung: ohneSchluessel
                    ? Texte.t("Filme sucht Mavo bei TMDb, und dafür fehlt dem Dienst der Schlüssel. Unter „Dienst“ lässt er sich hinterlegen. Serien brauchen ihn nicht — TVmaze arbeitet ohne.")
                    : Texte.t("Keine Treffer. Ein anderer Suchbegriff hilft oft weiter.")
            }
            ListView {
                id: liste
                objectName: "trefferliste"
                anchors.fill: parent
                anchors.margins: 8
                visible: ansicht.treffer.length > 0
                clip: true
                model: ansicht.treffer
                delegate: ItemDelegate {
                    id: zeile
                    required property var modelData
                    objectName: "treffer:" + modelData.id
                    width: liste.width
                    highlighted: ansicht.auswahl === modelData.id
                    onClicked: ansicht.auswahl = modelData.id
                    onDoubleClicked: ansicht.uebernehmen(modelData)
                    // On the chosen row's accent every text takes the colour that reads on it.
                    readonly property color vorn: highlighted ? palette.highlightedText : palette.windowText
                    readonly property color zweitrangig: highlighted ? palette.highlightedText
                                                                     : Stil.sekundaer(palette.windowText)
                    contentItem: RowLayout {
                        spacing: 10
                        Label {
                            objectName: "kandidat"
                            text: zeile.modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: zeile.vorn
                        }
                        Label {
                            visible: zeile.modelData.year !== undefined && zeile.modelData.year !== null
                            text: visible ? String(zeile.modelData.year) : ""
                            textFormat: Text.PlainText
                            color: zeile.zweitrangig
                        }
                        Item { Layout.fillWidth: true; Layout.minimumWidth: 12 }
                        Label {
                            visible: zeile.modelData.detail !== undefined && zeile.modelData.detail !== null
                            Layout.maximumWidth: liste.width / 2
                            text: visible ? zeile.modelData.detail : ""
                            textFormat: Text.PlainText
                            font: Schrift.gestuft("callout", Massstab.wert)
                            color: zeile.zweitrangig
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Stil.quartaer(palette.windowText) }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16

            RowLayout {
                objectName: "fehlschlag"
                visible: ansicht.fehlschlag
                // Wrapped rather than cut where a large text size leaves the buttons little room.
                Layout.fillWidth: true
                // The system red in the appearance's shade that reads as text.
                Symbol {
                    objectName: "fehlschlagSymbol"
                    name: "exclamationmark.triangle"
                    implicitWidth: 14 * Massstab.wert
                    implicitHeight: 14 * Massstab.wert
                    primaer: Einstellungen.rot
                }
                Label {
                    objectName: "fehlschlagText"
                    Layout.fillWidth: true
                    text: Texte.t("Konnte nicht gespeichert werden.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Schrift.gestuft("callout", Massstab.wert)
                    color: Einstellungen.rot
                }
            }
            BusyIndicator {
                objectName: "fussSpinner"
                visible: !ansicht.fehlschlag && ansicht.laeuft && ansicht.treffer.length > 0
                running: visible
                implicitWidth: 20 * Massstab.wert
                implicitHeight: 20 * Massstab.wert
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "abbrechen"
                text: Texte.t("Abbrechen")
                onClicked: ansicht.schliessen()
            }
            Button {
                objectName: "uebernehmen"
                text: Texte.t("Übernehmen")
                highlighted: true
                enabled: ansicht.gewaehlt !== undefined && !ansicht.laeuft
                onClicked: ansicht.uebernehmen(ansicht.gewaehlt)
            }
        }
    }
}
