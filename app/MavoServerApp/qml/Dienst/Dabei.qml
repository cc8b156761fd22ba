// "In der Mediathek": the library's volumes (a volume also added as a source folder of exactly that name
// shows only as the folder), then the source folders with "Entfernen", then the note about removing.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

ColumnLayout {
    id: dabei
    objectName: "dabei"
    spacing: 10

    // The names of the source folders, to leave out volumes shown as folders.
    readonly property var fundnamen: {
        const liste = Einrichtung.fundorte
        const namen = []
        for (let i = 0; i < liste.count; ++i)
            namen.push(liste.zeile(i).name)
        return namen
    }

    Label {
        objectName: "kopf"
        text: Texte.t("In der Mediathek")
        textFormat: Text.PlainText
        font: Schrift.gestuft("headline", Massstab.wert)
    }

    Repeater {
        model: Einrichtung.bestandPlatten.filter(name => !dabei.fundnamen.includes(name))

        Eintrag {
            required property string modelData
            objectName: "platte." + modelData
            Layout.fillWidth: true
            symbol: "externaldrive.fill"
            titel: modelData
            unterzeile: Texte.t("Platte der Mediathek")
            farbe: palette.highlight
        }
    }

    Repeater {
        model: Einrichtung.fundorte

        Eintrag {
            id: fundort
            required property string name
            required property string pfad
            required property bool vorhanden
            required property int items
            objectName: "fundort." + name
            Layout.fillWidth: true
            symbol: vorhanden ? "folder.fill" : "folder.badge.questionmark"
            // The system orange for a folder that is not there.
            farbe: vorhanden ? Stil.sekundaer(palette.windowText) : Qt.rgba(1, 149 / 255, 0, 1)
            titel: name
            unterzeile: vorhanden ? Texte.f("%lld Titel · %@", items, pfad) : Texte.f("Gerade nicht da · %@", pfad)

            Button {
                objectName: "entfernen"
                text: Texte.t("Entfernen")
                onClicked: Einrichtung.entferne(fundort.name)
            }
        }
    }

    Label {
        objectName: "entfernenHinweis"
        visible: Einrichtung.fundorte.count > 0
        Layout.fillWidth: true
        text: Texte.t("„Entfernen\" nimmt nur die Einträge heraus — es löscht nichts. Fehlt ein Ordner einmal, verschwinden seine Filme aus der Übersicht und kommen unverändert zurück, sobald er wieder da ist.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Schrift.gestuft("callout", Massstab.wert)
        color: Stil.tertiaer(palette.windowText)
    }
}
