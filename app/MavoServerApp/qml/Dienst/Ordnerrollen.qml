// "Ordner": the library's top-level folders with their roles. The role choice shows the model's role (no
// segment for any other word) and keeps no choice of its own: choosing asks the model, and its answer
// (nothing, or a text to show) becomes the pane's role message.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

ColumnLayout {
    id: rollen
    objectName: "ordnerrollen"
    spacing: 10
    visible: Einrichtung.ordner.count > 0

    required property Item fenster

    readonly property var wahl: [["series", Texte.t("Serien")], ["movies", Texte.t("Filme")],
                                 ["unknown", Texte.t("Raten")]]

    Label {
        objectName: "kopf"
        text: Texte.t("Ordner")
        textFormat: Text.PlainText
        font: Schrift.gestuft("headline", Massstab.wert)
    }

    Repeater {
        model: Einrichtung.ordner

        Rectangle {
            id: zeile
            required property string name
            required property string role
            required property bool isSet
            required property int items
            objectName: "ordner." + name
            Layout.fillWidth: true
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
                        text: zeile.isSet ? Texte.f("%lld Titel", zeile.items) : Texte.f("%lld Titel · geraten", zeile.items)
                        textFormat: Text.PlainText
                        font: Schrift.gestuft("caption", Massstab.wert)
                        color: Stil.sekundaer(palette.windowText)
                    }
                }
                Row {
                    objectName: "rollenwahl"
                    Layout.preferredWidth: 240
                    // The chosen role's value: the model's, none for a word that is not one of the three.
                    readonly property string gewaehlt: rollen.wahl.some(w => w[0] === zeile.role) ? zeile.role : ""

                    Repeater {
                        model: rollen.wahl

                        Button {
                            required property var modelData
                            objectName: "rolle." + modelData[0]
                            width: 80
                            text: modelData[1]
                            // Shown as chosen by the model's role alone; a click does not toggle it.
                            checkable: false
                            checked: parent.gewaehlt === modelData[0]
                            onClicked: {
                                const fenster = rollen.fenster
                                fenster.nachher(Einrichtung.setzeRolle(modelData[0], zeile.name),
                                                ergebnis => fenster.rollenMeldung = ergebnis)
                            }
                        }
                    }
                }
            }
        }
    }

    Label {
        objectName: "rollenHinweis"
        Layout.fillWidth: true
        text: Texte.t("Die Rolle entscheidet mit, was als Serie gilt. Ohne Angabe wird nach dem Namen geraten. Geändertes wird beim nächsten Einlesen wirksam.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Schrift.gestuft("callout", Massstab.wert)
        color: Stil.tertiaer(palette.windowText)
    }

    Label {
        objectName: "rollenMeldung"
        visible: !!rollen.fenster && rollen.fenster.rollenMeldung !== undefined && rollen.fenster.rollenMeldung !== null
        Layout.fillWidth: true
        text: visible ? rollen.fenster.rollenMeldung : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Schrift.gestuft("callout", Massstab.wert)
        // The system orange.
        color: Qt.rgba(1, 149 / 255, 0, 1)
    }
}
