// The title detail over the real client model and the stand-in service: capsules in order for a film and an
// episode, the poster's size at text scale 1.5, side by side or stacked by width, the resume texts, the
// route texts, and the subtitle choice kept in the stored settings.
import QtQuick
import QtQuick.Controls
import QtTest
import Mavo.UI
import Mavo.Server

Item {
    id: wurzel
    width: 1200
    height: 900

    Component {
        id: vorlage
        DetailView { anchors.fill: parent }
    }

    // Ids of the scripted items.
    readonly property string film: "f".repeat(63) + "1"
    readonly property string folge: "e".repeat(63) + "1"
    readonly property string lang: "a".repeat(63) + "1"
    readonly property string matroska: "b".repeat(63) + "1"
    readonly property string dts: "c".repeat(63) + "1"
    readonly property string mpeg2: "d".repeat(63) + "1"

    function item(id, titel, container, video, audio, dauer, jahr, episode) {
        return {
            id: id,
            kind: episode ? { episode: { series: "Nordlicht", season: 1, episode: 2 } } : { movie: {} },
            volumeName: "Filme",
            relativePath: "Filme/" + titel + "." + container,
            fileSize: 1000000,
            modifiedAt: "2024-01-01T00:00:00Z",
            streams: {
                container: container,
                video: [{ index: 0, codec: video, width: 1920, height: 1080, dynamicRange: "sdr" }],
                audio: audio.map((codec, i) => ({ index: i + 1, codec: codec, channels: 2, language: "de" })),
                subtitles: [],
                duration: dauer
            },
            metadata: { title: titel, year: jahr, source: "filename", isLocked: false },
            parts: 1
        }
    }

    TestCase {
        name: "DetailView"
        when: windowShown

        function initTestCase() {
            mediathekhilfe.vergissAlles()
            mediathekhilfe.starteDienst(3)
            const seite = { items: [item(film, "Der Film", "mp4", "h264", ["aac"], 1800, 1990, false),
                                    item(folge, "Nordlicht", "mp4", "h264", ["aac"], 2700, 2001, true),
                                    item(lang, "Langer Film", "mp4", "h264", ["aac"], 7200, 2010, false),
                                    item(matroska, "Matroska", "mkv", "h264", ["aac"], 3000, 2011, false),
                                    item(dts, "Nur DTS", "mkv", "h264", ["dts"], 3000, 2012, false),
                                    item(mpeg2, "Alt", "ts", "mpeg2", ["mp2"], 3000, 1995, false)] }
            mediathekhilfe.skripte({ methode: "GET", pfad: "/api/items", status: 200, koerper: JSON.stringify(seite) })
            mediathekhilfe.skripte({ methode: "GET", pfad: "/api/movie/" + film + "/details", status: 200,
                                     koerper: JSON.stringify({ mediaID: film, title: "Der Film", genres: ["Drama"],
                                                               year: 1999, rating: 8.7, certification: "16",
                                                               cast: [] }) })
            mediathekhilfe.skripte({ methode: "GET", pfad: "/api/progress/" + lang, status: 200,
                                     koerper: JSON.stringify({ mediaID: lang, position: 5400, duration: 7200,
                                                               updatedAt: "2026-01-01T00:00:00Z",
                                                               deviceName: "Sofa" }) })
            mediathekhilfe.skripte({ methode: "GET", pfad: "/api/subtitles/" + lang, status: 200,
                                     koerper: JSON.stringify([
                                         { id: "s3", language: "de", isForced: false, format: "srt", isExternal: false },
                                         { id: "s4", language: "en", isForced: true, format: "srt", isExternal: false }]) })
            mediathekhilfe.kenneUndWaehle()
            tryCompare(AppModell.items, "count", 6, 30000)
        }
        function cleanup() {
            mediathekhilfe.setzeGeraetebetrieb(false)
        }
        function cleanupTestCase() {
            mediathekhilfe.vergissAlles()
            mediathekhilfe.beendeDienst()
        }

        function seite(id, eigenschaften) {
            const s = createTemporaryObject(vorlage, wurzel, Object.assign({ mediaID: id }, eigenschaften || {}))
            verify(s)
            return s
        }

        // The capsules' texts in reading order.
        function kapseln(s) {
            const fluss = findChild(s, "kapseln")
            verify(fluss)
            const liste = []
            for (let i = 0; i < fluss.children.length; ++i) {
                const k = fluss.children[i]
                if (k.objectName === "kapsel" && k.visible)
                    liste.push({ x: k.x, y: k.y, text: k.children[0].text })
            }
            liste.sort((a, b) => a.y - b.y || a.x - b.x)
            return liste.map(k => k.text)
        }

        function test_kapseln_film() {
            const s = seite(film)
            tryCompare(s.steuerung, "kapseln", ["1999", "30 min", "★ 8,7", "16", "1080p", "Drama"], 20000)
            // The flow places the capsules a frame after they appear: wait for their order, not their count.
            const erwartet = ["1999", "30 min", "★ 8,7", "16", "1080p", "Drama"]
            tryVerify(() => JSON.stringify(kapseln(s)) === JSON.stringify(erwartet), 5000)
            compare(kapseln(s), erwartet)
            compare(findChild(s, "titel").text, "Der Film")
        }

        function test_kapseln_folge() {
            const s = seite(folge)
            const erwartet = ["2001", "45 min", "1080p"]
            tryVerify(() => JSON.stringify(kapseln(s)) === JSON.stringify(erwartet), 20000)
            compare(kapseln(s), erwartet)
        }

        function test_plakat_beim_massstab() {
            const s = seite(film)
            s.Massstab.wert = 1.5
            const plakat = findChild(s, "plakat")
            tryCompare(plakat, "width", 255)
            tryCompare(plakat, "height", 382.5)
        }

        function test_breit_oder_gestapelt() {
            const s = seite(film)
            const plakat = findChild(s, "plakat")
            const spalte = findChild(s, "faktenspalte")
            tryVerify(() => spalte.width > 0 && plakat.width > 0)
            // Wide: side by side, the facts right of the poster.
            tryVerify(() => spalte.x >= plakat.x + plakat.width)
            verify(findChild(s, "angaben").breit)
            // Narrow: the poster above the facts.
            s.anchors.fill = undefined
            s.width = 420
            s.height = 900
            tryVerify(() => !findChild(s, "angaben").breit)
            tryVerify(() => spalte.y >= plakat.y + plakat.height)
            compare(spalte.x, plakat.x)
            // Very wide: the column stays right beside the poster.
            s.width = 3000
            s.height = 2000
            tryVerify(() => findChild(s, "angaben").breit)
            waitForRendering(s)
            compare(spalte.x - (plakat.x + plakat.width), 24)
            verify(spalte.width <= 620)
            // Around the point of change the choice settles at once, each width to one arrangement.
            for (let breite = 700; breite <= 1000; breite += 10) {
                s.width = breite
                waitForRendering(s)
                const breit = findChild(s, "angaben").breit
                wait(20)
                compare(findChild(s, "angaben").breit, breit, "bei " + breite)
                compare(breit, findChild(s, "angaben").width >= plakat.width + 24 + Math.min(620, spalte.idealbreite))
            }
        }

        // At a large text size in a short window the facts lie below the window's edge: the page scrolls
        // far enough to show all of them.
        function test_rolltBisZuDenAngaben() {
            const s = seite(film)
            s.anchors.fill = undefined
            s.width = 900
            s.height = 560
            s.Massstab.wert = 2
            const spalte = findChild(s, "faktenspalte")
            tryCompare(findChild(s, "titel"), "text", "Der Film", 20000)
            const rolle = findChild(s, "rolle")
            verify(rolle)
            const flaeche = rolle.contentItem
            tryVerify(() => flaeche.contentHeight > s.height)
            flaeche.contentY = flaeche.contentHeight - flaeche.height
            waitForRendering(s)
            const unten = spalte.mapToItem(s, 0, spalte.height).y
            verify(unten <= s.height, "Angaben enden bei " + unten + ", die Seite bei " + s.height)
            verify(findChild(s, "abspielen").mapToItem(s, 0, 0).y >= 0)
        }

        function test_fortsetzen() {
            const s = seite(lang)
            const abspielen = findChild(s, "abspielen")
            tryCompare(abspielen, "text", "Fortsetzen — noch 30 min", 20000)
            const vonVorn = findChild(s, "vonVorn")
            verify(vonVorn.visible)
            compare(vonVorn.text, "Von vorn")
            // Nothing to resume: only "Abspielen".
            const neu = seite(film)
            tryCompare(findChild(neu, "abspielen"), "text", "Abspielen")
            verify(!findChild(neu, "vonVorn").visible)
        }

        function test_wege_data() {
            return [{ tag: "mp4", id: lang, text: "Wiedergabe: unverändert" },
                    { tag: "mkv", id: matroska, text: "Wiedergabe: umgepackt" },
                    { tag: "dts", id: dts, text: "Wiedergabe: Ton DTS → AAC" },
                    { tag: "mpeg2", id: mpeg2, text: "Wiedergabe: vollständig gewandelt" }]
        }
        function test_wege(d) {
            const s = seite(d.id)
            tryCompare(findChild(s, "weg"), "text", d.text)
        }

        // Read on this device (the demo library), the menu offers only what works there: the watched mark.
        function test_menueOhneDienst() {
            const s = seite(film)
            const namen = ["netzUntertitel", "zuordnung", "dateimanager", "entfernen", "loeschen"]
            const menue = findChild(s, "menue")
            mediathekhilfe.setzeGeraetebetrieb(true)
            mouseClick(findChild(s, "weitere"))
            tryVerify(() => menue.opened)
            verify(findChild(s, "gesehen").visible)
            for (const name of namen) {
                const eintrag = findChild(s, name)
                verify(!eintrag.visible, name)
                compare(eintrag.height, 0, name)
            }
            menue.close()
            tryVerify(() => !menue.visible)
            mediathekhilfe.setzeGeraetebetrieb(false)
            mouseClick(findChild(s, "weitere"))
            tryVerify(() => menue.opened)
            for (const name of namen)
                verify(findChild(s, name).visible, name)
            menue.close()
        }

        function test_untertitelwahl() {
            const s = seite(lang)
            const wahl = findChild(s, "untertitelwahl")
            tryVerify(() => wahl.visible && wahl.count === 3, 20000)
            compare(wahl.textAt(0), "Aus")
            verify(wahl.textAt(2).endsWith(" · erzwungen"))
            verify(!wahl.textAt(1).endsWith(" · erzwungen"))

            wahl.currentIndex = 1
            wahl.activated(1)
            compare(s.steuerung.gewaehlterUntertitel, "s3")
            tryVerify(() => mediathekhilfe.jq(".untertitelSprache") === '"de"', 10000)

            wahl.currentIndex = 0
            wahl.activated(0)
            compare(s.steuerung.gewaehlterUntertitel, "")
            tryVerify(() => mediathekhilfe.jq(".untertitelSprache") === '""', 10000)

            // A new page preselects the stored language.
            wahl.currentIndex = 1
            wahl.activated(1)
            tryVerify(() => mediathekhilfe.jq(".untertitelSprache") === '"de"', 10000)
            const neu = seite(lang)
            tryCompare(neu.steuerung, "gewaehlterUntertitel", "s3", 20000)
        }
    }
}
