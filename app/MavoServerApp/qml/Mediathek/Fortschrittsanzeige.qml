// A progress indicator with an optional label below it, centred in the space it is given.
import QtQuick
import QtQuick.Controls
import Mavo.UI

Item {
    id: anzeige

    property string text

    Column {
        anchors.centerIn: parent
        spacing: 10

        BusyIndicator {
            objectName: "spinner"
            anchors.horizontalCenter: parent.horizontalCenter
            running: anzeige.visible
        }
        Label {
            objectName: "spinnerText"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: anzeige.text !== ""
            text: anzeige.text
            textFormat: Text.PlainText
            color: Stil.sekundaer(palette.windowText)
        }
    }
}
