// One folder of the library with its role. The role choice shows the model's role (no segment for any
// other word) and keeps no choice of its own: choosing asks the model, and its answer (nothing, or a text
// to show) becomes the pane's role message.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

Rectangle {
    id: zeile
    property string name
    property string role
    property bool isSet
    property int items
    // The pane, for its role message.
    property Item fenster
    objectName: "ordner." + name

    readonly property var wahl: [["series", Texte.t("Serien")], ["movies", Texte.t("Filme")],
                                 ["unknown", Texte.t("Raten")]]
    implicitHeight: reihe.implicitHeight + 20
    radius: 8
    // The quinary fill.
    color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.05)

    RowLayout {
        id: reihe
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        Item {
            implicitWidth: 22
            implicitHeight: zeichen.implicitHeight

            Symbol {
                id: zeichen
                objectName: "symbol"
                anchors.centerIn: parent
                name: zeile.role === "series" ? "tv" : zeile.role === "movies" ? "film" : "questionmark.folder"
                implicitWidth: Schrift.groesse("body") * Massstab.wert
                implicitHeight: implicitWidth
                primaer: zeile.isSet ? Stil.sekundaer(palette.windowText) : Stil.tertiaer(palette.windowText)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                objectName: "name"
                Layout.fillWidth: true
                text: zeile.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
            Label {
                objectName: "zahl"
                text: zeile.isSet ? Texte.f("%lld Titel", Texte.zahl(zeile.items))
                                   : Texte.f("%lld Titel · geraten", Texte.zahl(zeile.items))
                textFormat: Text.PlainText
                font: Schrift.gestuft("caption", Massstab.wert)
                color: Stil.sekundaer(palette.windowText)
            }
        }
        Row {
            id: rollenwahl
            objectName: "rollenwahl"
            // The chosen role's value: the model's, none for a word that is not one of the three.
            readonly property string gewaehlt: zeile.wahl.some(w => w[0] === zeile.role) ? zeile.role : ""
            // The widest of the three words in the buttons' font. The words and the font are read so it
            // follows them; advanceWidth() alone is no dependency.
            readonly property real textbreite: {
                mass.font
                return Math.max(...zeile.wahl.map(w => mass.advanceWidth(w[1])))
            }

            FontMetrics {
                id: mass
                // Not an item: the text size is the row's.
                font: Schrift.gestuft("body", rollenwahl.Massstab.wert)
            }

            Repeater {
                model: zeile.wahl

                Button {
                    id: rolle
                    required property var modelData
                    objectName: "rolle." + modelData[0]
                    // The three alike, at least 80 wide and as wide as the widest word needs at the text size.
                    width: Math.max(80, rollenwahl.textbreite + leftPadding + rightPadding)
                    text: modelData[1]
                    // Shown as chosen by the model's role alone; a click does not toggle it.
                    checkable: false
                    checked: parent.gewaehlt === modelData[0]
                    // The chosen one filled with the accent, which stands out from the card by 3:1 in every
                    // appearance, the others open on the card: the style's darker face of a checked button
                    // differs from the others by far less.
                    palette.buttonText: checked ? zeile.palette.highlightedText : zeile.palette.windowText
                    background: Rectangle {
                        objectName: "rollengrund"
                        implicitWidth: 80
                        implicitHeight: 24
                        radius: 4
                        color: rolle.checked ? zeile.palette.highlight
                                             : rolle.down || rolle.hovered ? Stil.quartaer(zeile.palette.windowText)
                                                                           : "transparent"
                        border.width: rolle.checked ? 0 : 1
                        border.color: Stil.tertiaer(zeile.palette.windowText)
                    }
                    onClicked: {
                        const fenster = zeile.fenster
                        fenster.nachher(Einrichtung.setzeRolle(modelData[0], zeile.name),
                                        ergebnis => fenster.rollenMeldung = ergebnis)
                    }
                }
            }
        }
    }
}
