// Device mode with the demo library that travels with the build: no library service anywhere. Selecting it,
// what it publishes, and its three films played by mpv from the loopback server.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "AppModelHilfen.hpp"
#include "MavoQuellen/Vorfuehrung.hpp"

namespace mavo::client {
namespace {

using test::Meldungen;
using test::Umfeld;
using Status = AppModel::Status;

const model::MediaItem& itemMitTitel(const AppModel& m, const std::string& titel) {
  for (const auto& item : *m.items.get())
    if (item.metadata.title == titel) return item;
  throw std::runtime_error("kein Titel " + titel);
}

TEST(GeraetVorfuehrung, IstVorhanden) {
  ASSERT_TRUE(quellen::Vorfuehrung::ordner()) << "Der Build legt die Vorführung neben die Testprogramme.";
  EXPECT_TRUE(AppModel::vorfuehrungVorhanden());
}

TEST(GeraetVorfuehrung, WaehlenZeigtDieDreiFilme) {
  Umfeld u("geraet-vorfuehrung");
  auto& m = u.neuesModell();
  Meldungen meldungen(m);

  auto a = m.waehleVorfuehrung("");
  u.warte(a);

  EXPECT_EQ(meldungen.nur({"status"}),
            (std::vector<std::string>{"status connecting Vorführung", "status ready"}));
  EXPECT_EQ(meldungen.anzahl("geraet"), 1);
  EXPECT_EQ(meldungen.anzahl("erfassung"), 0) << "die Vorführung meldet keinen Fortschritt";
  ASSERT_TRUE(m.geraet.get());
  EXPECT_EQ(m.geraet.get()->eintrag.id, "vorfuehrung");
  EXPECT_EQ(m.items.get()->size(), 3u);
  ASSERT_EQ(m.genres.get().size(), 2u);
  EXPECT_EQ(m.genres.get()[0].name, "Testbild");
  EXPECT_EQ(m.genres.get()[0].count, 3);
  EXPECT_EQ(m.genres.get()[1].name, "Animation");
  EXPECT_EQ(m.genres.get()[1].count, 1);
  EXPECT_TRUE(m.boxSets.get().empty());

  ASSERT_TRUE(m.overview.get());
  const auto uebersicht = *m.overview.get();
  EXPECT_EQ(uebersicht.displayName, "Vorführung");
  EXPECT_EQ(uebersicht.volumes, std::vector<std::string>{"Vorführung"});
  EXPECT_TRUE(uebersicht.isComplete);
  EXPECT_EQ(uebersicht.itemCount, 3);
  EXPECT_TRUE(std::regex_match(uebersicht.revision, std::regex("3-[0-9]+"))) << uebersicht.revision;
  const auto jetzt =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  EXPECT_NEAR(std::stoll(uebersicht.revision.substr(2)), jetzt, 120);

  EXPECT_EQ(u.voreinstellungen().text(AppModel::aktiveQuelleSchluessel), "vorfuehrung");
  ASSERT_TRUE(m.artworkBase.get());
  EXPECT_TRUE(m.artworkBase.get()->ends_with("/bilder-vorfuehrung/")) << *m.artworkBase.get();
  EXPECT_EQ(m.artworkVersion.get(), 1);
  EXPECT_FALSE(m.client.get());
  EXPECT_FALSE(m.connection.get());

  // The demo is catalogued again at each selection, and its overview gets a new id each time.
  auto b = m.waehleVorfuehrung("Demo");
  u.warte(b);
  EXPECT_EQ(m.status.get(), Status::ready());
  ASSERT_TRUE(m.overview.get());
  EXPECT_NE(m.overview.get()->libraryID, uebersicht.libraryID);
  EXPECT_EQ(m.overview.get()->displayName, "Demo");
  EXPECT_EQ(m.artworkVersion.get(), 2);
  EXPECT_EQ(meldungen.nur({"status"}).back(), "status ready");
  EXPECT_EQ(meldungen.anzahl("status connecting Demo"), 1);
}

// What a film plays like: the address's form, what curl reads there first, and mpv's verdict.
struct Wiedergabe {
  const char* titel;
  const char* muster;
  const char* anfang;  // the body's first bytes; empty: not checked
};

TEST(GeraetVorfuehrung, DieFilmeSpielenBisZumEnde) {
  Umfeld u("geraet-vorfuehrung-spielen");
  auto& m = u.neuesModell();
  auto a = m.waehleVorfuehrung("");
  u.warte(a);
  ASSERT_EQ(m.status.get(), Status::ready());

  const Wiedergabe faelle[] = {
      {"Farbbalken", R"(^http://127\.0\.0\.1:[0-9]+/[0-9a-f-]{36}/media\.m3u8$)", "#EXTM3U"},
      {"Testbild mit Ton", R"(^http://127\.0\.0\.1:[0-9]+/[0-9a-f-]{36}/datei\.mp4$)", ""},
      {"Mandelbrot-Zoom", R"(^http://127\.0\.0\.1:[0-9]+/[0-9a-f-]{36}/media\.m3u8$)", "#EXTM3U"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.titel);
    auto adresse = m.playbackURL(itemMitTitel(m, f.titel), false);
    u.warte(adresse);
    const auto url = adresse.ergebnis();
    // The bridge writes its keys as UUIDs in upper case.
    EXPECT_TRUE(std::regex_match(url, std::regex(f.muster, std::regex::icase))) << url;

    std::string koerper;
    EXPECT_EQ(mavo::test::fuehreAus({"curl", "-sf", url}, &koerper), 0);
    EXPECT_TRUE(koerper.starts_with(f.anfang));

    std::string ausgabe;
    const int code = mavo::test::fuehreAus({"mpv", "--vo=null", "--ao=null", "--ytdl=no", "--load-scripts=no",
                                            "--config=no", "--speed=8", "--term-status-msg=", url},
                                           &ausgabe);
    const auto schluss = ausgabe.substr(ausgabe.size() > 400 ? ausgabe.size() - 400 : 0);
    EXPECT_EQ(code, 0) << schluss;
    EXPECT_NE(ausgabe.find("Exiting... (End of file)"), std::string::npos) << schluss;
  }
}

// However often a file is asked for, one offer serves it; it is withdrawn when the last playback of it ends,
// and the next playback gets a fresh one.
TEST(GeraetVorfuehrung, EinAngebotJeDateiBisZumEndeDerWiedergabe) {
  Umfeld u("geraet-vorfuehrung-angebot");
  auto& m = u.neuesModell();
  u.warte(m.waehleVorfuehrung(""));
  ASSERT_EQ(m.status.get(), Status::ready());
  const auto item = itemMitTitel(m, "Farbbalken");
  const auto abruf = [](const std::string& url) {
    std::string code;
    mavo::test::fuehreAus({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", url}, &code);
    return code;
  };

  std::vector<std::string> adressen;
  for (int i = 0; i < 200; ++i) {
    auto adresse = m.playbackURL(item, false);
    u.warte(adresse);
    adressen.push_back(adresse.ergebnis());
  }
  EXPECT_EQ(std::count(adressen.begin(), adressen.end(), adressen.front()), 200);
  // Another file has an offer of its own.
  auto andere = m.playbackURL(itemMitTitel(m, "Mandelbrot-Zoom"), false);
  u.warte(andere);
  EXPECT_NE(andere.ergebnis(), adressen.front());

  for (int i = 0; i < 199; ++i) m.wiedergabeEnde(adressen.front());
  EXPECT_EQ(abruf(adressen.front()), "200");
  m.wiedergabeEnde(adressen.front());
  EXPECT_EQ(abruf(adressen.front()), "404");
  EXPECT_EQ(abruf(andere.ergebnis()), "200");
  // Ending it again, or an address the bridge never gave, changes nothing.
  m.wiedergabeEnde(adressen.front());
  m.wiedergabeEnde("http://127.0.0.1:9/nirgends/media.m3u8");
  EXPECT_EQ(abruf(andere.ergebnis()), "200");

  auto neu = m.playbackURL(item, false);
  u.warte(neu);
  EXPECT_NE(neu.ergebnis(), adressen.front());
  EXPECT_EQ(abruf(neu.ergebnis()), "200");
  m.wiedergabeEnde(neu.ergebnis());
  m.wiedergabeEnde(andere.ergebnis());
}

}  // namespace
}  // namespace mavo::client
