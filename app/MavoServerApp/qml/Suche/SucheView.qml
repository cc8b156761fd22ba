// The search area: a search field over the window's search term and the hits for it as a grid of poster
// tiles, recomputed once per change of the term or of the library. Under two characters (blanks and tabs at
// either end do not count) the model is not asked and a hint shows; no hits show "Nichts gefunden.". A
// saved match correction loads the library again.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI
import Mavo.Server

Item {
    id: suche
    objectName: "SucheView"

    property string suchbegriff
    property Pfad pfad
    readonly property alias treffer: treffer
    // "hinweis", "nichts" or "treffer": what the page shows (tests read it).
    readonly property string zustand: treffer.zuKurz ? "hinweis" : treffer.kacheln.count === 0 ? "nichts" : "treffer"

    // The typing goes into the field; `markieren` selects its term.
    function fokussiere(markieren) {
        suchfeld.forceActiveFocus()
        if (markieren)
            suchfeld.selectAll()
    }

    Trefferliste {
        id: treffer
        begriff: suche.suchbegriff
    }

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
                    text: Texte.t("Suchen")
                    textFormat: Text.PlainText
                    font: Schrift.gestuft("headline", Massstab.wert, true)
                    elide: Text.ElideRight
                }
                TextField {
                    id: suchfeld
                    objectName: "suchfeld"
                    Layout.preferredWidth: 260
                    placeholderText: Texte.t("Suchbegriff")
                    text: suche.suchbegriff
                    onTextEdited: suche.suchbegriff = text
                    // The symbol grows with the text, and the text starts after it.
                    leftPadding: 14 + 14 * Massstab.wert
                    Symbol {
                        anchors.left: parent.left
                        anchors.leftMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        name: "magnifyingglass"
                        implicitWidth: 14 * Massstab.wert
                        implicitHeight: 14 * Massstab.wert
                        primaer: Stil.sekundaer(palette.windowText)
                    }
                }
            }
        }

        Loader {
            objectName: "inhaltLader"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: suche.zustand === "hinweis" ? hinweis : suche.zustand === "nichts" ? nichts : raster
        }
    }

    Component {
        id: hinweis
        Leerzustand {
            objectName: "hinweis"
            titel: Texte.t("Suchen")
            symbol: "magnifyingglass"
            beschreibung: Texte.t("Titel oder Serie eingeben — gesucht wird im ganzen Bestand.")
        }
    }
    Component {
        id: nichts
        Leerzustand {
            objectName: "nichtsGefunden"
            titel: Texte.t("Nichts gefunden.")
            symbol: "magnifyingglass"
            beschreibung: Texte.t("Keine Treffer. Ein anderer Suchbegriff hilft oft weiter.")
        }
    }
    Component {
        id: raster
        Plakatraster {
            pfad: suche.pfad
            kacheln: treffer.kacheln
            onBerichtigt: AppModell.reload()
        }
    }
}
