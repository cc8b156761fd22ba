// For the harness's own test: a test function whose QML throws a ReferenceError that nothing catches. The
// run must fail with the message, though every check here passes.
import QtQuick
import QtTest

Item {
    id: wurzel
    width: 100
    height: 100

    Item {
        id: ziel
        property int wert: 0
        function setze() { wert = gibtsNicht.wert }
    }

    Timer {
        id: zeitgeber
        interval: 1
        onTriggered: ziel.setze()
    }

    TestCase {
        name: "Referenzfehler"
        when: windowShown

        function test_fehlerImTestfall() {
            zeitgeber.start()
            wait(50)
            compare(ziel.wert, 0)
        }
    }
}
