// The watch marks over a tile: a progress stripe along the bottom edge and a check mark in the top
// trailing corner. Laid over the content (anchors.fill), not clipped by it.
import QtQuick
import Mavo.UI

Item {
    id: marken

    // The watched fraction; no stripe when undefined. Not clamped.
    property var anteil
    property bool gesehen
    property color farbe
    property real streifen
    // Pixel size of the check mark.
    property real hakengroesse
    property real hakenabstand
    readonly property bool hatAnteil: anteil !== undefined && anteil !== null

    Rectangle {
        objectName: "streifen"
        visible: marken.hatAnteil
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: marken.streifen
        color: Qt.rgba(0, 0, 0, 0.55)

        Rectangle {
            objectName: "balken"
            height: parent.height
            width: marken.hatAnteil ? Regeln.balkenbreite(marken.width, Number(marken.anteil), marken.streifen) : 0
            color: marken.farbe
        }
    }

    Symbol {
        objectName: "haken"
        visible: marken.gesehen
        name: "checkmark.circle.fill"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: marken.hakenabstand
        width: marken.hakengroesse
        height: marken.hakengroesse
        primaer: marken.farbe
        sekundaer: Qt.rgba(0, 0, 0, 0.55)
    }
}
