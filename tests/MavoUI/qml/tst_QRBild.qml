// The QR code image: read back with zbarimg at both sizes in use, hard module edges at a fractional scale,
// the plate and the code's place in square and oblong frames, and nothing at all without a code.
import QtQuick
import QtTest
import Mavo.UI

Rectangle {
    id: wurzel
    width: 500
    height: 500
    color: "#336699"

    readonly property string adresse: "https://tarnbek.de/mac/?quelle=einstieg1"

    Component {
        id: rahmen
        Item {
            property alias bild: bild
            x: 40
            y: 40
            QRBild {
                id: bild
                anchors.fill: parent
            }
        }
    }

    TestCase {
        id: fall
        name: "QRBild"
        when: windowShown

        function code(breite, hoehe, url) {
            const r = createTemporaryObject(rahmen, wurzel, { width: breite, height: hoehe })
            r.bild.url = url === undefined ? wurzel.adresse : url
            waitForRendering(r)
            return r
        }

        function test_zbarLiest_data() {
            return [{ tag: "160", seite: 160 }, { tag: "96", seite: 96 }]
        }

        function test_zbarLiest(daten) {
            compare(wurzel.adresse.length, 40)
            const r = code(daten.seite, daten.seite)
            const datei = testhilfe.ordner("qr-" + daten.seite) + "/code.png"
            grabImage(r).save(datei)
            compare(testhilfe.fuehreAus(["zbarimg", "--raw", "-q", datei]).trim(), wurzel.adresse)
        }

        function test_platteUndCode_data() {
            return [
                { tag: "160", breite: 160, hoehe: 160, platte: 160 },
                { tag: "96", breite: 96, hoehe: 96, platte: 96 },
                { tag: "quer", breite: 200, hoehe: 120, platte: 120 },
            ]
        }

        function test_platteUndCode(daten) {
            const r = code(daten.breite, daten.hoehe)
            const platte = findChild(r.bild, "platte"), bild = findChild(r.bild, "code")
            compare(platte.width, daten.platte)
            compare(platte.height, daten.platte)
            compare(platte.radius, 12)
            compare(platte.x, (daten.breite - daten.platte) / 2)
            compare(bild.width, daten.platte - 20)
            compare(bild.smooth, false)
            // White around the code, the window's colour outside the plate's rounded corner.
            const g = grabImage(r)
            const x0 = platte.x, y0 = platte.y
            compare(g.pixel(x0 + 5, y0 + daten.platte / 2), Qt.rgba(1, 1, 1, 1))
            verify(g.pixel(x0, y0) !== Qt.rgba(1, 1, 1, 1))
        }

        function test_nurSchwarzUndWeissBeiBruchteil() {
            const r = code(160, 160)
            r.bild.scale = 1.37
            waitForRendering(r)
            const g = grabImage(wurzel)
            const bild = findChild(r.bild, "code")
            const oben = bild.mapToItem(wurzel, 0, 0), unten = bild.mapToItem(wurzel, bild.width, bild.height)
            let fremd = 0, geprueft = 0
            for (let y = Math.ceil(oben.y) + 1; y < Math.floor(unten.y) - 1; ++y)
                for (let x = Math.ceil(oben.x) + 1; x < Math.floor(unten.x) - 1; ++x) {
                    const p = g.pixel(x, y)
                    ++geprueft
                    if (!((p.r === 0 && p.g === 0 && p.b === 0) || (p.r === 1 && p.g === 1 && p.b === 1)))
                        ++fremd
                }
            verify(geprueft > 180 * 180, "geprüft " + geprueft)
            compare(fremd, 0)
        }

        // One code at a time in the same place, grabbed.
        function bildVon(url) {
            const r = code(160, 160, url)
            const g = grabImage(r)
            r.destroy()
            wait(0)
            return g
        }

        function test_gleicheAdresseGleichesBild() {
            const a = bildVon(wurzel.adresse), b = bildVon(wurzel.adresse)
            verify(a.equals(b))
            verify(!a.equals(bildVon("https://tarnbek.de/en/mac/")))
        }

        function test_zuLangOhneBild() {
            const r = code(160, 160, "https://tarnbek.de/" + "x".repeat(3000 - 19))
            compare(r.bild.text.length, 3000)
            verify(!r.bild.hatCode)
            verify(!r.bild.visible)
            compare(r.bild.implicitWidth, 0)
            compare(r.bild.implicitHeight, 0)
            const g = grabImage(r)
            for (const [x, y] of [[0, 0], [80, 80], [5, 80], [159, 159]])
                compare(g.pixel(x, y), Qt.rgba(0x33 / 255, 0x66 / 255, 0x99 / 255, 1))
        }

        function test_leereAdresseOhneBild() {
            const r = code(160, 160, "")
            verify(!r.bild.hatCode)
            verify(!r.bild.visible)
        }
    }
}
