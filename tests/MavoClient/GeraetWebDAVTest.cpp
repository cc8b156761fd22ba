// Device mode over a real WebDAV share (rclone on 127.0.0.1) with media made by ffmpeg and the metadata
// providers' stand-ins: the first selection catalogues, the second shows what is stored, a new run keeps
// `ready`, and files the device cannot play are refused with their texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "AppModelHilfen.hpp"
#include "MavoQuellen/Anbieterattrappen.hpp"
#include "MavoQuellen/RcloneDienst.hpp"
#include "MavoQuellen/Vorfuehrung.hpp"

namespace mavo::client {
namespace {

using test::Meldungen;
using test::Umfeld;
using Status = AppModel::Status;
using Fortschritt = quellen::Geraetekatalog::Fortschritt;
namespace fs = std::filesystem;

// The tests expect this text back as the overview's libraryID and as the remembered source, so its
// spelling counts, capitals included.
constexpr const char* eintragsKennung = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";

// Turns a step into text so that progress and status can stand in one list of strings and be
// compared in order. The final return is reached just for a value outside the named steps.
std::string schrittName(Fortschritt::Schritt s) {
  switch (s) {
    case Fortschritt::Schritt::auflisten:
      return "auflisten";
    case Fortschritt::Schritt::serien:
      return "serien";
    case Fortschritt::Schritt::filme:
      return "filme";
    case Fortschritt::Schritt::bilder:
      return "bilder";
    case Fortschritt::Schritt::fertig:
      return "fertig";
  }
  return "?";
}

// The share's folder, made once per test program.
fs::path freigabe() {
  // The lambda runs at the first call and its result is kept, so ffmpeg's files are copied once.
  // The tests share this folder and must not change it.
  static const fs::path ordner = [] {
    const auto clip = [](const std::string& name, std::vector<std::string> argumente) {
      return mavo::test::medienDatei(name, argumente);
    };
    const std::vector<std::string> bild{"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=10:duration=2"};
    const std::vector<std::string> ton{"-f", "lavfi", "-i",
                                       "sine=frequency=440:sample_rate=48000:duration=2"};
    const std::vector<std::string> h264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    // Joins argument groups into one list in the order given. The order matters to ffmpeg: inputs
    // come first, then the codec options for the output.
    auto mit = [](std::vector<std::vector<std::string>> teile) {
      std::vector<std::string> a;
      for (auto& t : teile) a.insert(a.end(), t.begin(), t.end());
      return a;
    };
    const auto film = clip("geraet-film.mkv", mit({bild, ton, h264, {"-c:a", "aac", "-shortest"}}));
    // A picture without a sound track, and below a sound track without a picture: one file for
    // each of the two "nicht dekodieren" texts.
    const auto stumm = clip("geraet-stumm.mkv", mit({bild, h264, {"-an"}}));
    const auto nurTon = clip("geraet-nurton.mkv", mit({ton, {"-c:a", "aac", "-vn"}}));

    auto w = mavo::test::frischerOrdner("geraet-webdav-freigabe");
    fs::create_directories(w / "Filme");
    fs::create_directories(w / "Serien" / "Die Testserie" / "Staffel 1");
    fs::copy_file(film, w / "Filme" / "Der Testfilm (2008).mkv");
    // The same bytes as the playable film under another ending, so a refusal of this file can come
    // from its name alone.
    fs::copy_file(film, w / "Filme" / "Ein Clip (2010).webm");
    fs::copy_file(stumm, w / "Filme" / "Stumm (2011).mkv");
    fs::copy_file(nurTon, w / "Filme" / "Nur Ton (2012).mkv");
    // Two episodes in the series folder and the four files in "Filme" make the six items the tests
    // count.
    for (const auto* folge : {"Die Testserie S01E01.mkv", "Die Testserie S01E02.mkv"})
      fs::copy_file(film, w / "Serien" / "Die Testserie" / "Staffel 1" / folge);
    return w;
  }();
  return ordner;
}

class GeraetWebDAV : public ::testing::Test {
 protected:
  // One rclone process serves the whole suite. The bus address is set here, before a test builds
  // its model.
  static void SetUpTestSuite() {
    // No Secret Service here: no stored token and no source secret.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mavo-test-bus", 1);
    // No user: rclone serves without asking for a login.
    rclone_ = new quellen::test::RcloneDienst(freigabe(), "", "");
  }
  static void TearDownTestSuite() {
    delete rclone_;
    rclone_ = nullptr;
  }

  GeraetWebDAV() {
    tvmaze_.show({1, "Die Testserie", {"Drama"}, std::nullopt, {{1, 1, "Eins", {}}, {1, 2, "Zwei", {}}}});
    tmdb_.film({7, "Der Testfilm", {"Komödie"}, "/p1.jpg", std::nullopt});
  }

  // Declared after the test's Umfeld, so it ends before the loop and pool it runs on.
  std::unique_ptr<AppModel> modell(Umfeld& u) {
    auto a = u.anschluesse();
    a.erfassungsanbieter = quellen::test::attrappenAnbieter(server_, uhr_, client_);
    return std::make_unique<AppModel>(a);
  }

