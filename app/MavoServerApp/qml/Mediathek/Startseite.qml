// The home content: the stage (the first title to continue) above the home rows, in one vertical list that
// makes only the rows in view.
import QtQuick
import QtQuick.Controls
import Mavo.UI

ListView {
    id: liste
    objectName: "startseite"

    property Pfad pfad
    readonly property var buehne: AppModell.regale.buehne

    clip: true
    spacing: 30
    topMargin: 16
    bottomMargin: 16
    boundsBehavior: Flickable.StopAtBounds
    // A row scrolled out of view is kept for the next row scrolled in, which only swaps its tiles: making a
    // row with its strip and tiles afresh is what would cost a frame.
    reuseItems: true
    // Rows about to scroll in are made ahead, a slice per frame, instead of all at once in the frame that
    // shows them.
    cacheBuffer: 1200
    ScrollBar.vertical: ScrollBar {
        id: leiste
        policy: ScrollBar.AsNeeded
        onPressedChanged: if (!pressed) liste.amAnfang = liste.obenAngekommen()
    }
    model: AppModell.regale

    // Whether the user left the list at its start: a stage that appears or changes then is shown, not left
    // above the top (the header grows upwards, the rows keep their place). Only the user's own moves (drag,
    // flick, wheel, scroll bar) change it. The list's own moves while it lays itself out come before or
    // after its new origin in no fixed order; they neither change it nor keep the stage out of view.
    property bool amAnfang: true
    readonly property bool nutzerBewegt: moving || leiste.pressed
    function obenAngekommen() { return contentY <= originY - topMargin + 1 }
    onMovementEnded: amAnfang = obenAngekommen()
    onContentYChanged: {
        if (nutzerBewegt)
            amAnfang = obenAngekommen()
        else
            folgeAnfang()
    }
    onBuehneChanged: folgeAnfang()
    // The header's new height reaches the origin only with the list's next layout.
    onOriginYChanged: folgeAnfang()
    function folgeAnfang() {
        if (buehne !== undefined && amAnfang && !nutzerBewegt && contentY !== originY - topMargin)
            Qt.callLater(zeigeAnfang)
    }
    function zeigeAnfang() {
        if (buehne === undefined || !amAnfang || nutzerBewegt) return
        // With the top margin: positionViewAtBeginning() would put the stage against the bar above.
        contentY = originY - topMargin
    }

    header: Item {
        width: liste.width
        height: liste.buehne !== undefined ? buehnenbild.height + liste.spacing : 0
        visible: liste.buehne !== undefined

        Buehnenbild {
            id: buehnenbild
            objectName: "buehne"
            x: 20
            width: parent.width - 40
            bild: liste.buehne !== undefined ? liste.buehne.bild : ""
            ersatz: liste.buehne !== undefined ? liste.buehne.ersatz : ""
            augenbraue: Texte.t("Weiterschauen")
            titel: liste.buehne !== undefined ? liste.buehne.titel : ""
            unterzeile: liste.buehne !== undefined ? liste.buehne.unterzeile : ""
            anteil: liste.buehne !== undefined ? liste.buehne.anteil : undefined
            hoehe: 300 * Massstab.wert

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: liste.pfad.haengeAn(liste.buehne.ziel)
            }
        }
    }

    delegate: Regalzeile {
        required property string regalId
        required property string art
        required property string titel
        required property bool breit
        required property var eintraege
        required property var spruenge
        required property bool sprungsymbol

        width: liste.width
        pfad: liste.pfad
        regalTitel: titel
        regalArt: art
        breitbild: breit
        kacheln: eintraege
        sprungliste: spruenge
        mitSymbol: sprungsymbol

        ListView.onReused: vergiss()
    }
}
