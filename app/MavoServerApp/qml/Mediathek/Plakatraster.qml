// The adaptive grid of poster tiles of the collection pages and the search: as many columns as fit at
// 150 × scale, each at most 200 × scale wide, 16 between columns and 20 between rows, centred and inset by
// the page margin. Only the tiles in view exist. A tile opens its target; series and film tiles offer the
// match correction, whose save the page handles (`berichtigt`).
import QtQuick
import QtQuick.Controls
import Mavo.UI
import Mavo.Server

Item {
    id: raster
    objectName: "plakatraster"

    property Pfad pfad
    property var kacheln: null
    signal berichtigt()

    readonly property real rand: 20
    readonly property real spaltenabstand: 16
    readonly property real zeilenabstand: 20
    readonly property real mindestbreite: 150 * Massstab.wert
    readonly property real hoechstbreite: 200 * Massstab.wert
    readonly property real plakatbreite: 150 * Massstab.wert
    readonly property real nutzbreite: Math.max(0, width - 2 * rand)
    readonly property int spalten: Math.max(1, Math.floor((nutzbreite + spaltenabstand)
                                                          / (mindestbreite + spaltenabstand)))
    readonly property real spaltenbreite: Math.min(hoechstbreite, Math.max(mindestbreite,
        (nutzbreite - (spalten - 1) * spaltenabstand) / spalten))
    readonly property alias gitter: gitter

    // Measures a tile's height for the rows.
    Plakat {
        id: mass
        visible: false
        entry: Kacheln.aus({ title: "Ag", subtitle: "Ag" })
        breite: raster.plakatbreite
    }

    GridView {
        id: gitter
        objectName: "gitter"
        // Exactly as wide as its columns, so the grid stays centred when the columns reach their maximum.
        width: raster.spalten * cellWidth
        x: Math.max(raster.rand, (raster.width - width + raster.spaltenabstand) / 2)
        height: raster.height
        topMargin: raster.rand
        bottomMargin: raster.rand
        cellWidth: raster.spaltenbreite + raster.spaltenabstand
        cellHeight: mass.implicitHeight + raster.zeilenabstand
        clip: true
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        model: raster.kacheln

        ScrollBar.vertical: leiste

        delegate: Item {
            id: kachel
            required property string eintragId
            required property var kachel
            required property var ziel
            required property var korrektur
            objectName: "kachel:" + eintragId
            width: raster.spaltenbreite
            height: plakat.implicitHeight

            Plakat {
                id: plakat
                anchors.horizontalCenter: parent.horizontalCenter
                entry: kachel.kachel
                breite: raster.plakatbreite
                akzent: palette.highlight
            }
            MouseArea {
                anchors.fill: plakat
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                cursorShape: Qt.PointingHandCursor
                onClicked: maus => {
                    if (maus.button === Qt.RightButton) {
                        // The correction needs the library service.
                        if (kachel.korrektur !== undefined && !AppModell.geraetAktiv) raster.zeigeMenue(kachel.korrektur)
                    } else if (raster.pfad) {
                        raster.pfad.haengeAn(kachel.ziel)
                    }
                }
            }
        }
    }

    // One context menu for the grid, made on the first right click: a menu in every tile would cost more
    // to create than the rest of the tile.
    property var menueZiel
    property Aktionsmenue kachelmenue: null

    function zeigeMenue(korrektur) {
        menueZiel = korrektur
        if (!kachelmenue) kachelmenue = menueVorlage.createObject(raster)
        kachelmenue.popup()
    }

    Component {
        id: menueVorlage
        Aktionsmenue {
            objectName: "kachelmenue"
            Aktion {
                objectName: "zuordnungBerichtigen"
                text: Texte.t("Zuordnung berichtigen")
                icon.source: "qrc:/qt-project.org/imports/Mavo/UI/symbole/magnifyingglass.svg"
                onTriggered: raster.oeffneZuordnung(raster.menueZiel)
            }
        }
    }

    ScrollBar {
        id: leiste
        objectName: "leiste"
        anchors.top: raster.top
        anchors.right: raster.right
        anchors.bottom: raster.bottom
        orientation: Qt.Vertical
        // Shown while there is something to scroll.
        policy: gitter.visibleArea.heightRatio < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    // Opens the match correction for a target in a modal window, owned by the main window so that it stays
    // while the grid changes below it.
    function oeffneZuordnung(ziel) {
        const fenster = zuordnungsfenster.createObject(raster.Window.window, { ziel: ziel })
        fenster.show()
        return fenster
    }

    Component {
        id: zuordnungsfenster
        Zuordnungsfenster {
            onBerichtigt: raster.berichtigt()
        }
    }
}
