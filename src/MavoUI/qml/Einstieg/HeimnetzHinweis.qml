// The card shown while libraries cannot be searched for on the local network (Avahi out of reach): it
// says so and offers a renewed search, which also runs whenever the application becomes active again.
// While the search can run it takes no room and draws nothing.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

Item {
    id: hinweis

    readonly property var modell: Kontext.modell
    readonly property bool gezeigt: modell !== null && !modell.heimnetzErlaubt
    // The width offered: the card takes 420 of it, or all of it when there is less.
    property real raum: parent ? parent.width : 420
    property color farbe: palette.windowText

    implicitWidth: gezeigt ? Math.min(420, raum) : 0
    implicitHeight: gezeigt ? spalte.implicitHeight + 2 * 18 : 0
    visible: gezeigt

    Rectangle {
        objectName: "grund"
        anchors.fill: parent
        radius: 14
        color: Qt.rgba(1, 0.584, 0, 0.12)
    }

    ColumnLayout {
        id: spalte
        x: 18
        y: 18
        width: hinweis.width - 2 * 18
        spacing: 10

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 6

            Symbol {
                name: "wifi.exclamationmark"
                implicitWidth: titel.font.pixelSize
                implicitHeight: implicitWidth
                primaer: hinweis.farbe
            }
            Text {
                id: titel
                objectName: "titel"
                Layout.maximumWidth: spalte.width - font.pixelSize - 6
                text: Texte.t("heimnetz.verwehrt.titel")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Schrift.gestuft("headline", hinweis.Massstab.wert, true)
                color: hinweis.farbe
            }
        }
        Text {
            objectName: "text"
            Layout.fillWidth: true
            text: Texte.t("heimnetz.verwehrt.text")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Schrift.gestuft("callout", hinweis.Massstab.wert)
            color: Stil.sekundaer(hinweis.farbe)
        }
        Button {
            id: knopf
            objectName: "knopf"
            Layout.alignment: Qt.AlignHCenter
            text: Texte.t("heimnetz.verwehrt.oeffnen")
            font: Schrift.gestuft("body", hinweis.Massstab.wert)
            leftPadding: 14 * hinweis.Massstab.wert
            rightPadding: 14 * hinweis.Massstab.wert
            topPadding: 5 * hinweis.Massstab.wert
            bottomPadding: 5 * hinweis.Massstab.wert
            // Filled with the accent colour, as the card's one action; its text in the colour the palette
            // chose to read on that accent, drawn on exactly that colour.
            background: Rectangle {
                radius: 6
                color: knopf.down ? Qt.darker(hinweis.palette.highlight, 1.15) : hinweis.palette.highlight
            }
            contentItem: Text {
                text: knopf.text
                textFormat: Text.PlainText
                font: knopf.font
                color: hinweis.palette.highlightedText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: hinweis.modell.sucheNachErlaubnisNeu()
        }
    }

    // Back in the application: look again. The state found when the card appears triggers nothing.
    Connections {
        target: Qt.application
        enabled: hinweis.gezeigt
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                hinweis.modell.sucheNachErlaubnisNeu()
        }
    }
}
