// The symbol checks from QML, and a symbol drawn in its colours.
import QtQuick
import QtTest
import Mavo.UI

Rectangle {
    id: wurzel
    width: 200
    height: 100
    color: "white"

    Component {
        id: zeichen
        Symbol {
            width: 48
            height: 48
        }
    }

    TestCase {
        name: "Symbole"
        when: windowShown

        function test_pruefung() {
            compare(Symbole.vorhanden("gibtsnicht", "auchnicht"), "auchnicht")
            verify(!Symbole.kennt("gibtsnicht"))
            verify(Symbole.kennt("chevron.right"))
        }

        function test_unbekannterNameZeichnetFilmFill() {
            const s = createTemporaryObject(zeichen, wurzel, { name: "gibtsnicht", primaer: "#0000ff" })
            compare(s.gezeigt, "film.fill")
            waitForRendering(s)
            const bild = grabImage(s)
            // The strip's frame at its left edge is drawn in the primary colour.
            fuzzyCompare(bild.pixel(8, 24), "#0000ff", 8)
        }

        // A drawn symbol is drawn again when its colour or size changes; a second symbol of the same kind
        // draws the same picture, the first one keeps its own.
        function test_neuGezeichnetNachFarbeUndGroesse() {
            const s = createTemporaryObject(zeichen, wurzel, { name: "gibtsnicht", primaer: "#0000ff" })
            waitForRendering(s)
            fuzzyCompare(grabImage(s).pixel(8, 24), "#0000ff", 8)
            const zweiter = createTemporaryObject(zeichen, wurzel, { x: 100, name: "gibtsnicht", primaer: "#0000ff" })
            s.primaer = "#00c000"
            waitForRendering(s)
            fuzzyCompare(grabImage(s).pixel(8, 24), "#00c000", 8)
            fuzzyCompare(grabImage(zweiter).pixel(8, 24), "#0000ff", 8)
            s.width = 96
            s.height = 96
            waitForRendering(s)
            const gross = grabImage(s)
            compare(gross.width, 96)
            fuzzyCompare(gross.pixel(16, 48), "#00c000", 8)
        }

        // A hidden symbol makes nothing; shown, it draws what it was given while hidden.
        function test_verborgenGeaendertDannGezeigt() {
            const s = createTemporaryObject(zeichen, wurzel, { visible: false, name: "gibtsnicht", primaer: "#0000ff" })
            waitForRendering(wurzel)
            s.primaer = "#c00000"
            waitForRendering(wurzel)
            s.visible = true
            waitForRendering(s)
            fuzzyCompare(grabImage(s).pixel(8, 24), "#c00000", 8)
        }

        function test_zweiFarben() {
            const s = createTemporaryObject(zeichen, wurzel,
                                            { name: "checkmark.circle.fill", primaer: "#ff8000", sekundaer: "#000000" })
            waitForRendering(s)
            const bild = grabImage(s)
            // The disc in the second colour, the check in the first.
            fuzzyCompare(bild.pixel(24, 6), "#000000", 8)
            let haken = 0
            for (let x = 0; x < 48; ++x)
                for (let y = 0; y < 48; ++y) {
                    const p = bild.pixel(x, y)
                    if (Math.abs(p.r - 1) < 0.05 && Math.abs(p.g - 0.5) < 0.05 && p.b < 0.05)
                        ++haken
                }
            verify(haken > 20, "Hakenpixel: " + haken)
        }
    }
}
