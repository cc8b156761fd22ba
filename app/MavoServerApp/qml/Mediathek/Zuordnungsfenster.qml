// The match correction in a modal window of its own, 560 by 460 at text size 100 % and larger by the text
// size (within the screen); it closes after a save or on "Abbrechen" and goes away with everything it still
// waits for. A window of its own, so the stored appearance is applied here as in the main window.
import QtQuick
import QtQuick.Window
import Mavo.UI

Window {
    id: fenster
    objectName: "zuordnungsfenster"

    property var ziel
    signal berichtigt()

    readonly property real massstab: Einstellungen.massstab
    function aufDemSchirm(wert, verfuegbar) {
        return Math.round(verfuegbar > 0 ? Math.min(wert * massstab, verfuegbar) : wert * massstab)
    }
    readonly property int breite: aufDemSchirm(560, Screen.desktopAvailableWidth)
    readonly property int hoehe: aufDemSchirm(460, Screen.desktopAvailableHeight)

    width: breite
    height: hoehe
    minimumWidth: breite
    maximumWidth: breite
    minimumHeight: hoehe
    maximumHeight: hoehe
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    title: Texte.t("Zuordnung berichtigen")
    color: Einstellungen.farben.active.window

    Erscheinungsbild {
        anchors.fill: parent

        ZuordnungView {
            anchors.fill: parent
            ziel: fenster.ziel
            onBerichtigt: fenster.berichtigt()
            onSchliessen: fenster.close()
        }
    }

    onClosing: fenster.destroy()
}
