// The "Lizenzen" area: the acknowledgements of this application. A placeholder with the list view's name
// until the list of subsystem 10 is there.
import QtQuick

Item {
    Item {
        objectName: "LizenzenView"
        anchors.fill: parent
    }
}
