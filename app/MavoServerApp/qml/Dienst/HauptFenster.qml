// Placeholder of the service pane until it is built.
import QtQuick

Item {
    objectName: "HauptFenster"
}
