// The acknowledgements: the desktop list, a row pushed as its page inside a StackView, the page's parts,
// and the missing-text line for a licence file that is absent or not UTF-8.
import QtQuick
import QtQuick.Controls
import QtTest
import Mavo.UI

Rectangle {
    id: wurzel
    width: 700
    height: 800
    color: "white"

    Component {
        id: stapel
        StackView {
            anchors.fill: parent
            initialItem: LizenzenView {
                bausteine: Lizenzen.mac
            }
        }
    }

    Component {
        id: freierStapel
        StackView {
            initialItem: LizenzenView {
                bausteine: Lizenzen.mac
            }
        }
    }

    Component {
        id: seiteKomponente
        LizenztextView {
            anchors.fill: parent
        }
    }

    TestCase {
        id: fall
        name: "Lizenzen"
        when: windowShown

        function cleanup() {
            testhilfe.lizenzordner("")
        }

        function zeilen(liste) {
            const aus = []
            for (let i = 0; i < liste.contentItem.children.length; ++i) {
                const z = liste.contentItem.children[i]
                if (z.objectName === "zeile")
                    aus.push(z)
            }
            return aus.sort((a, b) => a.index - b.index)
        }

        function baustein(name) {
            return Lizenzen.mac.find(b => b.name === name)
        }

        function test_listeDesRechners() {
            const s = createTemporaryObject(stapel, wurzel)
            const liste = s.currentItem
            compare(liste.count, 16)
            compare(liste.title, Texte.t("lizenzen.titel"))
            waitForRendering(s)
            const erste = zeilen(liste)[0]
            compare(findChild(erste, "name").text, "FFmpeg")
            compare(findChild(erste, "lizenz").text, "GPL 2")
            verify(findChild(erste, "fassung").visible)
            compare(findChild(erste, "zweck").text, Texte.t("lizenzen.zweck.ffmpeg"))
            compare(findChild(erste, "name").textFormat, Text.PlainText)
            verify(!findChild(zeilen(liste)[1], "fassung").visible)
        }

        // The list opens at its top: the introduction's first line is not cut, however it wraps.
        function test_listeOeffnetOben_data() {
            return [{ tag: "breit", breite: 700 }, { tag: "schmal", breite: 260 }]
        }
        function test_listeOeffnetOben(d) {
            const s = createTemporaryObject(freierStapel, wurzel, { width: d.breite, height: 600 })
            waitForRendering(s)
            const liste = s.currentItem
            const einleitung = findChild(liste, "einleitung")
            verify(einleitung.lineCount >= 1)
            tryVerify(() => einleitung.mapToItem(liste, 0, 0).y >= 0, 2000,
                      "Einleitung bei " + einleitung.mapToItem(liste, 0, 0).y)
            compare(liste.contentY, liste.originY - liste.topMargin)
        }

        function test_zeileOeffnetSeite() {
            const s = createTemporaryObject(stapel, wurzel)
            waitForRendering(s)
            const liste = s.currentItem
            let gewaehlt = null
            liste.gewaehlt.connect(b => gewaehlt = b)
            mouseClick(zeilen(liste)[0])
            compare(gewaehlt.name, "FFmpeg")
            tryCompare(s, "depth", 2)
            const seite = s.currentItem
            compare(seite.title, "FFmpeg")
            verify(findChild(seite, "dynamisch").visible)
            const text = findChild(seite, "lizenztext")
            verify(text.visible)
            verify(text.text.startsWith("libavcodec: GPL version 2 or later\n\n"))
            verify(text.readOnly)
            verify(text.selectByMouse)
            compare(text.textFormat, TextEdit.PlainText)
            compare(text.font.family, "monospace")
            verify(!findChild(seite, "fehlt").visible)
            const quelle = findChild(seite, "quelle")
            compare(quelle.text, "https://ffmpeg.org/download.html")
            verify(quelle.readOnly && quelle.selectByMouse)
        }

        function test_festeTexte_data() {
            return [
                { tag: "TVmaze", name: "TVmaze", anfang: "Creative Commons Attribution-ShareAlike 4.0\n", dynamisch: false },
                { tag: "TMDb", name: "The Movie Database (TMDb)", anfang: "https://www.themoviedb.org/api-terms-of-use\n", dynamisch: false },
                { tag: "Qt", name: "Qt", anfang: "", dynamisch: true },
            ]
        }

        function test_festeTexte(daten) {
            // An empty folder: the fixed texts need no file, LGPL 3 comes from Debian.
            testhilfe.lizenzordner(testhilfe.ordner("lizenzen-leer"))
            const seite = createTemporaryObject(seiteKomponente, wurzel, { baustein: baustein(daten.name) })
            const text = findChild(seite, "lizenztext")
            verify(text.visible)
            verify(text.text.startsWith(daten.anfang))
            compare(findChild(seite, "dynamisch").visible, daten.dynamisch)
        }

        function test_fehlenderText_data() {
            return [
                { tag: "fehlt", datei: null },
                // "Licence \xff" is not UTF-8.
                { tag: "kein UTF-8", datei: "TGljZW5jZSD/" },
            ]
        }

        function test_fehlenderText(daten) {
            const ordner = testhilfe.ordner("lizenzen-" + daten.tag.replace(/ /g, "-"))
            if (daten.datei !== null)
                testhilfe.schreibe(ordner + "/Lizenzen/BSL-1.0.txt", daten.datei)
            testhilfe.lizenzordner(ordner)
            const seite = createTemporaryObject(seiteKomponente, wurzel, { baustein: baustein("asio") })
            compare(seite.lizenztext, null)
            verify(!findChild(seite, "lizenztext").visible)
            const fehlt = findChild(seite, "fehlt")
            verify(fehlt.visible)
            compare(fehlt.text, Texte.t("lizenzen.fehlt"))
        }
    }
}
