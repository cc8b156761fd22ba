// The detail's column of facts: series line, title, capsules in a flow, the start buttons, the failure
// line, the overview, the credits and the tracks with the subtitle choice, the route and the path.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI
import Mavo.Server

ColumnLayout {
    id: spalte
    property Titelsteuerung steuerung
    readonly property real m: Massstab.wert
    // The column's width when nothing limits it: its widest part with every text on one line. It does not
    // follow the width the column is given (the overview's own implicit width would).
    readonly property real idealbreite: Math.max(serienzeile.implicitWidth, titelMass.advanceWidth,
                                                 kapselfluss.implicitWidth, knoepfe.implicitWidth,
                                                 fehlerzeile.visible ? fehlerzeile.implicitWidth : 0,
                                                 ueberblickMass.advanceWidth, besetzungMass.advanceWidth,
                                                 spuren.implicitWidth)
    // Where the start buttons end, from the column's top: the detail keeps them on its first screen.
    readonly property real bisKnoepfe: knoepfe.y + knoepfe.height
    spacing: 16

    TextMetrics { id: titelMass; font: titel.font; text: titel.text }
    TextMetrics { id: ueberblickMass; font: ueberblick.font; text: ueberblick.visible ? ueberblick.text : "" }
    TextMetrics { id: besetzungMass; font: besetzung.font; text: besetzung.text }

    ColumnLayout {
        spacing: 6
        Layout.fillWidth: true
        Label {
            id: serienzeile
            objectName: "serienzeile"
            visible: text !== ""
            text: steuerung.serie
            textFormat: Text.PlainText
            font: Schrift.gestuft("caption", spalte.m, true)
            opacity: 0.7
        }
        Label {
            id: titel
            objectName: "titel"
            Layout.fillWidth: true
            text: steuerung.titel
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Schrift.gestuft("title", spalte.m, true)
        }
        FlussZeile {
            id: kapselfluss
            objectName: "kapseln"
            Layout.fillWidth: true
            spalt: 8
            zeilenabstand: 6
            Repeater {
                model: steuerung.kapseln
                Rectangle {
                    required property string modelData
                    objectName: "kapsel"
                    implicitWidth: kapseltext.implicitWidth + 16
                    implicitHeight: kapseltext.implicitHeight + 8
                    radius: height / 2
                    color: Qt.rgba(0.5, 0.5, 0.5, 0.18)
                    Label {
                        id: kapseltext
                        anchors.centerIn: parent
                        text: modelData
                        textFormat: Text.PlainText
                        font: Schrift.gestuft("caption", spalte.m)
                    }
                }
            }
        }
    }

    RowLayout {
        id: knoepfe
        spacing: 10
        Button {
            id: abspielen
            objectName: "abspielen"
            highlighted: true
            text: steuerung.starttext
            icon.source: "qrc:/qt-project.org/imports/Mavo/UI/symbole/play.fill.svg"
            icon.color: palette.buttonText
            icon.width: 16 * spalte.m
            icon.height: 16 * spalte.m
            // While a start runs (the address of a converted title takes a while) a spinner stands in the
            // symbol's place, the text where it was.
            display: steuerung.startLaeuft ? AbstractButton.TextOnly : AbstractButton.TextBesideIcon
            leftPadding: padding + (steuerung.startLaeuft ? icon.width + spacing : 0)
            onClicked: steuerung.starte(steuerung.fortsetzenAb)
            BusyIndicator {
                objectName: "startWartet"
                running: steuerung.startLaeuft
                visible: running
                padding: 0
                x: abspielen.padding
                y: (abspielen.height - height) / 2
                width: abspielen.icon.width
                height: abspielen.icon.height
                palette.text: abspielen.palette.buttonText
            }
        }
        Button {
            objectName: "vonVorn"
            visible: steuerung.fortsetzenAb > 0
            text: Texte.t("Von vorn")
            icon.source: "qrc:/qt-project.org/imports/Mavo/UI/symbole/gobackward.svg"
            icon.color: palette.buttonText
            icon.width: 16 * spalte.m
            icon.height: 16 * spalte.m
            onClicked: steuerung.starte(0)
        }
    }

    RowLayout {
        id: fehlerzeile
        objectName: "fehlerzeile"
        visible: steuerung.fehlermeldung !== ""
        spacing: 6
        Symbol { name: "exclamationmark.triangle"; implicitWidth: 14 * spalte.m; implicitHeight: 14 * spalte.m
                 primaer: Einstellungen.orange }
        TextEdit {
            objectName: "fehlermeldung"
            text: steuerung.fehlermeldung
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            color: Einstellungen.orange
        }
    }

    AufklappbarerText {
        id: ueberblick
        objectName: "ueberblick"
        Layout.fillWidth: true
        visible: steuerung.ueberblick !== ""
        text: steuerung.ueberblick
        zeilen: 5
        font: Schrift.gestuft("callout", spalte.m)
    }

    ColumnLayout {
        objectName: "mitwirkende"
        visible: steuerung.regie !== "" || steuerung.besetzung !== ""
        spacing: 4
        Label { visible: text !== ""; text: steuerung.regie; textFormat: Text.PlainText; opacity: 0.7
                font: Schrift.gestuft("footnote", spalte.m) }
        Label { id: besetzung; visible: text !== ""; text: steuerung.besetzung; textFormat: Text.PlainText; opacity: 0.7
                wrapMode: Text.Wrap; Layout.fillWidth: true; font: Schrift.gestuft("footnote", spalte.m) }
    }

    ColumnLayout {
        id: spuren
        objectName: "spuren"
        spacing: 6
        Layout.fillWidth: true
        // Only above tracks: an item without stream information or subtitles has none to head.
        Label {
            objectName: "spurenKopf"
            visible: steuerung.tonzeilen.length > 0 || steuerung.untertitelwahl.length > 0 || steuerung.weg !== ""
            text: Texte.t("Spuren")
            font: Schrift.gestuft("headline", spalte.m, true)
        }
        Repeater {
            model: steuerung.tonzeilen
            Label { required property string modelData; text: modelData; textFormat: Text.PlainText
                    font: Schrift.gestuft("subheadline", spalte.m) }
        }
        // The choice with its label, as the platform's menu pickers show it.
        RowLayout {
            visible: steuerung.untertitelwahl.length > 0
            spacing: 8
            Label {
                objectName: "untertitelLabel"
                text: Texte.t("Untertitel")
                textFormat: Text.PlainText
                font: Schrift.gestuft("subheadline", spalte.m)
            }
            Auswahl {
                objectName: "untertitelwahl"
                Layout.maximumWidth: 320 * spalte.m
                Layout.preferredWidth: Math.min(implicitWidth, 320 * spalte.m)
                Accessible.name: Texte.t("Untertitel")
                model: steuerung.untertitelwahl
                textRole: "text"
                valueRole: "id"
                currentIndex: {
                    for (var i = 0; i < steuerung.untertitelwahl.length; ++i)
                        if (steuerung.untertitelwahl[i].id === steuerung.gewaehlterUntertitel)
                            return i
                    return 0
                }
                onActivated: steuerung.waehleUntertitel(currentValue)
            }
        }
        Label {
            objectName: "weg"
            visible: text !== ""
            Layout.topMargin: 4
            text: steuerung.weg
            textFormat: Text.PlainText
            opacity: 0.7
            font: Schrift.gestuft("subheadline", spalte.m)
        }
        TextEdit {
            objectName: "pfad"
            text: steuerung.pfad
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            color: Stil.tertiaer(palette.windowText)
            font: Schrift.gestuft("caption2", spalte.m)
        }
    }
}
