// Every text and symbol of the window readable in every appearance: the whole window content under the
// stored appearance, drawn in "Hell", "Dunkel" and "Schwarz" at text size 100 % and 200 %, and each text's
// contrast on its ground at least 4.5:1, each symbol's at least 3:1, on the home, the detail with its
// playback failure, the failure panel, the first steps and the other areas; and under every accent colour
// the sidebar and the row settings, whose symbols are drawn in the accent. The pictures are kept
// (MAVO_TESTBILDER names a folder for looking at them).
import QtQuick
import QtQuick.Controls
import QtTest
import Mavo.UI
import Mavo.Server

Item {
    id: wurzel
    width: 1100
    height: 760

    Component {
        id: vorlage
        Erscheinungsbild {
            property alias fensterinhalt: inhalt
            anchors.fill: parent
            Fensterinhalt {
                id: inhalt
                anchors.fill: parent
            }
        }
    }

    TestCase {
        name: "Kontrast"
        when: windowShown

        function init() {
            mediathekhilfe.beendeDienst()
            mediathekhilfe.vergissAlles()
            mediathekhilfe.versteckeAlles(false)
            mediathekhilfe.dienstLaeuft(false)
        }
        function cleanupTestCase() {
            Einstellungen.appearance = "system"
            Einstellungen.accentColor = "weiss"
            Einstellungen.massstab = 1
        }

        function faelle() {
            const aus = []
            for (const erscheinung of ["light", "dark", "black"])
                for (const massstab of [1, 2])
                    aus.push({ tag: erscheinung + " " + massstab * 100, erscheinung: erscheinung, massstab: massstab })
            return aus
        }

        function fenster(d) {
            Einstellungen.appearance = d.erscheinung
            Einstellungen.massstab = d.massstab
            const e = createTemporaryObject(vorlage, wurzel)
            verify(e)
            // Shown without a known library, the window tries this computer's service first (nothing
            // answers here); the cases set the model's state after that.
            if (AppModell.libraries.count === 0)
                tryVerify(() => AppModell.statusText.indexOf("127.0.0.1:7847") >= 0, 15000)
            return e
        }

        // Whether the item and everything it lies in are drawn fully opaque (no fade under way).
        function eingeblendet(item) {
            for (let p = item; p; p = p.parent)
                if (p.opacity !== 1) return false
            return true
        }

        function klicke(i, name) {
            const zeile = findChild(i, name)
            verify(zeile, name)
            mouseClick(zeile)
        }

        // The drawn window kept, then every text's and every symbol's contrast on its ground.
        function pruefe(e, seite, d) {
            wait(50)
            waitForRendering(e)
            Testumfeld.speichereBild(e, "kontrast-" + seite + "-" + d.erscheinung + "-" + d.massstab * 100
                                        + (d.akzent ? "-" + d.akzent : ""))
            compare(Testumfeld.kontrastmaengel(e, 4.5), [], seite)
            compare(Testumfeld.zeichenmaengel(e, 3), [], seite + ", Symbole")
        }

        function test_startseiteUndDetail_data() { return faelle() }
        function test_startseiteUndDetail(d) {
            const e = fenster(d)
            mediathekhilfe.setzeBibliothek([{ film: "Alpha" }, { film: "Beta" }, { serie: "Nordlicht", folge: 1 },
                                            { serie: "Nordlicht", folge: 2 }], [0])
            const ansicht = findChild(e.fensterinhalt, "MediathekView")
            tryCompare(ansicht, "zustand", "inhalt", 20000)
            const buehne = () => findChild(e.fensterinhalt, "buehne")
            tryVerify(() => buehne() !== null && buehne().visible)
            pruefe(e, "startseite", d)

            // Taken again: the rows may have been made anew meanwhile.
            tryVerify(() => buehne() !== null && buehne().visible)
            mouseClick(buehne())
            tryCompare(e.fensterinhalt.pfad, "tiefe", 1)
            const detail = findChild(e.fensterinhalt, "DetailView")
            verify(detail)
            tryCompare(findChild(detail, "titel"), "text", "Alpha")
            pruefe(e, "detail", d)

            // A start without a connection fails under the buttons, in the appearance's orange.
            mouseClick(findChild(detail, "abspielen"))
            tryVerify(() => findChild(detail, "fehlermeldung").text !== "", 10000)
            verify(findChild(detail, "fehlerzeile").visible)
            pruefe(e, "detailfehler", d)
        }

        // Each accent in each appearance: the sidebar's symbols and the row settings' eyes are drawn in it.
        function test_akzente_data() {
            const aus = []
            for (const erscheinung of ["light", "dark", "black"])
                for (const akzent of Einstellungen.accentColors)
                    aus.push({ tag: erscheinung + " " + akzent, erscheinung: erscheinung, akzent: akzent, massstab: 1 })
            return aus
        }
        function test_akzente(d) {
            Einstellungen.accentColor = d.akzent
            const e = fenster(d)
            klicke(e.fensterinhalt, "bereich.zeilen")
            compare(e.fensterinhalt.bereich, "zeilen")
            pruefe(e, "zeilen", d)
            Einstellungen.accentColor = "weiss"
        }

        function test_fehlerpanel_data() { return faelle() }
        function test_fehlerpanel(d) {
            mediathekhilfe.starteDienst(3)
            mediathekhilfe.skripte({ pfad: "/*", status: 503, koerper: "" })
            mediathekhilfe.kenneUndWaehle()
            tryCompare(AppModell, "status", "failed", 15000)
            const e = fenster(d)
            tryCompare(findChild(e.fensterinhalt, "MediathekView"), "zustand", "fehler", 5000)
            pruefe(e, "fehler", d)
        }

        function test_ersteSchritteUndBereiche_data() { return faelle() }
        function test_ersteSchritteUndBereiche(d) {
            const e = fenster(d)
            const ansicht = findChild(e.fensterinhalt, "MediathekView")
            compare(ansicht.zustand, "ersteSchritte")
            tryVerify(() => findChild(e.fensterinhalt, "frage") !== null && findChild(e.fensterinhalt, "frage").visible, 30000)
            // The page's fade has ended: measured half faded, every colour would be paler.
            tryVerify(() => eingeblendet(findChild(e.fensterinhalt, "frage")), 30000)
            pruefe(e, "ersteSchritte", d)
            for (const bereich of ["suchen", "zeilen", "dienst", "lizenzen"]) {
                klicke(e.fensterinhalt, "bereich." + bereich)
                compare(e.fensterinhalt.bereich, bereich)
                pruefe(e, bereich, d)
            }
        }
    }
}
