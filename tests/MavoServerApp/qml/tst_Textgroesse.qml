// The main window at text size 200 % in its first size (1100 by 760), in "Hell", "Dunkel" and "Schwarz":
// every text of the appearance page (with the pop-ups of its choice boxes), the service pane and a title's
// detail (with its menu) is drawn at least at the smallest style's size and whole, every symbol grows with
// it (the sidebar's, the menu's, the switch and the accent swatches among them), and the detail's start
// buttons lie on its first screen. Switching the size on the appearance page leaves no stale room. The
// match correction and the online subtitles, windows of their own, likewise: larger by the size (within
// the screen), every text at the size and whole. The pictures are kept (MAVO_TESTBILDER names a folder for
// looking at them).
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import Mavo.UI
import Mavo.Server

Item {
    id: wurzel
    width: 400
    height: 300

    Component {
        id: fenstervorlage
        Fenster {}
    }

    readonly property string film: "9".repeat(63) + "1"

    Component {
        id: zuordnungsvorlage
        Zuordnungsfenster {}
    }
    Component {
        id: untertitelvorlage
        NetzUntertitelFenster {}
    }

    TestCase {
        name: "Textgroesse"
        when: windowShown

        function initTestCase() {
            mediathekhilfe.vergissAlles()
            mediathekhilfe.versteckeAlles(false)
            mediathekhilfe.dienstLaeuft(false)
        }
        function cleanupTestCase() {
            Einstellungen.appearance = "system"
            Einstellungen.massstab = 1
            mediathekhilfe.vergissAlles()
            mediathekhilfe.beendeDienst()
        }

        function faelle() {
            return ["light", "dark", "black"].map(e => ({ tag: e, erscheinung: e }))
        }

        // The program's main window at its first size, shown.
        function fenster(d, massstab) {
            Einstellungen.appearance = d.erscheinung
            Einstellungen.massstab = massstab
            const f = createTemporaryObject(fenstervorlage, wurzel)
            verify(f)
            f.show()
            compare(f.width, 1100)
            compare(f.height, 760)
            const inhalt = findChild(f.contentItem, "Fensterinhalt")
            verify(inhalt)
            tryVerify(() => findChild(inhalt, "bereich.zeilen") !== null)
            waitForRendering(f.contentItem)
            return f
        }

        function inhalt(f) {
            return findChild(f.contentItem, "Fensterinhalt")
        }

        // Whether the item and everything it lies in are drawn fully opaque (no fade under way).
        function eingeblendet(item) {
            for (let p = item; p; p = p.parent)
                if (p.opacity !== 1) return false
            return true
        }

        function klicke(f, name) {
            const ziel = findChild(inhalt(f), name)
            verify(ziel, name)
            mouseClick(ziel)
        }

        // The window as drawn kept; then no text below `item` too small or cut.
        function pruefe(f, item, seite, d, gekuerzt) {
            wait(50)
            waitForRendering(f.contentItem)
            Testumfeld.speichereBild(f.contentItem, "textgroesse-" + seite + "-" + d.erscheinung)
            compare(Testumfeld.textmaengel(item, 2, gekuerzt || []), [], seite)
            compare(Testumfeld.symbolmaengel(item, 2), [], seite + ", Symbole")
        }

        // A choice box's pop-up, opened: its entries as large as the box's text and whole.
        function pruefeAuswahl(f, name, d) {
            const box = findChild(inhalt(f), name)
            verify(box, name)
            compare(box.font.pixelSize, 26, name)
            box.popup.open()
            tryVerify(() => box.popup.opened)
            waitForRendering(f.contentItem)
            compare(box.popup.font.pixelSize, 26, name + ", Einträge")
            compare(Testumfeld.textmaengel(box.popup.contentItem, 2), [], name + ", Einträge")
            Testumfeld.speichereBild(f.contentItem, "textgroesse-" + name + "-" + d.erscheinung)
            box.popup.close()
            tryVerify(() => !box.popup.visible)
        }

        function test_darstellung_data() { return faelle() }
        function test_darstellung(d) {
            const f = fenster(d, 2)
            klicke(f, "bereich.zeilen")
            tryVerify(() => findChild(inhalt(f), "ZeilenView") !== null)
            pruefe(f, inhalt(f), "darstellung", d)
            // The style's switch and the swatches at the size too.
            const schalter = findChild(inhalt(f), "buehne")
            compare(schalter.indicator.scale, 2)
            const schalterText = schalter.contentItem.mapToItem(null, schalter.contentItem.leftPadding, 0).x
            const schalterEnde = schalter.indicator.mapToItem(null, schalter.indicator.width, 0).x
            verify(schalterText >= schalterEnde, "der Text beginnt bei " + schalterText + ", der Schalter endet bei " + schalterEnde)
            compare(findChild(findChild(inhalt(f), "farbe.blau"), "kreis").width, 52)
            // The boxes as high as their text needs, the size written as in German.
            const groesse = findChild(inhalt(f), "groesse")
            compare(groesse.displayText, "200\u00a0%")
            verify(groesse.height >= groesse.contentItem.contentHeight, groesse.height + " < " + groesse.contentItem.contentHeight)
            pruefeAuswahl(f, "helligkeit", d)
            pruefeAuswahl(f, "groesse", d)
        }

        // The accent swatches take the room of their rows, also after the page was first laid out at another
        // size.
        function test_farbenOhneLeerraum_data() {
            return [{ tag: "100", von: 1, nach: 1 }, { tag: "100 zu 200", von: 1, nach: 2 },
                    { tag: "200 zu 100", von: 2, nach: 1 }]
        }
        function test_farbenOhneLeerraum(d) {
            const f = fenster({ erscheinung: "light" }, d.von)
            klicke(f, "bereich.zeilen")
            tryVerify(() => findChild(inhalt(f), "ZeilenView") !== null)
            Einstellungen.massstab = d.nach
            waitForRendering(f.contentItem)
            wait(50)
            const raster = findChild(inhalt(f), "farben")
            const groesse = findChild(inhalt(f), "groesse")
            const unten = raster.mapToItem(null, 0, raster.height).y
            // Rows 26 high, 2 above and below, at the size.
            const zeilen = Math.ceil(Einstellungen.accentColors.length / raster.spalten)
            compare(raster.height, zeilen * 26 * d.nach + (zeilen - 1) * raster.rowSpacing + 4 * d.nach)
            const letztes = findChild(raster, "farbe.schwarz")
            compare(letztes.mapToItem(raster, 0, 0).y + letztes.height + 2 * d.nach, raster.height)
            const abstand = groesse.mapToItem(null, 0, 0).y - unten
            verify(abstand >= 0 && abstand <= 12 + 1 + (groesse.parent.height - groesse.height) / 2,
                   "zwischen den Farben und der Textgröße " + abstand)
        }

        function test_dienst_data() { return faelle() }
        function test_dienst(d) {
            const f = fenster(d, 2)
            klicke(f, "bereich.dienst")
            const pane = findChild(inhalt(f), "HauptFenster")
            verify(pane)
            // Without a service here: the disk choice, once the check has decided.
            tryVerify(() => findChild(pane, "inhalt").item !== null
                            && findChild(pane, "inhalt").item.objectName !== "pruefeAnsicht", 20000)
            pruefe(f, inhalt(f), "dienst", d)
        }

        // The other pages at the size, once: the home with its stage and rows, a series, a collection, the
        // search, the acknowledgements with a record, the first steps' pages.
        function test_weitereSeiten() {
            mediathekhilfe.beendeDienst()
            mediathekhilfe.vergissAlles()
            const f = fenster({ erscheinung: "light" }, 2)
            const i = inhalt(f)
            // The first steps: the question and the page for a computer.
            const frage = () => findChild(i, "frage")
            tryVerify(() => frage() !== null && frage().visible, 30000)
            tryVerify(() => eingeblendet(frage()), 30000)  // the page's fade
            pruefe(f, i, "erste-schritte", { erscheinung: "light" })
            mouseClick(findChild(i, "wahlMac"))
            tryVerify(() => findChild(i, "mac").visible, 30000)
            tryVerify(() => eingeblendet(findChild(i, "mac")), 30000)
            pruefe(f, i, "rechner", { erscheinung: "light" })

            mediathekhilfe.setzeBibliothek([{ film: "Alpha" }, { film: "Beta" }, { serie: "Nordlicht", folge: 1 },
                                            { serie: "Nordlicht", folge: 2 }], [0])
            const ansicht = findChild(i, "MediathekView")
            tryCompare(ansicht, "zustand", "inhalt", 20000)
            tryVerify(() => findChild(i, "buehne") !== null && findChild(i, "buehne").visible)
            pruefe(f, i, "startseite", { erscheinung: "light" })

            i.pfad.haengeAn(Ziele.serie(AppModell.serienschluessel("Nordlicht")))
            tryVerify(() => findChild(i, "SerienView") !== null)
            pruefe(f, i, "serie", { erscheinung: "light" })
            i.pfad.leere()
            i.pfad.haengeAn(Ziele.genre("Drama"))
            tryVerify(() => findChild(i, "SammlungView") !== null)
            tryCompare(findChild(i, "SammlungView").liste, "laeuft", false, 5000)
            pruefe(f, i, "sammlung", { erscheinung: "light" })
            i.pfad.leere()

            klicke(f, "bereich.suchen")
            findChild(i, "suchfeld").text = "a"
            findChild(i, "SucheView").suchbegriff = "a"
            pruefe(f, i, "suche", { erscheinung: "light" })

            klicke(f, "bereich.lizenzen")
            const liste = findChild(i, "LizenzenView")
            tryVerify(() => liste !== null && liste.count > 0)
            pruefe(f, i, "lizenzen", { erscheinung: "light" })
            liste.oeffne(liste.bausteine[0])
            tryCompare(findChild(i, "lizenzstapel"), "depth", 2)
            pruefe(f, i, "lizenz", { erscheinung: "light" })
        }

        // A window of its own as large as the size asks, or as the screen allows.
        function pruefeGroesse(f, breite, hoehe) {
            // The one screen here is the test's too.
            compare(f.width, Math.round(Math.min(breite * 2, Screen.desktopAvailableWidth)))
            compare(f.height, Math.round(Math.min(hoehe * 2, Screen.desktopAvailableHeight)))
        }

        // The match correction with its candidates after a failed save: the message wrapped, not cut.
        function test_zuordnungsfenster_data() { return faelle() }
        function test_zuordnungsfenster(d) {
            mediathekhilfe.beendeDienst()
            mediathekhilfe.vergissAlles()
            mediathekhilfe.starteDienst(12)
            mediathekhilfe.kenneUndWaehle()
            tryCompare(AppModell, "status", "ready", 15000)
            mediathekhilfe.skripte({ methode: "POST", pfad: "/api/match/movie/*", status: 500, koerper: "kaputt" })
            let ziel
            for (const id of mediathekhilfe.itemIds()) {
                const t = AppModell.titel(id)
                if (t && t.serie === undefined) {
                    ziel = { fall: "film", mediaID: id, name: t.titel, id: "film:" + id }
                    break
                }
            }
            Einstellungen.appearance = d.erscheinung
            Einstellungen.massstab = 2
            const f = createTemporaryObject(zuordnungsvorlage, wurzel, { ziel: ziel })
            verify(f)
            f.show()
            pruefeGroesse(f, 560, 460)
            const a = findChild(f.contentItem, "ZuordnungView")
            tryVerify(() => a.gesucht && a.treffer.length === 3, 10000)
            mouseClick(findChild(a, "uebernehmen"))
            tryVerify(() => findChild(a, "fehlschlag").visible, 10000)
            pruefe(f, f.contentItem, "zuordnung", d)
            mediathekhilfe.vergissSkripte()
            mediathekhilfe.vergissAlles()
            mediathekhilfe.beendeDienst()
        }

        // The online subtitles with every mark on a hit: the marks go on in a second line where one is
        // too narrow.
        function test_netzUntertitel_data() { return faelle() }
        function test_netzUntertitel(d) {
            mediathekhilfe.beendeDienst()
            mediathekhilfe.vergissAlles()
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
            Einstellungen.appearance = d.erscheinung
            Einstellungen.massstab = 2
            const f = createTemporaryObject(untertitelvorlage, wurzel, { mediaID: id })
            verify(f)
            f.show()
            pruefeGroesse(f, 600, 460)
            tryVerify(() => findChild(f.contentItem, "funde").visible && findChild(f.contentItem, "fund") !== null, 20000)
            waitForRendering(f.contentItem)
            compare(findChild(f.contentItem, "fertig").font.pixelSize, 26)
            pruefe(f, f.contentItem, "netzuntertitel", d)
            mediathekhilfe.vergissSkripte()
            mediathekhilfe.vergissAlles()
            mediathekhilfe.beendeDienst()
        }

        function detailDienst() {
            mediathekhilfe.starteDienst(3)
            const item = {
                id: film, kind: { movie: {} }, volumeName: "Filme", relativePath: "Filme/Der lange Abend.mkv",
                fileSize: 1000000, modifiedAt: "2024-01-01T00:00:00Z",
                streams: {
                    container: "mkv",
                    video: [{ index: 0, codec: "h264", width: 1920, height: 1080, dynamicRange: "sdr" }],
                    audio: [{ index: 1, codec: "aac", channels: 2, language: "ger" },
                            { index: 2, codec: "ac3", channels: 6, language: "eng" }],
                    subtitles: [], duration: 7200
                },
                metadata: { title: "Der lange Abend", year: 2010, source: "filename", isLocked: false },
                parts: 1
            }
            mediathekhilfe.skripte({ methode: "GET", pfad: "/api/items", status: 200,
                                     koerper: JSON.stringify({ items: [item] }) })
            mediathekhilfe.skripte({ methode: "GET", pfad: "/api/movie/" + film + "/details", status: 200,
                                     koerper: JSON.stringify({
                                         mediaID: film, title: "Der lange Abend", genres: ["Drama", "Krimi"],
                                         year: 2010, rating: 7.4, certification: "12",
                                         overview: "Ein Abend, der nicht enden will. ".repeat(30),
                                         director: "Anna Berg", cast: ["Eva Lind", "Jonas Hart", "Mira Stein"] }) })
            mediathekhilfe.skripte({ methode: "GET", pfad: "/api/progress/" + film, status: 200,
                                     koerper: JSON.stringify({ mediaID: film, position: 5400, duration: 7200,
                                                               updatedAt: "2026-01-01T00:00:00Z",
                                                               deviceName: "Sofa" }) })
            mediathekhilfe.skripte({ methode: "GET", pfad: "/api/subtitles/" + film, status: 200,
                                     koerper: JSON.stringify([
                                         { id: "s1", language: "de", isForced: false, format: "srt", isExternal: false },
                                         { id: "s2", language: "en", isForced: true, format: "srt", isExternal: false }]) })
            mediathekhilfe.kenneUndWaehle()
            tryCompare(AppModell.items, "count", 1, 30000)
        }

        // A film with progress: both start buttons on the first screen of the page, all its texts at the size
        // and whole (the folded overview aside), the menu's entries too.
        function test_detail_data() { return faelle() }
        function test_detail(d) {
            if (AppModell.items.count !== 1)
                detailDienst()
            const f = fenster(d, 2)
            inhalt(f).pfad.haengeAn(Ziele.film(film))
            const seite = findChild(inhalt(f), "DetailView")
            verify(seite)
            const abspielen = findChild(seite, "abspielen")
            tryCompare(abspielen, "text", "Fortsetzen — noch 30 min", 20000)
            tryCompare(findChild(seite, "titel"), "text", "Der lange Abend", 20000)
            tryVerify(() => findChild(seite, "untertitelwahl").visible, 20000)
            waitForRendering(f.contentItem)
            wait(100)

            const rolle = findChild(seite, "rolle")
            compare(rolle.contentItem.contentY, 0)
            const sicht = rolle.mapToItem(null, 0, 0).y + rolle.height
            for (const name of ["abspielen", "vonVorn"]) {
                const knopf = findChild(seite, name)
                verify(knopf.visible, name)
                const unten = knopf.mapToItem(null, 0, knopf.height).y
                verify(unten <= sicht, name + " endet bei " + unten + ", die erste Seite bei " + sicht)
            }
            // More lies below: the scroll bar says so.
            verify(rolle.ScrollBar.vertical.visible)
            compare(rolle.ScrollBar.vertical.policy, ScrollBar.AlwaysOn)
            // Languages by name, the subtitle choice with its label.
            const spuren = findChild(seite, "spuren")
            verify(findChild(spuren, "spurenKopf").visible)
            const zeilen = []
            for (let i = 0; i < spuren.children.length; ++i)
                if (spuren.children[i].text !== undefined && spuren.children[i].visible)
                    zeilen.push(spuren.children[i].text)
            verify(zeilen.includes("Ton · AAC · 2 Kanäle · Deutsch"), zeilen.join(" | "))
            verify(zeilen.includes("Ton · AC3 · 6 Kanäle · Englisch"), zeilen.join(" | "))
            compare(findChild(seite, "untertitelLabel").text, "Untertitel")
            pruefe(f, inhalt(f), "detail", d, ["anzeige"])

            mouseClick(findChild(seite, "weitere"))
            const menue = findChild(seite, "menue")
            tryVerify(() => menue.opened)
            waitForRendering(f.contentItem)
            compare(menue.font.pixelSize, 26)
            compare(Testumfeld.textmaengel(menue.contentItem, 2), [], "Menü")
            compare(Testumfeld.symbolmaengel(menue.contentItem, 2), [], "Menü, Symbole")
            for (const name of ["gesehen", "netzUntertitel", "zuordnung", "dateimanager", "entfernen", "loeschen"])
                verify(String(findChild(seite, name).icon.source).endsWith(".svg"), name)
            Testumfeld.speichereBild(f.contentItem, "textgroesse-detailmenue-" + d.erscheinung)
            menue.close()
            tryVerify(() => !menue.visible)
        }
    }
}
