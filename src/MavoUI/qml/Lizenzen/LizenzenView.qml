// The acknowledgements: an introduction, then one row per record with its name, version, licence and
// purpose. Choosing a row opens the record's page: pushed onto the StackView the list lies in, and told
// through `gewaehlt`.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

ListView {
    id: liste

    property var bausteine: []
    readonly property string title: Texte.t("lizenzen.titel")
    property color farbe: palette.windowText

    signal gewaehlt(var baustein)

    function oeffne(baustein) {
        gewaehlt(baustein)
        if (liste.StackView.view)
            liste.StackView.view.push(seite, { baustein: baustein })
    }

    clip: true
    model: bausteine
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Component {
        id: seite
        LizenztextView {}
    }

    // Whether the list was at its start when last moved. The introduction wraps once the width is known and
    // grows upwards; the list then goes back to its start instead of cutting the first line.
    property bool amAnfang: true
    onContentYChanged: amAnfang = contentY <= originY - topMargin + 1
    function halteAnfang() {
        if (amAnfang) positionViewAtBeginning()
    }

    header: Item {
        width: liste.width
        height: einleitung.implicitHeight + 24
        // After the layout pass that changed it, not inside it.
        onHeightChanged: Qt.callLater(liste.halteAnfang)

        Text {
            id: einleitung
            objectName: "einleitung"
            x: 16
            y: 12
            width: parent.width - 32
            text: Texte.t("lizenzen.einleitung")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Schrift.gestuft("callout", liste.Massstab.wert)
            color: Stil.sekundaer(liste.farbe)
        }
    }

    delegate: ItemDelegate {
        id: zeile
        objectName: "zeile"

        required property var modelData
        required property int index

        width: ListView.view.width
        leftPadding: 16
        rightPadding: 16
        topPadding: 4 + 6
        bottomPadding: 4 + 6
        Accessible.name: modelData.name

        contentItem: ColumnLayout {
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Text {
                    objectName: "name"
                    text: zeile.modelData.name
                    textFormat: Text.PlainText
                    font: Schrift.gestuft("headline", liste.Massstab.wert, true)
                    color: liste.farbe
                }
                Text {
                    objectName: "fassung"
                    visible: zeile.modelData.fassung !== null && zeile.modelData.fassung !== undefined
                    text: visible ? zeile.modelData.fassung : ""
                    textFormat: Text.PlainText
                    font: Schrift.gestuft("body", liste.Massstab.wert)
                    color: Stil.sekundaer(liste.farbe)
                }
                Item {
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "lizenz"
                    text: zeile.modelData.lizenz
                    textFormat: Text.PlainText
                    font: Schrift.gestuft("body", liste.Massstab.wert)
                    color: Stil.sekundaer(liste.farbe)
                }
            }
            Text {
                objectName: "zweck"
                Layout.fillWidth: true
                text: zeile.modelData.zweck
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Schrift.gestuft("footnote", liste.Massstab.wert)
                color: Stil.sekundaer(liste.farbe)
            }
        }

        onClicked: liste.oeffne(modelData)
    }
}
