// The online-subtitle sheet's rules: the message for each search and download failure, the language line,
// the marks, and downloads that each end in their own checkmark and call back once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "MavoAPI/LibraryClient.hpp"
#include "MavoClient/AppModel.hpp"
#include "MavoServerApp/Netzuntertitelsteuerung.hpp"
#include "MavoServerApp/Titelsteuerung.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "Titeldienstattrappe.hpp"
#include "support/qt/Warten.hpp"

namespace mavo::app {
namespace {

using F = api::NetzUntertitelFehler::Fall;

// A search result with only the fields the tests vary. With ladungen left at 0 and no flag set,
// its row carries no marks.
model::NetzUntertitel fund(std::string id, std::optional<std::string> sprache, std::int64_t ladungen = 0) {
  model::NetzUntertitel n;
  n.id = std::move(id);
  n.sprache = std::move(sprache);
  n.name = "Release";
  n.ladungen = ladungen;
  return n;
}

struct Netz : ::testing::Test {
  client::AppModel modell{{.ausfuehrer = ui::hauptausfuehrer()}};
  test::Titeldienstattrappe dienst;
  // Runs what is already due on the main thread. One handler may post the next, hence several
  // rounds; they don't wait for time to pass, so a delayed answer needs bisGiltMitEreignissen
  // instead.
  void warte() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }
};

// Each failure of the search as its message; those about the keys say where keys are entered, and the
// sheet offers the way there.
TEST_F(Netz, MeldungenDerSuche) {
  struct Fall {
    std::exception_ptr fehler;
    std::string text;
    bool umSchluessel;
  };
  // Only the two failures about keys get a message of their own here. An exhausted quota falls
  // back to the general line, unlike in a download (see KontingentErsetztDieListe), and the text
  // of any other exception isn't shown.
  const std::vector<Fall> faelle = {
      {std::make_exception_ptr(api::NetzUntertitelFehler(F::keinSchluessel)),
       "Dafür fehlt ein Schlüssel — OpenSubtitles oder SubDL. Beide werden im Bereich „Dienst“ unter „Zugänge“ "
       "hinterlegt.",
       true},
      {std::make_exception_ptr(api::NetzUntertitelFehler(F::schluesselAbgelehnt)),
       "Der Anbieter weist den hinterlegten Schlüssel zurück.", true},
      {std::make_exception_ptr(api::NetzUntertitelFehler(F::kontingentErschoepft)),
       "Die Suche hat nicht geklappt.", false},
      {std::make_exception_ptr(std::runtime_error("Unerwartete Antwort (500).")),
       "Die Suche hat nicht geklappt.", false},
  };
  for (const auto& f : faelle) {
    dienst.sucheFehler = f.fehler;
    // A new controller per case, so that message and flag can't be left over from the case before.
    Netzuntertitelsteuerung s(modell, dienst);
    s.suche();
    warte();
    EXPECT_EQ(s.meldung().toStdString(), f.text);
    EXPECT_EQ(s.umSchluessel(), f.umSchluessel) << f.text;
    EXPECT_TRUE(s.zeilen().isEmpty());
  }
}

TEST_F(Netz, SprachzeileUndMarken) {
  // A code without a known name is shown in capitals, a missing one as "Unbekannt". For "de" the
  // test only demands something other than the bare code, without fixing the name.
  EXPECT_EQ(Netzuntertitelsteuerung::sprachzeile("xx"), "XX");
  EXPECT_EQ(Netzuntertitelsteuerung::sprachzeile(std::nullopt), "Unbekannt");
  EXPECT_NE(Netzuntertitelsteuerung::sprachzeile("de"), "DE");
  auto genau = fund("a", "de", 3);
  genau.passtGenau = true;
  genau.maschinell = true;
  dienst.funde = {genau, fund("b", std::nullopt, 0)};
  Netzuntertitelsteuerung s(modell, dienst);
  s.suche();
  warte();
  const auto zeilen = s.zeilen();
  ASSERT_EQ(zeilen.size(), 2);
  EXPECT_EQ(zeilen[0].toMap()["marken"].toStringList(),
            (QStringList{"Passt genau zu dieser Datei", "3× geladen", "Maschinell übersetzt"}));
  // No downloads means no mark at all, not "0× geladen".
  EXPECT_TRUE(zeilen[1].toMap()["marken"].toStringList().isEmpty());
}

TEST_F(Netz, ZweiDownloadsZweiHakenZweiRueckrufe) {
  dienst.funde = {fund("a", "de"), fund("b", "en")};
  Netzuntertitelsteuerung s(modell, dienst);
  int geladen = 0;
  QObject::connect(&s, &Netzuntertitelsteuerung::geladen, [&] { ++geladen; });
  s.suche();
  warte();
  // Both downloads are started before any event is processed, so the second must neither replace
  // the first nor be refused because of it.
  s.lade("a");
  s.lade("b");
  warte();
  EXPECT_EQ(geladen, 2);
  for (const auto& z : s.zeilen()) EXPECT_EQ(z.toMap()["zustand"].toString(), "fertig");
}

// A download that ends after its sheet has closed still completes: the detail of the item asks for its
// subtitles again and the new option is in its picker; a detail of another item asks nothing.
TEST_F(Netz, NachDemSchliessenKommtDerUntertitelInDieWahl) {
  model::MediaItem film, anderer;
  film.id = model::MediaID(std::string(64, 'a'));
  film.kind = model::MediaKind::movie();
  anderer.id = model::MediaID(std::string(64, 'b'));
  anderer.kind = model::MediaKind::movie();
  modell.items.set(client::Geteilt(std::vector<model::MediaItem>{film, anderer}));
  const auto id = QString::fromStdString(film.id.rawValue);
  // The second page is the control: it gets the other film's id and never loads, so any subtitle
  // request from it would show up in the count at the end.
  Titelsteuerung seite(modell, dienst), andere(modell, dienst);
  seite.setzeMediaID(id);
  andere.setzeMediaID(QString::fromStdString(anderer.id.rawValue));
  // Loads once while the service has no subtitles for the film, so a later entry can only come
  // from asking again.
  seite.lade();
  warte();
  EXPECT_TRUE(seite.untertitelwahl().isEmpty());

  dienst.funde = {fund("a", "de")};
  // Keeps the download running past the next lines, so that the sheet is gone before it ends.
  dienst.ladeVerzoegerung = 0.3;
  // Held by pointer so that it can be destroyed in the middle of the test while the pages live on.
  auto blatt = std::make_unique<Netzuntertitelsteuerung>(modell, dienst);
  blatt->setzeMediaID(id);
  blatt->suche();
  warte();
  blatt->lade("a");
  model::SubtitleOption neu;
  neu.id = "netz-1";
  neu.language = "de";
  neu.format = model::SubtitleFormat::srt;
  neu.isExternal = true;
  // Given to the service only after the page's first load, as a finished download would add it.
  dienst.untertitel[film.id.rawValue] = {neu};
  blatt.reset();  // closed while the download runs
  // Counted after the first load, so that only requests following the download make the
  // difference.
  const auto vorher = dienst.zahl("subtitles ");

  // Waits in real time because of the delay. The service names one subtitle but the picker then
  // has two entries: the new one is at index 1, behind an entry that doesn't come from the
  // service.
  mavo::test::bisGiltMitEreignissen([&] { return seite.untertitelwahl().size() >= 2; });
  ASSERT_EQ(seite.untertitelwahl().size(), 2);
  EXPECT_EQ(seite.untertitelwahl()[1].toMap()["id"].toString(), "netz-1");
  EXPECT_EQ(dienst.zahl("subtitles "), vorher + 1) << "only the page of that item asks again";
}

TEST_F(Netz, KontingentErsetztDieListe) {
  dienst.funde = {fund("a", "de")};
  Netzuntertitelsteuerung s(modell, dienst);
  s.suche();
  warte();
  // Set after the search, so that the list is there and only the download fails.
  dienst.ladeFehler = std::make_exception_ptr(api::NetzUntertitelFehler(F::kontingentErschoepft));
  s.lade("a");
  warte();
  EXPECT_EQ(s.meldung().toStdString(),
            "Das Tageskontingent des Anbieters ist aufgebraucht. Morgen geht es wieder.");
  dienst.ladeFehler = std::make_exception_ptr(api::NetzUntertitelFehler(F::keinSchluessel));
  // A second controller, so the quota message can't linger. A missing key, which the search
  // explains at length, gives only the general line when a download fails.
  Netzuntertitelsteuerung t(modell, dienst);
  t.suche();
  warte();
  t.lade("a");
  warte();
  EXPECT_EQ(t.meldung().toStdString(), "Das Laden hat nicht geklappt.");
}

}  // namespace
}  // namespace mavo::app