  // Each call carries the same id, so selecting the entry twice means the same source to the
  // model.
  static quellen::QuellenEintrag eintrag(const std::string& url) {
    return quellen::QuellenEintrag(eintragsKennung, quellen::QuellenEintrag::Art::webdav, "Freigabe", url,
                                   "/", "", "");
  }

  // The result refers into the list the model has published. Copy it, as the text test does,
  // before changing it or making the model load a new list. A missing name throws and ends the
  // test.
  const model::MediaItem& itemNamens(const AppModel& m, const std::string& name) {
    for (const auto& item : *m.items.get())
      if (item.fileName() == name) return item;
    throw std::runtime_error("keine Datei " + name);
  }

  static quellen::test::RcloneDienst* rclone_;
  quellen::test::Testuhr uhr_;
  quellen::test::Testserver server_{&uhr_};
  quellen::test::Riegel riegel_{server_};
  quellen::test::TVmazeAttrappe tvmaze_{server_, riegel_};
  quellen::test::TMDbAttrappe tmdb_{server_, riegel_};
  plattform::HttpClient client_;
};

quellen::test::RcloneDienst* GeraetWebDAV::rclone_ = nullptr;

TEST_F(GeraetWebDAV, ErsteWahlErfasstZweiteZeigtDenStandNeuerLaufBleibtBereit) {
  Umfeld u("geraet-webdav-wahl");
  auto modellZeiger = modell(u);
  auto& m = *modellZeiger;
  std::vector<std::string> folge;
  std::vector<Fortschritt> fortschritte;
  // Both observers write to one list, which makes the order between progress and status visible.
  // An empty progress value means the run is over and is written as "erfassung keine".
  auto b1 = m.erfassung.beobachte([&] {
    const auto& f = m.erfassung.get();
    if (f) fortschritte.push_back(*f);
    folge.push_back(f ? "erfassung " + schrittName(f->schritt) : "erfassung keine");
  });
  auto b2 = m.status.beobachte([&] { folge.push_back("status " + Meldungen::text(m.status.get())); });

  auto a = m.waehleQuelle(eintrag(rclone_->url()), "tmdb-token");
  u.warte(a);
  ASSERT_EQ(m.status.get(), Status::ready()) << Meldungen::text(m.status.get());

  // connecting, the run's steps in order, none, then ready.
  ASSERT_GE(folge.size(), 4u);
  // Just the two ends are pinned, because the number of progress reports in between may vary. The
  // length check above keeps these indices within the list.
  EXPECT_EQ(folge.front(), "status connecting Freigabe");
  EXPECT_EQ(folge[1], "erfassung auflisten");
  EXPECT_EQ(folge[folge.size() - 3], "erfassung fertig");
  EXPECT_EQ(folge[folge.size() - 2], "erfassung keine");
  EXPECT_EQ(folge.back(), "status ready");
  // The steps never go back.
  std::vector<Fortschritt::Schritt> schritte;
  for (const auto& f : fortschritte) schritte.push_back(f.schritt);
  // Equal neighbours pass, so a step may report several times. The comparison uses the
  // enumerators' values and so relies on their being declared in the order of the run.
  EXPECT_TRUE(std::is_sorted(schritte.begin(), schritte.end()));

  EXPECT_EQ(m.items.get()->size(), 6u);
  ASSERT_TRUE(m.overview.get());
  EXPECT_EQ(m.overview.get()->libraryID.description(), eintragsKennung);
  EXPECT_EQ(m.overview.get()->itemCount, 6);
  EXPECT_GT(server_.anzahl(), 0u) << "die Anbieter wurden gefragt";
  EXPECT_EQ(u.voreinstellungen().text(AppModel::aktiveQuelleSchluessel), eintragsKennung);
  const auto revision = m.overview.get()->revision;

  // The second selection opens the source and shows the stored catalogue: no provider, no run.
  const auto anfragen = server_.anzahl();
  folge.clear();
  auto zweite = m.waehleQuelle(eintrag(rclone_->url()), "tmdb-token");
  u.warte(zweite);
  EXPECT_EQ(folge, (std::vector<std::string>{"status connecting Freigabe", "status ready"}));
  EXPECT_EQ(server_.anzahl(), anfragen);
  EXPECT_EQ(m.items.get()->size(), 6u);
  // The revision holds the item count and the end of the last run, so the stored catalogue must
  // bring the same text back.
  EXPECT_EQ(m.overview.get()->revision, revision);

  // A reload catalogues again without leaving ready.
  folge.clear();
  auto neu = m.reload();
  u.warte(neu);
  ASSERT_FALSE(folge.empty());
  EXPECT_EQ(folge.front(), "erfassung auflisten");
  EXPECT_EQ(folge.back(), "erfassung keine");
  // A status message here would mean that the shown library was left during the reload.
  for (const auto& e : folge) EXPECT_FALSE(e.starts_with("status")) << e;
  EXPECT_EQ(m.status.get(), Status::ready());
}

// The verdict's text for files this device cannot play, and the playable film's address.
TEST_F(GeraetWebDAV, NichtSpielbaresMitText) {
  Umfeld u("geraet-webdav-texte");
  auto modellZeiger = modell(u);
  auto& m = *modellZeiger;
  auto a = m.waehleQuelle(eintrag(rclone_->url()), "");
  u.warte(a);
  ASSERT_EQ(m.status.get(), Status::ready()) << Meldungen::text(m.status.get());
  const auto zustand = *m.geraet.get();

  // A changed copy: without an ending there is no format to name, and the text shows "?" in its
  // place. The negative size must not change the verdict.
  auto ohneEndung = itemNamens(m, "Der Testfilm (2008).mkv");
  ohneEndung.relativePath = "Filme/Der Testfilm";
  ohneEndung.fileSize = -5;
  struct Fall {
    model::MediaItem item;
    std::string text;
  };
  // The first two rows are refused by the ending, the last two by a missing track: no sound gives
  // the "Ton" text, no picture the "Bild" text.
  const Fall faelle[] = {
      {itemNamens(m, "Ein Clip (2010).webm"), "WEBM spielt ohne die Desktop-App nicht."},
      {ohneEndung, "? spielt ohne die Desktop-App nicht."},
      {itemNamens(m, "Stumm (2011).mkv"), "Ton \u2014 kann dieses Gerät nicht dekodieren."},
      {itemNamens(m, "Nur Ton (2012).mkv"), "Bild \u2014 kann dieses Gerät nicht dekodieren."},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.item.relativePath);
    auto adresse = m.geraetAdresse(zustand, f.item);
    u.warte(adresse);
    // The task is finished by now, and its error comes out at ergebnis(). Reaching ADD_FAILURE
    // means that an address was handed out.
    try {
      adresse.ergebnis();
      ADD_FAILURE() << "spielt";
    } catch (const AppModel::GeraetFehler& e) {
      EXPECT_EQ(std::string(e.what()), f.text);
      // Must stay inside the handler, since current_exception() is null outside it. The user has
      // to see the same words the error carries.
      EXPECT_EQ(AppModel::describe(std::current_exception()), f.text);
    }
  }

