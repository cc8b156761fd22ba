// The player window: the picture over black, a white spinner until the playback exists, the status line,
// the intro button and the "Nächste Folge" card, its own controls (play/pause, position bar, times, full
// screen) and "Fertig". The window's behaviour lives in Abspielsteuerung; closing it in any way runs the
// closing steps and destroys the window with its player.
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
    modality: Qt.ApplicationModal
    color: "black"
    title: steuerung.titel

    function zeit(sekunden) {
        if (sekunden < 0)
            return "–:––"
        var s = Math.floor(sekunden)
        var h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), r = s % 60
        var mm = (h > 0 && m < 10 ? "0" : "") + m
        return (h > 0 ? h + ":" : "") + mm + ":" + (r < 10 ? "0" : "") + r
    }

    Abspielsteuerung {
        id: steuerung
        mediaID: fenster.mediaID
        url: fenster.url
        startAt: fenster.startAt
        untertitel: fenster.untertitel
        flaeche: bild
        onSchliessenAngefordert: fenster.close()
    }

    Videoflaeche {
        id: bild
        objectName: "videoflaeche"
        anchors.fill: parent
        visible: steuerung.bereit
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: !steuerung.bereit
        visible: running
        palette.dark: "white"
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
            font.pointSize: Qt.application.font.pointSize * 0.85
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
            Symbol { name: "forward.fill"; implicitWidth: 14; implicitHeight: 14; primaer: "white" }
            Text { text: Texte.t("Intro überspringen"); color: "white" }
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
        width: 220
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
                Symbol { name: "forward.end.fill"; implicitWidth: 14; implicitHeight: 14; primaer: "white" }
                Text { text: Texte.t("Nächste Folge"); color: "white"; font.weight: Font.DemiBold }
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

    // Own controls: "Fertig" at the top, play/pause, position bar, times and full screen at the bottom.
    Button {
        objectName: "fertig"
        z: 11
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 12
        text: Texte.t("Fertig")
        onClicked: steuerung.fertig()
    }

    Rectangle {
        id: leiste
        z: 11
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 52
        color: Qt.rgba(0, 0, 0, 0.55)
        visible: steuerung.bereit
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 10
            ToolButton {
                objectName: "spielPause"
                onClicked: steuerung.umschalten()
                contentItem: Symbol {
                    name: steuerung.spielt ? "pause.fill" : "play.fill"
                    implicitWidth: 18; implicitHeight: 18; primaer: "white"
                }
            }
            Text { text: fenster.zeit(steuerung.position); color: "white"; font.family: "monospace" }
            Slider {
                id: balken
                objectName: "positionsbalken"
                Layout.fillWidth: true
                from: 0
                to: Math.max(steuerung.dauer, 1)
                enabled: steuerung.dauer > 0
                value: pressed ? value : Math.max(steuerung.position, 0)
                onMoved: steuerung.springe(value)
            }
            Text { text: fenster.zeit(steuerung.dauer); color: "white"; font.family: "monospace" }
            ToolButton {
                objectName: "vollbild"
                onClicked: fenster.visibility === Window.FullScreen ? fenster.showNormal() : fenster.showFullScreen()
                contentItem: Symbol {
                    name: "arrow.up.left.and.arrow.down.right"
                    implicitWidth: 18; implicitHeight: 18; primaer: "white"
                }
            }
        }
    }

    Component.onCompleted: steuerung.starte()
    onClosing: {
        steuerung.schliesse()
        fenster.destroy()
    }
}
