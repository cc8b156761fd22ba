// The appearance settings as one form section: the brightness picker, the accent colour swatches and the
// text-size picker. Every choice is stored at once and takes effect in every window.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

ColumnLayout {
    id: ansicht

    spacing: 12
    // The swatches grow with the text.
    readonly property real m: Massstab.wert

    Label {
        objectName: "titel"
        text: Texte.t("erscheinung.titel")
        textFormat: Text.PlainText
        font.bold: true
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        Label {
            text: Texte.t("erscheinung.helligkeit")
            textFormat: Text.PlainText
        }
        Auswahl {
            objectName: "helligkeit"
            Layout.fillWidth: true
            model: Einstellungen.appearances.map(raw => ({ raw: raw, name: Einstellungen.appearanceName(raw) }))
            textRole: "name"
            valueRole: "raw"
            currentIndex: Einstellungen.appearanceIndex
            onActivated: index => Einstellungen.appearance = Einstellungen.appearances[index]
        }
    }

    // A plain column, not a layout: the grid's height follows its width at once, whereas a layout kept the
    // room of rows that its first, narrower pass had counted.
    Column {
        Layout.fillWidth: true
        spacing: 10

        Label {
            text: Texte.t("erscheinung.akzent")
            textFormat: Text.PlainText
        }

        Grid {
            id: raster
            objectName: "farben"
            width: parent.width
            // Adaptive columns: as many of at least 40 (at the text size) as fit, 6 apart.
            readonly property int spalten: Math.max(1, Math.floor((width + columnSpacing) / (40 * ansicht.m + columnSpacing)))
            readonly property real zellbreite: (width - (spalten - 1) * columnSpacing) / spalten
            topPadding: 2 * ansicht.m
            bottomPadding: 2 * ansicht.m
            columns: spalten
            columnSpacing: 6
            rowSpacing: 12 * ansicht.m

            Repeater {
                model: Einstellungen.accentColors

                AbstractButton {
                    id: muster
                    required property string modelData
                    readonly property bool gewaehlt: Einstellungen.accentColor === modelData
                    objectName: "farbe." + modelData
                    readonly property real kreisgroesse: 26 * ansicht.m
                    width: raster.zellbreite
                    height: kreisgroesse
                    Accessible.name: Einstellungen.accentName(modelData)
                    onClicked: Einstellungen.accentColor = modelData

                    contentItem: Item {
                        Rectangle {
                            objectName: "kreis"
                            width: muster.kreisgroesse
                            height: muster.kreisgroesse
                            radius: width / 2
                            color: Einstellungen.accentFarbe(muster.modelData)
                            border.width: 0.5
                            border.color: Stil.tertiaer(palette.windowText)
                        }
                        Rectangle {
                            objectName: "ring"
                            visible: muster.gewaehlt
                            x: -4 * ansicht.m
                            y: -4 * ansicht.m
                            width: muster.kreisgroesse + 8 * ansicht.m
                            height: width
                            radius: width / 2
                            color: "transparent"
                            border.width: 2 * ansicht.m
                            border.color: Stil.primaer(palette.windowText)
                        }
                    }
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        Label {
            text: Texte.t("erscheinung.groesse")
            textFormat: Text.PlainText
        }
        Auswahl {
            objectName: "groesse"
            Layout.fillWidth: true
            model: Massstab.stufen.map(wert => ({ wert: wert, name: Einstellungen.prozent(wert) }))
            textRole: "name"
            valueRole: "wert"
            currentIndex: Einstellungen.massstabIndex
            onActivated: index => Einstellungen.massstab = Massstab.stufen[index]
        }
    }

    Label {
        objectName: "hinweis"
        Layout.fillWidth: true
        text: Texte.t("erscheinung.hinweis")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Stil.sekundaer(palette.windowText)
    }
}
