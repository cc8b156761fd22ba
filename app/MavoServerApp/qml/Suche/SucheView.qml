// Placeholder of the search area until it is built: its field edits the window's search term.
import QtQuick
import QtQuick.Controls
import Mavo.UI

Item {
    objectName: "SucheView"

    property string suchbegriff
    property Pfad pfad

    TextField {
        objectName: "suchfeld"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        text: parent.suchbegriff
        onTextEdited: parent.suchbegriff = text
    }
}
