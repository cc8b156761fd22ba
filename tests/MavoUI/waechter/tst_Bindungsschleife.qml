// For the harness's own test: a binding loop while the file loads, outside any test function. The run must
// fail with the message, though the one check passes.
import QtQuick
import QtTest

Item {
    width: 100
    height: 100

    Rectangle {
        width: height + 1
        height: width + 1
    }

    TestCase {
        name: "Bindungsschleife"

        function test_nichts() {
            verify(true)
        }
    }
}
