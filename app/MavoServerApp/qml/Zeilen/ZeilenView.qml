// The area "Darstellung": the appearance settings, the stage switch with its note, and the home rows in the
// user's order, reordered by dragging and shown or hidden by their eye buttons, with a note below. Nothing is
// held here: Zeilenordnung follows the client model's row preferences and hands each change to it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

Item {
    id: ansicht
    objectName: "ZeilenView"

    readonly property alias ordnung: ordnung
    readonly property alias liste: liste

    Zeilenordnung {
        id: ordnung
    }

    ScrollView {
        id: rolle
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            x: 24
            width: rolle.availableWidth - 48
            spacing: 18

            Label {
                objectName: "titel"
                Layout.topMargin: 20
                text: Texte.t("Darstellung")
                textFormat: Text.PlainText
                font: Schrift.gestuft("title", Massstab.wert, true)
            }

            ErscheinungsbildView {
                Layout.fillWidth: true
            }

            GroupBox {
                Layout.fillWidth: true

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 8

                    Switch {
                        objectName: "buehne"
                        Layout.fillWidth: true
                        text: Texte.t("Weiterschauen oben")
                        font: Schrift.gestuft("body", Massstab.wert)
                        // The style draws its switch at one size: scaled with the text, the text moved
                        // aside by what the scaling adds.
                        indicator.scale: Massstab.wert
                        indicator.transformOrigin: Item.Left
                        spacing: 6 + indicator.width * (Massstab.wert - 1)
                        checked: ordnung.buehne
                        onToggled: {
                            ordnung.buehne = checked
                            // The switch always shows what the model holds.
                            checked = Qt.binding(() => ordnung.buehne)
                        }
                    }
                    Label {
                        objectName: "buehnenhinweis"
                        Layout.fillWidth: true
                        text: Texte.t("Oben in der Übersicht steht der Titel, bei dem es weitergeht, als großes Bild. Ausgeschaltet bleibt er in der Zeile „Weiterschauen“.")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Schrift.gestuft("callout", Massstab.wert)
                        color: Stil.sekundaer(palette.windowText)
                    }
                }
            }

            GroupBox {
                objectName: "zeilen"
                Layout.fillWidth: true
                title: Texte.t("Zeilen")

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 8

                    ListView {
                        id: liste
                        objectName: "zeilenliste"
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(260, contentHeight)
                        interactive: false
                        model: ordnung
                        // While a row is dragged: its place, and where it would go (before the row at that
                        // place; the row count for the end); -1 otherwise.
                        property int gezogen: -1
                        property int ziel: -1

                        delegate: Item {
                            id: zeile
                            required property int index
                            required property string art
                            required property string titel
                            required property bool versteckt
                            objectName: "zeile_" + art
                            width: liste.width
                            height: Math.max(36 * Massstab.wert, inhalt.implicitHeight + 12)
                            opacity: liste.gezogen === index ? 0.5 : 1

                            // The whole row can be dragged; the eye button sits above and takes its own clicks.
                            MouseArea {
                                id: griff
                                objectName: "griff"
                                anchors.fill: parent
                                cursorShape: Qt.OpenHandCursor
                                // The surrounding scroll view would take the drag for itself.
                                preventStealing: true
                                property real startY: 0
                                onPressed: mouse => { startY = mouse.y; liste.gezogen = -1; liste.ziel = -1 }
                                onPositionChanged: mouse => {
                                    if (liste.gezogen < 0 && Math.abs(mouse.y - startY) < 4) return
                                    liste.gezogen = zeile.index
                                    const p = mapToItem(liste.contentItem, mouse.x, mouse.y)
                                    const h = zeile.height
                                    liste.ziel = Math.max(0, Math.min(liste.count, Math.round(p.y / h)))
                                }
                                onReleased: {
                                    // The move rebuilds the rows, this one included: everything of the drag is
                                    // cleared before, nothing of this row is touched after.
                                    const von = liste.gezogen
                                    const nach = liste.ziel
                                    liste.gezogen = -1
                                    liste.ziel = -1
                                    if (von >= 0 && nach >= 0)
                                        ordnung.verschiebe(von, nach)
                                }
                                onCanceled: { liste.gezogen = -1; liste.ziel = -1 }
                            }

                            RowLayout {
                                id: inhalt
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.leftMargin: 4
                                anchors.rightMargin: 4
                                readonly property color grund: zeile.versteckt ? Stil.tertiaer(palette.windowText)
                                                                              : Stil.primaer(palette.windowText)

                                Symbol {
                                    objectName: "ziehmarke"
                                    name: "line.3.horizontal"
                                    implicitWidth: 16 * Massstab.wert
                                    implicitHeight: 16 * Massstab.wert
                                    primaer: Stil.tertiaer(palette.windowText)
                                }
                                Label {
                                    objectName: "titel"
                                    Layout.fillWidth: true
                                    text: zeile.titel
                                    textFormat: Text.PlainText
                                    font: Schrift.gestuft("body", Massstab.wert)
                                    color: inhalt.grund
                                    elide: Text.ElideRight
                                }
                                ToolButton {
                                    objectName: "auge"
                                    flat: true
                                    background: Item {}
                                    Accessible.name: zeile.titel
                                    onClicked: ordnung.schalteUm(zeile.index)
                                    contentItem: Symbol {
                                        objectName: "augensymbol"
                                        name: zeile.versteckt ? "eye.slash" : "eye"
                                        implicitWidth: 18 * Massstab.wert
                                        implicitHeight: 18 * Massstab.wert
                                        primaer: zeile.versteckt ? Stil.tertiaer(palette.windowText) : palette.highlight
                                    }
                                }
                            }
                        }

                        // Where the dragged row would land.
                        Rectangle {
                            objectName: "einfuegemarke"
                            visible: liste.gezogen >= 0 && liste.ziel >= 0
                            width: liste.width
                            height: 2
                            color: palette.highlight
                            y: liste.ziel >= 0 && liste.count > 0
                               ? Math.min(liste.contentHeight, liste.ziel * (liste.contentHeight / liste.count)) - 1 : 0
                        }
                    }

                    Label {
                        objectName: "zeilenhinweis"
                        Layout.fillWidth: true
                        text: Texte.t("Ausgeblendete Zeilen sind nicht gelöscht — sie erscheinen sofort wieder, sobald du sie einschaltest.")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Schrift.gestuft("callout", Massstab.wert)
                        color: Stil.sekundaer(palette.windowText)
                    }
                }
            }
            Item { Layout.preferredHeight: 12 }
        }
    }
}
