// The window content: the five areas in two sections, the area roots, the path and the stack, the search
// term across areas, a cleared selection, the way to the service's keys, and the status strip.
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
    Component {
        id: fenstervorlage
        Erscheinungsbild {
            property alias fensterinhalt: inhalt
            anchors.fill: parent
            Fensterinhalt {
                id: inhalt
                anchors.fill: parent
            }
        }
    }

    TestCase {
        name: "Fensterinhalt"
        when: windowShown

        function cleanup() {
            Einstellungen.massstab = 1
        }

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

        // An opened licence page has its title and a way back: the back button, Escape, Backspace, Alt+Left,
        // and "Lizenzen" clicked again.
        function test_lizenzseiteFuehrtZurueck_data() {
            return [{ tag: "Knopf" }, { tag: "Escape", taste: Qt.Key_Escape }, { tag: "Backspace", taste: Qt.Key_Backspace },
                    { tag: "Alt+Links", taste: Qt.Key_Left, tasten: Qt.AltModifier }, { tag: "Seitenleiste" }]
        }
        function test_lizenzseiteFuehrtZurueck(d) {
            const i = inhalt()
            klicke(i, "bereich.lizenzen")
            const bereich = findChild(i, "stapel").get(0)
            const lizenzstapel = bereich.stapel
            const titel = findChild(bereich, "lizenzTitel")
            const zurueck = findChild(bereich, "lizenzZurueck")
            compare(titel.text, Texte.t("lizenzen.titel"))
            verify(!zurueck.visible)
            const liste = lizenzstapel.currentItem
            waitForRendering(liste)
            const zeile = findChild(liste, "zeile")
            mouseClick(zeile)
            tryCompare(lizenzstapel, "depth", 2)
            tryCompare(lizenzstapel, "busy", false)
            compare(titel.text, zeile.modelData.name)
            verify(titel.visible && zurueck.visible)
            if (d.tag === "Knopf")
                mouseClick(zurueck)
            else if (d.tag === "Seitenleiste")
                klicke(i, "bereich.lizenzen")
            else
                keyClick(d.taste, d.tasten || Qt.NoModifier)
            tryCompare(lizenzstapel, "depth", 1)
            compare(titel.text, Texte.t("lizenzen.titel"))
            compare(i.bereich, "lizenzen")
        }

        // Shown without a known library, the window tries the service on this computer; nothing answers
        // here, and that failure stays quiet: the first steps show no failure line. A typed address that
        // fails is told.
        function test_dienstDiesesRechnersStillVersucht() {
            mediathekhilfe.beendeDienst()
            mediathekhilfe.vergissAlles()
            const i = inhalt()
            const ansicht = findChild(i, "MediathekView")
            compare(ansicht.zustand, "ersteSchritte")
            tryCompare(AppModell, "statusText", "Unter 127.0.0.1:7847 antwortet keine Bibliothek.", 15000)
            compare(AppModell.status, "failed")
            verify(!AppModell.fehlerGemeldet)
            waitForRendering(i)
            verify(!findChild(i, "ersteSchritteFehler").visible)

            const port = Number(mediathekhilfe.starteDienst(3).split(":").pop())
            mediathekhilfe.beendeDienst()
            mediathekhilfe.tippeAdresse(port)
            tryCompare(AppModell, "statusText", "Unter 127.0.0.1:" + port + " antwortet keine Bibliothek.", 15000)
            verify(AppModell.fehlerGemeldet)
            tryCompare(findChild(i, "ersteSchritteFehler"), "visible", true)
        }

        // The answer "on network storage" of the first steps leads to the service's area, where the share is
        // added as a folder; the stored flag is written as before.
        function test_netzwerkspeicherFuehrtZumDienst() {
            mediathekhilfe.vergissAlles()
            const i = inhalt()
            const wahl = findChild(i, "wahlNas")
            verify(wahl)
            tryVerify(() => wahl.visible && wahl.width > 0, 5000)
            // Clicked once the page has faded in.
            tryVerify(() => {
                for (let p = wahl; p; p = p.parent)
                    if (p.opacity !== 1) return false
                return true
            }, 30000)
            mouseClick(wahl)
            compare(i.bereich, "dienst")
            compare(wurzelname(i), "HauptFenster")
            // Written by a worker shortly after.
            tryVerify(() => mediathekhilfe.jq('."einstieg.zuQuellen"') === "true", 5000)
        }

        // The first steps wait once per start: back in "Mediathek" from another area, the question is there at
        // once and its answers take the first click.
        function test_ersteSchritteWartenEinmal() {
            mediathekhilfe.vergissAlles()
            Einstieg.gewartet = false
            const i = inhalt()
            const schritte = () => findChild(i, "ErsteSchritte")
            compare(findChild(i, "MediathekView").zustand, "ersteSchritte")
            compare(schritte().weg, ErsteSchritte.Warten)
            tryCompare(schritte(), "weg", ErsteSchritte.Frage, 3000)
            klicke(i, "bereich.dienst")
            klicke(i, "bereich.mediathek")
            compare(findChild(i, "MediathekView").zustand, "ersteSchritte")
            compare(schritte().weg, ErsteSchritte.Frage)
            const wahl = findChild(i, "wahlNas")
            tryVerify(() => wahl.visible && wahl.width > 0)
            mouseClick(wahl)
            compare(i.bereich, "dienst")
        }

        // The first steps' way for films on this computer leads to the service's area, where its service is set
        // up; no flag is stored for it.
        function test_diesenRechnerEinrichtenFuehrtZumDienst() {
            mediathekhilfe.vergissAlles()
            const i = inhalt()
            compare(i.bereich, "mediathek")
            Einstieg.zumDienst()
            compare(i.bereich, "dienst")
            compare(wurzelname(i), "HauptFenster")
        }

        // A window that needs the provider keys (the online subtitles) asks for them: the service's area
        // comes, from any area and page.
        function test_zugaengeFuehrenZumDienst() {
            const i = inhalt()
            klicke(i, "bereich.suchen")
            compare(i.bereich, "suchen")
            Dienstbereich.zeigeZugaenge()
            compare(i.bereich, "dienst")
            compare(wurzelname(i), "HauptFenster")
            compare(i.pfad.tiefe, 0)
        }

        // At text size 200 % the sidebar, the status strip, the row settings, the detail's start button and
        // the series menu follow the size, and nothing of them is cut.
        function test_textgroesse200() {
            Einstellungen.massstab = 2
            mediathekhilfe.setzeBibliothek([{ film: "Alpha" }, { serie: "Nordlicht", folge: 1 }], [])
            const e = createTemporaryObject(fenstervorlage, wurzel)
            const i = e.fensterinhalt
            waitForRendering(e)
            for (const roh of ["mediathek", "suchen", "zeilen", "dienst", "lizenzen"]) {
                const text = findChild(findChild(i, "bereich." + roh), "bereichstext")
                compare(text.font.pixelSize, 26, roh)
                verify(!text.truncated, roh + ": " + text.width + " < " + text.implicitWidth + ", Leiste " + findChild(i, "seitenleiste").width + " nötig " + findChild(i, "bereichsliste").noetigeBreite + " bevorzugt " + findChild(i, "seitenleiste").SplitView.preferredWidth)
            }
            const zustand = findChild(i, "zustandstext")
            verify(!zustand.truncated)
            verify(zustand.y + zustand.height <= findChild(i, "zustandsleiste").height)

            klicke(i, "bereich.zeilen")
            waitForRendering(e)
            compare(findChild(i, "buehne").font.pixelSize, 26)
            compare(findChild(findChild(i, "zeile_genres"), "titel").font.pixelSize, 26)

            klicke(i, "bereich.mediathek")
            i.pfad.haengeAn(Ziele.film(AppModell.folgen(AppModell.serienschluessel("Nordlicht"))[0]))
            const abspielen = findChild(i, "abspielen")
            tryVerify(() => abspielen !== null && abspielen.visible)
            compare(abspielen.font.pixelSize, 26)

            i.pfad.leere()
            i.pfad.haengeAn(Ziele.serie(AppModell.serienschluessel("Nordlicht")))
            tryVerify(() => findChild(i, "SerienView") !== null)
            const serie = findChild(i, "SerienView")
            waitForRendering(e)
            mouseClick(findChild(serie, "weitere"))
            const menue = findChild(serie, "menue")
            tryVerify(() => menue.opened)
            for (const name of ["gesehen", "ungesehen", "entfernen", "loeschen"]) {
                const eintrag = findChild(serie, name)
                verify(eintrag.width >= eintrag.implicitWidth, name + ": " + eintrag.width + " < " + eintrag.implicitWidth)
            }
            const rechts = menue.background.mapToItem(e, menue.background.width, 0).x
            verify(rechts <= e.width - 8 + 0.5, "Menü endet bei " + rechts)
            menue.close()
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

        // The search area takes the typing at once: opened by a click in the sidebar, and with Ctrl+F from
        // any area and from a page on the path (which it leaves), its term selected so typing replaces it.
        // Walked through with the arrow keys, the sidebar keeps the focus.
        function test_suchfeldNimmtDieEingabe_data() {
            return [{ tag: "Klick", von: "mediathek" }, { tag: "Strg+F aus der Mediathek", von: "mediathek", kuerzel: true },
                    { tag: "Strg+F aus dem Dienst", von: "dienst", kuerzel: true },
                    { tag: "Strg+F aus den Lizenzen", von: "lizenzen", kuerzel: true },
                    { tag: "Strg+F von einer Seite", von: "suchen", seite: true, kuerzel: true },
                    { tag: "Strg+F in der Suche", von: "suchen", kuerzel: true }]
        }
        function test_suchfeldNimmtDieEingabe(d) {
            const i = inhalt()
            i.suchbegriff = "alt"
            klicke(i, "bereich." + d.von)
            if (d.seite) {
                i.pfad.haengeAn(Ziele.genre("Drama"))
                compare(findChild(i, "stapel").depth, 2)
            }
            if (d.kuerzel)
                keyClick(Qt.Key_F, Qt.ControlModifier)
            else
                klicke(i, "bereich.suchen")
            compare(i.bereich, "suchen")
            compare(i.pfad.tiefe, 0)
            const feld = findChild(findChild(i, "stapel").currentItem, "suchfeld")
            verify(feld.activeFocus)
            keyClick(Qt.Key_N)
            keyClick(Qt.Key_O)
            compare(i.suchbegriff, d.kuerzel ? "no" : "altno")
        }
        function test_pfeiltastenBehaltenDieSeitenleiste() {
            const i = inhalt()
            klicke(i, "bereich.mediathek")
            const liste = findChild(i, "bereichsliste")
            verify(liste.activeFocus)
            keyClick(Qt.Key_Down)
            compare(i.bereich, "suchen")
            verify(liste.activeFocus)
            keyClick(Qt.Key_Down)
            compare(i.bereich, "zeilen")
        }

        // Escape leaves the page on top of the path, one at a time; on an area's root it does nothing. An open
        // menu takes the Escape for itself first.
        function test_escapeVerlaesstDieSeite() {
            mediathekhilfe.setzeBibliothek([{ film: "Alpha" }, { serie: "Nordlicht", folge: 1 }], [])
            const i = inhalt()
            klicke(i, "bereich.mediathek")
            i.pfad.haengeAn(Ziele.genre("Drama"))
            i.pfad.haengeAn(Ziele.film(AppModell.folgen(AppModell.serienschluessel("Nordlicht"))[0]))
            const detail = findChild(i, "DetailView")
            tryVerify(() => detail !== null && detail.visible)
            waitForRendering(i)
            mouseClick(findChild(detail, "weitere"))
            const menue = findChild(detail, "menue")
            tryVerify(() => menue.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !menue.visible)
            compare(i.pfad.tiefe, 2)
            keyClick(Qt.Key_Escape)
            compare(i.pfad.tiefe, 1)
            keyClick(Qt.Key_Escape)
            compare(i.pfad.tiefe, 0)
            keyClick(Qt.Key_Escape)
            compare(i.pfad.tiefe, 0)
            compare(i.bereich, "mediathek")
            compare(wurzelname(i), "MediathekView")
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
            // The bar appears, then the layout moves the pages below it.
            tryVerify(() => zurueck.visible && stapel.y >= zurueck.height)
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
            // The system orange and green in the appearance's shades.
            compare(punkt.color, Einstellungen.orange)
            compare(punkt.width, 8)
            compare(punkt.height, 8)
            verify(!zahl.visible)

            leiste.laeuft = true
            leiste.titelzahl = 42
            compare(text.text, "Läuft.")
            compare(punkt.color, Einstellungen.gruen)
            verify(zahl.visible)
            compare(zahl.text, "42 Titel")
            leiste.titelzahl = 0
            compare(zahl.text, "0 Titel")
            // Counts grouped as in German.
            leiste.titelzahl = 12345
            compare(zahl.text, "12.345 Titel")
            leiste.titelzahl = 50000
            compare(zahl.text, "50.000 Titel")
            leiste.titelzahl = undefined
            verify(!zahl.visible)
            leiste.laeuft = false
            compare(text.text, "Nicht eingerichtet")
        }
    }
}
