// Applies the stored appearance to its content: the light or dark palette in every colour group ("system"
// keeps the platform's) with its window colour as the ground behind the content, the accent colour as
// highlight (none for "weiss"), the text scale as Massstab.wert and as the body font that every control
// inside inherits, and for "black" a black ground and a black window.
import QtQuick
import QtQuick.Controls
import Mavo.UI

Control {
    id: erscheinung

    default property alias inhalt: behaelter.data
    // False while going: the window gets its colour back.
    property bool lebt: true

    Component.onDestruction: lebt = false

    Massstab.wert: Einstellungen.massstab
    font: Schrift.gestuft("body", Einstellungen.massstab)
    padding: 0

    // Each group on its own: a disabled control reads its colours from the disabled group, an inactive
    // window's from the inactive one.
    function wendeFarbenAn() {
        const farben = Einstellungen.farben
        for (const gruppe of ["active", "inactive", "disabled"]) {
            const ziel = erscheinung.palette[gruppe]
            const quelle = farben[gruppe]
            for (const rolle in quelle)
                ziel[rolle] = quelle[rolle]
        }
    }
    Component.onCompleted: wendeFarbenAn()
    Connections {
        target: Einstellungen
        function onFarbenChanged() { erscheinung.wendeFarbenAn() }
    }

    background: Rectangle {
        objectName: "grund"
        color: Einstellungen.schwarz ? "black" : erscheinung.palette.window
    }

    contentItem: Item {
        id: behaelter
    }

    Binding {
        target: erscheinung.Window.window
        when: erscheinung.lebt && Einstellungen.schwarz && erscheinung.Window.window !== null
        property: "color"
        value: "black"
        restoreMode: Binding.RestoreBindingOrValue
    }
}
