// The demo button: present only with demo films; a press hands the model the demo entry.
import QtQuick
import QtTest
import Mavo.UI

Rectangle {
    id: wurzel
    width: 500
    height: 300
    color: "white"

    Component {
        id: knopfKomponente
        VorfuehrungsKnopf {
            x: 10
            y: 10
        }
    }

    TestCase {
        id: fall
        name: "VorfuehrungsKnopf"
        when: windowShown

        property var fake: null

        function init() {
            fake = testhilfe.fakeModell()
        }

        function cleanup() {
            testhilfe.ohneModell()
        }

        function test_ohneVorfuehrungLeer() {
            const k = createTemporaryObject(knopfKomponente, wurzel)
            compare(k.width, 0)
            compare(k.height, 0)
            verify(!k.visible)
        }

        function test_knopfUndErklaerung() {
            fake.vorfuehrungVorhanden = true
            const k = createTemporaryObject(knopfKomponente, wurzel)
            waitForRendering(k)
            verify(k.visible)
            verify(k.width > 0 && k.height > 0)
            compare(findChild(k, "ansehen").text, Texte.t("vorfuehrung.ansehen"))
            compare(findChild(k, "erklaerung").text, Texte.t("vorfuehrung.erklaerung"))
            verify(findChild(k, "erklaerung").visible)
        }

        function test_druckWaehltVorfuehrung() {
            fake.vorfuehrungVorhanden = true
            const k = createTemporaryObject(knopfKomponente, wurzel)
            waitForRendering(k)
            mouseClick(findChild(k, "ansehen"))
            const w = fake.aufrufe.filter(a => a.name === "waehleQuelle")
            compare(w.length, 1)
            const eintrag = w[0].argumente[0]
            compare(eintrag.id, "vorfuehrung")
            compare(eintrag.art, "vorfuehrung")
            compare(eintrag.name, "Vorführung")
            compare(eintrag.adresse, "")
            compare(w[0].argumente[1], null)
        }
    }
}
