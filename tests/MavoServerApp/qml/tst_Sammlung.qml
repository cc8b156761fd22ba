// The collection page over the real client model and the stand-in service: the first display (year, newest
// first), the criterion and direction changes, the column and poster widths per scale, the empty state,
// coming back from a title (nothing asked again, an empty list asked again) and the reload after a match
// correction.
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
        ZielView {
            anchors.fill: parent
            pfad: wege
        }
    }
    Component {
        id: inhaltsvorlage
        Fensterinhalt {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "Sammlung"
        when: windowShown

        function initTestCase() {
            mediathekhilfe.vergissAlles()
            mediathekhilfe.starteDienst(40)
            mediathekhilfe.kenneUndWaehle()
            tryCompare(AppModell, "status", "ready", 10000)
        }

        function cleanupTestCase() {
            mediathekhilfe.beendeDienst()
        }

        function init() {
            mediathekhilfe.vergissSkripte()
            mediathekhilfe.leereProtokoll()
            wege.leere()
        }

        // A collection page on its own, loaded.
        function seite(ziel) {
            const s = createTemporaryObject(vorlage, wurzel, { ziel: ziel })
            verify(s)
            const sammlung = findChild(s, "SammlungView")
            verify(sammlung)
            tryCompare(sammlung.liste, "laeuft", false, 5000)
            return sammlung
        }

        function titel(liste, i) {
            return liste.kacheln.data(liste.kacheln.index(i, 0), Qt.UserRole + 4)
        }

        function knopf(s) {
            const k = findChild(s, "richtung")
            return { text: k.text, symbol: findChild(s, "richtungSymbol").name }
        }

        function waehle(s, wert) {
            const auswahl = findChild(s, "sortieren")
            const stelle = auswahl.indexOfValue(wert)
            verify(stelle >= 0, wert)
            auswahl.activated(stelle)
            compare(auswahl.currentIndex, stelle)
        }

        function test_sortierung() {
            const s = seite(Ziele.genre("Drama"))
            const liste = s.liste
            // The stand-in's Drama films: every film whose number is a multiple of four, released 1950 + number.
            compare(liste.kacheln.count, 7)
            compare(liste.merkmal, "year")
            compare(liste.aufsteigend, false)
            compare(knopf(s), { text: "Absteigend", symbol: "arrow.down" })
            compare(titel(liste, 0), "Film 36")
            compare(titel(liste, 6), "Film 0")
            const optionen = findChild(s, "sortieren")
            compare(optionen.count, 4)
            compare([0, 1, 2, 3].map(i => optionen.textAt(i)), ["Jahr", "Titel", "Bewertung", "Länge"])
            // Criterion, then the expected direction and button; each change sorts once.
            const schritte = [["title", true, "Aufsteigend", "arrow.up"],
                              ["rating", false, "Absteigend", "arrow.down"],
                              ["rating", false, "Absteigend", "arrow.down"],
                              ["title", true, "Aufsteigend", "arrow.up"],
                              ["runtime", false, "Absteigend", "arrow.down"],
                              ["year", false, "Absteigend", "arrow.down"]]
            let sortierungen = liste.sortierungen
            let vorher = "year"
            for (const [merkmal, aufsteigend, text, symbol] of schritte) {
                waehle(s, merkmal)
                compare(liste.merkmal, merkmal)
                compare(liste.aufsteigend, aufsteigend, merkmal)
                compare(knopf(s), { text: text, symbol: symbol })
                if (merkmal !== vorher) ++sortierungen
                compare(liste.sortierungen, sortierungen, merkmal)
                vorher = merkmal
            }
            compare(titel(liste, 0), "Film 36")
            // The button flips the direction only.
            mouseClick(findChild(s, "richtung"))
            compare(liste.merkmal, "year")
            compare(liste.aufsteigend, true)
            compare(knopf(s), { text: "Aufsteigend", symbol: "arrow.up" })
            compare(titel(liste, 0), "Film 0")
            compare(liste.sortierungen, sortierungen + 1)
            // One request for the whole page.
            compare(anzahl("/api/genre"), 1)
        }

        function test_breiten_data() {
            return [{ tag: "1.0", massstab: 1.0, min: 150, max: 200 },
                    { tag: "1.5", massstab: 1.5, min: 225, max: 300 },
                    { tag: "2.0", massstab: 2.0, min: 300, max: 400 }]
        }

        function test_breiten(d) {
            const s = seite(Ziele.genre("Drama"))
            s.Massstab.wert = d.massstab
            const raster = findChild(s, "plakatraster")
            verify(raster)
            compare(raster.plakatbreite, d.min)
            for (const breite of [500, 640, 700, 900, 1100]) {
                s.width = breite
                verify(raster.spaltenbreite >= d.min && raster.spaltenbreite <= d.max,
                       breite + ": " + raster.spaltenbreite)
                // Centred, inside the margins.
                const gitter = raster.gitter
                verify(gitter.x >= raster.rand - 0.5)
                verify(gitter.x + gitter.width - raster.spaltenabstand <= raster.width - raster.rand + 0.5)
            }
            s.width = 1100
            waitForRendering(s)
            const kachel = findChild(raster, "kachel:" + s.liste.kacheln.data(s.liste.kacheln.index(0, 0), Qt.UserRole))
            verify(kachel)
            compare(kachel.width, raster.spaltenbreite)
            compare(findChild(kachel, "bildbereich").width, d.min)
            // Rows 20 apart, columns 16 apart.
            compare(raster.gitter.cellWidth, raster.spaltenbreite + 16)
            compare(raster.gitter.cellHeight - kachel.height, 20)
        }

        function test_leer_data() {
            return [{ tag: "Sammlung", ziel: Ziele.sammlung("collection", "Gibt es nicht", 0), pfad: "/api/boxset" },
                    { tag: "Genre", ziel: Ziele.genre("Western"), pfad: "/api/genre" },
                    { tag: "Epoche", ziel: Ziele.epoche("1920s", 1920, 1929), pfad: "" }]
        }

        function test_leer(d) {
            const s = seite(d.ziel)
            const panel = findChild(s, "leer")
            verify(panel && panel.visible)
            compare(findChild(panel, "leerTitel").text, "Hier ist noch nichts.")
            compare(findChild(panel, "leerSymbol").name, "square.stack")
            verify(!findChild(panel, "leerBeschreibung").visible)
            verify(!findChild(s, "plakatraster"))
            if (d.pfad !== "") compare(anzahl(d.pfad), 1)
        }

        function test_fehlschlagSiehtLeerAus() {
            mediathekhilfe.skripte({ methode: "GET", pfad: "/api/genre", status: 500, koerper: "kaputt" })
            const s = seite(Ziele.genre("Drama"))
            compare(findChild(s, "leerTitel").text, "Hier ist noch nichts.")
        }

        // Requests of exactly that path (the log's filter takes beginnings: "/api/genre" would also count
        // "/api/genres").
        function anzahl(pfad) {
            return mediathekhilfe.anfragen(pfad).filter(a => a.pfad === pfad).length
        }

        function oben(i) {
            const stapel = findChild(i, "stapel")
            return stapel.get(stapel.depth - 1)
        }

        function test_zurueckVomTitel() {
            const i = createTemporaryObject(inhaltsvorlage, wurzel)
            verify(i)
            i.pfad.haengeAn(Ziele.genre("Drama"))
            const s = findChild(oben(i), "SammlungView")
            verify(s)
            tryCompare(s.liste, "laeuft", false, 5000)
            waehle(s, "title")
            mouseClick(findChild(s, "richtung"))
            compare(s.liste.aufsteigend, false)
            const erste = s.liste.kacheln.data(s.liste.kacheln.index(0, 0), Qt.UserRole)
            waitForRendering(s)
            const kachel = findChild(s, "kachel:" + erste)
            verify(kachel)
            mouseClick(kachel, kachel.width / 2, 40)
            compare(i.pfad.tiefe, 2)
            compare(i.pfad.letztes().fall, "film")
            verify(findChild(oben(i), "DetailView"))
            i.pfad.nimmWeg(1)
            compare(findChild(oben(i), "SammlungView"), s)
            verify(s.visible)
            compare(s.liste.merkmal, "title")
            compare(s.liste.aufsteigend, false)
            compare(s.liste.kacheln.data(s.liste.kacheln.index(0, 0), Qt.UserRole), erste)
            wait(200)
            compare(anzahl("/api/genre"), 1)
        }

        function test_leereListeWirdErneutErfragt() {
            const i = createTemporaryObject(inhaltsvorlage, wurzel)
            verify(i)
            i.pfad.haengeAn(Ziele.sammlung("collection", "Gibt es nicht", 0))
            const s = findChild(oben(i), "SammlungView")
            tryCompare(s.liste, "laeuft", false, 5000)
            compare(anzahl("/api/boxset"), 1)
            i.pfad.haengeAn(Ziele.genre("Drama"))
            tryCompare(findChild(oben(i), "SammlungView").liste, "laeuft", false, 5000)
            i.pfad.nimmWeg(1)
            tryCompare(s.liste, "ladevorgaenge", 2, 5000)
            tryVerify(() => anzahl("/api/boxset") === 2, 5000)
            // Meanwhile and afterwards the empty state, never the spinner again.
            verify(!s.liste.laeuft)
            compare(findChild(s, "leerTitel").text, "Hier ist noch nichts.")
        }

        function test_nachBerichtigung() {
            const s = seite(Ziele.sammlung("director", "Anna Berg", 4))
            const vorher = s.liste.kacheln.count
            verify(vorher > 0)
            const raster = findChild(s, "plakatraster")
            mediathekhilfe.leereProtokoll()
            mediathekhilfe.skripte({ methode: "GET", pfad: "/api/boxset", verzoegerung: 1500 })
            // A save in the correction window the tile's menu opens.
            const korrektur = s.liste.kacheln.data(s.liste.kacheln.index(0, 0), Qt.UserRole + 3)
            const fenster = raster.oeffneZuordnung(korrektur)
            const zuordnung = findChild(fenster.contentItem, "ZuordnungView")
            verify(zuordnung)
            zuordnung.berichtigt()
            fenster.close()
            // The library loads again; the old grid stays until the new list is here.
            tryVerify(() => anzahl("/api/boxset") === 1, 10000)
            compare(findChild(s, "plakatraster"), raster)
            verify(!s.liste.laeuft)
            compare(s.liste.kacheln.count, vorher)
            tryCompare(s.liste, "ladevorgaenge", 2)
            tryVerify(() => s.liste.sortierungen >= 2, 5000)
            compare(findChild(s, "plakatraster"), raster)
        }

        function test_kachelmenue() {
            const s = seite(Ziele.genre("Krimi"))
            verify(s.liste.kacheln.count > 0)
            waitForRendering(s)
            for (let n = 0; n < s.liste.kacheln.count; ++n)
                verify(s.liste.kacheln.data(s.liste.kacheln.index(n, 0), Qt.UserRole + 3) !== undefined)
            const id = s.liste.kacheln.data(s.liste.kacheln.index(0, 0), Qt.UserRole)
            const kachel = findChild(s, "kachel:" + id)
            mouseClick(kachel, kachel.width / 2, 40, Qt.RightButton)
            const raster = findChild(s, "plakatraster")
            const menue = findChild(raster, "kachelmenue")
            tryVerify(() => menue.opened)
            compare(findChild(menue, "zuordnungBerichtigen").text, "Zuordnung berichtigen")
            compare(raster.menueZiel, s.liste.kacheln.data(s.liste.kacheln.index(0, 0), Qt.UserRole + 3))
            menue.close()
        }
    }
}
