// The first steps of a client without a library: a short wait while the search runs (once per start of the
// program), the question where the library lies (a computer, network storage, or the demo library), and the
// instructions for a computer with the page's QR code and a field for its address. Everything acts through
// Kontext.modell.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mavo.UI

Item {
    id: schritte

    enum Weg { Warten, Frage, Mac }

    // The wait once per start of the program: first steps made after it begin with the question.
    property int weg: Einstieg.gewartet ? ErsteSchritte.Frage : ErsteSchritte.Warten
    property string adresse: ""
    readonly property var modell: Kontext.modell
    property color farbe: palette.windowText

    // The one wait; nothing sets Warten again. Cut short when the screen goes, it has had its turn.
    Timer {
        id: ersteWartezeit
        interval: 2000
        onTriggered: {
            schritte.weg = ErsteSchritte.Frage
            Einstieg.gewartet = true
        }
    }
    Component.onCompleted: if (weg === ErsteSchritte.Warten) ersteWartezeit.start()
    Component.onDestruction: if (weg === ErsteSchritte.Warten) Einstieg.gewartet = true

    function verbinden() {
        if (modell !== null)
            modell.verbinde(adresse)
    }

    StackLayout {
        id: seiten
        anchors.fill: parent
        currentIndex: schritte.weg

        onCurrentIndexChanged: einblenden.restart()
        NumberAnimation {
            id: einblenden
            target: seiten
            property: "opacity"
            from: 0
            to: 1
            duration: 300
            easing.type: Easing.InOutQuad
        }

        // Warten
        Item {
            objectName: "warten"

            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width, implicitWidth)
                spacing: 24

                Marke {
                    Layout.alignment: Qt.AlignHCenter
                    hoehe: 72
                }
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: schritte.weg === ErsteSchritte.Warten
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: Texte.t("einstieg.suche")
                    textFormat: Text.PlainText
                    font: Schrift.gestuft("body", schritte.Massstab.wert)
                    color: Stil.sekundaer(schritte.farbe)
                }
            }
        }

        // Frage
        Rollbar {
            id: frage
            objectName: "frage"
            // Whether the demo is offered is decided as the page is built.
            property bool mitProbe: false
            Component.onCompleted: mitProbe = schritte.modell !== null && schritte.modell.vorfuehrungVorhanden

            Marke {
                Layout.alignment: Qt.AlignHCenter
                hoehe: 72
            }
            Text {
                Layout.fillWidth: true
                text: Texte.t("einstieg.frage")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Schrift.gestuft("title", schritte.Massstab.wert, true)
                color: schritte.farbe
            }
            HeimnetzHinweis {
                Layout.alignment: Qt.AlignHCenter
                raum: frage.innenbreite
            }
            ColumnLayout {
                objectName: "wahlen"
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.maximumWidth: 520
                spacing: 12

                Wahl {
                    objectName: "wahlMac"
                    Layout.fillWidth: true
                    zeichen: "desktopcomputer"
                    titel: Texte.t("einstieg.mac.titel")
                    beschreibung: Texte.t("einstieg.mac.text")
                    onClicked: schritte.weg = ErsteSchritte.Mac
                }
                Wahl {
                    objectName: "wahlNas"
                    Layout.fillWidth: true
                    zeichen: "externaldrive.connected.to.line.below"
                    titel: Texte.t("einstieg.nas.titel")
                    beschreibung: Texte.t("einstieg.nas.text")
                    onClicked: Einstieg.setzeZuQuellen()
                }
                Wahl {
                    objectName: "wahlProbe"
                    Layout.fillWidth: true
                    visible: frage.mitProbe
                    zeichen: "film.stack"
                    titel: Texte.t("einstieg.probe.titel")
                    beschreibung: Texte.t("einstieg.probe.text")
                    onClicked: if (schritte.modell !== null) schritte.modell.waehleVorfuehrung()
                }
            }
            SucheLaeuft {
                objectName: "sucheFrage"
                Layout.alignment: Qt.AlignHCenter
                aktiv: schritte.weg === ErsteSchritte.Frage
            }
        }

        // Mac
        Rollbar {
            id: mac
            objectName: "mac"

            Text {
                Layout.fillWidth: true
                text: Texte.t("einstieg.mac.anleitung")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Schrift.gestuft("title", schritte.Massstab.wert, true)
                color: schritte.farbe
            }
            // Steps and code side by side, as a packed row in the middle: the steps give way first.
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: Math.min(mac.innenbreite, 460 + 33 + 220)
                Layout.preferredWidth: Layout.maximumWidth
                spacing: 33

                ColumnLayout {
                    Layout.maximumWidth: 460
                    Layout.preferredWidth: 460
                    spacing: 17.6

                    // This computer: its library service is set up in the host's service area.
                    Schritt {
                        Layout.fillWidth: true
                        nummer: 1
                        text: Texte.t("einstieg.schritt1")
                        zusatz: Text {
                            objectName: "zumDienst"
                            text: Texte.t("einstieg.zumDienst")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Schrift.gestuft("body", schritte.Massstab.wert, true)
                            color: schritte.palette.link
                            Accessible.role: Accessible.Link

                            HoverHandler {
                                cursorShape: Qt.PointingHandCursor
                            }
                            TapHandler {
                                onTapped: Einstieg.zumDienst()
                            }
                        }
                    }
                    // Another computer: the program's page, also as the code beside.
                    Schritt {
                        Layout.fillWidth: true
                        nummer: 2
                        text: Texte.t("einstieg.schritt2")
                        zusatz: Text {
                            objectName: "macAdresse"
                            text: Einstieg.angezeigteMacAdresse
                            textFormat: Text.PlainText
                            font: Schrift.gestuft("body", schritte.Massstab.wert, true)
                            color: schritte.palette.link
                        }
                    }
                    Schritt {
                        Layout.fillWidth: true
                        nummer: 3
                        text: Texte.t("einstieg.schritt3")
                    }
                }
                ColumnLayout {
                    objectName: "qr"
                    Layout.preferredWidth: 220
                    Layout.maximumWidth: 220
                    spacing: 10

                    Item {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 160
                        implicitHeight: 160

                        QRBild {
                            objectName: "qrBild"
                            anchors.fill: parent
                            url: Einstieg.macAdresse
                        }
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.maximumWidth: 220
                        text: Texte.t("einstieg.scannen")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        font: Schrift.gestuft("footnote", schritte.Massstab.wert)
                        color: Stil.sekundaer(schritte.farbe)
                    }
                }
            }
            Text {
                Layout.fillWidth: true
                text: Texte.t("einstieg.wach")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Schrift.gestuft("footnote", schritte.Massstab.wert)
                color: Stil.sekundaer(schritte.farbe)
            }
            SucheLaeuft {
                objectName: "sucheMac"
                Layout.alignment: Qt.AlignHCenter
                aktiv: schritte.weg === ErsteSchritte.Mac
            }
            ColumnLayout {
                objectName: "handeingabe"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 11
                Layout.fillWidth: true
                Layout.maximumWidth: 460
                spacing: 10

                Text {
                    Layout.fillWidth: true
                    text: Texte.t("einstieg.adresse.titel")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font: Schrift.gestuft("footnote", schritte.Massstab.wert)
                    color: Stil.sekundaer(schritte.farbe)
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    TextField {
                        id: feld
                        objectName: "adressfeld"
                        Layout.fillWidth: true
                        placeholderText: "192.168.1.24"
                        Accessible.name: Texte.t("einstieg.adresse")
                        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        font: Schrift.gestuft("body", schritte.Massstab.wert)
                        text: schritte.adresse
                        onTextChanged: schritte.adresse = text
                        onAccepted: schritte.verbinden()
                    }
                    Button {
                        objectName: "verbinden"
                        text: Texte.t("einstieg.verbinden")
                        enabled: Einstieg.bereinigt(schritte.adresse).length > 0
                        font: Schrift.gestuft("body", schritte.Massstab.wert)
                        onClicked: schritte.verbinden()
                    }
                }
                // While a typed address is tried (up to 5 s): which one, and that it goes on.
                RowLayout {
                    objectName: "verbindet"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 460
                    visible: schritte.modell !== null && schritte.modell.verbindet
                    spacing: 10

                    BusyIndicator {
                        implicitWidth: 20
                        implicitHeight: 20
                        padding: 2
                        running: parent.visible
                    }
                    Text {
                        objectName: "verbindetText"
                        Layout.fillWidth: true
                        text: schritte.modell !== null ? Texte.f("einstieg.verbindet", schritte.modell.versuchteAdresse) : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font: Schrift.gestuft("footnote", schritte.Massstab.wert)
                        color: Stil.sekundaer(schritte.farbe)
                    }
                }
            }
            Button {
                objectName: "zurueck"
                Layout.alignment: Qt.AlignHCenter
                text: Texte.t("einstieg.zurueck")
                flat: true
                font: Schrift.gestuft("body", schritte.Massstab.wert)
                onClicked: schritte.weg = ErsteSchritte.Frage
            }
        }
    }

    // A page's scroll container: content centred, 22 of room on every side.
    component Rollbar: Flickable {
        id: rollbar

        default property alias inhalt: spalte.data
        readonly property real innenbreite: width - 2 * 22

        clip: true
        contentWidth: width
        contentHeight: spalte.implicitHeight + 2 * 22
        boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: rollbar.contentHeight > rollbar.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        ColumnLayout {
            id: spalte
            x: 22
            y: 22
            width: rollbar.innenbreite
            spacing: 22
        }
    }

    // The line that says the search goes on; while the local network cannot be searched it is not drawn
    // (the card says so), but keeps its room so that nothing below it moves.
    component SucheLaeuft: RowLayout {
        property bool aktiv: true
        readonly property bool gezeigt: schritte.modell === null || schritte.modell.heimnetzErlaubt
        spacing: 10
        opacity: gezeigt ? 1 : 0

        BusyIndicator {
            implicitWidth: 20
            implicitHeight: 20
            padding: 2
            running: parent.aktiv && parent.gezeigt
        }
        Text {
            text: Texte.t("einstieg.suche")
            textFormat: Text.PlainText
            font: Schrift.gestuft("footnote", schritte.Massstab.wert)
            color: Stil.sekundaer(schritte.farbe)
        }
    }
}
