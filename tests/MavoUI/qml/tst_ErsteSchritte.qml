// The first steps: the first wait (once per start of the program), the answers, the flag of the
// network-storage answer, the typed address, and the computer page's shown address and QR code.
import QtQuick
import QtQuick.Controls
import QtTest
import Mavo.UI

Rectangle {
    id: wurzel
    width: 900
    height: 900
    color: "white"

    Component {
        id: schritteKomponente
        ErsteSchritte {
            anchors.fill: parent
        }
    }

    TestCase {
        id: fall
        name: "ErsteSchritte"
        when: windowShown

        property var fake: null
        property string einstellungsdatei

        function init() {
            // Each case as in a fresh start of the program.
            Einstieg.gewartet = false
            fake = testhilfe.fakeModell()
            einstellungsdatei = testhilfe.voreinstellungen('{}')
        }

        function cleanup() {
            testhilfe.ohneModell()
        }

        function schritte(weg) {
            const s = createTemporaryObject(schritteKomponente, wurzel, weg === undefined ? {} : { weg: weg })
            verify(s)
            waitForRendering(s)
            return s
        }

        function sichtbareWahlen(s) {
            const wahlen = findChild(s, "wahlen")
            let n = 0
            for (let i = 0; i < wahlen.children.length; ++i)
                if (wahlen.children[i].visible && wahlen.children[i].objectName.startsWith("wahl"))
                    ++n
            return n
        }

        function aufrufe(name) {
            return fake.aufrufe.filter(a => a.name === name)
        }

        // The question follows the wait of 2 s, not before (a coarse timer may end 5 % early), however slowly
        // the machine runs.
        function test_ersteWartezeit() {
            const anfang = Date.now()
            const s = createTemporaryObject(schritteKomponente, wurzel)
            verify(s)
            compare(s.weg, ErsteSchritte.Warten)
            tryCompare(s, "weg", ErsteSchritte.Frage, 30000)
            verify(Date.now() - anfang >= 1900, "die Frage kam nach " + (Date.now() - anfang) + " ms")
        }

        // The wait has its turn once per start: first steps made after it, or after one that went while it
        // waited, begin with the question, whose answers take a click at once.
        function test_wartenEinmalProStart_data() {
            return [{ tag: "abgewartet", abwarten: true }, { tag: "vorher verlassen", abwarten: false }]
        }
        function test_wartenEinmalProStart(d) {
            fake.vorfuehrungVorhanden = true
            const erste = createTemporaryObject(schritteKomponente, wurzel)
            compare(erste.weg, ErsteSchritte.Warten)
            verify(!Einstieg.gewartet)
            if (d.abwarten)
                tryCompare(erste, "weg", ErsteSchritte.Frage, 30000)
            erste.destroy()
            tryVerify(() => Einstieg.gewartet)
            const zweite = schritte()
            compare(zweite.weg, ErsteSchritte.Frage)
            const wahl = findChild(zweite, "wahlMac")
            verify(wahl.visible)
            mouseClick(wahl)
            compare(zweite.weg, ErsteSchritte.Mac)
        }

        function test_antwortenNachVorfuehrung_data() {
            return [
                { tag: "ohne Vorführung", vorhanden: false, wahlen: 2 },
                { tag: "mit Vorführung", vorhanden: true, wahlen: 3 },
            ]
        }

        function test_antwortenNachVorfuehrung(daten) {
            fake.vorfuehrungVorhanden = daten.vorhanden
            const s = schritte(ErsteSchritte.Frage)
            compare(sichtbareWahlen(s), daten.wahlen)
        }

        // Where the network cannot be searched the card says so; no line claims a search goes on.
        function test_sucheNurWoSieLaufenKann_data() {
            return [
                { tag: "Frage, erlaubt", weg: ErsteSchritte.Frage, zeile: "sucheFrage", erlaubt: true },
                { tag: "Frage, verwehrt", weg: ErsteSchritte.Frage, zeile: "sucheFrage", erlaubt: false },
                { tag: "Rechner, erlaubt", weg: ErsteSchritte.Mac, zeile: "sucheMac", erlaubt: true },
                { tag: "Rechner, verwehrt", weg: ErsteSchritte.Mac, zeile: "sucheMac", erlaubt: false },
            ]
        }

        function test_sucheNurWoSieLaufenKann(daten) {
            fake.heimnetzErlaubt = daten.erlaubt
            const s = schritte(daten.weg)
            const zeile = findChild(s, daten.zeile)
            verify(zeile)
            const hoehe = zeile.height
            verify(hoehe > 0)
            compare(zeile.opacity, daten.erlaubt ? 1 : 0)
            fake.heimnetzErlaubt = !daten.erlaubt
            compare(zeile.opacity, daten.erlaubt ? 0 : 1)
            // Its room stays: the address field below it does not move.
            compare(zeile.height, hoehe)
        }

        function test_probeWaehltVorfuehrung() {
            fake.vorfuehrungVorhanden = true
            const s = schritte(ErsteSchritte.Frage)
            mouseClick(findChild(s, "wahlProbe"))
            const w = aufrufe("waehleQuelle")
            compare(w.length, 1)
            compare(w[0].argumente[0].id, "vorfuehrung")
            compare(w[0].argumente[0].name, "Vorführung")
            compare(w[0].argumente[1], null)
            compare(s.weg, ErsteSchritte.Frage)
        }

        function test_nasSetztFlagge() {
            const s = schritte(ErsteSchritte.Frage)
            // The flag is written by a worker shortly after the click.
            const gespeichert = () => testhilfe.fuehreAus(["jq", '."einstieg.zuQuellen"', einstellungsdatei]).trim()
            mouseClick(findChild(s, "wahlNas"))
            tryVerify(() => gespeichert() === "true", 5000)
            compare(s.weg, ErsteSchritte.Frage)
            mouseClick(findChild(s, "wahlNas"))
            tryVerify(() => gespeichert() === "true", 5000)
            compare(fake.aufrufe.length, 0)
        }

        function test_macUndZurueck() {
            const s = schritte(ErsteSchritte.Frage)
            mouseClick(findChild(s, "wahlMac"))
            compare(s.weg, ErsteSchritte.Mac)
            const feld = findChild(s, "adressfeld")
            feld.forceActiveFocus()
            tippe("10.0.0.7")
            mouseClick(findChild(s, "zurueck"))
            compare(s.weg, ErsteSchritte.Frage)
            mouseClick(findChild(s, "wahlMac"))
            compare(feld.text, "10.0.0.7")
            compare(s.adresse, "10.0.0.7")
        }

        // Types into the focused item; a blank as the space key.
        function tippe(text) {
            for (const zeichen of text)
                keyClick(zeichen === " " ? Qt.Key_Space : zeichen)
        }

        function test_adresseMitReturn() {
            const s = schritte(ErsteSchritte.Mac)
            const feld = findChild(s, "adressfeld")
            feld.forceActiveFocus()
            tippe("  192.168.1.24")
            // A tab cannot be typed into a field (it moves the focus); it comes pasted.
            feld.insert(feld.length, "\t")
            compare(s.adresse, "  192.168.1.24\t")
            keyClick(Qt.Key_Return)
            const a = aufrufe("addManualAddress")
            compare(a.length, 1)
            compare(a[0].argumente, ["192.168.1.24", 7847])
        }

        function test_leereAdresse() {
            const s = schritte(ErsteSchritte.Mac)
            const feld = findChild(s, "adressfeld")
            feld.forceActiveFocus()
            tippe("   ")
            compare(s.adresse, "   ")
            verify(!findChild(s, "verbinden").enabled)
            keyClick(Qt.Key_Return)
            compare(aufrufe("addManualAddress").length, 0)
            tippe("h")
            verify(findChild(s, "verbinden").enabled)
            mouseClick(findChild(s, "verbinden"))
            compare(aufrufe("addManualAddress")[0].argumente, ["h", 7847])
        }

        // The page of the program for this platform, as text under the step for another computer and as code.
        function test_macSeite() {
            const s = schritte(ErsteSchritte.Mac)
            compare(findChild(s, "macAdresse").text, "tarnbek.de/linux")
            compare(Einstieg.macAdresse, "https://tarnbek.de/linux/")
            const qr = findChild(s, "qrBild")
            verify(qr.hatCode)
            compare(qr.width, 160)
            waitForRendering(s)
            const datei = testhilfe.ordner("erste-schritte") + "/mac.png"
            grabImage(s).save(datei)
            compare(testhilfe.fuehreAus(["zbarimg", "--raw", "-q", datei]).trim(), "https://tarnbek.de/linux/")
        }

        // The films on this computer: the first step leads to where its service is set up, and nothing is
        // downloaded or stored for it.
        function test_diesenRechnerEinrichten() {
            const s = schritte(ErsteSchritte.Mac)
            const zumDienst = findChild(s, "zumDienst")
            verify(zumDienst.visible)
            compare(zumDienst.text, "Zum Bereich „Dienst“")
            dienst.clear()
            mouseClick(zumDienst)
            compare(dienst.count, 1)
            compare(s.weg, ErsteSchritte.Mac)
            compare(fake.aufrufe.length, 0)
        }
        SignalSpy { id: dienst; target: Einstieg; signalName: "zumDienstGewaehlt" }
    }
}
