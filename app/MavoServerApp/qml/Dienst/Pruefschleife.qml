// The pane's re-check while it waits for something outside (reading in, a permission): 5 s after it comes
// on screen and 5 s after its previous check ended, one check of the setup model. Only one check of its
// own at a time; gone from the screen, it starts none (a check under way completes in the model). The wait
// is on the real clock, not the scene's.
import QtQuick
import Mavo.UI
import Mavo.Server

Item {
    id: schleife

    // The number of the own check under way, 0 when waiting.
    property int auftrag: 0
    // How many checks it has started (for tests).
    property int pruefungen: 0

    // The wait starts again from now; a check under way is awaited first.
    function neuStart() {
        if (auftrag === 0)
            warte.starte()
    }

    Component.onCompleted: warte.starte()

    Warteuhr {
        id: warte
        intervall: 5000
        onAbgelaufen: {
            ++schleife.pruefungen
            schleife.auftrag = Einrichtung.pruefe()
        }
    }

    Connections {
        target: Einrichtung
        function onBeendet(nummer) {
            if (nummer !== schleife.auftrag)
                return
            schleife.auftrag = 0
            warte.starte()
        }
    }
}
