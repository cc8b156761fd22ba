// The status strip at the foot of the sidebar: a dot, green only while the library service answers, with
// "Läuft." or "Nicht eingerichtet"; below it the connected library's title count, only with an overview, and
// why settings are not kept when another user's folder stands where they are stored.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

Item {
    id: leiste
    objectName: "zustandsleiste"

    // The service answers (the setup model's step is `laeuft`).
    property bool laeuft: Einrichtung.schritt === "laeuft"
    // The overview's title count; undefined without an overview.
    property var titelzahl: undefined

    implicitHeight: spalte.implicitHeight + 10
    implicitWidth: spalte.implicitWidth + 24

    ColumnLayout {
        id: spalte
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 4

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Stil.quartaer(palette.windowText)
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Rectangle {
                objectName: "zustandspunkt"
                implicitWidth: 8
                implicitHeight: 8
                radius: 4
                // The system green and orange in the appearance's shades, each standing out from its ground.
                color: leiste.laeuft ? Einstellungen.gruen : Einstellungen.orange
            }
            Label {
                objectName: "zustandstext"
                Layout.fillWidth: true
                text: leiste.laeuft ? Texte.t("Läuft.") : Texte.t("Nicht eingerichtet")
                textFormat: Text.PlainText
                font: Schrift.gestuft("caption", Massstab.wert)
                // At a large text size the strip takes a second line rather than cutting the state.
                wrapMode: Text.Wrap
            }
        }

        Label {
            objectName: "titelzahl"
            Layout.fillWidth: true
            visible: leiste.titelzahl !== undefined
            text: visible ? Texte.f("%lld Titel", Texte.zahl(leiste.titelzahl)) : ""
            textFormat: Text.PlainText
            font: Schrift.gestuft("caption2", Massstab.wert)
            color: Stil.sekundaer(palette.windowText)
            wrapMode: Text.Wrap
        }

        Label {
            objectName: "einstellungenVerweigert"
            Layout.fillWidth: true
            visible: Einstellungen.verweigert !== ""
            text: Einstellungen.verweigert
            textFormat: Text.PlainText
            font: Schrift.gestuft("caption2", Massstab.wert)
            color: Einstellungen.orange
            wrapMode: Text.Wrap
        }
    }
}
