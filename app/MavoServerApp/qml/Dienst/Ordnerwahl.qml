// The desktop's folder chooser: one folder, confirmed with "Hinzufügen"; a cancel calls nothing.
import QtQuick
import QtQuick.Dialogs
import Mavo.UI
import Mavo.Server

Item {
    id: wahl

    property var fertig: null

    function waehle(wennGewaehlt) {
        fertig = wennGewaehlt
        dialog.open()
    }

    FolderDialog {
        id: dialog
        title: Texte.t("Welchen Ordner soll Mavo mitlesen?")
        acceptLabel: Texte.t("Hinzufügen")
        onAccepted: {
            const f = wahl.fertig
            wahl.fertig = null
            const pfad = Dienstbereich.lokalerPfad(selectedFolder)
            if (f && pfad.length > 0)
                f(pfad)
        }
        onRejected: wahl.fertig = null
    }
}
