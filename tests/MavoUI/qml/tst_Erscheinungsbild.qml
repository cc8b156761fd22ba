// The stored appearance applied to content, and the settings section that edits it.
import QtQuick
import QtQuick.Controls
import QtTest
import Mavo.UI

Rectangle {
    id: wurzel
    width: 500
    height: 600
    color: "#336699"

    Component {
        id: nurErscheinung
        Erscheinungsbild {
            anchors.fill: parent
        }
    }

    Component {
        id: aufbau
        Erscheinungsbild {
            property alias kind: kind
            property alias ansicht: ansicht
            anchors.fill: parent
            Item {
                id: kind
                width: 10
                height: 10
            }
            property alias knopf: knopf
            property alias aus: aus
            Button {
                id: knopf
                x: 20
                y: 520
                text: "Hinterlegen"
            }
            Button {
                id: aus
                x: 200
                y: 520
                text: "Hinterlegen"
                enabled: false
            }
            ErscheinungsbildView {
                id: ansicht
                x: 20
                y: 20
                width: 400
            }
        }
    }

    TestCase {
        id: fall
        name: "Erscheinungsbild"
        when: windowShown

        // One section for the whole file, made once and gone before the window: Qt 6.4 leaks a texture of
        // the combo box indicators for each combo box made after the first and for one that outlives the
        // scene graph.
        property var e: null

        function initTestCase() {
            testhilfe.voreinstellungen('{}')
            e = aufbau.createObject(wurzel)
            waitForRendering(e)
        }

        function cleanupTestCase() {
            e.destroy()
            wait(0)
        }

        function geringt(ansicht) {
            const aus = []
            for (const raw of Einstellungen.accentColors) {
                if (findChild(findChild(ansicht, "farbe." + raw), "ring").visible)
                    aus.push(raw)
            }
            return aus
        }

        function test_fensterWirdWiederHell() {
            testhilfe.voreinstellungen('{}')
            const vorher = wurzel.Window.window.color
            testhilfe.voreinstellungen('{"appearance":"black"}')
            verify(Qt.colorEqual(wurzel.Window.window.color, "black"))
            testhilfe.voreinstellungen('{"appearance":"dark"}')
            verify(Qt.colorEqual(wurzel.Window.window.color, vorher))
            // One that goes while black gives the window its colour back (the file's own one stands aside).
            e.lebt = false
            testhilfe.voreinstellungen('{"appearance":"black"}')
            const zweite = createTemporaryObject(nurErscheinung, wurzel)
            verify(Qt.colorEqual(wurzel.Window.window.color, "black"))
            zweite.destroy()
            wait(0)
            verify(Qt.colorEqual(wurzel.Window.window.color, vorher))
            e.lebt = true
        }

        function test_schwarzRotAnderthalb() {
            testhilfe.voreinstellungen('{"appearance":"black","accentColor":"rot","massstab":1.5}')
            waitForRendering(e)
            fuzzyCompare(grabImage(e).pixel(2, 2), "#000000", 0)
            compare(e.Window.window.color, Qt.color("black"))
            const h = e.kind.palette.highlight
            fuzzyCompare(h.r * 255, 240, 1)
            fuzzyCompare(h.g * 255, 82, 1)
            fuzzyCompare(h.b * 255, 77, 1)
            compare(e.kind.Massstab.wert, 1.5)
            compare(geringt(e.ansicht), ["rot"])
            compare(findChild(e.ansicht, "helligkeit").currentIndex, 3)
            compare(findChild(e.ansicht, "groesse").currentIndex, 2)
        }

        // "dark" draws its window colour behind the content (the window's own colour stays), and a disabled
        // button's text is fainter than an enabled one's, in every appearance.
        function test_grundUndAbgeschaltet_data() {
            return [{ tag: "light", hell: true }, { tag: "dark", hell: false }, { tag: "black", hell: false }]
        }
        function test_grundUndAbgeschaltet(d) {
            testhilfe.voreinstellungen('{"appearance":"' + d.tag + '"}')
            waitForRendering(e)
            const bild = grabImage(e)
            const grund = bild.pixel(2, 300)
            const helligkeit = (grund.r + grund.g + grund.b) / 3
            verify(d.hell ? helligkeit > 0.8 : helligkeit < 0.2, d.tag + ": " + grund)
            const an = e.knopf.contentItem.color
            const ab = e.aus.contentItem.color
            verify(ab.a < an.a, d.tag + ": " + ab + " gegen " + an)
            // The text colour of the content follows the scheme: readable on its ground.
            const text = e.kind.palette.windowText
            verify(d.hell ? (text.r + text.g + text.b) / 3 < 0.3 : (text.r + text.g + text.b) / 3 > 0.7)
        }

        function test_unbekannteTexte() {
            testhilfe.voreinstellungen('{"appearance":"lila","accentColor":"lila"}')
            waitForRendering(e)
            compare(findChild(e.ansicht, "helligkeit").currentIndex, -1)
            verify(!Qt.colorEqual(findChild(e, "grund").color, "black"))
            verify(!Qt.colorEqual(e.Window.window.color, "black"))
            compare(geringt(e.ansicht), [])
        }

        function test_massstab_data() {
            return [
                { tag: "0", json: '{"massstab":0}', wert: 1.0, index: 0 },
                { tag: "-1", json: '{"massstab":-1}', wert: 1.0, index: 0 },
                { tag: "x", json: '{"massstab":"x"}', wert: 1.0, index: 0 },
                { tag: "3.0", json: '{"massstab":3.0}', wert: 3.0, index: -1 },
            ]
        }

        function test_massstab(d) {
            testhilfe.voreinstellungen(d.json)
            compare(e.kind.Massstab.wert, d.wert)
            compare(findChild(e.ansicht, "groesse").currentIndex, d.index)
        }

        function test_dunkelWaehlenSchreibtEinmal() {
            const datei = testhilfe.voreinstellungen('{"appearance":"system"}')
            spion.clear()
            const auswahl = findChild(e.ansicht, "helligkeit")
            mouseClick(auswahl)
            tryVerify(() => auswahl.popup.opened)
            const eintrag = auswahl.popup.contentItem.itemAtIndex(2)
            verify(eintrag)
            compare(eintrag.text, Texte.t("erscheinung.dunkel"))
            mouseClick(eintrag)
            tryCompare(Einstellungen, "appearance", "dark")
            wait(50)
            compare(spion.count, 1)
            // Written by a worker shortly after.
            tryVerify(() => testhilfe.fuehreAus(["jq", "-r", ".appearance", datei]) === "dark\n", 5000)
            compare(auswahl.currentIndex, 2)
            // A later change by another writer still reaches the picker.
            testhilfe.voreinstellungen('{"appearance":"light"}')
            compare(auswahl.currentIndex, 1)
        }

        function test_farbeWaehlen() {
            const datei = testhilfe.voreinstellungen('{}')
            compare(geringt(e.ansicht), ["weiss"])
            mouseClick(findChild(e.ansicht, "farbe.gruen"), 10, 10)
            tryVerify(() => testhilfe.fuehreAus(["jq", "-r", ".accentColor", datei]) === "gruen\n", 5000)
            compare(geringt(e.ansicht), ["gruen"])
        }

        function test_prozentImDeutschen() {
            testhilfe.voreinstellungen('{}')
            const groesse = findChild(e.ansicht, "groesse")
            compare(groesse.count, 5)
            compare(groesse.textAt(1), "125\u00a0%")
            compare(groesse.textAt(0), "100\u00a0%")
        }

        SignalSpy {
            id: spion
            target: Einstellungen
            signalName: "appearanceChanged"
        }
    }
}
