// The disk choice while no service is set up: the attached disks in the model's order, each with the
// button that sets the service up on it ("Verwenden" for a disk that already holds a library), or, with
// none attached, the empty state with a new look. Setup clicks while a setup of this pane runs do nothing.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI
import Mavo.Server

Item {
    id: wahl
    objectName: "plattenwahl"

    // The number of the setup this pane started, 0 when none runs.
    property int einrichtung: 0

    Connections {
        target: Einrichtung
        function onBeendet(nummer) {
            if (nummer === wahl.einrichtung)
                wahl.einrichtung = 0
        }
    }

    ColumnLayout {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        spacing: 20

        Label {
            objectName: "titel"
            text: Texte.t("Welche Platte trägt deine Filme?")
            textFormat: Text.PlainText
            font: Schrift.gestuft("title3", Massstab.wert, true)
        }

        ColumnLayout {
            objectName: "keinePlatte"
            visible: Einrichtung.kandidaten.count === 0
            spacing: 10

            Label {
                objectName: "keinePlatteText"
                text: Texte.t("Keine Platte angesteckt.")
                textFormat: Text.PlainText
                color: Stil.sekundaer(palette.windowText)
            }
            Label {
                Layout.fillWidth: true
                Layout.preferredWidth: wahl.width
                text: Texte.t("Mavo sucht angesteckte Festplatten. Die interne Platte kommt nicht in Frage: Die Mediathek gehört auf die Platte, die mit den Filmen reist.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Schrift.gestuft("callout", Massstab.wert)
                color: Stil.tertiaer(palette.windowText)
            }
            Button {
                objectName: "nochmalNachsehen"
                Layout.topMargin: 6
                text: Texte.t("Nochmal nachsehen")
                onClicked: Einrichtung.pruefe()
            }
        }

        Repeater {
            model: Einrichtung.kandidaten

            Rectangle {
                id: zeile
                required property string name
                required property string pfad
                required property var freiBytes
                required property bool hatMediathek
                objectName: "platte." + pfad
                Layout.fillWidth: true
                implicitHeight: reihe.implicitHeight + 28
                radius: 10
                // The quaternary fill at 40 %.
                color: Stil.quartaer(Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.4))

                RowLayout {
                    id: reihe
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 14

                    Symbol {
                        objectName: "symbol"
                        name: zeile.hatMediathek ? "externaldrive.badge.checkmark" : "externaldrive"
                        implicitWidth: Schrift.groesse("title2") * Massstab.wert
                        implicitHeight: implicitWidth
                        primaer: zeile.hatMediathek ? palette.highlight : Stil.sekundaer(palette.windowText)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        Label {
                            objectName: "name"
                            Layout.fillWidth: true
                            text: zeile.name
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            font: Schrift.fett(Schrift.gestuft("body", Massstab.wert))
                        }
                        Label {
                            objectName: "unterzeile"
                            Layout.fillWidth: true
                            text: zeile.hatMediathek ? Texte.t("Trägt bereits eine Mediathek")
                                                     : Dienstbereich.platzText(zeile.freiBytes)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: Schrift.gestuft("callout", Massstab.wert)
                            color: Stil.sekundaer(palette.windowText)
                        }
                    }
                    Button {
                        objectName: "knopf"
                        highlighted: true
                        text: zeile.hatMediathek ? Texte.t("Verwenden") : Texte.t("Einrichten")
                        onClicked: {
                            if (wahl.einrichtung !== 0)
                                return
                            wahl.einrichtung = Einrichtung.richteEin(zeile.pfad)
                        }
                    }
                }
            }
        }

        Label {
            objectName: "hinweis"
            visible: Einrichtung.kandidaten.count > 0
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.preferredWidth: wahl.width
            text: Texte.t("Angelegt wird ein Ordner „.mavo\" auf der Platte — darin stehen Katalog, Plakate und Wiedergabestände. Deine Filme werden nicht angefasst, nichts wird verschoben oder umbenannt.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Schrift.gestuft("callout", Massstab.wert)
            color: Stil.tertiaer(palette.windowText)
        }
    }
}
