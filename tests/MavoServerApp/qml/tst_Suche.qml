// The search area over the real client model: short terms (blanks and tabs trimmed, line breaks kept) ask
// nothing, no hits, prefix hits first, the correction menu on every hit, the field and the window's term,
// hits computed once per change of the term or the library and folded in by id.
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
        SucheView {
            anchors.fill: parent
            pfad: wege
        }
    }

    SignalSpy { id: zurueckgesetzt; signalName: "modelReset" }
    SignalSpy { id: entfernt; signalName: "rowsRemoved" }

    TestCase {
        name: "Suche"
        when: windowShown

        function init() {
            mediathekhilfe.vergissAlles()
            mediathekhilfe.setzeBibliothek([{ film: "Das Nordlicht-Rätsel" }, { serie: "Nordlicht", folge: 1 },
                                            { serie: "Nordlicht", folge: 2 }, { film: "Nordlichter" },
                                            { serie: "Ostwind", folge: 1 }, { film: "Film 1" },
                                            { film: "Film 12" }, { film: "Film 123" }, { film: "Film 2" }], [])
            wege.leere()
        }

        function ansicht(begriff) {
            const a = createTemporaryObject(vorlage, wurzel, { suchbegriff: begriff })
            verify(a)
            // What the search reads is prepared on a worker; a term that asks for hits is searched then.
            tryVerify(() => a.treffer.zuKurz || a.treffer.suchlaeufe > 0)
            return a
        }

        function kachelwert(a, i, rolle) {
            const k = a.treffer.kacheln
            return k.data(k.index(i, 0), Qt.UserRole + rolle)
        }

        function test_zuKurz_data() {
            return [{ tag: "leer", begriff: "" }, { tag: "a", begriff: "a" }, { tag: "Blank a", begriff: " a" },
                    { tag: "a Tab", begriff: "a\t" }, { tag: "Tabs", begriff: "\t \t" },
                    { tag: "Akzent", begriff: "e\u0301 " }]
        }

        function test_zuKurz(d) {
            const a = ansicht(d.begriff)
            compare(a.zustand, "hinweis")
            compare(a.treffer.suchlaeufe, 0)
            const panel = findChild(a, "hinweis")
            verify(panel && panel.visible)
            compare(findChild(panel, "leerTitel").text, "Suchen")
            compare(findChild(panel, "leerSymbol").name, "magnifyingglass")
            compare(findChild(panel, "leerBeschreibung").text,
                    "Titel oder Serie eingeben — gesucht wird im ganzen Bestand.")
        }

        function test_nichtsGefunden_data() {
            return [{ tag: "Zeilenumbruch", begriff: "a\n" }, { tag: "fremd", begriff: "xyz" },
                    { tag: "Satzzeichen", begriff: "!?" }]
        }

        function test_nichtsGefunden(d) {
            const a = ansicht(d.begriff)
            compare(a.treffer.suchlaeufe, 1)
            compare(a.zustand, "nichts")
            const panel = findChild(a, "nichtsGefunden")
            verify(panel && panel.visible)
            compare(findChild(panel, "leerTitel").text, "Nichts gefunden.")
            compare(findChild(panel, "leerSymbol").name, "magnifyingglass")
            compare(findChild(panel, "leerBeschreibung").text, "Keine Treffer. Ein anderer Suchbegriff hilft oft weiter.")
        }

        function test_trefferUndMenue() {
            const a = ansicht("nordl")
            compare(a.zustand, "treffer")
            const k = a.treffer.kacheln
            compare(k.count, 3)
            // The series first, then the film that starts so, then the one that only contains it.
            compare(kachelwert(a, 0, 4), "Nordlicht")
            compare(kachelwert(a, 0, 2).fall, "serie")
            compare(kachelwert(a, 1, 4), "Nordlichter")
            compare(kachelwert(a, 2, 4), "Das Nordlicht-Rätsel")
            for (let i = 0; i < k.count; ++i)
                verify(kachelwert(a, i, 3) !== undefined, kachelwert(a, i, 4))
            waitForRendering(a)
            for (let i = 0; i < k.count; ++i) {
                const kachel = findChild(a, "kachel:" + kachelwert(a, i, 0))
                verify(kachel)
                mouseClick(kachel, kachel.width / 2, 40, Qt.RightButton)
                const raster = findChild(a, "plakatraster")
                const menue = findChild(raster, "kachelmenue")
                tryVerify(() => menue.opened)
                compare(findChild(menue, "zuordnungBerichtigen").text, "Zuordnung berichtigen")
                // The one menu of the grid names the tile clicked last.
                compare(raster.menueZiel, kachelwert(a, i, 3))
                menue.close()
                tryVerify(() => !menue.visible)
            }
            // A click opens the hit.
            const serie = findChild(a, "kachel:" + kachelwert(a, 0, 0))
            mouseClick(serie, serie.width / 2, 40)
            compare(wege.tiefe, 1)
            compare(wege.letztes().fall, "serie")
        }

        function test_feldUndBegriff() {
            const a = ansicht("")
            const feld = findChild(a, "suchfeld")
            compare(feld.placeholderText, "Suchbegriff")
            feld.forceActiveFocus()
            keyClick(Qt.Key_O)
            keyClick(Qt.Key_S)
            compare(a.suchbegriff, "os")
            tryCompare(a, "zustand", "treffer")
            compare(kachelwert(a, 0, 4), "Ostwind")
            a.suchbegriff = "nord"
            compare(feld.text, "nord")
            compare(a.treffer.kacheln.count, 3)
        }

        function test_einmalProAenderung() {
            const a = ansicht("film 1")
            compare(a.treffer.suchlaeufe, 1)
            compare(a.treffer.kacheln.count, 3)
            // Blanks at the ends change nothing that is searched.
            a.suchbegriff = "film 1 "
            compare(a.treffer.suchlaeufe, 1)
            waitForRendering(a)
            const bleibt = kachelwert(a, 1, 0)
            const vorher = findChild(a, "kachel:" + bleibt)
            verify(vorher)
            zurueckgesetzt.target = a.treffer.kacheln
            entfernt.target = a.treffer.kacheln
            zurueckgesetzt.clear()
            entfernt.clear()
            a.suchbegriff = "film 12"
            compare(a.treffer.suchlaeufe, 2)
            compare(a.treffer.kacheln.count, 2)
            // Folded in by id: one row went, the others kept their delegates.
            compare(zurueckgesetzt.count, 0)
            compare(entfernt.count, 1)
            waitForRendering(a)
            compare(findChild(a, "kachel:" + bleibt), vorher)
            // A new library: searched once more, however many of the model's fields changed.
            mediathekhilfe.setzeBibliothek([{ film: "Film 12" }, { film: "Film 120" }], [])
            tryCompare(a.treffer, "suchlaeufe", 3)
            wait(100)
            compare(a.treffer.suchlaeufe, 3)
            compare(a.treffer.kacheln.count, 2)
        }
    }
}
