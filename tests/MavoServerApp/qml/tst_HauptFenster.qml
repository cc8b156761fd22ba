// The service pane over the real setup model without a service: the spinner before the first check, the
// empty disk choice, the free-space text, the access help with its names and the file manager, the
// sections' operations answered "Der Dienst antwortet nicht." by the silent service, the key fields, the
// folder chooser (cancel and choice), the footer's stop, and the re-check loop.
import QtQuick
import QtQuick.Controls
import QtTest
import Mavo.UI
import Mavo.Server

Item {
    id: wurzel
    width: 900
    height: 760

    Component {
        id: fenstervorlage
        HauptFenster {
            anchors.fill: parent
        }
    }

    // A stand-in for the pane's view state, for sections shown alone.
    Component {
        id: zustandsvorlage
        Item {
            id: stellvertreter
            property var rollenMeldung: undefined
            property string tmdbEingabe: ""
            property string osEingabe: ""
            property string subdlEingabe: ""
            property var zugangsMeldung: undefined
            property bool anleitungOffen: false
            property var ordnerwahl: null
            property var ausstehend: ({})
            function nachher(auftrag, fertig) {
                ausstehend[auftrag] = fertig
                return auftrag
            }
            Connections {
                target: Einrichtung
                function onBeendet(auftrag, ergebnis) {
                    const f = stellvertreter.ausstehend[auftrag]
                    if (f === undefined)
                        return
                    delete stellvertreter.ausstehend[auftrag]
                    f(ergebnis)
                }
            }
        }
    }

    Component {
        id: zugaengevorlage
        Zugaenge {
            width: 700
        }
    }
    Component {
        id: dazuvorlage
        Dazu {
            width: 700
        }
    }
    Component {
        id: fussvorlage
        Fuss {
            width: 700
        }
    }
    Component {
        id: hilfevorlage
        ZugriffHilfe {
            width: 800
            height: 700
        }
    }
    Component {
        id: schleifenvorlage
        Pruefschleife {}
    }
    // A folder chooser that answers at once with `antwort` (undefined: cancelled).
    Component {
        id: wahlvorlage
        QtObject {
            property var antwort
            property int gefragt: 0
            function waehle(fertig) {
                ++gefragt
                if (antwort !== undefined)
                    fertig(antwort)
            }
        }
    }

    SignalSpy {
        id: beendet
        target: Einrichtung
        signalName: "beendet"
    }

    TestCase {
        name: "HauptFenster"
        when: windowShown

        // Sichtbare Texte unter `item`, die Labels und Buttons.
        function texte(item) {
            let aus = []
            if (!item.visible)
                return aus
            if ((item instanceof Label || item instanceof Button) && item.text.length > 0)
                aus.push(item.text)
            for (let i = 0; i < item.children.length; ++i)
                aus = aus.concat(texte(item.children[i]))
            if (item.contentItem && item.contentItem !== item && !(item instanceof Button))
                aus = aus.concat(texte(item.contentItem))
            return aus
        }

        function warteAufEnde(auftrag) {
            tryVerify(() => {
                for (let i = 0; i < beendet.count; ++i)
                    if (beendet.signalArguments[i][0] === auftrag)
                        return true
                return false
            }, 30000, "Auftrag " + auftrag)
        }

        function zustand() {
            const z = createTemporaryObject(zustandsvorlage, wurzel)
            verify(z)
            return z
        }

        // First of all, before any check: the spinner and nothing else.
        function test_a_vorDerPruefungNurDerSpinner() {
            compare(Einrichtung.schritt, "pruefe")
            const f = createTemporaryObject(fenstervorlage, wurzel)
            waitForRendering(f)
            const inhalt = findChild(f, "inhalt")
            verify(findChild(inhalt, "pruefeAnsicht"))
            verify(findChild(inhalt, "spinner").visible)
            compare(texte(inhalt.item), [])
            compare(findChild(f, "produkt").text, "Mavo Pro Server")
            compare(findChild(f, "unterzeile").text, "Der Dienst für deine Mediathek")
            compare(findChild(f, "marke").width, 44)
            compare(findChild(f, "marke").height, 44)
        }

        function test_b_ohnePlatteDieLeereWahl() {
            const f = createTemporaryObject(fenstervorlage, wurzel)
            warteAufEnde(Einrichtung.pruefe())
            compare(Einrichtung.schritt, "nichtEingerichtet")
            waitForRendering(f)
            const wahl = findChild(f, "plattenwahl")
            verify(wahl)
            compare(findChild(wahl, "titel").text, "Welche Platte trägt deine Filme?")
            verify(findChild(wahl, "keinePlatte").visible)
            compare(findChild(wahl, "keinePlatteText").text, "Keine Platte angesteckt.")
            verify(!findChild(wahl, "hinweis").visible)
            const vorher = beendet.count
            mouseClick(findChild(wahl, "nochmalNachsehen"))
            tryVerify(() => beendet.count > vorher, 30000)
            compare(Einrichtung.schritt, "nichtEingerichtet")
        }

        function test_platz_data() {
            return [
                { tag: "keiner", wert: undefined, text: "" },
                { tag: "null", wert: 0, text: "0 Byte frei" },
                { tag: "999", wert: 999, text: "999 Byte frei" },
                { tag: "1000", wert: 1000, text: "1 KB frei" },
                { tag: "1499", wert: 1499, text: "1 KB frei" },
                { tag: "999499", wert: 999499, text: "999 KB frei" },
                { tag: "999500", wert: 999500, text: "1 MB frei" },
                { tag: "1250000", wert: 1250000, text: "1,3 MB frei" },
                { tag: "931,5 GB", wert: 931500000000, text: "931,5 GB frei" },
                { tag: "2 GB", wert: 2000000000, text: "2 GB frei" },
                { tag: "1,2 TB", wert: 1200000000000, text: "1,2 TB frei" },
                { tag: "2000 TB", wert: 2000000000000000, text: "2000 TB frei" },
            ]
        }
        function test_platz(d) {
            compare(Dienstbereich.platzText(d.wert), d.text)
        }

        function test_zugriffHilfeNenntDiePlattenUndZeigtDasProgramm_data() {
            return [
                { tag: "eine", namen: ["Filme"], satz: "Der Dienst darf Filme nicht lesen." },
                { tag: "zwei", namen: ["A", "B"], satz: "Der Dienst darf A, B nicht lesen." },
            ]
        }
        function test_zugriffHilfeNenntDiePlattenUndZeigtDasProgramm(d) {
            const h = createTemporaryObject(hilfevorlage, wurzel, { namen: d.namen })
            waitForRendering(h)
            verify(findChild(h, "erklaerung").text.startsWith(d.satz))
            verify(findChild(h, "erklaerung").text.endsWith("Die Mediathek ist unversehrt — es fehlt nur die Erlaubnis."))
            compare(findChild(h, "erklaerung").textFormat, Text.PlainText)
            verify(!texte(h).includes("Systemeinstellungen öffnen"))
            const vorher = Testumfeld.gezeigt().length
            mouseClick(findChild(h, "zeigen"))
            const gezeigt = Testumfeld.gezeigt()
            compare(gezeigt.length, vorher + 1)
            verify(gezeigt[vorher].startsWith("file:///"), gezeigt[vorher])
            verify(gezeigt[vorher].endsWith("/MavoPro/bin/mavo-server"), gezeigt[vorher])
        }

        function test_schleifePrueftErstNachFuenfSekunden() {
            const s = createTemporaryObject(schleifenvorlage, wurzel)
            compare(s.pruefungen, 0)
            tryCompare(s, "pruefungen", 1, 30000)
            // The next check only after the first has ended and the wait has run again.
            tryCompare(s, "auftrag", 0, 30000)
            compare(s.pruefungen, 1)
            tryCompare(s, "pruefungen", 2, 30000)
        }

        function test_schluesselfeld() {
            const z = zustand()
            const zu = createTemporaryObject(zugaengevorlage, z, { fenster: z })
            waitForRendering(zu)
            const zeile = findChild(zu, "zugang.tmdb")
            const feld = findChild(zeile, "feld")
            const knopf = findChild(zeile, "hinterlegen")
            compare(feld.echoMode, TextInput.Password)
            compare(feld.inputMethodHints, Qt.ImhSensitiveData | Qt.ImhNoPredictiveText)
            compare(feld.placeholderText, "Einfügen …")
            compare(feld.width, 220)
            compare(findChild(zeile, "zustand").text, "Lesezugriffs-Token von themoviedb.org")
            compare(findChild(findChild(zu, "zugang.opensubtitles"), "zustand").text,
                    "Schlüssel von opensubtitles.com, unter „API Consumers“")
            compare(findChild(findChild(zu, "zugang.subdl"), "zustand").text, "Schlüssel von subdl.com")
            for (const leer of ["", " ", " \t  ", "\t"]) {
                z.tmdbEingabe = leer
                verify(!knopf.enabled, JSON.stringify(leer))
            }
            z.tmdbEingabe = "\n"
            verify(knopf.enabled)
            // Typed: the field writes the pane's state.
            z.tmdbEingabe = ""
            feld.forceActiveFocus()
            keyClick(Qt.Key_K)
            keyClick(Qt.Key_Space)
            compare(z.tmdbEingabe, "k ")
            verify(knopf.enabled)
            // The service is silent: the message comes, the field keeps its content.
            z.zugangsMeldung = "alt"
            const vorher = beendet.count
            mouseClick(knopf)
            compare(z.zugangsMeldung, undefined)
            tryVerify(() => beendet.count > vorher, 30000)
            tryCompare(z, "zugangsMeldung", "Der Dienst antwortet nicht.")
            compare(z.tmdbEingabe, "k ")
            compare(feld.text, "k ")
            const meldung = findChild(zu, "zugangsMeldung")
            verify(meldung.visible)
            compare(meldung.text, "Der Dienst antwortet nicht.")
            compare(meldung.textFormat, Text.PlainText)
        }

        function test_paneLeertSchluesselBeimGehen() {
            const f = createTemporaryObject(fenstervorlage, wurzel)
            f.tmdbEingabe = "geheim"
            f.subdlEingabe = "auch"
            let geleert = false
            f.Component.destruction.connect(() => { geleert = f.tmdbEingabe === "" && f.subdlEingabe === "" })
            f.destroy()
            tryVerify(() => geleert)
        }

        function test_ordnerwahl_data() {
            return [
                { tag: "abgebrochen", antwort: undefined, anfrage: false },
                { tag: "gewaehlt", antwort: "/run/media/anna/Platte 2/Neu & #1", anfrage: true },
            ]
        }
        function test_ordnerwahl(d) {
            const z = zustand()
            const wahl = createTemporaryObject(wahlvorlage, wurzel, { antwort: d.antwort })
            z.ordnerwahl = wahl
            const dazu = createTemporaryObject(dazuvorlage, z, { fenster: z })
            waitForRendering(dazu)
            const vorher = beendet.count
            mouseClick(findChild(dazu, "ordnerWaehlen"))
            compare(wahl.gefragt, 1)
            if (!d.anfrage) {
                wait(200)
                compare(beendet.count, vorher)
                return
            }
            tryVerify(() => beendet.count > vorher, 30000)
            const kasten = findChild(dazu, "meldungskasten")
            tryVerify(() => kasten.visible)
            compare(findChild(kasten, "meldung").text, "Der Dienst antwortet nicht.")
        }

        function test_fussOhneAdresseUndAnhalten() {
            const fuss = createTemporaryObject(fussvorlage, wurzel)
            waitForRendering(fuss)
            verify(!findChild(fuss, "adresse").visible)
            const vorher = beendet.count
            mouseClick(findChild(fuss, "anhalten"))
            // The stop, then one check.
            tryVerify(() => beendet.count >= vorher + 2, 30000)
            const aufrufe = Testumfeld.systemctlAufrufe()
            verify(aufrufe.some(a => a.includes("--user stop de.tarnbek.mavo.server.service")), aufrufe.join("\n"))
        }

        function test_screenshot() {
            const f = createTemporaryObject(fenstervorlage, wurzel)
            waitForRendering(f)
            const bild = grabImage(f)
            verify(bild.width > 0)
            bild.save(Testumfeld.heim() + "/../hauptfenster.png")
        }
    }
}
