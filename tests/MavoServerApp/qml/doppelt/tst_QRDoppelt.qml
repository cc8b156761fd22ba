// The running view's QR code drawn at twice the scale (run with QT_SCALE_FACTOR=2): the grabbed window,
// read by zbarimg, gives exactly the store address.
import QtQuick
import QtTest
import Mavo.UI
import Mavo.Server

Item {
    id: wurzel
    width: 800
    height: 700

    // The pane's view state, as far as the running view's sections read it.
    Item {
        id: zustand
        property var rollenMeldung: undefined
        property string tmdbEingabe: ""
        property string osEingabe: ""
        property string subdlEingabe: ""
        property var zugangsMeldung: undefined
        property bool anleitungOffen: false
        property var ordnerwahl: null
        function nachher(auftrag, fertig) {
            return auftrag
        }
    }

    Component {
        id: vorlage
        LaeuftAnsicht {
            anchors.fill: parent
            fenster: zustand
        }
    }

    TestCase {
        name: "QRDoppelt"
        when: windowShown

        function test_qrLiestSichAlsStoreAdresse() {
            const ansicht = createTemporaryObject(vorlage, wurzel)
            waitForRendering(ansicht)
            const qr = findChild(ansicht, "qr")
            verify(qr)
            compare(qr.width, 96)
            const datei = Testumfeld.heim() + "/../qr-doppelt.png"
            // Device pixels: twice the window's width.
            compare(Testumfeld.nimmAuf(wurzel, datei), wurzel.Window.width * 2)
            compare(Testumfeld.liesQR(datei), Einstieg.appStoreAdresse)
        }
    }
}
