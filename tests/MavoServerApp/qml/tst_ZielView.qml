// The destination page: a title by id, a series by key (all spellings of its name, never films), the
// collection titles, and "Nichts gefunden." once the subject has left the library.
import QtQuick
import QtQuick.Controls
import QtTest
import Mavo.UI
import Mavo.Server

Item {
    id: wurzel
    width: 900
    height: 600

    Pfad { id: wege }

    Component {
        id: vorlage
        ZielView {
            anchors.fill: parent
            pfad: wege
        }
    }

    TestCase {
        name: "ZielView"
        when: windowShown

        function init() {
            mediathekhilfe.vergissAlles()
            mediathekhilfe.setzeBibliothek([{ film: "Nordlicht" }, { serie: "Nordlicht", folge: 1 },
                                            { serie: "NORDLICHT!", folge: 2 }, { serie: "Ostwind", folge: 1 }], [])
        }

        function seite(ziel) {
            const s = createTemporaryObject(vorlage, wurzel, { ziel: ziel })
            verify(s)
            return s
        }

        function test_film() {
            const id = AppModell.items.count > 0 ? findeId("Nordlicht") : ""
            verify(id !== "")
            const s = seite(Ziele.film(id))
            verify(findChild(s, "DetailView"))
            compare(findChild(s, "DetailView").titel.titel, "Nordlicht")
            // The file leaves the library: the page follows.
            mediathekhilfe.setzeBibliothek([{ serie: "Ostwind", folge: 1 }], [])
            tryVerify(() => findChild(s, "nichtsGefunden") !== null)
            compare(findChild(s, "leerTitel").text, "Nichts gefunden.")
            compare(findChild(s, "leerSymbol").name, "film")
        }

        // A sheet opened from the detail lives as long as it is open, whatever the garbage collector does.
        function test_blattUeberlebtDieSpeicherbereinigung() {
            const s = seite(Ziele.film(findeId("Nordlicht")))
            findChild(s, "netzUntertitel").triggered()
            const fenster = () => findChild(wurzel.Window.window, "NetzUntertitelView")
            tryVerify(() => fenster() !== null)
            verify(fenster().visible)
            gc()
            wait(100)
            gc()
            wait(100)
            verify(fenster() !== null)
            fenster().close()
            tryVerify(() => fenster() === null)
        }

        function findeId(titel) {
            for (let i = 0; i < AppModell.items.count; ++i) {
                const zeile = AppModell.items.index(i, 0)
                if (AppModell.items.data(zeile, Qt.UserRole + 1) === titel
                        && AppModell.items.data(zeile, Qt.UserRole + 3) === undefined)
                    return AppModell.items.data(zeile, Qt.UserRole)
            }
            return ""
        }

        function test_serie() {
            const s = seite(Ziele.serie(AppModell.serienschluessel("Nordlicht")))
            const serie = findChild(s, "SerienView")
            verify(serie)
            compare(serie.folgen.length, 2)
            for (const id of serie.folgen)
                verify(AppModell.titel(id).serie.toLowerCase().startsWith("nordlicht"))
            const weg = seite(Ziele.serie(AppModell.serienschluessel("Gibt es nicht")))
            compare(findChild(weg, "leerTitel").text, "Nichts gefunden.")
            compare(findChild(weg, "leerSymbol").name, "tv")
        }

        function test_sammlungen_data() {
            return [{ tag: "genre", ziel: Ziele.genre("Action & Adventure"), titel: "Action & Abenteuer" },
                    { tag: "epoche", ziel: Ziele.epoche("1980s", 1980, 1989), titel: "Die 80er" },
                    { tag: "sammlung", ziel: Ziele.sammlung("collection", "Alien <b>Reihe</b>", 4),
                      titel: "Alien <b>Reihe</b>" }]
        }

        function test_sammlungen(d) {
            const s = seite(d.ziel)
            const sammlung = findChild(s, "SammlungView")
            verify(sammlung)
            compare(sammlung.titel, d.titel)
        }
    }
}
