// The match correction in a modal window of its own, 560 by 460; it closes after a save or on "Abbrechen"
// and goes away with everything it still waits for.
import QtQuick
import QtQuick.Window
import Mavo.UI

Window {
    id: fenster
    objectName: "zuordnungsfenster"

    property var ziel
    signal berichtigt()

    width: 560
    height: 460
    minimumWidth: 560
    maximumWidth: 560
    minimumHeight: 460
    maximumHeight: 460
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    title: Texte.t("Zuordnung berichtigen")
    color: palette.window

    ZuordnungView {
        anchors.fill: parent
        ziel: fenster.ziel
        onBerichtigt: fenster.berichtigt()
        onSchliessen: fenster.close()
    }

    onClosing: fenster.destroy()
}
