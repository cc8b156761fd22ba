// The page of a collection (a genre, an epoch or a box set): its titles as a grid of poster tiles, sorted by
// the chosen criterion and direction, year and newest first when it opens. The list is loaded once; coming
// back to the page keeps list, criterion and direction, and only an empty list is asked for again. After a
// match correction the library loads again and the list is replaced while the old grid stays.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

Item {
    id: seite
    objectName: "SammlungView"

    property string titel
    property var ziel
    property Pfad pfad
    readonly property alias liste: liste

    Sammlungsliste {
        id: liste
        ziel: seite.ziel
    }

    // Each time the page comes on screen (first shown, or back from a title opened here).
    onVisibleChanged: if (visible) liste.laden()
    Component.onCompleted: if (visible) liste.laden()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 8
                spacing: 8

                Label {
                    objectName: "titel"
                    Layout.fillWidth: true
                    text: seite.titel
                    textFormat: Text.PlainText
                    font: Schrift.gestuft("headline", Massstab.wert, true)
                    elide: Text.ElideRight
                }
                Label {
                    text: Texte.t("Sortieren:")
                    textFormat: Text.PlainText
                }
                Auswahl {
                    objectName: "sortieren"
                    model: liste.merkmale
                    textRole: "label"
                    valueRole: "wert"
                    currentIndex: liste.merkmale.findIndex(m => m.wert === liste.merkmal)
                    onActivated: stelle => liste.merkmal = liste.merkmale[stelle].wert
                    Accessible.name: Texte.t("Sortieren:")
                }
                ToolButton {
                    id: richtung
                    objectName: "richtung"
                    text: liste.aufsteigend ? Texte.t("Aufsteigend") : Texte.t("Absteigend")
                    readonly property string symbol: liste.aufsteigend ? "arrow.up" : "arrow.down"
                    onClicked: liste.aufsteigend = !liste.aufsteigend
                    contentItem: RowLayout {
                        spacing: 6
                        Symbol {
                            objectName: "richtungSymbol"
                            name: richtung.symbol
                            implicitWidth: 14 * Massstab.wert
                            implicitHeight: 14 * Massstab.wert
                            primaer: palette.buttonText
                        }
                        Label {
                            text: richtung.text
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
        }

        Loader {
            objectName: "inhaltLader"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: liste.laeuft ? laedt : liste.leer ? leer : raster
        }
    }

    Component {
        id: laedt
        Fortschrittsanzeige {}
    }
    Component {
        id: leer
        Leerzustand {
            objectName: "leer"
            titel: Texte.t("Hier ist noch nichts.")
            symbol: "square.stack"
        }
    }
    Component {
        id: raster
        Plakatraster {
            pfad: seite.pfad
            kacheln: liste.kacheln
            onBerichtigt: liste.nachBerichtigung()
        }
    }
}
