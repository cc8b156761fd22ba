// The series page in the window content over the real client model: sections and sub-line, row marks and
// runtime, the delete question's count, the menu's watched mark, the delete report's alerts and the step
// back, and a late remove that finds the user on another series.
import QtQuick
import QtQuick.Controls
import QtTest
import Mavo.UI
import Mavo.Server

Item {
    id: wurzel
    width: 1100
    // Tall enough that every season of the cases has its rows made.
    height: 1400

    Component {
        id: inhaltsvorlage
        Fensterinhalt {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "Serie"
        when: windowShown

        function init() {
            mediathekhilfe.beendeDienst()
            mediathekhilfe.vergissAlles()
            mediathekhilfe.versteckeAlles(false)
        }

        function inhalt() {
            const i = createTemporaryObject(inhaltsvorlage, wurzel)
            verify(i)
            return i
        }

        // Opens the series of that name on top of the path; its page.
        function oeffne(i, name) {
            i.pfad.haengeAn(Ziele.serie(AppModell.serienschluessel(name)))
            const stapel = findChild(i, "stapel")
            let s = null
            tryVerify(() => {
                s = stapel.currentItem ? findChild(stapel.currentItem, "SerienView") : null
                return s !== null
            })
            waitForRendering(s)
            return s
        }

        function abschnitte(s) {
            const liste = findChild(s, "folgenliste")
            if (!liste) return []
            const aus = []
            for (let n = 0; n < liste.contentItem.children.length; ++n) {
                const k = liste.contentItem.children[n]
                if (k.objectName === "abschnitt" && k.visible) aus.push({ text: k.text, y: k.y })
            }
            aus.sort((a, b) => a.y - b.y)
            return aus.map(a => a.text)
        }

        function zeile(s, mediaID) {
            const liste = findChild(s, "folgenliste")
            for (let n = 0; n < liste.contentItem.children.length; ++n) {
                const k = liste.contentItem.children[n]
                if (k.objectName === "folge" && k.mediaID === mediaID) return k
            }
            return null
        }

        function ids(name) {
            return AppModell.folgen(AppModell.serienschluessel(name))
        }

        function menue(s, eintrag) {
            const knopf = findChild(s, "weitere")
            mouseClick(knopf)
            const m = findChild(s, "menue")
            tryVerify(() => m.opened)
            const e = findChild(m.contentItem, eintrag) || findChild(s, eintrag)
            verify(e, eintrag)
            mouseClick(e)
        }

        function klickeImDialog(s, dialog, knopf) {
            const d = findChild(s, dialog)
            tryVerify(() => d.opened)
            const k = findChild(d.footer, knopf)
            verify(k, knopf)
            mouseClick(k)
        }

        function test_abschnitteUndUnterzeile_data() {
            return [{ tag: "nur Zusatzmaterial", titel: [{ serie: "Nordlicht", staffel: 0, folge: 1 },
                                                         { serie: "Nordlicht", staffel: 0, folge: 2 }],
                      abschnitte: ["Zusatzmaterial"], unterzeile: "0 Folgen" },
                    { tag: "Staffeln aufsteigend, Zusatzmaterial zuletzt",
                      titel: [{ serie: "Nordlicht", staffel: 2, folge: 1 }, { serie: "Nordlicht", staffel: 0, folge: 1 },
                              { serie: "Nordlicht", staffel: 1, folge: 2 }, { serie: "Nordlicht", staffel: 1, folge: 1 }],
                      abschnitte: ["Staffel 1", "Staffel 2", "Zusatzmaterial"], unterzeile: "3 Folgen" }]
        }

        function test_abschnitteUndUnterzeile(d) {
            mediathekhilfe.setzeBibliothek(d.titel, [])
            const s = oeffne(inhalt(), "Nordlicht")
            // The new library reaches the page after the model's workers.
            tryVerify(() => {
                const b = findChild(s, "banner")
                const u = b ? findChild(b, "unterzeile") : null
                return u !== null && u.text === d.unterzeile
            }, 10000, d.unterzeile)
            tryVerify(() => JSON.stringify(abschnitte(s)) === JSON.stringify(d.abschnitte), 10000)
            const banner = findChild(s, "banner")
            compare(findChild(banner, "titel").text, "Nordlicht")
            compare(findChild(banner, "augenbraue").text, "SERIE")
            compare(banner.height, 400)
            // No details without a library: no overview.
            verify(!findChild(s, "ueberblick").visible)
        }

        function test_markenUndLaufzeit() {
            mediathekhilfe.setzeBibliothek([{ serie: "Nordlicht", folge: 1 }, { serie: "Nordlicht", folge: 2 },
                                            { serie: "Nordlicht", folge: 3 }], [])
            const [a, b, c] = ids("Nordlicht")
            mediathekhilfe.setzeDauer(a, 2730)
            const s = oeffne(inhalt(), "Nordlicht")
            mediathekhilfe.setzeAnteil(a, 0.97)
            mediathekhilfe.setzeAnteil(b, 0.5)
            const faelle = [[a, true, false], [b, false, true], [c, false, false]]
            for (const [id, haken, streifen] of faelle) {
                const z = zeile(s, id)
                verify(z, id)
                tryCompare(findChild(z, "haken"), "visible", haken, 10000, id)
                tryCompare(findChild(z, "streifen"), "visible", streifen, 10000, id)
            }
            compare(findChild(zeile(s, a), "dauer").text, "45 min")
            verify(!findChild(zeile(s, b), "dauer").visible)
            compare(findChild(zeile(s, a), "titelzeile").text, "1. Nordlicht S1E1.mkv")
            const vorschau = findChild(zeile(s, a), "vorschau")
            compare(vorschau.width, 140)
            compare(vorschau.height, 79)
            mediathekhilfe.setzeAnteil(a, undefined)
            mediathekhilfe.setzeAnteil(b, undefined)
        }

        function test_loeschfrageZaehltZusatzmaterialMit() {
            const titel = []
            for (let n = 1; n <= 6; ++n) titel.push({ serie: "Nordlicht", staffel: 1 + (n > 3 ? 1 : 0), folge: n })
            titel.push({ serie: "Nordlicht", staffel: 0, folge: 1 })
            mediathekhilfe.setzeBibliothek(titel, [])
            const i = inhalt()
            const s = oeffne(i, "Nordlicht")
            // The new library reaches the page after the model's workers.
            tryVerify(() => {
                const banner = findChild(s, "banner")
                const zeile = banner ? findChild(banner, "unterzeile") : null
                return zeile !== null && zeile.text === "6 Folgen"
            }, 10000, "6 Folgen")
            menue(s, "loeschen")
            const d = findChild(s, "loeschdialog")
            tryVerify(() => d.opened)
            compare(d.title, "7 Dateien löschen?")
            klickeImDialog(s, "loeschdialog", "abbrechen")
            tryVerify(() => !d.visible)
            compare(i.pfad.tiefe, 1)
        }

        function test_folgeOeffnetIhrenTitel() {
            mediathekhilfe.setzeBibliothek([{ serie: "Nordlicht", folge: 1 }], [])
            const i = inhalt()
            const s = oeffne(i, "Nordlicht")
            const z = zeile(s, ids("Nordlicht")[0])
            mouseClick(z)
            compare(i.pfad.tiefe, 2)
            compare(i.pfad.letztes().fall, "film")
            compare(i.pfad.letztes().schluessel, ids("Nordlicht")[0])
        }

        function verbinde() {
            mediathekhilfe.starteDienst(60)
            mediathekhilfe.kenneUndWaehle()
            tryCompare(AppModell, "status", "ready", 10000)
            tryVerify(() => ids("Nordlicht").length > 0, 10000)
        }

        function test_angabenUndGesehenMarkieren() {
            verbinde()
            const s = oeffne(inhalt(), "Nordlicht")
            const banner = findChild(s, "banner")
            tryCompare(findChild(banner, "unterzeile"), "text", "Sender Eins · " + ids("Nordlicht").length + " Folgen", 10000)
            menue(s, "gesehen")
            tryVerify(() => mediathekhilfe.anfragen("/api/watched").length === 1, 10000)
            const a = mediathekhilfe.anfragen("/api/watched")[0]
            compare(a.methode, "POST")
            verify(a.query.indexOf("value=1") >= 0, a.query)
            tryVerify(() => findChild(zeile(s, ids("Nordlicht")[0]), "haken").visible, 10000)
            // The mark reads the library's progress again after its answer; on a loaded machine that read could
            // otherwise land in a later case, over the values that case set.
            tryVerify(() => mediathekhilfe.anfragen("/api/progress-dates").length === 2, 10000)
            waitForRendering(s)
        }

        function test_loeschbericht_data() {
            return [{ tag: "zwei scheitern", regel: { status: 200, koerper: '{"deleted":4,"failed":2}' },
                      meldung: "Nicht alle Dateien ließen sich löschen." },
                    { tag: "Anfrage scheitert", regel: { status: 500, koerper: "" },
                      meldung: "Konnte nicht gelöscht werden." },
                    { tag: "alles gelöscht", regel: null, meldung: "" }]
        }

        function test_loeschbericht(d) {
            verbinde()
            if (d.regel) {
                const r = Object.assign({ methode: "POST", pfad: "/api/items/delete" }, d.regel)
                mediathekhilfe.skripte(r)
            }
            const i = inhalt()
            const s = oeffne(i, "Nordlicht")
            const steuerung = s.steuerung
            menue(s, "loeschen")
            klickeImDialog(s, "loeschdialog", "papierkorb")
            tryVerify(() => mediathekhilfe.anfragen("/api/items/delete").length === 1, 10000)
            if (d.meldung === "") {
                tryCompare(i.pfad, "tiefe", 0, 10000)
                return
            }
            tryCompare(steuerung, "fehlermeldung", d.meldung, 10000)
            const alarm = findChild(s, "fehlerdialog")
            tryVerify(() => alarm.opened)
            compare(alarm.title, d.meldung)
            compare(i.pfad.tiefe, 1)
            mouseClick(findChild(alarm.footer, "ok"))
            tryVerify(() => !steuerung.hatFehler)
            tryVerify(() => !alarm.visible)
            compare(i.pfad.tiefe, 1)
            // Failing again, it shows again.
            menue(s, "loeschen")
            klickeImDialog(s, "loeschdialog", "papierkorb")
            tryCompare(steuerung, "fehlermeldung", d.meldung, 10000)
            tryVerify(() => alarm.opened)
        }

        function test_spaetesEntfernenLaesstDieAndereSerieStehen() {
            verbinde()
            mediathekhilfe.skripte({ methode: "POST", pfad: "/api/items/hide", verzoegerung: 3000 })
            const i = inhalt()
            const nordlicht = ids("Nordlicht")
            const s = oeffne(i, "Nordlicht")
            menue(s, "entfernen")
            klickeImDialog(s, "entfernendialog", "bestaetigen")
            tryVerify(() => mediathekhilfe.anfragen("/api/items/hide").length === 1, 10000)
            // Back, and on to another series while the answer is still out.
            i.pfad.nimmWeg(1)
            const andere = oeffne(i, "Hafenwache")
            compare(AppModell.folgen(AppModell.serienschluessel("Nordlicht")).length, nordlicht.length)
            tryVerify(() => ids("Nordlicht").length === 0, 15000)
            compare(i.pfad.tiefe, 1)
            compare(i.pfad.letztes().schluessel, AppModell.serienschluessel("Hafenwache"))
            const stapel = findChild(i, "stapel")
            compare(findChild(stapel.currentItem, "SerienView"), andere)
            verify(!andere.steuerung.hatFehler)
        }

        // A failure that arrives while an episode covers the page shows nothing, then or later.
        function test_spaeterFehlerUnterEinerFolgeOhneMeldung() {
            verbinde()
            mediathekhilfe.skripte({ methode: "POST", pfad: "/api/items/delete", verzoegerung: 1000, status: 500,
                                     koerper: "" })
            // Answered after the delete: once it is in, so is the delete's failure.
            mediathekhilfe.skripte({ methode: "GET", pfad: "/api/settings", verzoegerung: 2500 })
            const i = inhalt()
            const s = oeffne(i, "Nordlicht")
            menue(s, "loeschen")
            klickeImDialog(s, "loeschdialog", "papierkorb")
            i.pfad.haengeAn(Ziele.film(ids("Nordlicht")[0]))
            let fertig = false
            const auftrag = AppModell.librarySettings()
            const warte = (a) => { if (a === auftrag) fertig = true }
            AppModell.beendet.connect(warte)
            tryVerify(() => fertig, 15000)
            AppModell.beendet.disconnect(warte)
            compare(mediathekhilfe.anfragen("/api/items/delete").length, 1)
            verify(!s.steuerung.hatFehler)
            i.pfad.nimmWeg(1)
            const stapel = findChild(i, "stapel")
            compare(findChild(stapel.currentItem, "SerienView"), s)
            verify(!findChild(s, "fehlerdialog").visible)
            compare(i.pfad.tiefe, 1)
        }

        function test_entfernenGehtZurueck() {
            verbinde()
            const i = inhalt()
            oeffne(i, "Nordlicht")
            const s = oeffne(i, "Hafenwache")
            menue(s, "entfernen")
            klickeImDialog(s, "entfernendialog", "bestaetigen")
            tryCompare(i.pfad, "tiefe", 1, 10000)
            compare(i.pfad.letztes().schluessel, AppModell.serienschluessel("Nordlicht"))
            compare(ids("Hafenwache").length, 0)
        }

        function test_massstab() {
            mediathekhilfe.setzeBibliothek([{ serie: "Nordlicht", folge: 1 }], [])
            const i = inhalt()
            i.Massstab.wert = 2.0
            const s = oeffne(i, "Nordlicht")
            compare(findChild(s, "banner").height, 800)
            const vorschau = findChild(zeile(s, ids("Nordlicht")[0]), "vorschau")
            compare(vorschau.width, 280)
            compare(vorschau.height, 158)
        }

        function test_bild() {
            mediathekhilfe.setzeBibliothek([{ serie: "Nordlicht", staffel: 1, folge: 1 },
                                            { serie: "Nordlicht", staffel: 1, folge: 2 },
                                            { serie: "Nordlicht", staffel: 0, folge: 1 }], [])
            mediathekhilfe.setzeAnteil(ids("Nordlicht")[0], 1)
            mediathekhilfe.setzeAnteil(ids("Nordlicht")[1], 0.4)
            const i = inhalt()
            const s = oeffne(i, "Nordlicht")
            const [gesehen, halb, extra] = ids("Nordlicht")
            // The watch state reaches the page after the model's workers; the picture is taken once it is in.
            tryVerify(() => {
                const a = zeile(s, gesehen), b = zeile(s, halb)
                return a !== null && b !== null && findChild(a, "haken").visible && findChild(b, "streifen").visible
            }, 60000)
            waitForRendering(i)
            const bild = grabImage(i)
            bild.save(Testumfeld.heim() + "/serie.png")
            // Pixels of a row's still, between two heights (fractions), that pass a test.
            const zaehle = (vorschau, von, bis, passt) => {
                const p = vorschau.mapToItem(i, 0, 0)
                let n = 0
                for (let y = Math.round(p.y + vorschau.height * von); y < p.y + vorschau.height * bis; ++y)
                    for (let x = Math.round(p.x); x < p.x + vorschau.width; ++x)
                        if (passt(bild.pixel(x, y))) ++n
                return n
            }
            const farbe = s.palette.highlight
            const akzent = c => Math.abs(c.r - farbe.r) < 0.08 && Math.abs(c.g - farbe.g) < 0.08 && Math.abs(c.b - farbe.b) < 0.08
            // The check mark's dark disc on the light placeholder.
            const dunkel = c => (c.r + c.g + c.b) / 3 < 0.5
            const vorschau = id => findChild(zeile(s, id), "vorschau")
            // Watched: a check mark in the top corner, no bar along the foot.
            verify(zaehle(vorschau(gesehen), 0, 0.4, dunkel) > 20, "kein Haken")
            compare(zaehle(vorschau(gesehen), 0.9, 1, akzent), 0)
            // Started: no check mark, a bar of about 40 % of the width along the foot.
            compare(zaehle(vorschau(halb), 0, 0.4, dunkel), 0)
            const balken = zaehle(vorschau(halb), 0.9, 1, akzent) / 3
            verify(Math.abs(balken - 0.4 * vorschau(halb).width) <= 4, "Balken " + balken)
            // The extra, never started: neither.
            compare(zaehle(vorschau(extra), 0, 0.4, dunkel), 0)
            compare(zaehle(vorschau(extra), 0, 1, akzent), 0)
            // The extras come last, under their own heading.
            compare(abschnitte(s), ["Staffel 1", "Zusatzmaterial"])
            verify(zeile(s, extra).mapToItem(i, 0, 0).y > zeile(s, halb).mapToItem(i, 0, 0).y)
        }
    }
}
