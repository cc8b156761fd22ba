// The player window: the picture over black, a white spinner while it waits for data, the status line,
// the intro button and the "Nächste Folge" card, its own controls (play/pause, position bar, times, picture
// in picture, full screen) and "Fertig", and its keys (Space, Left/Right, F, Escape). Picture in picture
// moves the picture into a small frameless window on top of all others and back; closing that window
// brings it back. The window's behaviour lives in Abspielsteuerung; closing it in any way runs the closing
// steps and destroys the window with its player. It blocks only the window it opened from, not the
// program's other windows nor its tray menu; while it does, a veil over that window says so.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Mavo.UI
import Mavo.Server

Window {
    id: fenster
    objectName: "PlayerView"

    property string mediaID
    property string url
    property real startAt: 0
    property var untertitel

    readonly property alias steuerung: steuerung

    width: 960
    height: 560
    minimumWidth: 900
    minimumHeight: 520
    modality: Qt.WindowModal
    color: "black"
    title: steuerung.titel

    // The small window while the picture is in it, else null.
    property Window kleinfenster: null
    readonly property bool imKleinfenster: kleinfenster !== null
    readonly property bool vollbild: visibility === Window.FullScreen
    readonly property size kleineGroesse: Qt.size(400, 225)
    // A window of its own, outside the main window's appearance: the text size read from the settings.
    readonly property real massstab: Einstellungen.massstab

    function zeit(sekunden) {
        if (sekunden < 0)
            return "–:––"
        var s = Math.floor(sekunden)
        var h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), r = s % 60
        var mm = (h > 0 && m < 10 ? "0" : "") + m
        return (h > 0 ? h + ":" : "") + mm + ":" + (r < 10 ? "0" : "") + r
    }

    // A control over the picture: a white symbol on a faint light ground under the mouse; it takes no
    // focus, so the player's keys always reach the player.
    component Steuerknopf: ToolButton {
        id: knopf
        property alias symbol: zeichen.name
        focusPolicy: Qt.NoFocus
        contentItem: Symbol {
            id: zeichen
            implicitWidth: 18 * fenster.massstab
            implicitHeight: 18 * fenster.massstab
            primaer: "white"
        }
        background: Rectangle {
            implicitWidth: 32 * fenster.massstab
            implicitHeight: 32 * fenster.massstab
            radius: 6
            color: knopf.down ? Qt.rgba(1, 1, 1, 0.3) : knopf.hovered ? Qt.rgba(1, 1, 1, 0.18) : "transparent"
        }
    }

    function bildImBild(an) {
        if (an === imKleinfenster)
            return
        if (an) {
            // In the lower right corner of the player's screen.
            var neu = kleinKomponente.createObject(fenster, {
                x: Screen.virtualX + Screen.width - kleineGroesse.width - 24,
                y: Screen.virtualY + Screen.height - kleineGroesse.height - 48
            })
            // Not tied to the player window (the owner makes it so): it stays while that one is minimised.
            neu.transientParent = null
            neu.show()
            kleinfenster = neu
            return
        }
        // The picture goes back first; the small window then goes with its render context.
        var alt = kleinfenster
        kleinfenster = null
        alt.destroy()
    }

    function umschaltenVollbild() {
        if (vollbild)
            showNormal()
        else
            showFullScreen()
    }

    // The player's own keys; Ctrl+W and Ctrl+Q are the program's.
    Shortcut { sequence: "Space"; onActivated: steuerung.umschalten() }
    Shortcut { sequence: "Left"; onActivated: steuerung.springeUm(-steuerung.sprungweite) }
    Shortcut { sequence: "Right"; onActivated: steuerung.springeUm(steuerung.sprungweite) }
    Shortcut { sequence: "F"; onActivated: fenster.umschaltenVollbild() }
    Shortcut { sequence: "Escape"; enabled: fenster.vollbild; onActivated: fenster.showNormal() }

    Abspielsteuerung {
        id: steuerung
        mediaID: fenster.mediaID
        url: fenster.url
        startAt: fenster.startAt
        untertitel: fenster.untertitel
        flaeche: fenster.kleinfenster ? fenster.kleinfenster.flaeche : bild
        onSchliessenAngefordert: fenster.close()
    }

    Videoflaeche {
        id: bild
        objectName: "videoflaeche"
        anchors.fill: parent
        visible: steuerung.bereit
    }

    // In place of the picture while the small window shows it.
    ColumnLayout {
        objectName: "imKleinfenster"
        anchors.centerIn: parent
        visible: fenster.imKleinfenster
        spacing: 12
        Symbol {
            Layout.alignment: Qt.AlignHCenter
            name: "pip.enter"
            implicitWidth: 48 * fenster.massstab; implicitHeight: 48 * fenster.massstab; primaer: Qt.rgba(1, 1, 1, 0.6)
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: Texte.t("Das Bild läuft im kleinen Fenster.")
            color: Qt.rgba(1, 1, 1, 0.75)
            font: Schrift.gestuft("body", fenster.massstab)
        }
    }

    // While the player waits for data (its start, a seek, a stall, a move to another episode): a white
    // spinner over the picture, as large as the text size makes it.
    BusyIndicator {
        objectName: "wartet"
        anchors.centerIn: parent
        running: steuerung.wartet
        visible: running
        width: 56 * fenster.massstab
        height: 56 * fenster.massstab
        palette.text: "white"
    }

    // The status line.
    Rectangle {
        objectName: "statuszeile"
        visible: steuerung.hatMeldung
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 90
        width: statustext.implicitWidth + 24
        height: statustext.implicitHeight + 24
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.7)
        Text {
            id: statustext
            objectName: "statustext"
            anchors.centerIn: parent
            text: steuerung.meldung
            textFormat: Text.PlainText
            color: "white"
            font: Schrift.gestuft("subheadline", fenster.massstab)
        }
    }

    // The intro button.
    AbstractButton {
        id: introKnopf
        objectName: "introKnopf"
        z: 10
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 100
        opacity: steuerung.introSichtbar ? 1 : 0
        visible: opacity > 0
        enabled: steuerung.introSichtbar
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
        onClicked: steuerung.introUeberspringen()
        background: Rectangle { radius: height / 2; color: Qt.rgba(0.2, 0.2, 0.2, 0.75) }
        contentItem: RowLayout {
            spacing: 6
            Symbol { name: "forward.fill"; implicitWidth: 14 * fenster.massstab; implicitHeight: 14 * fenster.massstab; primaer: "white" }
            Text { text: Texte.t("Intro überspringen"); color: "white"; font: Schrift.gestuft("body", fenster.massstab) }
        }
        leftPadding: 14
        rightPadding: 14
        topPadding: 9
        bottomPadding: 9
    }

    // The "Nächste Folge" card.
    AbstractButton {
        id: karte
        objectName: "naechsteFolge"
        z: 10
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 100
        width: 220 * fenster.massstab
        opacity: steuerung.karteSichtbar ? 1 : 0
        visible: opacity > 0
        enabled: steuerung.karteSichtbar
        Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
        onClicked: steuerung.naechsteFolge()
        leftPadding: 16
        rightPadding: 16
        topPadding: 12
        bottomPadding: 12
        background: Rectangle { radius: 12; color: Qt.rgba(0.2, 0.2, 0.2, 0.75) }
        contentItem: ColumnLayout {
            spacing: 6
            RowLayout {
                spacing: 6
                Symbol { name: "forward.end.fill"; implicitWidth: 14 * fenster.massstab; implicitHeight: 14 * fenster.massstab; primaer: "white" }
                Text { text: Texte.t("Nächste Folge"); color: "white"; font: Schrift.gestuft("body", fenster.massstab, true) }
            }
            Item {
                Layout.fillWidth: true
                implicitHeight: 4
                Rectangle { anchors.fill: parent; radius: 2; color: Qt.rgba(1, 1, 1, 0.25) }
                Rectangle {
                    objectName: "kartenbalken"
                    height: 4
                    radius: 2
                    color: palette.highlight
                    width: parent.width * steuerung.kartenAnteil
                    Behavior on width { NumberAnimation { duration: 1000; easing.type: Easing.Linear } }
                }
            }
        }
    }

    // Own controls: "Fertig" at the top, play/pause, position bar, times, picture in picture and full screen
    // at the bottom.
    Button {
        objectName: "fertig"
        focusPolicy: Qt.NoFocus
        z: 11
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 12
        text: Texte.t("Fertig")
        font: Schrift.gestuft("body", fenster.massstab)
        onClicked: steuerung.fertig()
    }

    Rectangle {
        id: leiste
        z: 11
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.max(52, leistenzeile.implicitHeight + 20)
        color: Qt.rgba(0, 0, 0, 0.55)
        visible: steuerung.bereit
        RowLayout {
            id: leistenzeile
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 10
            Steuerknopf {
                objectName: "spielPause"
                onClicked: steuerung.umschalten()
                symbol: steuerung.spielt ? "pause.fill" : "play.fill"
            }
            Text {
                objectName: "position"
                text: fenster.zeit(steuerung.position)
                color: "white"
                font.family: "monospace"
                font.pixelSize: Schrift.gestuft("body", fenster.massstab).pixelSize
            }
            Slider {
                id: balken
                objectName: "positionsbalken"
                Layout.fillWidth: true
                from: 0
                to: Math.max(steuerung.dauer, 1)
                focusPolicy: Qt.NoFocus
                enabled: steuerung.dauer > 0
                value: pressed ? value : Math.max(steuerung.position, 0)
                onMoved: steuerung.springe(value)
            }
            Text {
                objectName: "dauer"
                text: fenster.zeit(steuerung.dauer)
                color: "white"
                font.family: "monospace"
                font.pixelSize: Schrift.gestuft("body", fenster.massstab).pixelSize
            }
            Steuerknopf {
                objectName: "bildImBild"
                onClicked: fenster.bildImBild(!fenster.imKleinfenster)
                ToolTip.visible: hovered
                ToolTip.text: Texte.t("Bild im Bild")
                symbol: fenster.imKleinfenster ? "pip.exit" : "pip.enter"
            }
            Steuerknopf {
                objectName: "vollbild"
                onClicked: fenster.umschaltenVollbild()
                symbol: "arrow.up.left.and.arrow.down.right"
            }
        }
    }

    // The small window: the same player drawn on top of all windows, movable by dragging; its own play/pause
    // and the way back appear under the mouse. Closing it (the window manager, Ctrl+W) brings the picture
    // back as well.
    Component {
        id: kleinKomponente
        Window {
            id: klein
            objectName: "kleinfenster"
            property alias flaeche: kleinesBild
            flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
            width: fenster.kleineGroesse.width
            height: fenster.kleineGroesse.height
            color: "black"
            title: fenster.title
            onClosing: fenster.bildImBild(false)

            Videoflaeche {
                id: kleinesBild
                objectName: "kleineVideoflaeche"
                anchors.fill: parent
            }
            HoverHandler { id: schwebe }
            DragHandler {
                target: null
                onActiveChanged: if (active) klein.startSystemMove()
            }
            Rectangle {
                anchors.fill: knoepfe
                anchors.margins: -6
                radius: 8
                color: Qt.rgba(0, 0, 0, 0.55)
                visible: knoepfe.visible
            }
            RowLayout {
                id: knoepfe
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 14
                visible: schwebe.hovered
                spacing: 6
                Steuerknopf {
                    objectName: "kleinSpielPause"
                    onClicked: steuerung.umschalten()
                    symbol: steuerung.spielt ? "pause.fill" : "play.fill"
                }
                Steuerknopf {
                    objectName: "zurueckInsFenster"
                    onClicked: fenster.bildImBild(false)
                    ToolTip.visible: hovered
                    ToolTip.text: Texte.t("Zurück ins Fenster")
                    symbol: "pip.exit"
                }
            }
            Shortcut { sequence: "Space"; onActivated: steuerung.umschalten() }
        }
    }

    // Over the window the player blocks: why it takes no clicks, until the player goes.
    property Item schleier: null
    Component {
        id: schleierVorlage
        Rectangle {
            id: schleierGrund
            objectName: "spielerSchleier"
            anchors.fill: parent
            z: 10000
            color: Qt.rgba(0, 0, 0, 0.4)
            Rectangle {
                anchors.centerIn: parent
                width: hinweis.width + 40
                height: hinweis.height + 24
                radius: 10
                color: Qt.rgba(0.1, 0.1, 0.1, 0.92)
                Text {
                    id: hinweis
                    objectName: "spielerHinweis"
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, schleierGrund.width - 120)
                    text: Texte.t("Der Spieler ist offen. Mit „Fertig“ geht es hier weiter.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: "white"
                    font: Schrift.gestuft("body", Einstellungen.massstab)
                }
            }
        }
    }

    Component.onCompleted: {
        if (transientParent && transientParent.contentItem)
            schleier = schleierVorlage.createObject(transientParent.contentItem)
        steuerung.starte()
    }
    Component.onDestruction: if (schleier) schleier.destroy()
    onClosing: {
        if (schleier) schleier.destroy()
        steuerung.schliesse()
        fenster.destroy()
    }
}
