// Placeholder of a pushed page until the destinations are built: one target of the path.
import QtQuick
import Mavo.UI

Item {
    objectName: "ZielView"

    // The target this page shows.
    property var ziel
    property Pfad pfad
}
