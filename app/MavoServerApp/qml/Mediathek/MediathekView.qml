// Placeholder of the library home until it is built: the area's root with the window's path.
import QtQuick
import Mavo.UI

Item {
    objectName: "MediathekView"

    property Pfad pfad
}
