// The running view's footer: the address other devices reach the service at (selectable, only when there
// is one) and "Dienst anhalten", which stops the service without asking and then checks again.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

RowLayout {
    id: fuss
    objectName: "fuss"

    // The stop under way, 0 when none.
    property int halt: 0

    Connections {
        target: Einrichtung
        function onBeendet(nummer) {
            if (nummer !== fuss.halt)
                return
            fuss.halt = 0
            Einrichtung.pruefe()
        }
    }

    TextEdit {
        objectName: "adresse"
        visible: Einrichtung.schritt === "laeuft" && Einrichtung.bestandAdresse.length > 0
        text: visible ? Einrichtung.bestandAdresse + ":7847" : ""
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        font: Schrift.gestuft("callout", Massstab.wert)
        color: Stil.tertiaer(palette.windowText)
        selectionColor: palette.highlight
        selectedTextColor: palette.highlightedText
    }
    Item {
        Layout.fillWidth: true
    }
    Button {
        objectName: "anhalten"
        text: Texte.t("Dienst anhalten")
        onClicked: fuss.halt = Einrichtung.haltAn()
    }
}
