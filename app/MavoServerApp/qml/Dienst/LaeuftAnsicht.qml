// The running view: a scrolling list of five sections (status and invitation, what the library reads,
// folder roles, adding places, keys) above a fixed footer with the address and the stop command. The
// sections' rows are entries of one ListView, so only the rows on screen are made: a library with
// hundreds of folders comes up as fast as one with a few.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI
import Mavo.Server

Item {
    id: ansicht
    objectName: "laeuftAnsicht"

    // The pane, for its view state.
    required property Item fenster

    // Raised when a row of the lists changes in place (the count alone does not say so).
    property int stand: 0
    Connections {
        target: Einrichtung.fundorte
        function onDataChanged() { ++ansicht.stand }
    }
    Connections {
        target: Einrichtung.ordner
        function onDataChanged() { ++ansicht.stand }
    }

    // The list's entries, each with its kind, the gap above it (26 between sections, 10 within one) and
    // its row's values. A volume added as a source folder of exactly that name shows only as the folder.
    readonly property var eintraege: {
        ansicht.stand
        const fundorte = Einrichtung.fundorte
        const ordner = Einrichtung.ordner
        const aus = [{ art: "zustand", abstand: 0 }, { art: "dabeiKopf", abstand: 26 }]
        const orte = []
        const fundnamen = new Set()
        for (let i = 0; i < fundorte.count; ++i) {
            const ort = fundorte.zeile(i)
            ort.art = "fundort"
            ort.abstand = 10
            orte.push(ort)
            fundnamen.add(ort.name)
        }
        for (const name of Einrichtung.bestandPlatten) {
            if (!fundnamen.has(name))
                aus.push({ art: "platte", abstand: 10, name: name })
        }
        aus.push(...orte)
        if (fundorte.count > 0)
            aus.push({ art: "dabeiHinweis", abstand: 10 })
        if (ordner.count > 0) {
            aus.push({ art: "rollenKopf", abstand: 26 })
            for (let i = 0; i < ordner.count; ++i) {
                const zeile = ordner.zeile(i)
                zeile.art = "ordner"
                zeile.abstand = 10
                aus.push(zeile)
            }
            aus.push({ art: "rollenFuss", abstand: 10 })
        }
        aus.push({ art: "dazu", abstand: 26 }, { art: "zugaenge", abstand: 26 })
        return aus
    }

    // Scrolls the keys' section to the top, once the list is laid out. Twice: the first pass makes the rows
    // on the way, whose heights the list only estimated before.
    function zeigeZugaenge() {
        Qt.callLater(() => {
            const stelle = ansicht.eintraege.findIndex(e => e.art === "zugaenge")
            if (stelle < 0)
                return
            rolle.positionViewAtIndex(stelle, ListView.Beginning)
            rolle.forceLayout()
            rolle.positionViewAtIndex(stelle, ListView.Beginning)
        })
    }

    // A new list of entries keeps the reader's place.
    onEintraegeChanged: {
        const y = rolle.contentY
        Qt.callLater(() => rolle.contentY = Math.min(y, Math.max(0, rolle.contentHeight - rolle.height)))
    }

    readonly property var arten: ({
        zustand: zustand, dabeiKopf: dabeiKopf, platte: platte, fundort: fundort, dabeiHinweis: dabeiHinweis,
        rollenKopf: rollenKopf, ordner: ordnerzeile, rollenFuss: rollenFuss, dazu: dazu, zugaenge: zugaenge
    })

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ListView {
            id: rolle
            objectName: "rolle"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: ansicht.eintraege
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
            }
            footer: Item {
                width: 1
                height: 10
            }

            delegate: Item {
                id: eintrag
                required property var modelData
                width: ListView.view.width
                implicitHeight: lader.y + lader.implicitHeight
                height: implicitHeight

                Loader {
                    id: lader
                    // The loaded row reads its values here.
                    readonly property var werte: eintrag.modelData
                    y: eintrag.modelData.abstand
                    // Leaves room for the scroll bar.
                    width: parent.width - 12
                    sourceComponent: ansicht.arten[eintrag.modelData.art]
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Stil.quartaer(palette.windowText)
        }

        Fuss {
            Layout.fillWidth: true
            Layout.topMargin: 14
        }
    }

    Component {
        id: zustand
        ColumnLayout {
            objectName: "zustand"
            width: parent ? parent.width : 0
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                Symbol {
                    objectName: "laeuftSymbol"
                    name: "checkmark.circle.fill"
                    implicitWidth: Schrift.groesse("title2") * Massstab.wert
                    implicitHeight: implicitWidth
                    // The system green in the appearance's shade.
                    primaer: Einstellungen.gruen
                }
                Label {
                    objectName: "laeuftText"
                    text: Texte.t("Läuft.")
                    textFormat: Text.PlainText
                    font: Schrift.gestuft("title3", Massstab.wert, true)
                }
                Item {
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "titelzahl"
                    text: Texte.f("%lld Titel", Texte.zahl(Einrichtung.bestandTitel))
                    textFormat: Text.PlainText
                    font: Schrift.gestuft("callout", Massstab.wert)
                    color: Stil.sekundaer(palette.windowText)
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 14

                QRBild {
                    objectName: "qr"
                    url: Einstieg.appStoreAdresse
                    Layout.preferredWidth: 96
                    Layout.preferredHeight: 96
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    Label {
                        objectName: "einladung"
                        Layout.fillWidth: true
                        text: Texte.t("Jetzt auf Telefon, Tablet und Fernseher Mavo Pro laden. Die App findet diese Mediathek von selbst — nichts einzutippen.")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Schrift.gestuft("callout", Massstab.wert)
                        color: Stil.sekundaer(palette.windowText)
                    }
                    Label {
                        objectName: "imStore"
                        text: Texte.t("Im Store öffnen")
                        textFormat: Text.PlainText
                        font: Schrift.gestuft("callout", Massstab.wert)
                        color: palette.link
                        Accessible.role: Accessible.Link

                        HoverHandler {
                            cursorShape: Qt.PointingHandCursor
                        }
                        TapHandler {
                            onTapped: Dienstbereich.oeffne(Einstieg.appStoreAdresse)
                        }
                    }
                }
            }
        }
    }

    Component {
        id: dabeiKopf
        Label {
            objectName: "dabei"
            text: Texte.t("In der Mediathek")
            textFormat: Text.PlainText
            font: Schrift.gestuft("headline", Massstab.wert, true)
        }
    }

    Component {
        id: platte
        Eintrag {
            readonly property var werte: parent ? parent.werte : ({})
            objectName: "platte." + werte.name
            symbol: "externaldrive.fill"
            titel: werte.name
            unterzeile: Texte.t("Platte der Mediathek")
            farbe: palette.highlight
        }
    }

    Component {
        id: fundort
        Eintrag {
            id: ort
            readonly property var werte: parent ? parent.werte : ({})
            objectName: "fundort." + werte.name
            symbol: werte.vorhanden ? "folder.fill" : "folder.badge.questionmark"
            // Orange for a folder that is not there.
            farbe: werte.vorhanden ? Stil.sekundaer(palette.windowText) : Einstellungen.orange
            titel: werte.name
            unterzeile: werte.vorhanden ? Texte.f("%lld Titel · %@", Texte.zahl(werte.items), werte.pfad)
                                        : Texte.f("Gerade nicht da · %@", werte.pfad)

            Button {
                objectName: "entfernen"
                text: Texte.t("Entfernen")
                onClicked: Einrichtung.entferne(ort.werte.name)
            }
        }
    }

    Component {
        id: dabeiHinweis
        Label {
            objectName: "entfernenHinweis"
            text: Texte.t("„Entfernen\" nimmt nur die Einträge heraus — es löscht nichts. Fehlt ein Ordner einmal, verschwinden seine Filme aus der Übersicht und kommen unverändert zurück, sobald er wieder da ist.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Schrift.gestuft("callout", Massstab.wert)
            color: Stil.tertiaer(palette.windowText)
        }
    }

    Component {
        id: rollenKopf
        Label {
            objectName: "ordnerrollen"
            text: Texte.t("Ordner")
            textFormat: Text.PlainText
            font: Schrift.gestuft("headline", Massstab.wert, true)
        }
    }

    Component {
        id: ordnerzeile
        Ordnerzeile {
            readonly property var werte: parent ? parent.werte : ({})
            fenster: ansicht.fenster
            name: werte.name
            role: werte.role
            isSet: werte.isSet
            items: werte.items
        }
    }

    Component {
        id: rollenFuss
        ColumnLayout {
            spacing: 10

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
                visible: ansicht.fenster.rollenMeldung !== undefined && ansicht.fenster.rollenMeldung !== null
                Layout.fillWidth: true
                text: visible ? ansicht.fenster.rollenMeldung : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Schrift.gestuft("callout", Massstab.wert)
                color: Einstellungen.orange
            }
        }
    }

    Component {
        id: dazu
        Dazu {
            fenster: ansicht.fenster
        }
    }

    Component {
        id: zugaenge
        Zugaenge {
            fenster: ansicht.fenster
        }
    }
}
