// Waiting for the service (setting up, reading in): a spinner, the stage's text as the model gives it,
// and the same hint for every stage.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

Item {
    id: fortschritt

    property string text

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width, 460)
        spacing: 18

        BusyIndicator {
            objectName: "spinner"
            Layout.alignment: Qt.AlignHCenter
            running: true
        }
        Label {
            objectName: "stufe"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: parent.width
            text: fortschritt.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Stil.sekundaer(palette.windowText)
        }
        Label {
            objectName: "hinweis"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 420
            Layout.preferredWidth: Math.min(420, implicitWidth)
            text: Texte.t("Das kann beim ersten Mal ein paar Minuten dauern — die Filme werden einmal durchgesehen.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Schrift.gestuft("callout", Massstab.wert)
            color: Stil.tertiaer(palette.windowText)
        }
    }
}
