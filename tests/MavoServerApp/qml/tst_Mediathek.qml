// The library home over the real client model: what each status shows, the first steps of a fresh home,
// the failure panel with and without a running service, for an answer that does not decode, and the restart,
// the stage and the tile sizes, the jump menu and its scrolling, and the wheel on a row.
import QtQuick
import QtQuick.Controls
import QtTest
import Mavo.UI
import Mavo.Server

Item {
    id: wurzel
    width: 1100
    height: 760

    Pfad { id: wege }

    Component {
        id: vorlage
        MediathekView {
            anchors.fill: parent
            pfad: wege
        }
    }

    TestCase {
        name: "Mediathek"
        when: windowShown

        function init() {
            mediathekhilfe.beendeDienst()
            mediathekhilfe.vergissAlles()
            mediathekhilfe.versteckeAlles(false)
            mediathekhilfe.dienstLaeuft(false)
            wege.leere()
        }

        function ansicht() {
            const a = createTemporaryObject(vorlage, wurzel)
            verify(a)
            return a
        }

        function sichtbarerText(a, name) {
            const t = findChild(a, name)
            return t && t.visible ? t.text : undefined
        }

        function verbinde() {
            mediathekhilfe.starteDienst(12)
            mediathekhilfe.kenneUndWaehle()
            tryCompare(AppModell, "status", "ready", 10000)
        }

        function test_zustaende() {
            const a = ansicht()
            // A fresh home: the first steps instead of the search spinner.
            compare(a.zustand, "ersteSchritte")
            verify(findChild(a, "ErsteSchritte"))
            verify(!findChild(a, "ersteSchritteFehler").visible)
            mediathekhilfe.setzeStatus("failed", "Unter 127.0.0.1:7847 antwortet keine Bibliothek.")
            compare(a.zustand, "ersteSchritte")
            verify(findChild(a, "ersteSchritteFehler").visible)
            compare(findChild(a, "ersteSchritteMeldung").text, "Unter 127.0.0.1:7847 antwortet keine Bibliothek.")

            verbinde()
            const faelle = [["searching", "", "suche", "Suche die Mediathek im Heimnetz …"],
                            ["idle", "", "suche", "Suche die Mediathek im Heimnetz …"],
                            ["connecting", "Wohnzimmer", "verbinde", "Verbinde mit Wohnzimmer …"]]
            for (const [fall, text, zustand, gezeigt] of faelle) {
                mediathekhilfe.setzeStatus(fall, text)
                compare(a.zustand, zustand, fall)
                // The spinner's text comes with its own item, which need not exist by the next frame.
                tryVerify(() => sichtbarerText(a, "spinnerText") === gezeigt, 5000,
                          fall + ": " + sichtbarerText(a, "spinnerText"))
            }
            mediathekhilfe.setzeStatus("ready", "")
            tryCompare(a, "zustand", "inhalt", 20000)
            mediathekhilfe.versteckeAlles(true)
            tryCompare(a, "zustand", "leer")
            tryVerify(() => findChild(a, "spinner") && findChild(a, "spinner").visible, 5000)
            tryVerify(() => sichtbarerText(a, "spinnerText") === undefined, 5000)
            compare(findChild(a, "titel").text, "Wohnzimmer")
        }

        // A typed address is tried without anyone waiting for the outcome: a failure still shows its text
        // above the first steps, which stay for the next try.
        function test_getippteAdresse() {
            const a = ansicht()
            compare(a.zustand, "ersteSchritte")
            verify(!findChild(a, "ersteSchritteFehler").visible)

            const port = Number(mediathekhilfe.starteDienst(3).split(":").pop())
            mediathekhilfe.beendeDienst()
            mediathekhilfe.tippeAdresse(port)
            tryCompare(AppModell, "status", "failed", 15000)
            compare(a.zustand, "ersteSchritte")
            const text = "Unter 127.0.0.1:" + port + " antwortet keine Bibliothek."
            tryCompare(findChild(a, "ersteSchritteFehler"), "visible", true)
            compare(findChild(a, "ersteSchritteMeldung").text, text)
            verify(findChild(a, "ErsteSchritte"))
        }

        // The address field of the first steps: a typed port and a pasted web address are read as such, the
        // attempt shows that it runs (and hides the last failure meanwhile), and an overlong entry is echoed
        // shortened without squeezing the page.
        function adresseTippen(a, text) {
            const schritte = findChild(a, "ErsteSchritte")
            schritte.weg = ErsteSchritte.Mac
            const feld = findChild(schritte, "adressfeld")
            feld.text = text
            mouseClick(findChild(schritte, "verbinden"))
            return schritte
        }

        function test_adressfeld_data() {
            return [{ tag: "Port", text: p => "127.0.0.1:" + p }, { tag: "Adresse", text: p => "http://127.0.0.1:" + p + "/" }]
        }
        function test_adressfeld(d) {
            const a = ansicht()
            const port = Number(mediathekhilfe.starteDienst(3).split(":").pop())
            // The stand-in is asked, slowly, and gives no announcement: the attempt runs a while and fails
            // with the address as it was read.
            mediathekhilfe.skripte({ methode: "GET", pfad: "/api/hello", verzoegerung: 1500, status: 500,
                                     koerper: "nein" })
            mediathekhilfe.setzeStatus("failed", "Unter 10.0.0.9:7847 antwortet keine Bibliothek.")
            tryCompare(findChild(a, "ersteSchritteFehler"), "visible", true)
            const schritte = adresseTippen(a, d.text(port))
            // While the attempt runs: its line, not the last failure.
            tryCompare(findChild(schritte, "verbindet"), "visible", true)
            compare(findChild(schritte, "verbindetText").text, "Verbinde mit 127.0.0.1:" + port + " …")
            verify(!findChild(a, "ersteSchritteFehler").visible)
            tryCompare(AppModell, "statusText", "Unter 127.0.0.1:" + port + " antwortet keine Bibliothek.", 15000)
            compare(mediathekhilfe.anfragen("/api/hello").length, 1)
            tryVerify(() => !findChild(schritte, "verbindet").visible)
            verify(findChild(a, "ersteSchritteFehler").visible)
        }

        function test_ueberlangeAdresse() {
            const a = ansicht()
            adresseTippen(a, "x".repeat(3000))
            tryCompare(AppModell, "status", "failed", 15000)
            const meldung = findChild(a, "ersteSchritteMeldung")
            tryCompare(findChild(a, "ersteSchritteFehler"), "visible", true)
            verify(meldung.text.length < 120, meldung.text.length)
            verify(meldung.text.startsWith("Unter xxx"))
            verify(meldung.text.endsWith(":7847 antwortet keine Bibliothek."), meldung.text)
            waitForRendering(a)
            verify(findChild(a, "ErsteSchritte").height > 400, "Erste Schritte " + findChild(a, "ErsteSchritte").height)
        }

        function test_fehlerBeiLaufendemDienstUndNeustart() {
            mediathekhilfe.dienstLaeuft(true)
            mediathekhilfe.starteDienst(12)
            mediathekhilfe.skripte({ pfad: "/*", status: 503, koerper: "" })
            const a = ansicht()
            mediathekhilfe.kenneUndWaehle()
            tryCompare(AppModell, "status", "failed", 15000)
            tryCompare(a, "zustand", "fehler", 5000)
            waitForRendering(a)
            compare(findChild(a, "leerTitel").text, "Dienst antwortet nicht")
            compare(findChild(a, "leerBeschreibung").text,
                    "Der Dienst läuft, gibt aber keine Antwort. Ein Neustart behebt das meist.")
            const neustart = findChild(a, "neustart")
            verify(neustart.visible && neustart.enabled)
            compare(neustart.text, "Dienst neu starten")
            verify(findChild(a, "erneut").visible)

            mediathekhilfe.leereProtokoll()
            const start = Date.now()
            mouseClick(neustart)
            compare(neustart.text, "Startet neu …")
            verify(!neustart.enabled)
            tryVerify(() => mediathekhilfe.systemctlAufrufe().indexOf(
                          "--user restart de.tarnbek.mavo.server.service") >= 0, 30000)
            tryVerify(() => mediathekhilfe.anfragen("/api/hello").length > 0, 30000, "kein neues hello")
            // The wait is what is checked: the reload comes no sooner than 6 s after the restart (a coarse
            // timer may end up to 5 % early); how much later depends on the machine.
            const abstand = (Date.now() - start) / 1000
            verify(abstand >= 5.5, "hello nach " + abstand + " s")
            // The reload fails again: the panel comes back and the restart is offered again.
            tryVerify(() => !a.neustartLaeuft, 30000)
            tryCompare(a, "zustand", "fehler", 30000)
            compare(findChild(a, "neustart").text, "Dienst neu starten")
        }

        function test_fehlerBeiGestopptemDienst() {
            mediathekhilfe.starteDienst(12)
            mediathekhilfe.skripte({ pfad: "/*", status: 503, koerper: "" })
            const a = ansicht()
            mediathekhilfe.kenneUndWaehle()
            tryCompare(AppModell, "status", "failed", 15000)
            verify(!AppModell.antwortUnlesbar)
            tryCompare(a, "zustand", "fehler", 5000)
            waitForRendering(a)
            compare(findChild(a, "leerTitel").text, "Nicht erreichbar")
            compare(findChild(a, "leerBeschreibung").text, AppModell.statusText)
            verify(!findChild(a, "neustart").visible)
            verify(findChild(a, "erneut").visible)
        }

        // The library answered, but with an overview that does not decode: neither out of reach nor silent,
        // whether the service on this computer runs or not; no restart is offered.
        function test_fehlerBeiUnlesbarerAntwort_data() {
            return [{ tag: "Dienst läuft", laeuft: true }, { tag: "Dienst gestoppt", laeuft: false }]
        }
        function test_fehlerBeiUnlesbarerAntwort(d) {
            mediathekhilfe.dienstLaeuft(d.laeuft)
            mediathekhilfe.starteDienst(12)
            mediathekhilfe.skripte({ pfad: "/api/library", status: 200, koerper: "{" })
            const a = ansicht()
            mediathekhilfe.kenneUndWaehle()
            tryCompare(AppModell, "status", "failed", 30000)
            verify(AppModell.antwortUnlesbar)
            tryCompare(a, "zustand", "fehler", 30000)
            waitForRendering(a)
            compare(findChild(a, "leerTitel").text, "Daten nicht lesbar")
            compare(findChild(a, "leerBeschreibung").text, "Die Daten ließen sich nicht lesen.")
            verify(!findChild(a, "neustart").visible)
            verify(findChild(a, "erneut").visible)
        }

        function test_buehneUndKachelbreiten_data() {
            return [{ tag: "1.0", massstab: 1.0, buehne: 300, weit: 260, schmal: 150 },
                    { tag: "1.5", massstab: 1.5, buehne: 450, weit: 390, schmal: 225 },
                    { tag: "2.0", massstab: 2.0, buehne: 600, weit: 520, schmal: 300 }]
        }

        function test_buehneUndKachelbreiten(d) {
            mediathekhilfe.setzeBibliothek([{ film: "Alpha" }, { film: "Beta" }, { serie: "Nordlicht", folge: 1 },
                                            { serie: "Nordlicht", folge: 2 }], [0, 1])
            const a = ansicht()
            a.Massstab.wert = d.massstab
            tryCompare(a, "zustand", "inhalt", 20000)
            waitForRendering(a)
            const buehne = findChild(a, "buehne")
            verify(buehne && buehne.visible)
            compare(buehne.height, d.buehne)
            compare(buehne.titel, "Alpha")
            const liste = findChild(a, "startseite")
            compare(AppModell.regale.stelle("continueWatching"), 0)
            tryVerify(() => liste.itemAtIndex(0) !== null, 3000)
            const weiter = liste.itemAtIndex(0)
            compare(weiter.breite, d.weit)
            // The stage's entry has left its row.
            compare(weiter.kacheln.count, 1)
            const stelle = AppModell.regale.stelle("series")
            verify(stelle > 0)
            // Scrolled down as a user does: the list keeps a stage at the top only while the user leaves it
            // there.
            tryVerify(() => {
                if (liste.itemAtIndex(stelle) !== null) return true
                mouseWheel(liste, liste.width / 2, liste.height / 2, 0, -120)
                return false
            }, 10000)
            const serien = liste.itemAtIndex(stelle)
            compare(serien.breite, d.schmal)

            AppModell.setzeBuehne(false)
            tryVerify(() => !findChild(a, "buehne").visible)
            // The rows are built anew: the continue row is asked for again.
            liste.positionViewAtBeginning()
            tryVerify(() => {
                const z = liste.itemAtIndex(AppModell.regale.stelle("continueWatching"))
                return z !== null && z.kacheln.count === 2
            })
            AppModell.setzeBuehne(true)
        }

        // A stage that appears while the home is shown at its start (after playback, or a reload that puts a
        // title to continue) is shown, not left above the top.
        function test_buehneErscheintSichtbar() {
            const titel = [{ film: "Alpha" }, { film: "Beta" }, { serie: "Nordlicht", folge: 1 },
                           { serie: "Nordlicht", folge: 2 }]
            mediathekhilfe.setzeBibliothek(titel, [])
            const a = ansicht()
            tryCompare(a, "zustand", "inhalt", 20000)
            const liste = findChild(a, "startseite")
            waitForRendering(a)
            verify(!findChild(a, "buehne").visible)
            mediathekhilfe.setzeBibliothek(titel, [0])
            tryVerify(() => findChild(a, "buehne") !== null && findChild(a, "buehne").visible)
            waitForRendering(a)
            const buehne = findChild(a, "buehne")
            tryVerify(() => buehne.mapToItem(liste, 0, 0).y === liste.topMargin, 2000,
                      "Bühne bei " + buehne.mapToItem(liste, 0, 0).y)
            compare(buehne.titel, "Alpha")
        }

        // Where the stage stands in the list: its top against the list's top margin when shown at the start.
        function buehneOben(a, liste) {
            const b = findChild(a, "buehne")
            return b !== null && b.visible && Math.abs(b.mapToItem(liste, 0, 0).y - liste.topMargin) < 0.5
        }

        // The stage that grows (here with the text size) while the home stands at its start stays at the top
        // whichever comes first of the list's two moves as it lays itself out: its new origin, or a move of
        // its position (as the list's fix-ups make them). A user who scrolled away is not taken back, by
        // either.
        function test_buehneObenInJederFolge_data() {
            return [{ tag: "erst der Ursprung", ursprungZuerst: true },
                    { tag: "erst die Stelle", ursprungZuerst: false }]
        }
        function test_buehneObenInJederFolge(d) {
            const titel = []
            for (let i = 0; i < 30; ++i) titel.push({ film: "Film " + String(100 + i) })
            for (let i = 0; i < 30; ++i) titel.push({ serie: "Serie " + String(100 + i), folge: 1 })
            mediathekhilfe.setzeBibliothek(titel, [0])
            const a = ansicht()
            tryCompare(a, "zustand", "inhalt", 20000)
            const liste = findChild(a, "startseite")
            tryVerify(() => buehneOben(a, liste), 5000, "die Bühne steht nicht oben")

            const stelleVerschieben = () => { liste.contentY = liste.originY - liste.topMargin + 235 }
            const ursprungNeu = () => {
                const vorher = liste.originY
                a.Massstab.wert = a.Massstab.wert === 1 ? 1.5 : 1
                liste.forceLayout()
                verify(liste.originY !== vorher, "der Ursprung blieb bei " + vorher)
            }
            for (let runde = 0; runde < 2; ++runde) {
                if (d.ursprungZuerst) {
                    ursprungNeu()
                    stelleVerschieben()
                } else {
                    stelleVerschieben()
                    ursprungNeu()
                }
                tryVerify(() => buehneOben(a, liste), 5000, "Runde " + runde + ": contentY " + liste.contentY
                          + ", originY " + liste.originY)
            }

            // Scrolled away by the wheel: neither a new origin nor a move of the list brings the stage back.
            for (let n = 0; n < 4; ++n)
                mouseWheel(liste, liste.width / 2, liste.height / 2, 0, -120)
            tryVerify(() => !liste.moving && liste.contentY > liste.originY - liste.topMargin + 200, 5000,
                      "die Seite blieb bei " + liste.contentY)
            ursprungNeu()
            stelleVerschieben()
            waitForRendering(a)
            verify(!buehneOben(a, liste), "zurück nach " + liste.contentY)
            a.Massstab.wert = 1
        }

        // A row taken over for another row when the list scrolls (a reused delegate) starts its strip at the
        // start with its inset: the first tile 20 from the edge, not on it.
        function test_streifenBehaeltSeinenRand() {
            const titel = []
            for (let i = 0; i < 12; ++i) titel.push({ film: "Film " + String(100 + i) })
            mediathekhilfe.setzeBibliothek(titel, [])
            const a = ansicht()
            tryCompare(a, "zustand", "inhalt", 20000)
            const liste = findChild(a, "startseite")
            tryVerify(() => liste.itemAtIndex(0) !== null, 3000)
            const zeile = liste.itemAtIndex(0)
            const ersteKachel = () => {
                const streifen = zeile.streifen
                let links = Infinity
                for (let n = 0; n < streifen.contentItem.children.length; ++n) {
                    const k = streifen.contentItem.children[n]
                    if (k.objectName.startsWith("kachel:") && k.visible)
                        links = Math.min(links, k.mapToItem(streifen, 0, 0).x)
                }
                return links
            }
            tryVerify(() => ersteKachel() === 20, 3000, "erste Kachel bei " + ersteKachel())
            zeile.streifen.contentX = 300
            // What the list does when it hands this delegate to another row.
            zeile.vergiss()
            waitForRendering(a)
            tryVerify(() => ersteKachel() === 20, 3000, "übernommen bei " + ersteKachel())
        }

        // Shift with the wheel, and a horizontal wheel, move the row under the pointer, not the page; the plain
        // wheel moves the page.
        function test_radBewegtDieZeile_data() {
            return [{ tag: "Umschalt+Rad", x: 0, y: -120, tasten: Qt.ShiftModifier, zeile: true },
                    { tag: "waagrechtes Rad", x: -120, y: 0, tasten: Qt.NoModifier, zeile: true },
                    { tag: "Rad", x: 0, y: 120, tasten: Qt.NoModifier, zeile: false }]
        }
        function test_radBewegtDieZeile(d) {
            const titel = []
            for (let i = 0; i < 40; ++i) titel.push({ film: "Film " + String(100 + i) })
            for (let i = 0; i < 40; ++i) titel.push({ serie: "Serie " + String(100 + i), folge: 1 })
            mediathekhilfe.setzeBibliothek(titel, [])
            const a = ansicht()
            tryCompare(a, "zustand", "inhalt", 20000)
            const liste = findChild(a, "startseite")
            const filme = zeile(liste, "movies")
            waitForRendering(a)
            const streifen = filme.streifen
            const xVorher = streifen.contentX, yVorher = liste.contentY
            // The row scrolled into view lies below the top: the page can move up.
            verify(!liste.atYBeginning)
            for (let n = 0; n < 3; ++n)
                mouseWheel(streifen, streifen.width / 2, streifen.height / 2, d.x, d.y, Qt.NoButton, d.tasten)
            if (d.zeile) {
                tryVerify(() => streifen.contentX > xVorher + 50, 3000, "Streifen bei " + streifen.contentX)
                wait(500)
                compare(liste.contentY, yVorher)
                // And back.
                const xWeiter = streifen.contentX
                for (let n = 0; n < 3; ++n)
                    mouseWheel(streifen, streifen.width / 2, streifen.height / 2, -d.x, -d.y, Qt.NoButton, d.tasten)
                tryVerify(() => streifen.contentX < xWeiter - 50, 3000, "Streifen bei " + streifen.contentX)
            } else {
                tryVerify(() => liste.contentY < yVorher - 50, 3000, "Seite bei " + liste.contentY)
                wait(500)
                compare(streifen.contentX, xVorher)
            }
        }

        // The row delegate of that kind, scrolled into view.
        function zeile(liste, art) {
            tryVerify(() => AppModell.regale.stelle(art) >= 0, 3000, art)
            const stelle = AppModell.regale.stelle(art)
            liste.positionViewAtIndex(stelle, ListView.Beginning)
            tryVerify(() => liste.itemAtIndex(stelle) !== null, 3000, art)
            return liste.itemAtIndex(stelle)
        }

        function sprungknopf(zeile) {
            return findChild(zeile, "sprungknopf")
        }

        function test_sprungmenue() {
            // One initial: no menu.
            mediathekhilfe.setzeBibliothek([{ film: "Alpha" }, { film: "Anton" }], [])
            const a = ansicht()
            tryCompare(a, "zustand", "inhalt", 20000)
            const liste = findChild(a, "startseite")
            let filme = zeile(liste, "movies")
            verify(!sprungknopf(filme).visible)

            const titel = [{ film: "Alpha" }, { film: "Anton" }]
            for (let i = 0; i < 30; ++i) titel.push({ film: "Mitte " + String(100 + i) })
            titel.push({ film: "Zeta" })
            mediathekhilfe.setzeBibliothek(titel, [])
            tryVerify(() => sprungknopf(zeile(liste, "movies")).visible)
            filme = zeile(liste, "movies")
            const knopf = sprungknopf(filme)
            compare(findChild(knopf, "abc").text, "ABC")
            verify(findChild(knopf, "abc").visible)
            compare(knopf.Accessible.name, "Springen")
            compare(knopf.spruenge.map(s => s.label), ["A", "M", "Z"])
            // The menu gets its entries when it opens, and choosing one jumps.
            const menue = findChild(knopf, "sprungmenue")
            compare(menue.count, 0)
            mouseClick(knopf)
            tryVerify(() => menue.opened)
            compare(menue.count, 3)
            compare(menue.itemAt(1).text, "M")
            menue.close()
            tryVerify(() => !menue.visible)

            // A jump puts the tile at the strip's leading edge; the same jump again does not scroll.
            const streifen = filme.streifen
            const ziel = knopf.spruenge[1].entryID
            knopf.springe(ziel)
            // Only the tiles in view (and a few beside them) exist.
            verify(streifen.contentItem.children.length < 16, "Kacheln: " + streifen.contentItem.children.length)
            const amRand = () => {
                const k = findChild(streifen, "kachel:" + ziel)
                return k ? k.mapToItem(streifen, 0, 0).x : undefined
            }
            tryVerify(() => amRand() !== undefined && Math.abs(amRand()) < 1, 3000, "Kachel bei " + amRand())
            // Its last step drawn: the strip glides no more.
            const gleiten = findChild(filme, "gleiten")
            verify(gleiten)
            tryVerify(() => !gleiten.running, 5000)
            streifen.contentX = -streifen.leftMargin
            knopf.springe(ziel)
            wait(400)
            compare(streifen.contentX, -streifen.leftMargin)
        }
    }
}
