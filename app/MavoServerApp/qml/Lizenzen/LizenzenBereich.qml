// The "Lizenzen" area: the acknowledgements of this application. The list lies in its own StackView so
// that a chosen record's page is pushed inside the area. Above it a bar with the page's title (the list's,
// or the opened record's name) and, on a record's page, the way back; Escape, Backspace and Alt+Left go
// back as well.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

Item {
    id: bereich

    readonly property alias stapel: stapel

    function zurueck() {
        if (stapel.depth > 1) stapel.pop()
    }
    // Back to the list.
    function zurWurzel() {
        if (stapel.depth > 1) stapel.pop(null)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            objectName: "lizenzleiste"
            Layout.fillWidth: true

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: stapel.depth > 1 ? 0 : 16
                spacing: 4

                ToolButton {
                    objectName: "lizenzZurueck"
                    visible: stapel.depth > 1
                    Accessible.name: Texte.t("Zurück")
                    ToolTip.visible: hovered
                    ToolTip.text: Texte.t("Zurück")
                    onClicked: bereich.zurueck()
                    contentItem: Symbol {
                        name: "chevron.right"
                        rotation: 180
                        implicitWidth: 16 * Massstab.wert
                        implicitHeight: 16 * Massstab.wert
                        primaer: palette.buttonText
                    }
                }
                Label {
                    objectName: "lizenzTitel"
                    Layout.fillWidth: true
                    text: stapel.currentItem && stapel.currentItem.title !== undefined ? stapel.currentItem.title : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Schrift.gestuft("headline", Massstab.wert, true)
                }
            }
        }

        StackView {
            id: stapel
            objectName: "lizenzstapel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            initialItem: LizenzenView {
                objectName: "LizenzenView"
                bausteine: Lizenzen.mac
            }
        }
    }

    Shortcut {
        sequences: ["Escape", "Backspace", "Alt+Left"]
        enabled: stapel.depth > 1
        onActivated: bereich.zurueck()
    }
}
