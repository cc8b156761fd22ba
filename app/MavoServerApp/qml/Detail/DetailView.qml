// The title detail: the wide art fading out at the top, over its lower part the poster and the facts
// (series line, title, capsules, start buttons, failure line, overview, credits, tracks), side by side when
// the window is wide enough, else stacked. The menu holds the title's actions. Rules live in Titelsteuerung.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI
import Mavo.Server

Item {
    id: seite
    objectName: "DetailView"

    property string mediaID
    property var pfad
    // Asks the navigation to go back one step.
    signal zurueck()

    readonly property alias steuerung: steuerung
    readonly property real massstab: Massstab.wert
    readonly property real hoehe: width * 9 / 16
    readonly property color grund: Einstellungen.schwarz ? "black" : palette.window

    Titelsteuerung {
        id: steuerung
        mediaID: seite.mediaID
        navigation: seite.pfad ? seite.pfad : null
        onVerlassen: seite.zurueck()
        onAbspielen: function(url, startAt, untertitel) {
            // Owned by the main window: a window without an owner is the garbage collector's, even while shown.
            var fenster = spieler.createObject(seite.Window.window, { mediaID: seite.mediaID, url: url, startAt: startAt,
                                                       untertitel: untertitel })
            fenster.show()
        }
    }
    Component.onCompleted: steuerung.lade()

    Component { id: spieler; PlayerView {} }
    Component {
        id: platzhalter
        Rectangle { color: Qt.rgba(0.5, 0.5, 0.5, 0.18) }
    }

    ScrollView {
        id: rolle
        anchors.fill: parent
        contentWidth: availableWidth

        Item {
            width: rolle.availableWidth
            height: Math.max(rolle.availableHeight, spalte.implicitHeight)

            NetzBild {
                id: kopfbild
                objectName: "kopfbild"
                width: parent.width
                height: seite.hoehe
                url: steuerung.breitbild
                ersatzURL: steuerung.bild
                platzhalter: platzhalter
                clip: true
            }
            // The art fades out from 45 % of its height to its bottom edge.
            Rectangle {
                width: kopfbild.width
                height: kopfbild.height * 0.55
                y: kopfbild.height * 0.45
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(seite.grund.r, seite.grund.g, seite.grund.b, 0) }
                    GradientStop { position: 1; color: seite.grund }
                }
            }

            ColumnLayout {
                id: spalte
                width: parent.width
                anchors.bottom: parent.bottom
                spacing: 0
                Item { Layout.preferredHeight: 0.35 * seite.hoehe }
                Item {
                    id: block
                    Layout.fillWidth: true
                    implicitHeight: angaben.implicitHeight + 48
                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: -140
                        gradient: Gradient {
                            GradientStop { position: 0; color: Qt.rgba(seite.grund.r, seite.grund.g, seite.grund.b, 0) }
                            GradientStop { position: 0.25; color: Qt.rgba(seite.grund.r, seite.grund.g, seite.grund.b, 0.75) }
                            GradientStop { position: 0.55; color: seite.grund }
                        }
                    }
                    GridLayout {
                        id: angaben
                        objectName: "angaben"
                        x: 24
                        y: 24
                        width: block.width - 48
                        // Side by side when poster and a column of 620 fit, else stacked.
                        readonly property bool breit: width >= plakat.width + 24 + Math.min(620, faktenspalte.implicitWidth)
                        columns: breit ? 2 : 1
                        columnSpacing: 24
                        rowSpacing: 20

                        NetzBild {
                            id: plakat
                            objectName: "plakat"
                            Layout.alignment: Qt.AlignBottom
                            Layout.preferredWidth: 170 * seite.massstab
                            Layout.preferredHeight: 255 * seite.massstab
                            url: steuerung.bild
                            ersatzURL: steuerung.ersatz
                            platzhalter: platzhalter
                            eckenradius: 10
                        }
                        Faktenspalte {
                            id: faktenspalte
                            objectName: "faktenspalte"
                            steuerung: steuerung
                            Layout.alignment: Qt.AlignBottom
                            Layout.fillWidth: true
                            Layout.maximumWidth: angaben.breit ? 620 : -1
                        }
                    }
                }
            }
        }
    }

    // The title's actions.
    ToolButton {
        objectName: "weitere"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        contentItem: Symbol { name: "ellipsis.circle"; implicitWidth: 18; implicitHeight: 18 }
        ToolTip.text: Texte.t("Weitere Möglichkeiten")
        onClicked: menue.open()
        Menu {
            id: menue
            objectName: "menue"
            MenuItem {
                objectName: "gesehen"
                text: steuerung.gesehen ? Texte.t("Als ungesehen markieren") : Texte.t("Als gesehen markieren")
                onTriggered: steuerung.umschaltenGesehen()
            }
            MenuItem {
                objectName: "netzUntertitel"
                text: Texte.t("Untertitel aus dem Netz laden")
                onTriggered: netzUntertitel.createObject(seite.Window.window, { mediaID: seite.mediaID }).show()
            }
            MenuItem {
                objectName: "zuordnung"
                text: Texte.t("Zuordnung berichtigen")
                onTriggered: {
                    var ziel = steuerung.istFolge
                        ? { fall: "serie", schluessel: steuerung.serienschluessel, name: steuerung.serienname }
                        : { fall: "film", mediaID: seite.mediaID, name: steuerung.titel }
                    var f = zuordnung.createObject(seite.Window.window, { ziel: ziel })
                    f.berichtigt.connect(steuerung.ladeAngabenNeu)
                    f.show()
                }
            }
            MenuSeparator {}
            MenuItem {
                objectName: "dateimanager"
                text: Texte.t("Im Dateimanager zeigen")
                onTriggered: steuerung.zeigeImDateimanager()
            }
            MenuItem {
                objectName: "entfernen"
                text: Texte.t("Aus der Mediathek entfernen")
                onTriggered: steuerung.verstecke()
            }
            MenuItem {
                objectName: "loeschen"
                text: Texte.t("Datei löschen")
                onTriggered: loeschen.open()
            }
        }
    }

    Component { id: zuordnung; Zuordnungsfenster {} }
    Component {
        id: netzUntertitel
        NetzUntertitelFenster { onGeladen: steuerung.ladeUntertitelNeu() }
    }

    Dialog {
        id: loeschen
        objectName: "loeschdialog"
        anchors.centerIn: parent
        modal: true
        title: Texte.t("Datei löschen?")
        Label {
            text: Texte.t("Die Datei wandert in den Papierkorb des Rechners mit der Platte.")
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "papierkorb"
                text: Texte.t("In den Papierkorb legen")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: { loeschen.close(); steuerung.loesche() }
            }
            Button {
                objectName: "abbrechen"
                text: Texte.t("Abbrechen")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: loeschen.close()
            }
        }
    }
}
