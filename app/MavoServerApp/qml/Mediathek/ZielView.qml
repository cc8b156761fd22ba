// The page of one navigation target: a title's detail, a series, or a collection (genre, epoch, box set);
// "Nichts gefunden." when the title or series is no longer in the library. Lookups go through the model's
// indexes, rebuilt once per change of the items, and follow each such change.
import QtQuick
import QtQuick.Controls
import Mavo.UI
import Mavo.Server

Item {
    id: seite
    objectName: "ZielView"

    // The target this page shows.
    property var ziel
    property Pfad pfad

    readonly property string fall: ziel ? ziel.fall : ""
    // The item of a film target, or undefined; the episode ids of a series target.
    readonly property var titel: {
        AppModell.items.stand
        return fall === "film" ? AppModell.titel(ziel.schluessel) : undefined
    }
    readonly property var folgen: {
        AppModell.items.stand
        return fall === "serie" ? AppModell.folgen(ziel.schluessel) : []
    }
    readonly property string sammlungstitel: {
        switch (fall) {
        case "genre": return AppModell.genrename(ziel.schluessel)
        case "epoche": return AppModell.epochentitel(ziel.schluessel, ziel.von, ziel.bis)
        case "sammlung": return ziel.schluessel
        }
        return ""
    }

    Loader {
        anchors.fill: parent
        sourceComponent: {
            switch (seite.fall) {
            case "film": return seite.titel !== undefined ? detail : keinFilm
            case "serie": return seite.folgen.length > 0 ? serie : keineSerie
            case "genre":
            case "epoche":
            case "sammlung": return sammlung
            }
            return null
        }
    }

    Component {
        id: keinFilm
        Leerzustand { objectName: "nichtsGefunden"; titel: Texte.t("Nichts gefunden."); symbol: "film" }
    }
    Component {
        id: keineSerie
        Leerzustand { objectName: "nichtsGefunden"; titel: Texte.t("Nichts gefunden."); symbol: "tv" }
    }
    Component {
        id: detail
        DetailView {
            // The item as the lookup found it.
            property var titel: seite.titel
            mediaID: seite.ziel.schluessel
            pfad: seite.pfad
            onZurueck: if (seite.pfad) seite.pfad.nimmWeg(1)
        }
    }
    // Stand for the series and collection pages until they are in place.
    Component {
        id: serie
        SerienView {
            schluessel: seite.ziel.schluessel
            folgen: seite.folgen
            pfad: seite.pfad
        }
    }
    Component {
        id: sammlung
        Item {
            objectName: "SammlungView"
            property string titel: seite.sammlungstitel
            property var ziel: seite.ziel
            property Pfad pfad: seite.pfad

            Label {
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.margins: 20
                text: parent.titel
                textFormat: Text.PlainText
                font: Schrift.gestuft("title", Massstab.wert, true)
            }
        }
    }
}
