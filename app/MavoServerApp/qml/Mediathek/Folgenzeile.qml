// One episode row of the series page: the still with its watch marks, the "N. title" line (at most two
// lines) and the runtime; the whole row is the click target.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

ItemDelegate {
    id: zeile

    // The row's values as the episode list gives them.
    required property string mediaID
    required property string titel
    required property string dauer
    required property string bild
    required property string ersatz
    required property var anteil
    required property bool gesehen
    readonly property real massstab: Massstab.wert

    topPadding: 4
    bottomPadding: 4
    leftPadding: 0
    rightPadding: 0
    background: Item {}

    contentItem: RowLayout {
        spacing: 14

        Item {
            objectName: "vorschau"
            Layout.preferredWidth: 140 * zeile.massstab
            Layout.preferredHeight: 79 * zeile.massstab
            Layout.alignment: Qt.AlignVCenter

            NetzBild {
                objectName: "standbild"
                anchors.fill: parent
                url: zeile.bild
                ersatzURL: zeile.ersatz
                eckenradius: 6
                clip: true
                platzhalter: Component {
                    Rectangle { color: Stil.quartaer(zeile.palette.windowText); radius: 6 }
                }
            }
            Kachelmarken {
                objectName: "marken"
                anchors.fill: parent
                anteil: zeile.anteil
                gesehen: zeile.gesehen
                farbe: zeile.palette.highlight
                streifen: 3
                hakengroesse: Schrift.groesse("caption")
                hakenabstand: 4
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 3

            Text {
                objectName: "titelzeile"
                Layout.fillWidth: true
                text: zeile.titel
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: Schrift.gestuft("body", zeile.massstab)
                color: zeile.palette.windowText
            }
            Text {
                objectName: "dauer"
                visible: zeile.dauer !== ""
                text: zeile.dauer
                textFormat: Text.PlainText
                font: Schrift.gestuft("caption", zeile.massstab)
                color: Stil.sekundaer(zeile.palette.windowText)
            }
        }
    }
}
