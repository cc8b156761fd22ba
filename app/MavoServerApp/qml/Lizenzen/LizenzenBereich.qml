// The "Lizenzen" area: the acknowledgements of this application. The list lies in its own StackView so
// that a chosen record's page is pushed inside the area and "back" returns to the list.
import QtQuick
import QtQuick.Controls
import Mavo.UI

Item {
    StackView {
        objectName: "lizenzstapel"
        anchors.fill: parent
        initialItem: LizenzenView {
            objectName: "LizenzenView"
            bausteine: Lizenzen.mac
        }
    }
}
