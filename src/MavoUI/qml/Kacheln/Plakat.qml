// The tile of one shelf entry: a poster-shaped or wide picture (or the drawn face of a genre, epoch or box
// set) with rounded corners and the watch marks, and below it the title and a second line.
import QtQuick
import Mavo.UI

Column {
    id: plakat

    required property kachel entry
    required property real breite
    property color akzent: palette.highlight
    property bool breitbild: false
    readonly property real bildhoehe: breitbild ? breite * 9 / 16 : breite * 3 / 2

    width: breite
    spacing: 6

    Item {
        objectName: "bildbereich"
        width: plakat.breite
        height: plakat.bildhoehe

        NetzBild {
            objectName: "netzBild"
            visible: !plakat.entry.hatStil
            anchors.fill: parent
            url: plakat.breitbild && plakat.entry.backdropURL.toString() !== "" ? plakat.entry.backdropURL
                                                                                 : plakat.entry.artworkURL
            ersatzURL: plakat.entry.fallbackArtworkURL
            modus: Bildflaeche.Fuellen
            grundfarbe: Stil.quartaer(plakat.palette.windowText)
            eckenradius: 8
            platzhalter: Item {
                Filmzeichen {
                    anchors.centerIn: parent
                    groesse: plakat.breite * 0.3
                }
            }
        }

        Loader {
            objectName: "kachelgrund"
            anchors.fill: parent
            active: plakat.entry.hatStil
            sourceComponent: Kachelgrund {
                von: plakat.entry.stilVon
                bis: plakat.entry.stilBis
                symbol: plakat.entry.stilSymbol
                waagerecht: plakat.entry.stilWaagerecht
                title: plakat.entry.title
                bildURL: plakat.entry.backdropURL
                ersatzBildURL: plakat.entry.fallbackArtworkURL
                zeichengroesse: plakat.breite * 0.55
                schrift: Schrift.gestuft("headline", 1)
                innenabstand: 12
                eckenradius: 8
            }
        }

        Kachelmarken {
            objectName: "marken"
            anchors.fill: parent
            anteil: plakat.entry.fortschritt
            gesehen: plakat.entry.gesehen
            farbe: plakat.akzent
            streifen: 4
            hakengroesse: Schrift.groesse("body")
            hakenabstand: 6
        }
    }

    Text {
        objectName: "titel"
        visible: !plakat.entry.hatStil
        width: plakat.breite
        text: plakat.entry.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font: Schrift.gestuft("caption", plakat.Massstab.wert, true)
        color: Stil.primaer(palette.windowText)
    }

    Text {
        objectName: "unterzeile"
        visible: !plakat.entry.hatStil && plakat.entry.subtitle !== ""
        width: plakat.breite
        text: plakat.entry.subtitle
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font: Schrift.gestuft("caption2", plakat.Massstab.wert)
        color: Stil.sekundaer(palette.windowText)
    }
}
