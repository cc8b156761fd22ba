// The expandable text: the button only for a text longer than its lines, its two labels, and a narrower
// width that makes a text need the button.
import QtQuick
import QtTest
import Mavo.UI

Rectangle {
    id: wurzel
    width: 700
    height: 700
    color: "white"

    Component {
        id: textKomponente
        AufklappbarerText {
            width: 600
            zeilen: 5
        }
    }

    TestCase {
        name: "AufklappbarerText"
        when: windowShown

        function zeilen(n) {
            const aus = []
            for (let i = 1; i <= n; ++i)
                aus.push("Zeile " + i)
            return aus.join("\n")
        }

        function test_langerTextMitKnopf() {
            const t = createTemporaryObject(textKomponente, wurzel, { text: zeilen(12) })
            const knopf = findChild(t, "knopf")
            tryVerify(() => knopf.visible)
            compare(knopf.text, "Mehr")
            compare(knopf.text, Texte.t("text.mehr"))
            mouseClick(knopf)
            compare(t.offen, true)
            compare(knopf.text, Texte.t("text.weniger"))
            verify(knopf.visible)
            tryCompare(t, "sichtbareHoehe", t.ganzeHoehe)
            mouseClick(knopf)
            compare(t.offen, false)
            compare(knopf.text, "Mehr")
        }

        function test_kurzerTextOhneKnopf() {
            const t = createTemporaryObject(textKomponente, wurzel, { text: zeilen(3) })
            wait(50)
            verify(!findChild(t, "knopf").visible)
            const leer = createTemporaryObject(textKomponente, wurzel, { text: "" })
            wait(50)
            verify(!findChild(leer, "knopf").visible)
        }

        function test_schmalerBraucht() {
            const satz = "Ein Satz, der in voller Breite auf eine einzige Zeile passt und nicht mehr."
            const t = createTemporaryObject(textKomponente, wurzel, { text: [satz, satz, satz].join("\n") })
            wait(50)
            verify(!findChild(t, "knopf").visible)
            t.width = 200
            tryVerify(() => findChild(t, "knopf").visible)
        }

        function test_datenAlsText() {
            const t = createTemporaryObject(textKomponente, wurzel, { text: "<b>fett</b>" })
            compare(findChild(t, "anzeige").textFormat, Text.PlainText)
        }
    }
}
