// The TMDb key guide: folded with its chevron, unfolded with four numbered steps.
import QtQuick
import QtTest
import Mavo.UI

Rectangle {
    id: wurzel
    width: 500
    height: 500
    color: "white"

    Component {
        id: anleitungKomponente
        TMDbAnleitung {
            width: 400
        }
    }

    TestCase {
        name: "TMDbAnleitung"
        when: windowShown

        function alle(item, name, aus) {
            for (let i = 0; i < item.children.length; ++i) {
                const k = item.children[i]
                if (k.objectName === name)
                    aus.push(k)
                alle(k, name, aus)
            }
            return aus
        }

        // The visible step numbers.
        function nummern(a) {
            if (!findChild(a, "schritte").visible)
                return []
            return alle(a, "nummer", []).map(t => t.text)
        }

        function test_zuNurTitel() {
            const a = createTemporaryObject(anleitungKomponente, wurzel, { offen: false })
            compare(findChild(a, "chevron").name, "chevron.right")
            verify(!findChild(a, "schritte").visible)
            compare(nummern(a), [])
            mouseClick(findChild(a, "knopf"))
            compare(findChild(a, "chevron").name, "chevron.down")
            tryVerify(() => findChild(a, "schritte").visible)
            compare(nummern(a), ["1.", "2.", "3.", "4."])
            mouseClick(findChild(a, "knopf"))
            tryVerify(() => !findChild(a, "schritte").visible)
        }

        function test_offenSchritteSofort() {
            const a = createTemporaryObject(anleitungKomponente, wurzel, { offen: true })
            verify(findChild(a, "schritte").visible)
            compare(nummern(a), ["1.", "2.", "3.", "4."])
            compare(TMDbZugang.schritte.length, 4)
            compare(TMDbZugang.schritte[0], Texte.t("tmdb.anleitung.1"))
            compare(findChild(a, "knopf").text, Texte.t("tmdb.anleitung.titel"))
        }
    }
}
