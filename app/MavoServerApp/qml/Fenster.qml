// The main window "Mavo Pro Server": at least 860×560, 1100×760 at first, the stored appearance applied
// once over the whole content. The window's own font follows the text size too: menus, pop-ups of choice
// boxes, dialogs and tool tips take theirs from the window, not from the content.
import QtQuick
import QtQuick.Controls
import Mavo.UI
import Mavo.Server

ApplicationWindow {
    id: fenster
    objectName: "hauptfenster"

    title: Texte.t("Mavo Pro Server")
    width: 1100
    height: 760
    minimumWidth: 860
    minimumHeight: 560
    font: Schrift.gestuft("body", Einstellungen.massstab)

    Erscheinungsbild {
        anchors.fill: parent

        Fensterinhalt {
            anchors.fill: parent
        }
    }
}
