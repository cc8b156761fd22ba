// "Zugänge": the three provider keys handed to the service. The pane keeps a typed key only until the
// service has taken it; which keys exist is what the service reports.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

ColumnLayout {
    id: zugaenge
    objectName: "zugaenge"
    spacing: 10

    required property Item fenster

    // Sends a key; on success `leere` empties its field, a failure text becomes the pane's key message.
    function hinterlege(schluessel, weg, leere) {
        const fenster = zugaenge.fenster
        fenster.zugangsMeldung = undefined
        fenster.nachher(Einrichtung.hinterlege(schluessel, weg), ergebnis => {
            if (ergebnis === undefined || ergebnis === null)
                leere()
            else
                fenster.zugangsMeldung = ergebnis
        })
    }

    Label {
        objectName: "kopf"
        text: Texte.t("Zugänge")
        textFormat: Text.PlainText
        font: Schrift.gestuft("headline", Massstab.wert, true)
    }
    Label {
        Layout.fillWidth: true
        text: Texte.t("Hier eingefügt statt mühsam auf dem Fernseher getippt. Die Schlüssel bleiben auf diesem Rechner, nur für dessen Benutzer lesbar; das Fernseh-Menü zeigt lediglich, dass sie da sind.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Schrift.gestuft("callout", Massstab.wert)
        color: Stil.tertiaer(palette.windowText)
    }

    Zugang {
        objectName: "zugang.tmdb"
        Layout.fillWidth: true
        name: Texte.t("TMDb — Plakate und Beschreibungen")
        hinweis: Texte.t("Lesezugriffs-Token von themoviedb.org")
        vorhanden: Einrichtung.tmdb
        weg: "/api/settings/tmdb"
        eingabe: zugaenge.fenster ? zugaenge.fenster.tmdbEingabe : ""
        onEingabeGeaendert: text => zugaenge.fenster.tmdbEingabe = text
        onHinterlegen: schluessel => zugaenge.hinterlege(schluessel, weg, () => zugaenge.fenster.tmdbEingabe = "")
    }

    TMDbAnleitung {
        objectName: "anleitung"
        Layout.fillWidth: true
        Layout.leftMargin: 10
        offen: zugaenge.fenster ? zugaenge.fenster.anleitungOffen : false
        onOffenChanged: zugaenge.fenster.anleitungOffen = offen
        font: Schrift.gestuft("callout", Massstab.wert)
        farbe: Stil.sekundaer(palette.windowText)
    }

    Zugang {
        objectName: "zugang.opensubtitles"
        Layout.fillWidth: true
        name: Texte.t("OpenSubtitles — Untertitel")
        hinweis: Texte.t("Schlüssel von opensubtitles.com, unter „API Consumers“")
        vorhanden: Einrichtung.opensubtitles
        weg: "/api/settings/opensubtitles"
        eingabe: zugaenge.fenster ? zugaenge.fenster.osEingabe : ""
        onEingabeGeaendert: text => zugaenge.fenster.osEingabe = text
        onHinterlegen: schluessel => zugaenge.hinterlege(schluessel, weg, () => zugaenge.fenster.osEingabe = "")
    }

    Zugang {
        objectName: "zugang.subdl"
        Layout.fillWidth: true
        name: Texte.t("SubDL — Untertitel")
        hinweis: Texte.t("Schlüssel von subdl.com")
        vorhanden: Einrichtung.subdl
        weg: "/api/settings/subdl"
        eingabe: zugaenge.fenster ? zugaenge.fenster.subdlEingabe : ""
        onEingabeGeaendert: text => zugaenge.fenster.subdlEingabe = text
        onHinterlegen: schluessel => zugaenge.hinterlege(schluessel, weg, () => zugaenge.fenster.subdlEingabe = "")
    }

    Label {
        objectName: "zugangsMeldung"
        visible: !!zugaenge.fenster && zugaenge.fenster.zugangsMeldung !== undefined && zugaenge.fenster.zugangsMeldung !== null
        Layout.fillWidth: true
        text: visible ? zugaenge.fenster.zugangsMeldung : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Schrift.gestuft("callout", Massstab.wert)
        color: Einstellungen.orange
    }
}
