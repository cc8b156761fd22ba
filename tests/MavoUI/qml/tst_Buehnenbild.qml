// The stage banner: the picture's shift, the eyebrow in capitals, the optional rows.
import QtQuick
import QtTest
import Mavo.UI

Rectangle {
    id: wurzel
    width: 1700
    height: 1000
    color: "white"

    property string basis

    Component {
        id: buehneKomponente
        Buehnenbild {
            width: 1600
            hoehe: 300
            augenbraue: "Weiterschauen"
            titel: "Ein Film"
            unterzeile: "S1 E2"
        }
    }

    TestCase {
        name: "Buehnenbild"
        when: windowShown

        function init() {
            wurzel.basis = testhilfe.starteDienst()
        }

        function cleanup() {
            testhilfe.beendeDienst()
        }

        function test_verschiebung() {
            compare(Regeln.verschiebung(1600, 300), 90)
            compare(Regeln.verschiebung(1600, 880), 20)
            compare(Regeln.verschiebung(400, 300), 0)
        }

        function test_roteZeileNeunzigObenImBanner() {
            testhilfe.antworteBild("/artwork/breit", { breite: 1600, hoehe: 900, farbe: "#0000ff", zeile: 90,
                                                        zeilenfarbe: "#ff0000" })
            const b = createTemporaryObject(buehneKomponente, wurzel, { bild: wurzel.basis + "/artwork/breit" })
            const netz = findChild(b, "netzBild")
            tryVerify(() => netz.hatBild, 5000)
            waitForRendering(b)
            const bild = grabImage(b)
            fuzzyCompare(bild.pixel(800, 0), "#ff0000", 2)
            fuzzyCompare(bild.pixel(800, 1), "#0000ff", 2)
            // Decoded at the frame's size, not larger.
            compare(netz.steuerung.bildgroesse, Qt.size(1600, 900))
        }

        function test_augenbraueInGrossbuchstaben() {
            const b = createTemporaryObject(buehneKomponente, wurzel)
            compare(findChild(b, "augenbraue").text, "WEITERSCHAUEN")
            compare(findChild(b, "augenbraue").textFormat, Text.PlainText)
        }

        function test_fortschritt_data() {
            return [
                { tag: "keiner", anteil: undefined, balken: false },
                { tag: "0", anteil: 0, balken: false },
                { tag: "-1", anteil: -1, balken: false },
                { tag: "NaN", anteil: NaN, balken: false },
                { tag: "0.5", anteil: 0.5, balken: true, voll: 0.5 },
                { tag: "1.7", anteil: 1.7, balken: true, voll: 1 },
            ]
        }

        function test_fortschritt(d) {
            const b = createTemporaryObject(buehneKomponente, wurzel, { anteil: d.anteil })
            const f = findChild(b, "fortschritt")
            compare(f.visible, d.balken)
            if (d.balken) {
                compare(f.width, 260)
                compare(findChild(b, "fortschrittBalken").width, findChild(b, "fortschrittSpur").width * d.voll)
            }
        }

        function test_leereUnterzeileOhneZeile() {
            const mit = createTemporaryObject(buehneKomponente, wurzel)
            const ohne = createTemporaryObject(buehneKomponente, wurzel, { unterzeile: "" })
            verify(findChild(mit, "unterzeile").visible)
            verify(!findChild(ohne, "unterzeile").visible)
            const texte = findChild(ohne, "texte")
            compare(texte.height, findChild(mit, "texte").height - findChild(mit, "unterzeile").height - texte.spacing)
        }

        function test_ohneAdressenPlatzhalter() {
            const b = createTemporaryObject(buehneKomponente, wurzel, { augenbraue: "", titel: "", unterzeile: "" })
            waitForRendering(b)
            const p = grabImage(b).pixel(800, 20)
            // The quaternary fill (text colour at 0.1) over white, under the clear top of the gradient.
            verify(p.r < 1 && p.r > 0.8, "Platzhalter " + p)
            compare(testhilfe.anfragen("/artwork").length, 0)
        }
    }
}
