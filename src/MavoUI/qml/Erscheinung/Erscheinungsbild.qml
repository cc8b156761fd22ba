// Applies the stored appearance to its content: the light or dark palette ("system" keeps the platform's),
// the accent colour as highlight (none for "weiss"), the text scale as Massstab.wert, and for "black" a
// black ground behind the content and a black window.
import QtQuick
import Mavo.UI

Item {
    id: erscheinung

    default property alias inhalt: behaelter.data
    // False while going: the window gets its colour back.
    property bool lebt: true

    Component.onDestruction: lebt = false

    Massstab.wert: Einstellungen.massstab

    palette.window: Einstellungen.farben.window
    palette.windowText: Einstellungen.farben.windowText
    palette.base: Einstellungen.farben.base
    palette.alternateBase: Einstellungen.farben.alternateBase
    palette.text: Einstellungen.farben.text
    palette.button: Einstellungen.farben.button
    palette.buttonText: Einstellungen.farben.buttonText
    palette.brightText: Einstellungen.farben.brightText
    palette.highlight: Einstellungen.farben.highlight
    palette.highlightedText: Einstellungen.farben.highlightedText
    palette.toolTipBase: Einstellungen.farben.toolTipBase
    palette.toolTipText: Einstellungen.farben.toolTipText
    palette.link: Einstellungen.farben.link
    palette.linkVisited: Einstellungen.farben.linkVisited
    palette.light: Einstellungen.farben.light
    palette.midlight: Einstellungen.farben.midlight
    palette.mid: Einstellungen.farben.mid
    palette.dark: Einstellungen.farben.dark
    palette.shadow: Einstellungen.farben.shadow

    Rectangle {
        objectName: "schwarzerGrund"
        anchors.fill: parent
        visible: Einstellungen.schwarz
        color: "black"
    }

    Item {
        id: behaelter
        anchors.fill: parent
    }

    Binding {
        target: erscheinung.Window.window
        when: erscheinung.lebt && Einstellungen.schwarz && erscheinung.Window.window !== null
        property: "color"
        value: "black"
        restoreMode: Binding.RestoreBindingOrValue
    }
}
