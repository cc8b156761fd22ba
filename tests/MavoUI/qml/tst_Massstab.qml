// Text scale: fonts by style and factor, and Massstab.wert along the item tree.
import QtQuick
import QtTest
import Mavo.UI

Item {
    id: wurzel
    width: 400
    height: 400

    Component {
        id: baum
        Item {
            property alias kind: kind
            property alias erscheinung: erscheinung
            property alias draussen: draussen
            Item {
                id: draussen
                Item { id: kind }
            }
            Erscheinungsbild {
                id: erscheinung
                width: 100
                height: 100
            }
        }
    }

    TestCase {
        name: "Massstab"
        when: windowShown

        function init() {
            testhilfe.voreinstellungen('{"massstab": 1.5}')
        }

        function test_gestuft_data() {
            return [
                { tag: "headline 1.0", stil: "headline", faktor: 1.0, pixel: 13, gewicht: Font.DemiBold },
                { tag: "headline 2.0", stil: "headline", faktor: 2.0, pixel: 26, gewicht: Font.Normal },
                { tag: "title 1.0000001", stil: "title", faktor: 1.0000001, pixel: 22, gewicht: Font.Normal },
                { tag: "unbekannt", stil: "gibtsnicht", faktor: 1.0, pixel: 13, gewicht: Font.Normal },
            ]
        }

        function test_gestuft(d) {
            const f = Schrift.gestuft(d.stil, d.faktor)
            compare(f.pixelSize, d.pixel)
            compare(f.weight, d.gewicht)
        }

        function test_stufenUndSchluessel() {
            compare(Massstab.schluessel, "massstab")
            compare(Massstab.stufen, [1.0, 1.25, 1.5, 1.75, 2.0])
        }

        function test_wertNachOrtImBaum() {
            const b = createTemporaryObject(baum, wurzel)
            compare(b.kind.Massstab.wert, 1.0)
            compare(b.erscheinung.Massstab.wert, 1.5)
            // Moved under the appearance: follows.
            b.kind.parent = b.erscheinung
            compare(b.kind.Massstab.wert, 1.5)
            b.kind.parent = b.draussen
            compare(b.kind.Massstab.wert, 1.0)
            // A value set on an item holds for its subtree.
            b.draussen.Massstab.wert = 2.0
            compare(b.kind.Massstab.wert, 2.0)
            // A new stored value reaches the subtree.
            b.kind.parent = b.erscheinung
            testhilfe.voreinstellungen('{"massstab": 1.25}')
            compare(b.kind.Massstab.wert, 1.25)
        }
    }
}
