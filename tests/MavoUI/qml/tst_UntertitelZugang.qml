// The subtitle-key form against a scripted client model: the button's rule, keys sent as typed, the
// library's answers per provider, the settings reload, late answers, and a form that goes while waiting.
import QtQuick
import QtQuick.Controls
import QtTest
import Mavo.UI

Rectangle {
    id: wurzel
    width: 600
    height: 600
    color: "white"

    Component {
        id: formular
        UntertitelZugangView {
            x: 10
            y: 10
            width: 500
        }
    }

    TestCase {
        id: fall
        name: "UntertitelZugang"
        when: windowShown

        property var fake: null

        function init() {
            fake = testhilfe.fakeModell()
        }

        function cleanup() {
            testhilfe.ohneModell()
        }

        function ansicht() {
            const v = createTemporaryObject(formular, wurzel)
            verify(v)
            tryCompare(fake, "beantwortet", 1)  // the settings asked for on appearance
            return v
        }

        function block(v, name) {
            return findChild(v, name)
        }

        function tippe(feld, text) {
            feld.forceActiveFocus()
            for (const zeichen of text)
                keyClick(zeichen === " " ? Qt.Key_Space : zeichen)
        }

        function aufrufe(name) {
            return fake.aufrufe.filter(a => a.name === name)
        }

        function test_ohneEinstellungenFehlt() {
            const v = ansicht()
            compare(aufrufe("librarySettings").length, 1)
            compare(findChild(v, "statuszeile").text, Texte.t("untertitel.fehlt"))
            verify(!findChild(block(v, "opensubtitles"), "haken").visible)
            verify(!findChild(block(v, "subdl"), "haken").visible)
        }

        function test_einstellungen_data() {
            return [
                { tag: "OpenSubtitles", os: true, subdl: null, zeile: "untertitel.bereit", hakenOS: true, hakenSubDL: false },
                { tag: "SubDL", os: false, subdl: true, zeile: "untertitel.bereit", hakenOS: false, hakenSubDL: true },
                { tag: "keiner gemeldet", os: null, subdl: null, zeile: "untertitel.fehlt", hakenOS: false, hakenSubDL: false },
                { tag: "keiner", os: false, subdl: false, zeile: "untertitel.fehlt", hakenOS: false, hakenSubDL: false },
            ]
        }

        function test_einstellungen(daten) {
            fake.antworte("librarySettings", { hasOpenSubtitlesKey: daten.os, hasSubDLKey: daten.subdl })
            const v = ansicht()
            compare(findChild(v, "statuszeile").text, Texte.t(daten.zeile))
            compare(findChild(block(v, "opensubtitles"), "haken").visible, daten.hakenOS)
            compare(findChild(block(v, "subdl"), "haken").visible, daten.hakenSubDL)
        }

        function test_leerzeichenSperren() {
            const v = ansicht()
            const os = block(v, "opensubtitles")
            const feld = findChild(os, "feld")
            compare(feld.echoMode, TextInput.Password)
            verify(feld.inputMethodHints & Qt.ImhSensitiveData)
            verify(feld.inputMethodHints & Qt.ImhNoPredictiveText)
            verify(!findChild(os, "hinterlegen").enabled)
            tippe(feld, "   ")
            compare(v.zugang.opensubtitles, "   ")
            verify(!findChild(os, "hinterlegen").enabled)
            keyClick(Qt.Key_Return)
            compare(aufrufe("storeOpenSubtitlesKey").length, 0)
        }

        function test_schluesselUngekuerzt() {
            const v = ansicht()
            const os = block(v, "opensubtitles")
            tippe(findChild(os, "feld"), " k1 ")
            verify(findChild(os, "hinterlegen").enabled)
            mouseClick(findChild(os, "hinterlegen"))
            compare(findChild(os, "stand").text, Texte.t("untertitel.pruefe"))
            const a = aufrufe("storeOpenSubtitlesKey")
            compare(a.length, 1)
            compare(a[0].argumente, [" k1 "])
            tryCompare(findChild(os, "stand"), "text", Texte.t("untertitel.fehlgeschlagen"))
            compare(findChild(os, "feld").text, " k1 ")
        }

        function test_abgelehntNenntSubDL() {
            fake.antworte("storeSubDLKey", "abgelehnt")
            const v = ansicht()
            const sub = block(v, "subdl"), os = block(v, "opensubtitles")
            tippe(findChild(sub, "feld"), "falsch")
            mouseClick(findChild(sub, "hinterlegen"))
            tryCompare(fake, "beantwortet", 3)  // settings, the store, settings again
            compare(findChild(sub, "stand").text, "SubDL hat den Schlüssel abgelehnt.")
            compare(findChild(sub, "feld").text, "falsch")
            compare(v.zugang.subdl, "falsch")
            verify(!findChild(os, "stand").visible)
            compare(v.zugang.standOS, "")
            compare(aufrufe("storeOpenSubtitlesKey").length, 0)
            compare(aufrufe("librarySettings").length, 2)
        }

        function test_abgelegtLeertUndHakt() {
            fake.antworte("storeOpenSubtitlesKey", "abgelegt")
            const v = ansicht()
            fake.antworte("librarySettings", { hasOpenSubtitlesKey: true, hasSubDLKey: false })
            const os = block(v, "opensubtitles")
            tippe(findChild(os, "feld"), "richtig")
            tippe(findChild(block(v, "subdl"), "feld"), "anderer")
            mouseClick(findChild(os, "hinterlegen"))
            tryCompare(fake, "beantwortet", 3)
            compare(findChild(os, "stand").text, Texte.t("untertitel.hinterlegt"))
            compare(findChild(os, "feld").text, "")
            verify(!findChild(os, "hinterlegen").enabled)
            verify(findChild(os, "haken").visible)
            compare(findChild(v, "statuszeile").text, Texte.t("untertitel.bereit"))
            // The other provider is untouched.
            compare(findChild(block(v, "subdl"), "feld").text, "anderer")
            compare(v.zugang.standSubDL, "")
        }

        function test_spaeteAntwortBleibt() {
            fake.antworte("storeOpenSubtitlesKey", "abgelehnt", 2000)
            fake.antworte("storeOpenSubtitlesKey", "fehlgeschlagen", 0)
            const v = ansicht()
            const os = block(v, "opensubtitles")
            tippe(findChild(os, "feld"), "k")
            mouseClick(findChild(os, "hinterlegen"))
            mouseClick(findChild(os, "hinterlegen"))
            tryCompare(fake, "beantwortet", 3)  // settings, the second store
            compare(findChild(os, "stand").text, Texte.t("untertitel.fehlgeschlagen"))
            tryVerify(() => fake.beantwortet >= 4, 5000)  // the first store, late
            compare(findChild(os, "stand").text, "OpenSubtitles hat den Schlüssel abgelehnt.")
            compare(findChild(os, "feld").text, "k")
        }

        function test_ansichtWegWaehrendDerAnfrage() {
            fake.antworte("storeSubDLKey", "abgelegt", 300)
            const v = ansicht()
            const sub = block(v, "subdl")
            tippe(findChild(sub, "feld"), "k")
            mouseClick(findChild(sub, "hinterlegen"))
            v.destroy()
            wait(0)
            tryCompare(fake, "beantwortet", 2, 3000)
            wait(50)
            // The answer touched nothing, not even a reload.
            compare(aufrufe("librarySettings").length, 1)
        }
    }
}
