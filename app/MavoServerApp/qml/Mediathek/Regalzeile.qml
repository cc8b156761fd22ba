// One home row: its title with the jump menu on one line, below it a horizontal strip of tiles that makes
// only the tiles in view. A tile opens its target; series and film tiles offer the match correction, after
// which the library is loaded again.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI
import Mavo.Server

Column {
    id: zeile
    objectName: "regalzeile"

    property Pfad pfad
    property string regalTitel
    property string regalArt
    property bool breitbild: false
    property var kacheln: null
    property var sprungliste: []
    property bool mitSymbol: false
    // The entry id of the last jump; only a change scrolls the strip, so the same jump twice scrolls once.
    property string sprungziel: ""
    readonly property real breite: (breitbild ? 260 : 150) * Massstab.wert
    readonly property alias streifen: streifen

    spacing: 10

    onSprungzielChanged: {
        if (sprungziel === "" || !kacheln) return
        const stelle = kacheln.stelle(sprungziel)
        if (stelle < 0) return
        const vorher = streifen.contentX
        streifen.positionViewAtIndex(stelle, ListView.Beginning)
        const nachher = streifen.contentX
        streifen.contentX = vorher
        gleiten.to = nachher
        gleiten.restart()
    }

    NumberAnimation {
        id: gleiten
        objectName: "gleiten"
        target: streifen
        property: "contentX"
        duration: 250
        easing.type: Easing.OutQuad
    }

    RowLayout {
        x: 20
        width: zeile.width - 40
        spacing: 8

        Label {
            objectName: "regalTitel"
            Layout.fillWidth: true
            text: zeile.regalTitel
            textFormat: Text.PlainText
            font: Schrift.gestuft("title3", Massstab.wert, true)
            elide: Text.ElideRight
        }
        Sprungknopf {
            spruenge: zeile.sprungliste
            mitSymbol: zeile.mitSymbol
            onSpringe: eintrag => zeile.sprungziel = eintrag
        }
    }

    // Measures a tile's height for the strip.
    Plakat {
        id: mass
        visible: false
        entry: Kacheln.aus({ title: "Ag", subtitle: "Ag" })
        breite: zeile.breite
        breitbild: zeile.breitbild
    }

    ListView {
        id: streifen
        objectName: "streifen"
        width: zeile.width
        height: mass.implicitHeight
        orientation: ListView.Horizontal
        spacing: 14
        leftMargin: 20
        rightMargin: 20
        clip: true
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        model: zeile.kacheln

        delegate: Item {
            id: kachel
            required property string eintragId
            required property var kachel
            required property var ziel
            required property var korrektur
            objectName: "kachel:" + eintragId
            width: plakat.width
            height: plakat.implicitHeight

            Plakat {
                id: plakat
                entry: kachel.kachel
                breite: zeile.breite
                breitbild: zeile.breitbild
                akzent: palette.highlight
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                cursorShape: Qt.PointingHandCursor
                onClicked: maus => {
                    if (maus.button === Qt.RightButton) {
                        // The correction needs the library service.
                        if (kachel.korrektur !== undefined && !AppModell.geraetAktiv) zeile.zeigeMenue(kachel.korrektur)
                    } else {
                        zeile.pfad.haengeAn(kachel.ziel)
                    }
                }
            }
        }
    }

    // One context menu per row, made on the first right click: a menu in every tile would cost more to
    // create than the rest of the tile.
    property var menueZiel
    property Aktionsmenue kachelmenue: null

    function zeigeMenue(korrektur) {
        menueZiel = korrektur
        if (!kachelmenue) kachelmenue = menueVorlage.createObject(zeile)
        kachelmenue.popup()
    }

    Component {
        id: menueVorlage
        Aktionsmenue {
            objectName: "kachelmenue"
            Aktion {
                text: Texte.t("Zuordnung berichtigen")
                icon.source: "qrc:/qt-project.org/imports/Mavo/UI/symbole/magnifyingglass.svg"
                onTriggered: zeile.oeffneZuordnung(zeile.menueZiel)
            }
        }
    }

    // Taken over for another row: nothing of the last row's jump, menu or scrolling stays.
    function vergiss() {
        gleiten.stop()
        sprungziel = ""
        menueZiel = undefined
        if (kachelmenue) kachelmenue.close()
        // At the start with the strip's inset: positionViewAtBeginning() would put the first tile on the edge.
        streifen.contentX = streifen.originX - streifen.leftMargin
    }

    // Opens the match correction for a target in a modal window; a save reloads the library.
    function oeffneZuordnung(ziel) {
        const fenster = zuordnungsfenster.createObject(zeile.Window.window, { ziel: ziel })
        fenster.show()
        return fenster
    }

    Component {
        id: zuordnungsfenster
        Zuordnungsfenster {
            onBerichtigt: AppModell.reload()
        }
    }
}
