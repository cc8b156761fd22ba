// The main window's content: the sidebar with the five areas and the status strip at its foot, and the
// detail column, a navigation stack over the path whose root is the chosen area. It owns the area, the
// path (emptied at each change of area) and the search term (kept across areas). Shown, it starts one
// check of the setup model and the client's connect step. Escape leaves the page on top of the path, as
// the back button does; Ctrl+F opens the search area from anywhere with its field ready for typing.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI
import Mavo.Server

Item {
    id: inhalt
    objectName: "Fensterinhalt"

    // "mediathek", "suchen", "zeilen", "dienst", "lizenzen"; empty when the selection is cleared, which
    // shows the library home.
    property string bereich: "mediathek"
    property string suchbegriff: ""
    readonly property alias pfad: pfadmodell
    readonly property alias stapel: stapel

    Pfad {
        id: pfadmodell
    }

    Fensteraufgaben {
        id: aufgaben
    }

    Component.onCompleted: {
        zeigeWurzel()
        aufgaben.beimZeigen()
    }

    onBereichChanged: {
        pfadmodell.leere()
        zeigeWurzel()
    }

    Connections {
        target: pfadmodell
        function onTiefeChanged() { inhalt.gleicheAb() }
    }
    // The first steps' answer "on network storage": here such a library is one the service reads from the
    // share, so the service's area is where it is set up; so is the library of this computer's films.
    Connections {
        target: Einstieg
        function onZuQuellenGewaehlt() { inhalt.waehle("dienst") }
        function onZumDienstGewaehlt() { inhalt.waehle("dienst") }
    }
    // Where the provider keys are entered, asked for from a window that needs them.
    Connections {
        target: Dienstbereich
        function onZugaengeGewuenscht() {
            inhalt.waehle("dienst")
            inhalt.rufeWurzel("zeigeZugaenge")
        }
    }

    // A click in the sidebar: another area, or the chosen one again, which returns it to its start (the
    // path emptied, the area's own pages closed).
    function waehle(neu) {
        if (neu !== bereich) {
            bereich = neu
            return
        }
        pfadmodell.leere()
        rufeWurzel("zurWurzel")
    }

    // A function of the area's first page, where that page has one: not every area's page does.
    function rufeWurzel(name, ...werte) {
        const wurzel = stapel.get(0)
        if (wurzel && typeof wurzel[name] === "function")
            wurzel[name](...werte)
    }

    // The search area with the typing in its field; from the keyboard its term is selected, so typing
    // replaces it.
    function oeffneSuche(markieren) {
        waehle("suchen")
        rufeWurzel("fokussiere", markieren)
    }

    Shortcut {
        objectName: "suchkuerzel"
        sequences: [StandardKey.Find]
        onActivated: inhalt.oeffneSuche(true)
    }
    Shortcut {
        objectName: "zurueckkuerzel"
        sequence: "Escape"
        enabled: pfadmodell.tiefe > 0
        onActivated: pfadmodell.nimmWeg(1)
    }

    // The root of the stack for the area.
    function zeigeWurzel() {
        let komponente = mediathek
        switch (bereich) {
        case "suchen": komponente = suche; break
        case "zeilen": komponente = zeilen; break
        case "dienst": komponente = dienst; break
        case "lizenzen": komponente = lizenzen; break
        }
        stapel.clear(StackView.Immediate)
        stapel.push(komponente, {}, StackView.Immediate)
        gleicheAb()
    }

    // Makes the pages above the root follow the path: pages that no longer match go, missing ones come.
    function gleicheAb() {
        let gleich = 0
        while (gleich < pfadmodell.tiefe && gleich + 1 < stapel.depth
               && stapel.get(gleich + 1).ziel.gleich(pfadmodell.ziel(gleich)))
            ++gleich
        if (stapel.depth > gleich + 1)
            stapel.pop(stapel.get(gleich), StackView.Immediate)
        for (let i = gleich; i < pfadmodell.tiefe; ++i)
            stapel.push(zielseite, { ziel: pfadmodell.ziel(i) }, StackView.Immediate)
    }

    Component {
        id: mediathek
        MediathekView { pfad: pfadmodell }
    }
    Component {
        id: suche
        SucheView {
            pfad: pfadmodell
            suchbegriff: inhalt.suchbegriff
            onSuchbegriffChanged: inhalt.suchbegriff = suchbegriff
        }
    }
    Component {
        id: zeilen
        ZeilenView {}
    }
    Component {
        id: dienst
        HauptFenster {}
    }
    Component {
        id: lizenzen
        LizenzenBereich {}
    }
    Component {
        id: zielseite
        ZielView { pfad: pfadmodell }
    }

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        Pane {
            id: seitenleiste
            objectName: "seitenleiste"
            SplitView.minimumWidth: 180
            // Wider at a large text size, so no area's name is cut.
            SplitView.preferredWidth: Math.max(200, bereichsliste.noetigeBreite)
            SplitView.maximumWidth: Math.max(260, bereichsliste.noetigeBreite)
            padding: 0

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                Bereichsliste {
                    id: bereichsliste
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    bereich: inhalt.bereich
                    // Opened by a click, the search area takes the typing at once; walked through with the
                    // arrow keys, the sidebar keeps the focus.
                    onGewaehlt: (neu, perTaste) => {
                        if (neu === "suchen" && !perTaste)
                            inhalt.oeffneSuche(false)
                        else
                            inhalt.waehle(neu)
                    }
                }

                Zustandsleiste {
                    Layout.fillWidth: true
                    titelzahl: AppModell.overview ? AppModell.overview.itemCount : undefined
                }
            }
        }

        ColumnLayout {
            SplitView.fillWidth: true
            spacing: 0

            ToolBar {
                Layout.fillWidth: true
                visible: pfadmodell.tiefe > 0

                ToolButton {
                    objectName: "zurueck"
                    Accessible.name: Texte.t("Zurück")
                    onClicked: pfadmodell.nimmWeg(1)
                    contentItem: Symbol {
                        name: "chevron.right"
                        rotation: 180
                        implicitWidth: 16 * Massstab.wert
                        implicitHeight: 16 * Massstab.wert
                        primaer: palette.buttonText
                    }
                }
            }

            StackView {
                id: stapel
                objectName: "stapel"
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }
}
