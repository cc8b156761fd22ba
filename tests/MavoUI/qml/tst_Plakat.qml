// The poster tile: sizes, watch marks, the drawn face with and without a picture, rounded corners, and
// titles shown as plain text.
import QtQuick
import QtTest
import Mavo.UI

Rectangle {
    id: wurzel
    width: 400
    height: 400
    color: "#204060"

    property string basis

    Component {
        id: plakatKomponente
        Plakat {
            x: 10
            y: 10
            akzent: "#ff8000"
        }
    }

    TestCase {
        id: fall
        name: "Plakat"
        when: windowShown

        function init() {
            wurzel.basis = testhilfe.starteDienst()
        }

        function cleanup() {
            testhilfe.beendeDienst()
        }

        function plakat(felder, weiteres) {
            const eigenschaften = { entry: Kacheln.aus(felder), breite: 150 }
            for (const k in weiteres)
                eigenschaften[k] = weiteres[k]
            const p = createTemporaryObject(plakatKomponente, wurzel, eigenschaften)
            verify(p)
            waitForRendering(p)
            return p
        }

        // grabImage crops by the item's position in its parent: take the whole window and map instead.
        function bildVon(item) {
            const ganz = grabImage(wurzel)
            return { pixel: (x, y) => {
                const p = item.mapToItem(wurzel, x, y)
                return ganz.pixel(Math.round(p.x), Math.round(p.y))
            } }
        }

        function nahe(farbe, r, g, b, toleranz) {
            return Math.abs(farbe.r * 255 - r) <= toleranz && Math.abs(farbe.g * 255 - g) <= toleranz
                    && Math.abs(farbe.b * 255 - b) <= toleranz
        }

        function test_groessen() {
            const p = plakat({ title: "Film" })
            const bereich = findChild(p, "bildbereich")
            compare(bereich.width, 150)
            compare(bereich.height, 225)
            p.breitbild = true
            compare(bereich.height, 84.375)
        }

        function test_anteilNullZeichnetMindestbalken() {
            const p = plakat({ title: "Film", fortschritt: 0 })
            const balken = findChild(p, "balken")
            verify(findChild(p, "streifen").visible)
            fuzzyCompare(balken.width, 9.6, 0.001)
            const bild = bildVon(findChild(p, "bildbereich"))
            verify(nahe(bild.pixel(4, 223), 255, 128, 0, 2), "Balken: " + bild.pixel(4, 223))
            verify(!nahe(bild.pixel(14, 223), 255, 128, 0, 40))
        }

        function test_gesehenHatHakenObenRechts() {
            const ohne = plakat({ title: "Film" })
            verify(!findChild(ohne, "haken").visible)
            const p = plakat({ title: "Film", gesehen: true })
            const bild = bildVon(findChild(p, "bildbereich"))
            // A 13-pixel mark: the accent check over a dark disc.
            const grund = bild.pixel(20, 20)
            let haken = 0, scheibe = 0
            for (let x = 150 - 6 - 13; x < 150 - 6; ++x)
                for (let y = 6; y < 6 + 13; ++y) {
                    const q = bild.pixel(x, y)
                    if (q.r > 0.6 && q.b < 0.3 && q.r - q.g > 0.2)
                        ++haken
                    else if (q.r + q.g + q.b < (grund.r + grund.g + grund.b) * 0.6)
                        ++scheibe
                }
            verify(haken >= 8, "Hakenpixel " + haken)
            verify(scheibe >= 30, "Scheibenpixel " + scheibe)
            // The rest of the area shows no accent.
            verify(!nahe(bild.pixel(20, 20), 255, 128, 0, 40))
        }

        function test_gesichtOhneBild() {
            const von = [0.2, 0.3, 0.5], bis = [0.4, 0.2, 0.3]
            const p = plakat({ title: "Drama", stil: { von: von, bis: bis, symbol: "theatermasks.fill", waagerecht: false } })
            verify(!findChild(p, "titel").visible)  // the title is on the face
            const bild = bildVon(findChild(p, "bildbereich"))
            const oben = bild.pixel(4, 4), unten = bild.pixel(145, 220)
            verify(nahe(oben, von[0] * 255, von[1] * 255, von[2] * 255, 3), "oben links " + oben)
            verify(nahe(unten, bis[0] * 255, bis[1] * 255, bis[2] * 255, 3), "unten rechts " + unten)
        }

        function test_eckeZeigtDenGrund() {
            const p = plakat({ title: "Drama", genre: "Drama" })
            const bild = bildVon(findChild(p, "bildbereich"))
            verify(nahe(bild.pixel(0, 0), 0x20, 0x40, 0x60, 2), "Ecke " + bild.pixel(0, 0))
        }

        function test_rotesBildUnterSchwarzemStil() {
            testhilfe.antworteBild("/artwork/rot", { breite: 150, hoehe: 225, farbe: "#ff0000" })
            const p = plakat({ title: "", backdropURL: wurzel.basis + "/artwork/rot",
                               stil: { von: [0, 0, 0], bis: [0, 0, 0], symbol: "film.fill" } })
            const bereich = findChild(p, "bildbereich")
            tryVerify(() => nahe(bildVon(bereich).pixel(75, 112), 25, 25, 25, 2), 5000,
                      "Mitte " + bildVon(bereich).pixel(75, 112))
        }

        function test_unbekanntesSymbolWirdFilmFill() {
            const p = plakat({ title: "X", stil: { von: [0, 0, 0], bis: [0, 0, 0], symbol: "gibtsnicht" } })
            compare(findChild(p, "zeichen").gezeigt, "film.fill")
        }

        function test_titelIstText() {
            const titel = '<img src="' + wurzel.basis + '/artwork/x">'
            const p = plakat({ title: titel, subtitle: "<b>fett</b>" })
            compare(findChild(p, "titel").text, titel)
            compare(findChild(p, "titel").textFormat, Text.PlainText)
            compare(findChild(p, "unterzeile").textFormat, Text.PlainText)
            wait(300)
            compare(testhilfe.anfragen("/artwork/x").length, 0)
        }

        function test_leereUnterzeile() {
            const p = plakat({ title: "Film", subtitle: "" })
            verify(!findChild(p, "unterzeile").visible)
        }

        function test_ohneBildFilmzeichen() {
            const p = plakat({ title: "Film", artworkURL: wurzel.basis + "/artwork/fehlt" })
            const netz = findChild(p, "netzBild")
            tryCompare(netz.steuerung, "adresse", "", 5000)
            const zeichen = findChild(netz, "platzhalter").item.children[0]
            compare(zeichen.name, "film")
            compare(zeichen.width, 45)
        }

        function test_breitOhneHintergrundLaedtPlakat() {
            testhilfe.antworteBild("/artwork/poster", { breite: 30, hoehe: 45, farbe: "#00ff00" })
            const p = plakat({ title: "Film", artworkURL: wurzel.basis + "/artwork/poster" }, { breitbild: true })
            tryVerify(() => findChild(p, "netzBild").hatBild, 3000)
            compare(testhilfe.anfragen("/artwork").map(a => a.ziel), ["/artwork/poster"])
        }

        function test_schriftWaechstMitMassstab() {
            const p = plakat({ title: "Film", subtitle: "2020" })
            compare(findChild(p, "titel").font.pixelSize, 10)
            p.Massstab.wert = 2.0
            compare(findChild(p, "titel").font.pixelSize, 20)
            compare(findChild(p, "unterzeile").font.pixelSize, 20)
            compare(findChild(p, "bildbereich").height, 225)
        }
    }
}
