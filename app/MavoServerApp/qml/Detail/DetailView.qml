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
    // The title comes from the library service, not from a source read on this device.
    readonly property bool mitDienst: !AppModell.geraetAktiv

    // The address of one of the interface's symbols, for the menu's entries.
    function symbol(name) {
        return "qrc:/qt-project.org/imports/Mavo/UI/symbole/" + name + ".svg"
    }

    Titelsteuerung {
        id: steuerung
        mediaID: seite.mediaID
        navigation: seite.pfad ? seite.pfad : null
        onVerlassen: seite.zurueck()
        onAbspielen: function(url, startAt, untertitel) {
            // Owned by the main window: a window without an owner is the garbage collector's, even while shown.
            var fenster = spieler.createObject(seite.Window.window, { mediaID: seite.mediaID, url: url, startAt: startAt,
                                                       untertitel: untertitel })
            if (!fenster)
                return
            // No other start until it closes; the place it reports becomes the page's resume position.
            steuerung.begleite(fenster.steuerung)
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
        objectName: "rolle"
        anchors.fill: parent
        contentWidth: availableWidth
        contentHeight: inhalt.height
        // Shown whenever there is more below, not only while scrolling: at a large text size much of the
        // page lies below its first screen.
        ScrollBar.vertical.policy: contentHeight > height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff

        Item {
            id: inhalt
            width: rolle.availableWidth
            // At least the page's height (not the view's available height, which the scroll bar this height
            // brings changes).
            height: Math.max(seite.height, spalte.implicitHeight)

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
                    implicitHeight: angaben.height + 48
                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: -140
                        gradient: Gradient {
                            GradientStop { position: 0; color: Qt.rgba(seite.grund.r, seite.grund.g, seite.grund.b, 0) }
                            GradientStop { position: 0.25; color: Qt.rgba(seite.grund.r, seite.grund.g, seite.grund.b, 0.75) }
                            GradientStop { position: 0.55; color: seite.grund }
                        }
                    }
                    // Wide: poster and column side by side, aligned at the bottom, the column at most 620 wide
                    // and right beside the poster however wide the window; stacked: the poster above the column.
                    Item {
                        id: angaben
                        objectName: "angaben"
                        x: 24
                        y: 24
                        width: block.width - 48
                        height: breit ? Math.max(plakat.height, faktenspalte.height)
                                      : plakat.height + 20 + faktenspalte.height
                        // Side by side when the full poster and the column's own width (at most 620) fit.
                        // Neither depends on the arrangement, so choosing one never changes the choice.
                        readonly property bool breit: width >= 170 * seite.massstab + 24 + Math.min(620, faktenspalte.idealbreite)
                        // Stacked, the poster gives way (down to 120 high) so that the start buttons stay on the
                        // page's first screen, counted from where the facts begin when the page is taller than
                        // the window: 0.35 of the art's height down.
                        readonly property real plakathoehe: breit ? 255 * seite.massstab
                            : Math.max(120, Math.min(255 * seite.massstab,
                                                     seite.height - 0.35 * seite.hoehe - 24 - 20 - faktenspalte.bisKnoepfe - 16))

                        NetzBild {
                            id: plakat
                            objectName: "plakat"
                            width: angaben.plakathoehe * 2 / 3
                            height: angaben.plakathoehe
                            y: angaben.breit ? angaben.height - height : 0
                            url: steuerung.bild
                            ersatzURL: steuerung.ersatz
                            platzhalter: platzhalter
                            eckenradius: 10
                        }
                        Faktenspalte {
                            id: faktenspalte
                            objectName: "faktenspalte"
                            steuerung: steuerung
                            x: angaben.breit ? plakat.width + 24 : 0
                            y: angaben.breit ? angaben.height - height : plakat.height + 20
                            width: angaben.breit ? Math.min(620, angaben.width - plakat.width - 24) : angaben.width
                            height: implicitHeight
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
        contentItem: Symbol { name: "ellipsis.circle"; implicitWidth: 18 * seite.massstab; implicitHeight: 18 * seite.massstab; primaer: palette.buttonText }
        ToolTip.text: Texte.t("Weitere Möglichkeiten")
        onClicked: menue.open()
        Aktionsmenue {
            id: menue
            objectName: "menue"
            Aktion {
                objectName: "gesehen"
                text: steuerung.gesehen ? Texte.t("Als ungesehen markieren") : Texte.t("Als gesehen markieren")
                icon.source: seite.symbol(steuerung.gesehen ? "eye.slash" : "checkmark.circle")
                onTriggered: steuerung.umschaltenGesehen()
            }
            // What only the library service can do is not offered while a source is read on this device
            // (the demo library among them).
            Aktion {
                objectName: "netzUntertitel"
                visible: seite.mitDienst
                height: seite.mitDienst ? implicitHeight : 0
                text: Texte.t("Untertitel aus dem Netz laden")
                icon.source: seite.symbol("text.bubble")
                onTriggered: netzUntertitel.createObject(seite.Window.window, { mediaID: seite.mediaID }).show()
            }
            Aktion {
                objectName: "zuordnung"
                visible: seite.mitDienst
                height: seite.mitDienst ? implicitHeight : 0
                text: Texte.t("Zuordnung berichtigen")
                icon.source: seite.symbol("magnifyingglass")
                onTriggered: {
                    var ziel = steuerung.istFolge
                        ? { fall: "serie", schluessel: steuerung.serienschluessel, name: steuerung.serienname }
                        : { fall: "film", mediaID: seite.mediaID, name: steuerung.titel }
                    var f = zuordnung.createObject(seite.Window.window, { ziel: ziel })
                    f.berichtigt.connect(steuerung.ladeAngabenNeu)
                    f.show()
                }
            }
            MenuSeparator {
                visible: seite.mitDienst
                height: seite.mitDienst ? implicitHeight : 0
            }
            Aktion {
                objectName: "dateimanager"
                visible: seite.mitDienst
                height: seite.mitDienst ? implicitHeight : 0
                text: Texte.t("Im Dateimanager zeigen")
                icon.source: seite.symbol("folder")
                onTriggered: steuerung.zeigeImDateimanager()
            }
            Aktion {
                objectName: "entfernen"
                visible: seite.mitDienst
                height: seite.mitDienst ? implicitHeight : 0
                text: Texte.t("Aus der Mediathek entfernen")
                icon.source: seite.symbol("eye.slash")
                onTriggered: steuerung.verstecke()
            }
            Aktion {
                objectName: "loeschen"
                visible: seite.mitDienst
                height: seite.mitDienst ? implicitHeight : 0
                text: Texte.t("Datei löschen")
                icon.source: seite.symbol("trash")
                onTriggered: loeschen.open()
            }
        }
    }

    Component { id: zuordnung; Zuordnungsfenster {} }
    // A downloaded subtitle reaches the page through its Titelsteuerung, also after the sheet has closed.
    Component {
        id: netzUntertitel
        NetzUntertitelFenster {}
    }

    Rueckfrage {
        id: loeschen
        objectName: "loeschdialog"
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