  auto film = m.playbackURL(itemNamens(m, "Der Testfilm (2008).mkv"), true);
  u.warte(film);
  const auto url = film.ergebnis();
  // The Matroska file is offered as an HLS playlist. With -f curl ends with an error code on an
  // HTTP error, so code 0 and the "#EXTM3U" header show that the playlist is really served.
  EXPECT_TRUE(url.ends_with("/media.m3u8")) << url;
  std::string koerper;
  EXPECT_EQ(mavo::test::fuehreAus({"curl", "-sf", url}, &koerper), 0);
  EXPECT_TRUE(koerper.starts_with("#EXTM3U"));
}

TEST_F(GeraetWebDAV, EineAnmeldungOhneGeheimnisScheitertUndBehaeltDenZustand) {
  // A server of its own with a login, because the shared one asks for none. The entry brings
  // neither user nor password.
  quellen::test::RcloneDienst geschuetzt(mavo::test::frischerOrdner("geraet-webdav-geschuetzt"), "u", "p");
  Umfeld u("geraet-webdav-anmeldung");
  auto modellZeiger = modell(u);
  auto& m = *modellZeiger;
  auto a = m.waehleQuelle(eintrag(geschuetzt.url()), "");
  u.warte(a);
  EXPECT_EQ(m.status.get(), Status::failed("Der Server verlangt eine gültige Anmeldung."));
  // The refused source remains the chosen one, in the model and in the settings, although its
  // status is failed and nothing was catalogued.
  ASSERT_TRUE(m.geraet.get());
  EXPECT_EQ(m.geraet.get()->eintrag.id, eintragsKennung);
  EXPECT_EQ(u.voreinstellungen().text(AppModel::aktiveQuelleSchluessel), eintragsKennung);
  EXPECT_TRUE(m.items.get()->empty());
  EXPECT_EQ(server_.anzahl(), 0u);
}

TEST_F(GeraetWebDAV, SmbWirdNichtGebautUndAendertNichts) {
  Umfeld u("geraet-smb");
  auto modellZeiger = modell(u);
  auto& m = *modellZeiger;
  // The demo is shown first so that there is a state which the refused source could wrongly
  // replace.
  auto demo = m.waehleVorfuehrung("");
  u.warte(demo);
  ASSERT_EQ(m.status.get(), Status::ready());
  Meldungen meldungen(m);

  auto a = m.waehleQuelle(
      quellen::QuellenEintrag("smb-1", quellen::QuellenEintrag::Art::smb, "", "nas", "Filme", "", ""),
      std::nullopt);
  u.warte(a);
  // The whole list is compared: one failed status, with no "connecting" before it and no other
  // property published.
  EXPECT_EQ(meldungen.folge, std::vector<std::string>{"status failed Diese Adresse wird nicht unterstützt."});
  ASSERT_TRUE(m.geraet.get());
  EXPECT_EQ(m.geraet.get()->eintrag.id, "vorfuehrung");
  EXPECT_EQ(u.voreinstellungen().text(AppModel::aktiveQuelleSchluessel), "vorfuehrung");
}

}  // namespace
}  // namespace mavo::client
