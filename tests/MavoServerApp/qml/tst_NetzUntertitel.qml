// The online-subtitles sheet over the real client model and the stand-in service: the service's refusals as
// messages that replace the list (those about keys with the way to them), the quota on download, two
// downloads with two checkmarks and two notices, the language lines, and Escape closing the window.
import QtQuick
import QtQuick.Controls
import QtTest
import Mavo.UI
import Mavo.Server

Item {
    id: wurzel
    width: 800
    height: 600

    property string film

    Component {
        id: vorlage
        NetzUntertitelFenster {}
    }
    SignalSpy { id: geladen; signalName: "geladen" }

    TestCase {
        name: "NetzUntertitel"
        when: windowShown

        function initTestCase() {
            mediathekhilfe.vergissAlles()
            mediathekhilfe.starteDienst(3)
            mediathekhilfe.kenneUndWaehle()
            tryCompare(AppModell.items, "count", 3, 30000)
            film = mediathekhilfe.itemIds()[0]
        }
        function cleanupTestCase() {
            mediathekhilfe.vergissAlles()
            mediathekhilfe.beendeDienst()
        }
        function init() {
            mediathekhilfe.vergissSkripte()
            mediathekhilfe.leereProtokoll()
        }

        function fenster() {
            const f = createTemporaryObject(vorlage, wurzel, { mediaID: film })
            verify(f)
            f.show()
            geladen.clear()
            geladen.target = f
            return f
        }

        function funde(f) {
            const liste = []
            const inhalt = findChild(f.contentItem, "funde").contentItem
            for (let i = 0; i < inhalt.children.length; ++i)
                if (inhalt.children[i].objectName === "fund")
                    liste.push(inhalt.children[i])
            liste.sort((a, b) => a.y - b.y)
            return liste
        }

        function skripteFunde() {
            mediathekhilfe.skripte({ methode: "GET", pfad: "/api/netzuntertitel/" + film, status: 200,
                                     koerper: JSON.stringify([
                                         { id: "1", sprache: "xx", name: "Erster", ladungen: 3,
                                           fuerHoergeschaedigte: false, maschinell: false },
                                         { id: "2", name: "Zweiter", ladungen: 0,
                                           fuerHoergeschaedigte: false, maschinell: false }]) })
        }

        // A message about the keys says where they are entered and leads there: the window closes and the
        // main window is asked for the service's keys.
        function test_meldungen_data() {
            return [{ tag: "424", status: 0, zugaenge: true,
                      text: "Dafür fehlt ein Schlüssel — OpenSubtitles oder SubDL. Beide werden im Bereich „Dienst“ unter „Zugänge“ hinterlegt." },
                    { tag: "401", status: 401, zugaenge: true, text: "Der Anbieter weist den hinterlegten Schlüssel zurück." },
                    { tag: "500", status: 500, zugaenge: false, text: "Die Suche hat nicht geklappt." }]
        }
        function test_meldungen(d) {
            // Without a key the stand-in answers 424 by itself.
            if (d.status)
                mediathekhilfe.skripte({ methode: "GET", pfad: "/api/netzuntertitel/" + film, status: d.status,
                                         koerper: "nein" })
            const f = fenster()
            verify(f.width >= 560 && f.height >= 420)
            const meldung = findChild(f.contentItem, "meldung")
            tryVerify(() => meldung.visible, 20000)
            compare(meldung.beschreibung, d.text)
            verify(!findChild(f.contentItem, "funde").visible)
            const knopf = findChild(f.contentItem, "zuDenZugaengen")
            compare(knopf.visible, d.zugaenge)
            if (!d.zugaenge)
                return
            compare(knopf.text, "Zu den Zugängen")
            let geschlossen = false
            f.closing.connect(() => { geschlossen = true })
            zugaenge.clear()
            mouseClick(knopf)
            compare(zugaenge.count, 1)
            tryVerify(() => geschlossen)
        }
        SignalSpy { id: zugaenge; target: Dienstbereich; signalName: "zugaengeGewuenscht" }

        function test_kontingent_beim_laden() {
            skripteFunde()
            mediathekhilfe.skripte({ methode: "POST", pfad: "/api/netzuntertitel/" + film, status: 429,
                                     koerper: "genug" })
            const f = fenster()
            tryVerify(() => funde(f).length === 2, 20000)
            mouseClick(funde(f)[0])
            const meldung = findChild(f.contentItem, "meldung")
            tryVerify(() => meldung.visible, 20000)
            compare(meldung.beschreibung, "Das Tageskontingent des Anbieters ist aufgebraucht. Morgen geht es wieder.")
            verify(!findChild(f.contentItem, "funde").visible)
            compare(geladen.count, 0)
        }

        function test_zwei_downloads() {
            skripteFunde()
            mediathekhilfe.skripte({ methode: "POST", pfad: "/api/netzuntertitel/" + film, status: 200,
                                     koerper: "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHallo\n" })
            const f = fenster()
            tryVerify(() => funde(f).length === 2, 20000)
            const zeilen = funde(f)
            compare(findChild(zeilen[0], "sprache").text, "XX")
            compare(findChild(zeilen[1], "sprache").text, "Unbekannt")
            // The rows are made again on every change of the list: each press finds its row afresh.
            mouseClick(funde(f)[0])
            tryVerify(() => funde(f).length === 2)
            mouseClick(funde(f)[1])
            tryCompare(geladen, "count", 2, 20000)
            for (const z of funde(f))
                tryCompare(findChild(z, "zustand"), "name", "checkmark.circle.fill")
            compare(mediathekhilfe.anfragen("/api/netzuntertitel/" + film)
                        .filter(a => a.methode === "POST").length, 2)
        }

        // Escape closes the window as "Fertig" does, whatever it shows.
        function test_escapeSchliesst_data() {
            return [{ tag: "Funde", funde: true }, { tag: "Meldung", funde: false }]
        }
        function test_escapeSchliesst(d) {
            if (d.funde)
                skripteFunde()
            const f = fenster()
            let geschlossen = false
            f.closing.connect(() => { geschlossen = true })
            if (d.funde)
                tryVerify(() => funde(f).length === 2, 20000)
            else
                tryVerify(() => findChild(f.contentItem, "meldung").visible, 20000)
            f.requestActivate()
            tryVerify(() => f.active)
            keyClick(Qt.Key_Escape)
            tryVerify(() => geschlossen)
        }
    }
}
