// The row settings over the real client model: the defaults, nothing written on show, an eye that drops a
// home row at once and keeps it in the list, the stage switch, and a drag of the last row to the top that
// stores all eleven kinds (read back with jq).
import QtQuick
import QtQuick.Controls
import QtTest
import Mavo.UI
import Mavo.Server

Item {
    id: wurzel
    width: 900
    height: 1400

    Component {
        id: vorlage
        ZeilenView {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "Zeilen"
        when: windowShown

        readonly property var standard: ["continueWatching", "upNext", "recentSeries", "recentMovies",
                                         "unwatchedSeries", "unwatchedMovies", "series", "movies", "boxsets",
                                         "epochs", "genres"]

        function init() {
            mediathekhilfe.beendeDienst()
            mediathekhilfe.vergissAlles()
            mediathekhilfe.versteckeAlles(false)
        }

        function ansicht() {
            const a = createTemporaryObject(vorlage, wurzel)
            verify(a)
            waitForRendering(a)
            return a
        }

        function zeile(a, art) {
            const z = findChild(a, "zeile_" + art)
            verify(z, art)
            return z
        }

        // The kinds as the list shows them, top to bottom.
        function gezeigt(a) {
            const aus = []
            for (let n = 0; n < a.liste.contentItem.children.length; ++n) {
                const k = a.liste.contentItem.children[n]
                if (k.objectName.startsWith("zeile_")) aus.push({ art: k.art, y: k.y })
            }
            aus.sort((x, y) => x.y - y.y)
            return aus.map(x => x.art)
        }

        function test_standardUndNichtsGeschriebenBeimZeigen() {
            const vorher = mediathekhilfe.jq(".shelfPreferences")
            const a = ansicht()
            compare(gezeigt(a), standard)
            verify(findChild(a, "buehne").checked)
            for (const art of standard) {
                compare(findChild(zeile(a, art), "augensymbol").name, "eye")
                compare(findChild(zeile(a, art), "ziehmarke").name, "line.3.horizontal")
            }
            compare(findChild(zeile(a, "genres"), "titel").text, "Genres")
            verify(a.liste.height >= 260)
            compare(mediathekhilfe.jq(".shelfPreferences"), vorher)
        }

        function test_augeBlendetGenresAusUndWiederEin() {
            mediathekhilfe.starteDienst(60)
            mediathekhilfe.kenneUndWaehle()
            tryCompare(AppModell, "status", "ready", 10000)
            tryVerify(() => AppModell.regale.stelle("genres") >= 0, 10000)
            const stelle = AppModell.regale.stelle("genres")
            const a = ansicht()
            const z = zeile(a, "genres")
            const titel = findChild(z, "titel")
            const vorher = titel.color.a
            mouseClick(findChild(z, "auge"))
            tryVerify(() => AppModell.regale.stelle("genres") < 0)
            compare(AppModell.shelfPreferences.hidden, ["genres"])
            compare(gezeigt(a), standard)
            compare(findChild(z, "augensymbol").name, "eye.slash")
            verify(titel.color.a < vorher, "Titel nicht tertiär: " + titel.color)
            mouseClick(findChild(z, "auge"))
            tryCompare(AppModell.regale, "count", AppModell.regale.count)
            tryVerify(() => AppModell.regale.stelle("genres") === stelle)
            compare(findChild(z, "augensymbol").name, "eye")
        }

        function test_schalterWeiterschauenOben() {
            const a = ansicht()
            const schalter = findChild(a, "buehne")
            mouseClick(schalter)
            compare(AppModell.shelfPreferences.buehne, false)
            verify(!schalter.checked)
            // Settings are written by a worker shortly after.
            tryVerify(() => mediathekhilfe.jq(".shelfPreferences.daten | @base64d | fromjson | .buehne") === "false", 5000)
            mouseClick(schalter)
            compare(AppModell.shelfPreferences.buehne, true)
        }

        function test_letzteZeileNachObenZiehen() {
            const a = ansicht()
            const unten = zeile(a, "genres")
            const oben = zeile(a, "continueWatching")
            const griff = findChild(unten, "griff")
            mousePress(griff, 40, unten.height / 2)
            const ziel = oben.mapToItem(unten, 40, 4)
            const schritte = 8
            for (let n = 1; n <= schritte; ++n)
                mouseMove(griff, 40, unten.height / 2 + (ziel.y - unten.height / 2) * n / schritte, -1, Qt.LeftButton)
            verify(findChild(a, "einfuegemarke").visible)
            mouseRelease(griff, 40, ziel.y)
            const erwartet = ["genres"].concat(standard.slice(0, 10))
            tryVerify(() => JSON.stringify(gezeigt(a)) === JSON.stringify(erwartet))
            // Nothing of the drag stays: no insertion line, no row half transparent.
            compare(a.liste.gezogen, -1)
            verify(!findChild(a, "einfuegemarke").visible)
            for (const art of standard)
                compare(zeile(a, art).opacity, 1, art)
            compare(AppModell.shelfPreferences.order, erwartet)
            tryVerify(() => mediathekhilfe.jq(".shelfPreferences.daten | @base64d | fromjson | .order") === JSON.stringify(erwartet), 5000)
            compare(mediathekhilfe.jq(".shelfPreferences.daten | @base64d | fromjson | .order | length"), "11")
            // Shown again, the list reads the same order from the model.
            const wieder = ansicht()
            compare(gezeigt(wieder), erwartet)
            const bild = grabImage(a)
            bild.save(Testumfeld.heim() + "/zeilen.png")
        }
    }
}
