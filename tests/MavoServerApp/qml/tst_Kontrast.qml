// Every text and symbol of the window readable in every appearance: the whole window content under the
// stored appearance, drawn in "Hell", "Dunkel" and "Schwarz" at text size 100 % and 200 %, and each text's
// contrast on its ground at least 4.5:1, each symbol's at least 3:1, on the home, the detail with its
// playback failure, the failure panel, the first steps and the other areas; and under every accent colour
// the sidebar and the row settings, whose symbols are drawn in the accent. The match correction and the
// online subtitles, windows of their own, likewise, and the state marks (the status dot, the checks of a
// running service and a stored key, the chosen folder role, the chosen candidate) stand out from their
// ground, and a chosen button or row from the others, by 3:1. The pictures are kept (MAVO_TESTBILDER names
// a folder for looking at them).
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

    Component {
        id: zuordnungsvorlage
        Zuordnungsfenster {}
    }
    Component {
        id: untertitelvorlage
        NetzUntertitelFenster {}
    }

    // The running service's state marks, each part alone over the stored appearance: the status strip
    // running and not, a stored key (its empty field shows the placeholder "Einfügen …"), a folder with its
    // role, and the running view's head.
    Component {
        id: markenvorlage
        Erscheinungsbild {
            anchors.fill: parent
            Item {
                id: stellvertreter
                anchors.fill: parent
                property var rollenMeldung: undefined
                property string tmdbEingabe: ""
                property string osEingabe: ""
                property string subdlEingabe: ""
                property var zugangsMeldung: undefined
                property bool anleitungOffen: false
                property var ordnerwahl: null
                function nachher(auftrag, fertig) { return auftrag }

                Column {
                    x: 20
                    y: 20
                    width: 700
                    spacing: 12
                    Zustandsleiste { objectName: "laeuft"; width: 220; laeuft: true }
                    Zustandsleiste { objectName: "steht"; width: 220; laeuft: false }
                    Zugang { objectName: "zugang"; width: 700; name: "TMDb"; vorhanden: true }
                    Ordnerzeile { objectName: "ordner"; width: 700; name: "Serien"; role: "series"; isSet: true
                                  items: 3; fenster: stellvertreter }
                    LaeuftAnsicht { width: 700; height: 200; fenster: stellvertreter }
                }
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

        // Why a click on the item would not reach it now ("" once it would): visible, opaque and at rest with
        // its middle inside the list that scrolls it.
        function nichtKlickbar(item) {
            if (!item || !item.visible) return "nicht da"
            if (!eingeblendet(item)) return "blendet über"
            for (let p = item.parent; p; p = p.parent)
                if (p.contentY !== undefined) {
                    if (p.moving) return "die Liste bewegt sich"
                    const m = item.mapToItem(p, item.width / 2, item.height / 2)
                    if (m.x >= 0 && m.y >= 0 && m.x < p.width && m.y < p.height) return ""
                    return "Mitte bei " + m.x + "," + m.y + " außerhalb der Liste " + p.width + "×" + p.height
                           + " (contentY " + p.contentY + ", originY " + p.originY + ")"
                }
            return ""
        }

        function warteKlickbar(item, frist) {
            for (let t = 0; t < frist && nichtKlickbar(item()) !== ""; t += 50) wait(50)
            compare(nichtKlickbar(item()), "")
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

            // Taken again: the rows may have been made anew meanwhile; clicked once it stands where the
            // click lands (a stage that has just appeared is scrolled into view a frame later).
            warteKlickbar(buehne, 20000)
            mouseClick(buehne())
            tryCompare(e.fensterinhalt.pfad, "tiefe", 1)
            const detail = findChild(e.fensterinhalt, "DetailView")
            verify(detail)
            tryCompare(findChild(detail, "titel"), "text", "Alpha")
            pruefe(e, "detail", d)

            // The title's menu: its entries and their symbols on the menu's ground and on the accent of
            // the entry under the pointer.
            mouseClick(findChild(detail, "weitere"))
            const menue = findChild(detail, "menue")
            tryVerify(() => menue.opened)
            mouseMove(menue.contentItem, 20, 10)
            waitForRendering(e)
            wait(50)
            Testumfeld.speichereBild(e, "kontrast-menue-" + d.erscheinung + "-" + d.massstab * 100)
            compare(Testumfeld.kontrastmaengel(menue.contentItem, 4.5), [], "Menü")
            compare(Testumfeld.zeichenmaengel(menue.contentItem, 3), [], "Menü, Symbole")
            menue.close()
            tryVerify(() => !menue.visible)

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

        // Each of the three chosen faces stands out from every other and from the ground by 3:1.
        function pruefeGewaehlt(gewaehlt, andere, grund, seite) {
            const farbe = Testumfeld.flaechenfarbe(gewaehlt)
            for (const item of andere.concat([grund])) {
                const anders = Testumfeld.flaechenfarbe(item)
                const v = Testumfeld.kontrast(farbe, anders)
                verify(v >= 3, seite + ": " + farbe + " neben " + anders + ", " + v.toFixed(2) + ":1")
            }
        }

        // The ground the appearance gives a window of its own.
        function pruefeGrund(f, d) {
            const grund = findChild(f.contentItem, "grund")
            verify(grund, "Erscheinungsbild")
            compare(String(grund.color), String(d.erscheinung === "black" ? Qt.color("black")
                                                                          : Einstellungen.farben.active.window))
        }

        function test_zustandsmarken_data() { return test_akzente_data() }
        function test_zustandsmarken(d) {
            Einstellungen.accentColor = d.akzent
            Einstellungen.appearance = d.erscheinung
            Einstellungen.massstab = d.massstab
            const e = createTemporaryObject(markenvorlage, wurzel)
            verify(e)
            const ordner = findChild(e, "ordner")
            tryVerify(() => findChild(e, "laeuftSymbol") !== null)
            pruefe(e, "zustandsmarken", d)
            compare(Testumfeld.markenmaengel(e, ["zustandspunkt"], 3), [])
            const rollen = ["series", "movies", "unknown"].map(r => findChild(ordner, "rolle." + r))
            verify(rollen[0].checked)
            pruefeGewaehlt(rollen[0], rollen.slice(1), ordner, "Rolle")
            Einstellungen.accentColor = "weiss"
        }

        function film() {
            for (const id of mediathekhilfe.itemIds()) {
                const t = AppModell.titel(id)
                if (t && t.serie === undefined)
                    return { fall: "film", mediaID: id, name: t.titel, id: "film:" + id }
            }
            return undefined
        }

        // The match correction with its candidates, the first chosen, after a failed save: its own window
        // in the appearance, at the text size.
        function test_zuordnungsfenster_data() { return faelle() }
        function test_zuordnungsfenster(d) {
            mediathekhilfe.starteDienst(12)
            mediathekhilfe.kenneUndWaehle()
            tryCompare(AppModell, "status", "ready", 15000)
            mediathekhilfe.skripte({ methode: "POST", pfad: "/api/match/movie/*", status: 500, koerper: "kaputt" })
            Einstellungen.appearance = d.erscheinung
            Einstellungen.massstab = d.massstab
            const f = createTemporaryObject(zuordnungsvorlage, wurzel, { ziel: film() })
            verify(f)
            f.show()
            const a = findChild(f.contentItem, "ZuordnungView")
            tryVerify(() => a.gesucht && a.treffer.length === 3, 10000)
            mouseClick(findChild(a, "uebernehmen"))
            tryVerify(() => findChild(a, "fehlschlag").visible, 10000)
            pruefeGrund(f, d)
            compare(findChild(a, "fehlschlagText").font.pixelSize, Math.round(12 * d.massstab))
            pruefe(f.contentItem, "zuordnung", d)
            const zeilen = a.treffer.map(t => findChild(a, "treffer:" + t.id))
            verify(zeilen[0].highlighted)
            pruefeGewaehlt(zeilen[0], zeilen.slice(1), findChild(a, "trefferliste"), "Kandidat")
        }

        // The online subtitles with a hit that matches the file, every mark, and one downloaded.
        function test_netzUntertitel_data() { return faelle() }
        function test_netzUntertitel(d) {
            mediathekhilfe.starteDienst(3)
            mediathekhilfe.kenneUndWaehle()
            tryCompare(AppModell.items, "count", 3, 30000)
            const id = mediathekhilfe.itemIds()[0]
            mediathekhilfe.skripte({ methode: "GET", pfad: "/api/netzuntertitel/" + id, status: 200,
                                     koerper: JSON.stringify([
                                         { id: "1", sprache: "de", name: "Der.Film.2010.German.WEB", ladungen: 1234,
                                           fuerHoergeschaedigte: true, maschinell: true, passtGenau: true },
                                         { id: "2", sprache: "en", name: "The.Film.2010.WEB", ladungen: 3,
                                           fuerHoergeschaedigte: false, maschinell: false }]) })
            mediathekhilfe.skripte({ methode: "POST", pfad: "/api/netzuntertitel/" + id, status: 200,
                                     koerper: "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHallo\n" })
            Einstellungen.appearance = d.erscheinung
            Einstellungen.massstab = d.massstab
            const f = createTemporaryObject(untertitelvorlage, wurzel, { mediaID: id })
            verify(f)
            f.show()
            const funde = () => {
                const inhalt = findChild(f.contentItem, "funde").contentItem
                const aus = []
                for (let i = 0; i < inhalt.children.length; ++i)
                    if (inhalt.children[i].objectName === "fund")
                        aus.push(inhalt.children[i])
                return aus.sort((x, y) => x.y - y.y)
            }
            tryVerify(() => funde().length === 2, 20000)
            mouseClick(funde()[1])
            tryVerify(() => funde().length === 2 && findChild(funde()[1], "zustand").name === "checkmark.circle.fill",
                      20000)
            pruefeGrund(f, d)
            compare(findChild(funde()[0], "sprache").font.pixelSize, Math.round(11 * d.massstab))
            pruefe(f.contentItem, "netzuntertitel", d)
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
