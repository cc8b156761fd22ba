// The match correction against the stand-in service: the search on opening, the empty panels with and
// without a TMDb key, overlapping searches (the newest wins), a failed and a successful save, and the
// window a row opens, which reloads the library after a save.
import QtQuick
import QtQuick.Controls
import QtTest
import Mavo.UI
import Mavo.Server

Item {
    id: wurzel
    width: 600
    height: 500

    Component {
        id: vorlage
        ZuordnungView {
            width: 560
            height: 460
        }
    }

    SignalSpy { id: berichtigtSpion; signalName: "berichtigt" }
    SignalSpy { id: schliessenSpion; signalName: "schliessen" }
    SignalSpy { id: fensterSpion; signalName: "closing" }

    TestCase {
        name: "Zuordnung"
        when: windowShown

        property string filmId: ""
        property string filmTitel: ""

        function initTestCase() {
            mediathekhilfe.vergissAlles()
            mediathekhilfe.starteDienst(12)
            mediathekhilfe.kenneUndWaehle()
            tryCompare(AppModell, "status", "ready", 10000)
            for (const id of mediathekhilfe.itemIds()) {
                const t = AppModell.titel(id)
                if (t && t.serie === undefined) {
                    filmId = id
                    filmTitel = t.titel
                    break
                }
            }
            verify(filmId !== "")
        }

        function init() {
            mediathekhilfe.vergissSkripte()
            mediathekhilfe.leereProtokoll()
            berichtigtSpion.clear()
            schliessenSpion.clear()
            fensterSpion.clear()
        }

        function filmziel() {
            return { fall: "film", mediaID: filmId, name: filmTitel, id: "film:" + filmId }
        }

        function ansicht(ziel) {
            const a = createTemporaryObject(vorlage, wurzel, { ziel: ziel })
            verify(a)
            berichtigtSpion.target = a
            schliessenSpion.target = a
            return a
        }

        function abfrage(anfrage) {
            return decodeURIComponent(anfrage.query.replace(/\+/g, " "))
        }

        function test_sucheBeimOeffnen() {
            const a = ansicht(filmziel())
            tryVerify(() => a.gesucht, 5000)
            const anfragen = mediathekhilfe.anfragen("/api/match/movie")
            compare(anfragen.length, 1)
            compare(anfragen[0].methode, "GET")
            compare(abfrage(anfragen[0]), "q=" + filmTitel)
            compare(a.treffer.length, 3)
            compare(a.auswahl, a.treffer[0].id)
            verify(findChild(a, "uebernehmen").enabled)
            verify(findChild(a, "suchfeld").activeFocus)
            // Blank text: no search.
            a.suchbegriff = "   "
            verify(!findChild(a, "suchen").enabled)
            a.suchen()
            compare(mediathekhilfe.anfragen("/api/match/movie").length, 1)
        }

        function test_leereTreffer_data() {
            return [{ tag: "film", film: true, titel: "Kein TMDb-Zugang", symbol: "key.slash" },
                    { tag: "serie", film: false, titel: "Nichts gefunden.", symbol: "magnifyingglass" }]
        }

        function test_leereTreffer(d) {
            mediathekhilfe.skripte({ methode: "GET", pfad: "/api/match/*", status: 200, koerper: "[]" })
            const ziel = d.film ? filmziel() : { fall: "serie", schluessel: "nordlicht", name: "Nordlicht",
                                                 id: "serie:nordlicht" }
            const a = ansicht(ziel)
            tryVerify(() => a.gesucht && a.hatTMDb === false, 5000)
            const panel = findChild(a, "keineTreffer")
            verify(panel.visible)
            compare(findChild(panel, "leerTitel").text, d.titel)
            compare(findChild(panel, "leerSymbol").name, d.symbol)
            verify(!findChild(a, "uebernehmen").enabled)
        }

        function test_neuesteSucheGewinnt() {
            mediathekhilfe.skripte({ methode: "GET", pfad: "/api/match/movie", abfrage: "Erste",
                                     verzoegerung: 2000 })
            const a = ansicht(filmziel())
            tryVerify(() => a.gesucht, 5000)
            a.suchbegriff = "Erste"
            a.suchen()
            a.suchbegriff = "Zweite"
            a.suchen()
            tryVerify(() => a.treffer.length > 0 && a.treffer[0].title === "Zweite 1", 5000)
            verify(a.laeuft === false)
            // The first answer comes after the second and changes nothing.
            tryVerify(() => mediathekhilfe.anfragen("/api/match/movie").length === 3, 5000)
            wait(2500)
            compare(a.treffer[0].title, "Zweite 1")
        }

        function test_speichernFehlgeschlagen() {
            mediathekhilfe.skripte({ methode: "POST", pfad: "/api/match/movie/*", status: 500, koerper: "kaputt" })
            const a = ansicht(filmziel())
            tryVerify(() => a.gesucht, 5000)
            mouseClick(findChild(a, "uebernehmen"))
            tryVerify(() => findChild(a, "fehlschlag").visible, 5000)
            compare(berichtigtSpion.count, 0)
            compare(schliessenSpion.count, 0)
            // The candidates and the selection stay.
            compare(a.treffer.length, 3)
            verify(findChild(a, "uebernehmen").enabled)
        }

        function test_speichernSchliesstUndLaedtNeu() {
            const zeile = createTemporaryQmlObject(
                "import Mavo.Server; Regalzeile { width: 600 }", wurzel)
            const fenster = zeile.oeffneZuordnung(filmziel())
            const a = findChild(fenster.contentItem, "ZuordnungView")
            verify(a)
            fensterSpion.target = fenster
            verify(fenster.visible)
            berichtigtSpion.target = a
            tryVerify(() => a.gesucht, 5000)
            mediathekhilfe.leereProtokoll()
            a.uebernehmen(a.gewaehlt)
            tryCompare(berichtigtSpion, "count", 1, 5000)
            // The window closes with the save.
            tryCompare(fensterSpion, "count", 1, 5000)
            const posts = mediathekhilfe.anfragen("/api/match/movie/")
            compare(posts.length, 1)
            compare(posts[0].methode, "POST")
            verify(posts[0].query.indexOf("providerID=1001") >= 0, posts[0].query)
            tryVerify(() => mediathekhilfe.anfragen("/api/hello").length === 1, 5000)
            tryCompare(AppModell, "status", "ready", 10000)
            wait(200)
            compare(berichtigtSpion.count, 1)
            compare(mediathekhilfe.anfragen("/api/hello").length, 1)
        }
    }
}
