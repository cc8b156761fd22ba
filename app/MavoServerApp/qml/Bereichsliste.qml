// The sidebar's list of areas in two sections, "Mediathek" (Mediathek, Suchen, Darstellung) and "Dienst"
// (Dienst, Lizenzen). A click chooses an area; Ctrl+click on the chosen one clears the selection, as in
// the platform's item views. The arrow keys walk through the areas; the list keeps the focus then.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

ListView {
    id: liste
    objectName: "bereichsliste"

    // The chosen area's raw value, empty for none.
    property string bereich
    // `perTaste`: chosen with the arrow keys rather than the mouse.
    signal gewaehlt(string neu, bool perTaste)

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    keyNavigationEnabled: true
    activeFocusOnTab: true
    currentIndex: indexVon(bereich)
    topMargin: 6

    // The width an entry needs uncut, at the text size in use: margins, symbol, spacing and the longest
    // label in the font the labels inherit.
    readonly property real noetigeBreite: {
        // Read so the width follows the font; advanceWidth() alone is no dependency.
        let text = mass.font.pixelSize * 0
        for (let i = 0; i < bereiche.count; ++i)
            text = Math.max(text, mass.advanceWidth(Texte.t(bereiche.get(i).titel)))
        return Math.ceil(14 + liste.symbolgroesse + 8 + text + 14 + 2)
    }
    // The symbols grow with the text.
    readonly property real symbolgroesse: 16 * liste.Massstab.wert
    FontMetrics {
        id: mass
        font: Schrift.gestuft("body", liste.Massstab.wert)
    }

    function indexVon(roh) {
        for (let i = 0; i < bereiche.count; ++i)
            if (bereiche.get(i).bereich === roh)
                return i
        return -1
    }

    Keys.onUpPressed: if (currentIndex > 0) gewaehlt(bereiche.get(currentIndex - 1).bereich, true)
    Keys.onDownPressed: if (currentIndex < bereiche.count - 1) gewaehlt(bereiche.get(Math.max(currentIndex, -1) + 1).bereich, true)

    model: ListModel {
        id: bereiche
        ListElement { bereich: "mediathek"; titel: "Mediathek"; symbol: "square.stack"; abschnitt: "Mediathek" }
        ListElement { bereich: "suchen"; titel: "Suchen"; symbol: "magnifyingglass"; abschnitt: "Mediathek" }
        ListElement { bereich: "zeilen"; titel: "Darstellung"; symbol: "paintpalette"; abschnitt: "Mediathek" }
        ListElement { bereich: "dienst"; titel: "Dienst"; symbol: "gearshape"; abschnitt: "Dienst" }
        ListElement { bereich: "lizenzen"; titel: "Lizenzen"; symbol: "doc.text"; abschnitt: "Dienst" }
    }

    section.property: "abschnitt"
    section.delegate: Label {
        required property string section
        objectName: "abschnitt." + section
        width: ListView.view.width
        leftPadding: 12
        topPadding: 10
        bottomPadding: 4
        text: Texte.t(section)
        textFormat: Text.PlainText
        font: Schrift.gestuft("caption", Massstab.wert, true)
        color: Stil.sekundaer(palette.windowText)
    }

    delegate: Item {
        id: zeile
        required property int index
        required property string bereich
        required property string titel
        required property string symbol
        readonly property bool gewaehlt: ListView.isCurrentItem

        objectName: "bereich." + bereich
        width: ListView.view.width
        // The row grows with the text size.
        implicitHeight: Math.max(30, bereichstext.implicitHeight + 12)
        Accessible.role: Accessible.ListItem
        Accessible.name: Texte.t(titel)
        Accessible.selected: gewaehlt

        Rectangle {
            anchors.fill: parent
            anchors.leftMargin: 6
            anchors.rightMargin: 6
            radius: 5
            color: zeile.gewaehlt ? palette.highlight
                                  : (maus.containsMouse ? Stil.quartaer(palette.windowText) : "transparent")
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 8
            Symbol {
                objectName: "symbol"
                name: zeile.symbol
                // Never squeezed by a long label: the label gives way.
                Layout.preferredWidth: liste.symbolgroesse
                Layout.minimumWidth: liste.symbolgroesse
                Layout.preferredHeight: liste.symbolgroesse
                primaer: zeile.gewaehlt ? palette.highlightedText : palette.highlight
            }
            Label {
                id: bereichstext
                objectName: "bereichstext"
                Layout.fillWidth: true
                text: Texte.t(zeile.titel)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: zeile.gewaehlt ? palette.highlightedText : palette.windowText
            }
        }

        MouseArea {
            id: maus
            anchors.fill: parent
            hoverEnabled: true
            onClicked: klick => {
                liste.forceActiveFocus()
                const leeren = (klick.modifiers & Qt.ControlModifier) && zeile.gewaehlt
                liste.gewaehlt(leeren ? "" : zeile.bereich, false)
            }
        }
    }
}
