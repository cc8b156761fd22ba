// The local-network card: no room while the search can run, 420 wide at most, the renewed search from the
// button and from each return of the application to active.
import QtQuick
import QtTest
import Mavo.UI

Rectangle {
    id: wurzel
    width: 700
    height: 700
    color: "white"

    Component {
        id: raum
        Item {
            property alias hinweis: hinweis
            HeimnetzHinweis {
                id: hinweis
            }
        }
    }

    TestCase {
        id: fall
        name: "HeimnetzHinweis"
        when: windowShown

        property var fake: null

        function init() {
            fake = testhilfe.fakeModell()
            testhilfe.anwendungAktiv(true)
        }

        function cleanup() {
            testhilfe.anwendungAktiv(true)
            testhilfe.ohneModell()
        }

        function hinweis(breite) {
            const r = createTemporaryObject(raum, wurzel, { width: breite, height: 500 })
            verify(r)
            waitForRendering(r)
            return r.hinweis
        }

        function suchen() {
            return fake.zaehle("sucheNachErlaubnisNeu")
        }

        function test_erlaubtOhnePlatz() {
            const h = hinweis(600)
            compare(h.width, 0)
            compare(h.height, 0)
            verify(!h.visible)
            testhilfe.anwendungAktiv(false)
            testhilfe.anwendungAktiv(true)
            compare(suchen(), 0)
        }

        function test_breite_data() {
            return [
                { tag: "600", raum: 600, breite: 420 },
                { tag: "420", raum: 420, breite: 420 },
                { tag: "300", raum: 300, breite: 300 },
            ]
        }

        function test_breite(daten) {
            fake.heimnetzErlaubt = false
            const h = hinweis(daten.raum)
            verify(h.visible)
            compare(h.width, daten.breite)
            verify(h.height > 100)
            compare(findChild(h, "titel").textFormat, Text.PlainText)
        }

        function test_kommtUndGeht() {
            const h = hinweis(600)
            fake.heimnetzErlaubt = false
            compare(h.width, 420)
            fake.heimnetzErlaubt = true
            compare(h.width, 0)
            verify(!h.visible)
        }

        function test_knopfSuchtNeu() {
            fake.heimnetzErlaubt = false
            const h = hinweis(600)
            compare(suchen(), 0)  // shown while active: nothing by itself
            mouseClick(findChild(h, "knopf"))
            compare(suchen(), 1)
        }

        function test_rueckkehrSuchtNeu() {
            fake.heimnetzErlaubt = false
            const h = hinweis(600)
            compare(Qt.application.state, Qt.ApplicationActive)
            testhilfe.anwendungAktiv(false)
            compare(Qt.application.state, Qt.ApplicationInactive)
            compare(suchen(), 0)
            testhilfe.anwendungAktiv(true)
            compare(suchen(), 1)
            testhilfe.anwendungAktiv(false)
            testhilfe.anwendungAktiv(true)
            compare(suchen(), 2)
        }
    }
}
