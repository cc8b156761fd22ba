// The window content: the five areas in two sections, the area roots, the path and the stack, the search
// term across areas, a cleared selection, and the status strip.
import QtQuick
import QtQuick.Controls
import QtTest
import Mavo.UI
import Mavo.Server

Item {
    id: wurzel
    width: 1100
    height: 760

    Component {
        id: inhaltsvorlage
        Fensterinhalt {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "Fensterinhalt"
        when: windowShown

        function inhalt() {
            const i = createTemporaryObject(inhaltsvorlage, wurzel)
            verify(i)
            waitForRendering(i)
            return i
        }

        function klicke(i, name, tasten) {
            const zeile = findChild(i, name)
            verify(zeile, name)
            mouseClick(zeile, zeile.width / 2, zeile.height / 2, Qt.LeftButton, tasten || Qt.NoModifier)
        }

        function wurzelname(i) {
            const stapel = findChild(i, "stapel")
            return stapel.get(0).objectName
        }

        function test_fuenfBereicheInZweiAbschnitten() {
            const i = inhalt()
            const erwartet = [["mediathek", "Mediathek", "square.stack"], ["suchen", "Suchen", "magnifyingglass"],
                              ["zeilen", "Darstellung", "paintpalette"], ["dienst", "Dienst", "gearshape"],
                              ["lizenzen", "Lizenzen", "doc.text"]]
            let letztesY = -1
            for (const [roh, text, symbol] of erwartet) {
                const zeile = findChild(i, "bereich." + roh)
                verify(zeile, roh)
                compare(zeile.Accessible.name, text)
                compare(findChild(zeile, "symbol").name, symbol)
                verify(findChild(zeile, "symbol").gezeigt === symbol, "Symbol " + symbol + " fehlt")
                const y = zeile.mapToItem(i, 0, 0).y
                verify(y > letztesY)
                letztesY = y
            }
            const mediathek = findChild(i, "abschnitt.Mediathek")
            const dienst = findChild(i, "abschnitt.Dienst")
            compare(mediathek.text, "Mediathek")
            compare(dienst.text, "Dienst")
            verify(dienst.mapToItem(i, 0, 0).y > findChild(i, "bereich.zeilen").mapToItem(i, 0, 0).y)
            verify(dienst.mapToItem(i, 0, 0).y < findChild(i, "bereich.dienst").mapToItem(i, 0, 0).y)
            const leiste = findChild(i, "seitenleiste")
            verify(leiste.width >= 180 && leiste.width <= 260, "Seitenleiste " + leiste.width)
            compare(leiste.width, 200)
        }

        function test_bereicheZeigenIhreWurzel() {
            const i = inhalt()
            compare(i.bereich, "mediathek")
            compare(wurzelname(i), "MediathekView")
            const faelle = [["suchen", "SucheView"], ["zeilen", "ZeilenView"], ["dienst", "HauptFenster"],
                            ["mediathek", "MediathekView"]]
            for (const [roh, ansicht] of faelle) {
                klicke(i, "bereich." + roh)
                compare(i.bereich, roh)
                compare(findChild(i, "stapel").depth, 1)
                compare(wurzelname(i), ansicht)
            }
            klicke(i, "bereich.lizenzen")
            const liste = findChild(findChild(i, "stapel").get(0), "LizenzenView")
            verify(liste)
            // the real acknowledgements, not an empty stand-in
            verify(liste.count > 0)
            compare(liste.count, Lizenzen.mac.length)
        }

        function test_bereichswechselLeertDenPfadUndBehaeltDenSuchbegriff() {
            const i = inhalt()
            const stapel = findChild(i, "stapel")
            i.pfad.haengeAn(Ziele.film("a".repeat(64)))
            i.pfad.haengeAn(Ziele.serie("nordlicht"))
            compare(stapel.depth, 3)
            compare(stapel.currentItem.objectName, "ZielView")
            verify(stapel.currentItem.ziel.gleich(Ziele.serie("nordlicht")))
            verify(stapel.get(1).ziel.gleich(Ziele.film("a".repeat(64))))

            klicke(i, "bereich.suchen")
            compare(i.pfad.tiefe, 0)
            compare(stapel.depth, 1)
            const feld = findChild(stapel.currentItem, "suchfeld")
            feld.forceActiveFocus()
            keyClick(Qt.Key_N)
            keyClick(Qt.Key_O)
            keyClick(Qt.Key_R)
            compare(i.suchbegriff, "nor")
            i.pfad.haengeAn(Ziele.genre("Drama"))
            compare(stapel.depth, 2)

            klicke(i, "bereich.mediathek")
            compare(stapel.depth, 1)
            compare(wurzelname(i), "MediathekView")
            klicke(i, "bereich.suchen")
            compare(stapel.depth, 1)
            compare(findChild(stapel.currentItem, "suchfeld").text, "nor")
            compare(i.suchbegriff, "nor")
        }

        function test_stapelFolgtDemPfad() {
            const i = inhalt()
            const stapel = findChild(i, "stapel")
            const zurueck = findChild(i, "zurueck")
            verify(!zurueck.visible)
            i.pfad.haengeAn(Ziele.genre("Drama"))
            i.pfad.haengeAn(Ziele.epoche("1970s", 1970, 1979))
            i.pfad.haengeAn(Ziele.sammlung("director", "Agnès Varda", 4))
            compare(stapel.depth, 4)
            tryVerify(() => zurueck.visible)
            mouseClick(zurueck)
            compare(i.pfad.tiefe, 2)
            compare(stapel.depth, 3)
            verify(stapel.currentItem.ziel.gleich(Ziele.epoche("1970s", 1970, 1979)))
            // A path replaced below its end: the pages above the change follow.
            i.pfad.kuerzeAuf(1)
            i.pfad.haengeAn(Ziele.serie("x"))
            compare(stapel.depth, 3)
            verify(stapel.get(1).ziel.gleich(Ziele.genre("Drama")))
            verify(stapel.get(2).ziel.gleich(Ziele.serie("x")))
            i.pfad.leere()
            compare(stapel.depth, 1)
            compare(wurzelname(i), "MediathekView")
            // No target is not a page.
            i.pfad.haengeAn(Ziele.sammlung("keine Art", "x", 1))
            compare(stapel.depth, 1)
        }

        function test_geleerteAuswahlZeigtDieMediathek() {
            const i = inhalt()
            klicke(i, "bereich.dienst")
            compare(wurzelname(i), "HauptFenster")
            klicke(i, "bereich.dienst", Qt.ControlModifier)
            compare(i.bereich, "")
            compare(findChild(i, "bereichsliste").currentIndex, -1)
            compare(wurzelname(i), "MediathekView")
            // Ctrl+click on another row chooses it.
            klicke(i, "bereich.suchen", Qt.ControlModifier)
            compare(i.bereich, "suchen")
        }

        function test_zustandsleiste() {
            const i = inhalt()
            const punkt = findChild(i, "zustandspunkt")
            const text = findChild(i, "zustandstext")
            const zahl = findChild(i, "titelzahl")
            const leiste = findChild(i, "zustandsleiste")
            // No service in the test's surroundings: never "laeuft".
            tryCompare(Einrichtung, "schritt", "nichtEingerichtet", 20000)
            compare(text.text, "Nicht eingerichtet")
            compare(punkt.color, Qt.rgba(1, 149 / 255, 0, 1))
            compare(punkt.width, 8)
            compare(punkt.height, 8)
            verify(!zahl.visible)

            leiste.laeuft = true
            leiste.titelzahl = 42
            compare(text.text, "Läuft.")
            compare(punkt.color, Qt.rgba(52 / 255, 199 / 255, 89 / 255, 1))
            verify(zahl.visible)
            compare(zahl.text, "42 Titel")
            leiste.titelzahl = 0
            compare(zahl.text, "0 Titel")
            leiste.titelzahl = 12345
            compare(zahl.text, "12345 Titel")
            leiste.titelzahl = undefined
            verify(!zahl.visible)
            leiste.laeuft = false
            compare(text.text, "Nicht eingerichtet")
        }
    }
}
