// The page of one series: the banner with name and sub-line, the overview once the details are there, one
// section per season (extras last) with a row per episode that opens its detail; the menu marks the whole
// series, removes it from the library or deletes its files, each destructive action after a question.
// Rules live in Seriensteuerung.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI
import Mavo.Server

Item {
    id: seite
    objectName: "SerienView"

    property string schluessel
    // The ids of the series' files.
    property var folgen: []
    property Pfad pfad
    readonly property alias steuerung: steuerung
    readonly property real massstab: Massstab.wert
    // The page's title: the series name.
    readonly property string titel: steuerung.name

    Seriensteuerung {
        id: steuerung
        schluessel: seite.schluessel
        folgen: seite.folgen
        pfad: seite.pfad
    }
    // The details load each time the page comes on screen.
    Component.onCompleted: steuerung.lade()
    onVisibleChanged: if (visible) steuerung.lade()

    ListView {
        id: liste
        objectName: "folgenliste"
        anchors.fill: parent
        leftMargin: 20
        rightMargin: 20
        bottomMargin: 20
        clip: true
        model: steuerung.folgenliste
        ScrollBar.vertical: ScrollBar {}

        header: Column {
            width: liste.width - liste.leftMargin - liste.rightMargin
            spacing: 16
            topPadding: 16
            bottomPadding: 8

            Buehnenbild {
                objectName: "banner"
                width: parent.width
                bild: steuerung.breitbild
                ersatz: steuerung.bild
                augenbraue: Texte.t("Serie")
                titel: steuerung.name
                unterzeile: steuerung.unterzeile
                anteil: undefined
                hoehe: 400 * seite.massstab
            }
            AufklappbarerText {
                objectName: "ueberblick"
                visible: steuerung.ueberblick !== ""
                width: parent.width
                text: steuerung.ueberblick
                zeilen: 5
                font: Schrift.gestuft("callout", seite.massstab)
                farbe: Stil.sekundaer(palette.windowText)
            }
        }

        section.property: "abschnitt"
        section.delegate: Label {
            objectName: "abschnitt"
            required property string section
            width: liste.width - liste.leftMargin - liste.rightMargin
            topPadding: 14
            bottomPadding: 4
            text: section
            textFormat: Text.PlainText
            font: Schrift.gestuft("headline", seite.massstab, true)
        }

        delegate: Folgenzeile {
            objectName: "folge"
            width: liste.width - liste.leftMargin - liste.rightMargin
            onClicked: if (seite.pfad) seite.pfad.haengeAn(Ziele.film(mediaID))
        }
    }

    ToolButton {
        objectName: "weitere"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        contentItem: Symbol { name: "ellipsis.circle"; implicitWidth: 18 * seite.massstab; implicitHeight: 18 * seite.massstab; primaer: palette.buttonText }
        Accessible.name: Texte.t("Weitere Möglichkeiten")
        ToolTip.visible: hovered
        ToolTip.text: Texte.t("Weitere Möglichkeiten")
        onClicked: menue.open()
        Aktionsmenue {
            id: menue
            objectName: "menue"
            Aktion {
                objectName: "gesehen"
                text: Texte.t("Ganze Serie als gesehen markieren")
                icon.source: "qrc:/qt-project.org/imports/Mavo/UI/symbole/checkmark.circle.svg"
                onTriggered: steuerung.markiere(true)
            }
            Aktion {
                objectName: "ungesehen"
                text: Texte.t("Als ungesehen markieren")
                icon.source: "qrc:/qt-project.org/imports/Mavo/UI/symbole/eye.slash.svg"
                onTriggered: steuerung.markiere(false)
            }
            // Removing and deleting need the library service: not offered while a source is read on this
            // device (the demo library among them).
            MenuSeparator {
                visible: !AppModell.geraetAktiv
                height: AppModell.geraetAktiv ? 0 : implicitHeight
            }
            Aktion {
                objectName: "entfernen"
                visible: !AppModell.geraetAktiv
                height: AppModell.geraetAktiv ? 0 : implicitHeight
                text: Texte.t("Serie aus der Mediathek entfernen")
                icon.source: "qrc:/qt-project.org/imports/Mavo/UI/symbole/eye.slash.svg"
                onTriggered: entfernen.open()
            }
            Aktion {
                objectName: "loeschen"
                visible: !AppModell.geraetAktiv
                height: AppModell.geraetAktiv ? 0 : implicitHeight
                text: Texte.t("Alle Dateien der Serie löschen")
                icon.source: "qrc:/qt-project.org/imports/Mavo/UI/symbole/trash.svg"
                onTriggered: loeschen.open()
            }
        }
    }

    Rueckfrage {
        id: entfernen
        objectName: "entfernendialog"
        title: Texte.t("Serie entfernen?")
        Label {
            text: Texte.t("Die Folgen verschwinden aus der Mediathek; die Dateien bleiben, wo sie sind.")
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "bestaetigen"
                text: Texte.t("Entfernen")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: { entfernen.close(); steuerung.entferne() }
            }
            Button {
                objectName: "abbrechen"
                text: Texte.t("Abbrechen")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: entfernen.close()
            }
        }
    }

    Rueckfrage {
        id: loeschen
        objectName: "loeschdialog"
        title: Texte.f("%lld Dateien löschen?", Texte.zahl(steuerung.dateizahl))
        Label {
            text: Texte.t("Die Dateien wandern in den Papierkorb des Rechners mit der Platte und lassen sich von dort zurückholen.")
            wrapMode: Text.Wrap
            width: Math.min(implicitWidth, seite.width * 0.6)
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

    // The alert shows while there is an error; closing it clears the error.
    Connections {
        target: steuerung
        function onFehlermeldungChanged() {
            if (steuerung.hatFehler) fehler.open()
            else fehler.close()
        }
    }
    Rueckfrage {
        id: fehler
        objectName: "fehlerdialog"
        title: steuerung.fehlermeldung
        closePolicy: Popup.CloseOnEscape
        onClosed: steuerung.schliesseFehler()
        footer: DialogButtonBox {
            Button {
                objectName: "ok"
                text: Texte.t("OK")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: fehler.close()
            }
        }
    }
}
