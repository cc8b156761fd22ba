// The jump menu of a row: shown only with two or more jumps, labelled "ABC" (the box-set row: an ellipsis);
// choosing a jump reports the entry id of the tile to scroll to. The entries are made when the menu first
// opens: every row has such a button, and making up to 27 entries each would stall the home's making.
import QtQuick
import QtQuick.Controls
import Mavo.UI
import Mavo.Server

ToolButton {
    id: knopf
    objectName: "sprungknopf"

    // [{label, entryID}]
    property var spruenge: []
    property bool mitSymbol: false
    signal springe(string eintrag)

    visible: spruenge.length >= 2
    flat: true
    Accessible.name: Texte.t("Springen")
    onClicked: {
        eintraege.active = true
        menue.popup(knopf, 0, knopf.height)
    }

    contentItem: Item {
        implicitWidth: knopf.mitSymbol ? 18 * knopf.Massstab.wert : abc.implicitWidth
        implicitHeight: knopf.mitSymbol ? 18 * knopf.Massstab.wert : abc.implicitHeight
        Symbol {
            objectName: "sprungsymbol"
            anchors.centerIn: parent
            visible: knopf.mitSymbol
            name: "ellipsis"
            implicitWidth: 18 * knopf.Massstab.wert
            implicitHeight: 18 * knopf.Massstab.wert
            primaer: palette.buttonText
        }
        Label {
            id: abc
            objectName: "abc"
            anchors.centerIn: parent
            visible: !knopf.mitSymbol
            text: "ABC"
            textFormat: Text.PlainText
            font: Schrift.gestuft("footnote", knopf.Massstab.wert, true)
        }
    }

    Aktionsmenue {
        id: menue
        objectName: "sprungmenue"

        Instantiator {
            id: eintraege
            active: false
            model: knopf.spruenge
            delegate: MenuItem {
                required property var modelData
                text: modelData.label
                onTriggered: knopf.springe(modelData.entryID)
            }
            onObjectAdded: (index, object) => menue.insertItem(index, object)
            onObjectRemoved: (index, object) => menue.removeItem(object)
        }
    }
}
