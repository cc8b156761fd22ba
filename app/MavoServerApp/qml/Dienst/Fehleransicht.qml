// A failed setup or control step: the model's message as it is, and a retry that runs the ordinary check.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

Item {
    id: ansicht
    objectName: "fehlerAnsicht"

    property string text

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width, 460)
        spacing: 18

        Symbol {
            objectName: "symbol"
            Layout.alignment: Qt.AlignHCenter
            name: "exclamationmark.triangle"
            implicitWidth: 40
            implicitHeight: 40
            primaer: Einstellungen.orange
        }
        Label {
            objectName: "meldung"
            Layout.fillWidth: true
            text: ansicht.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        Button {
            objectName: "nochmal"
            Layout.alignment: Qt.AlignHCenter
            text: Texte.t("Nochmal versuchen")
            onClicked: Einrichtung.pruefe()
        }
    }
}
