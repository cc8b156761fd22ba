// The main window's content: the sidebar with the five areas and the status strip at its foot, and the
// detail column, a navigation stack over the path whose root is the chosen area. It owns the area, the
// path (emptied at each change of area) and the search term (kept across areas). Shown, it starts one
// check of the setup model and the client's connect step.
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
            SplitView.preferredWidth: 200
            SplitView.maximumWidth: 260
            padding: 0

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                Bereichsliste {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    bereich: inhalt.bereich
                    onGewaehlt: neu => inhalt.bereich = neu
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
                        implicitWidth: 16
                        implicitHeight: 16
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
