// The network image against the stand-in library service: the retry and fallback sequence as its request
// log shows it, a slow picture, no primary address, and the placeholder.
import QtQuick
import QtTest
import Mavo.UI

Rectangle {
    id: wurzel
    width: 300
    height: 300
    color: "white"

    property string basis

    Component {
        id: bildKomponente
        NetzBild {
            width: 100
            height: 150
            platzhalter: Rectangle { objectName: "ersatzfeld"; color: "#00ff00" }
        }
    }

    TestCase {
        id: fall
        name: "NetzBild"
        when: windowShown

        SignalSpy {
            id: ausgaenge
            signalName: "beiAusgang"
        }

        function init() {
            wurzel.basis = testhilfe.starteDienst()
            ausgaenge.clear()
        }

        function cleanup() {
            testhilfe.beendeDienst()
        }

        function ziele() {
            return testhilfe.anfragen("/artwork").map(a => a.ziel)
        }

        function test_beideScheiternViermal() {
            const b = createTemporaryObject(bildKomponente, wurzel,
                                            { url: wurzel.basis + "/artwork/a", ersatzURL: wurzel.basis + "/artwork/b" })
            tryCompare(b.steuerung, "adresse", "", 10000)
            wait(1500)  // nothing follows the end
            compare(ziele(), ["/artwork/a", "/artwork/a?n=1", "/artwork/b", "/artwork/b?n=1"])
            const a = testhilfe.anfragen("/artwork")
            verify(a[1].zeit - a[0].zeit >= 0.75, "Pause " + (a[1].zeit - a[0].zeit))
            verify(a[3].zeit - a[2].zeit >= 0.75, "Pause " + (a[3].zeit - a[2].zeit))
            verify(!b.hatBild)
            waitForRendering(b)
            fuzzyCompare(grabImage(b).pixel(50, 75), "#00ff00", 0)
        }

        function test_langsamesBild() {
            testhilfe.antworteBild("/artwork/langsam", { breite: 20, hoehe: 30, farbe: "#0000ff", verzoegerung: 3500 })
            ausgaenge.target = null
            const b = createTemporaryObject(bildKomponente, wurzel, { url: wurzel.basis + "/artwork/langsam" })
            ausgaenge.target = b
            // The watch reports at 3 s, the picture comes at 3.5 s.
            tryVerify(() => ausgaenge.count >= 1, 10000)
            compare(ausgaenge.signalArguments[0][0], false)
            tryCompare(ausgaenge, "count", 2, 10000)
            compare(ausgaenge.signalArguments[1][0], true)
            verify(b.hatBild)
            waitForRendering(b)
            fuzzyCompare(grabImage(b).pixel(50, 75), "#0000ff", 2)
            compare(ziele(), ["/artwork/langsam"])
        }

        function test_ohneHauptadresse() {
            ausgaenge.target = null
            const b = createTemporaryObject(bildKomponente, wurzel, { ersatzURL: wurzel.basis + "/artwork/b" })
            ausgaenge.target = b
            wait(1500)
            compare(ziele(), [])
            // The placeholder came on screen before the spy was connected: it reports when shown again.
            b.visible = false
            b.visible = true
            compare(ausgaenge.count, 1)
            compare(ausgaenge.signalArguments[0][0], false)
        }

        function test_scheiternDannGelingen() {
            // The first request is answered as the service would (404), the retry gets the picture.
            testhilfe.verzoegere("/artwork/einmal", 0, 1)
            testhilfe.antworteBild("/artwork/einmal", { farbe: "#ff0000" })
            ausgaenge.target = null
            const b = createTemporaryObject(bildKomponente, wurzel, { url: wurzel.basis + "/artwork/einmal" })
            ausgaenge.target = b
            tryVerify(() => b.hatBild, 3000)
            compare(ziele(), ["/artwork/einmal", "/artwork/einmal?n=1"])
            compare(ausgaenge.count, 2)
            compare(ausgaenge.signalArguments[0][0], false)
            compare(ausgaenge.signalArguments[1][0], true)
        }

        function test_groesserGezeigtWirdNeuGeholt() {
            testhilfe.antworteBild("/artwork/gross", { breite: 400, hoehe: 600, farbe: "#0000ff" })
            const b = createTemporaryObject(bildKomponente, wurzel, { url: wurzel.basis + "/artwork/gross" })
            tryVerify(() => b.hatBild, 3000)
            compare(b.steuerung.bildgroesse, Qt.size(100, 150))
            b.width = 105  // within the slack: kept
            b.height = 157
            wait(200)
            compare(ziele(), ["/artwork/gross"])
            b.width = 200
            b.height = 300
            tryCompare(b.steuerung, "bildgroesse", Qt.size(200, 300), 3000)
            compare(ziele(), ["/artwork/gross", "/artwork/gross"])
            verify(b.hatBild)
        }
    }
}
