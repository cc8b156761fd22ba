// The cached library copy: its file, what the reader accepts, what the writer refuses, and how the connect
// sequence shows it, skips it and keeps it out of device mode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "AppModelHilfen.hpp"
#include "MavoPlattform/Http.hpp"

namespace mavo::client {
namespace {

using mavo::test::Bibliotheksdienst;
using mavo::test::Dienstvorgaben;
using test::Meldungen;
using test::Umfeld;
using Status = AppModel::Status;
using namespace std::chrono_literals;

Dienstvorgaben vorgaben(std::int64_t anzahl) {
  Dienstvorgaben v;
  v.anzahl = anzahl;
  return v;
}

// A known library whose one address has nobody listening.
model::KnownLibrary totesZiel(const model::LibraryID& id) {
  Dienstvorgaben v;
  v.libraryID = id;
  v.anzahl = 0;
  auto adresse = Bibliotheksdienst(v).adresse();
  return {id, "Mediathek", {adresse}, std::nullopt};
}

GemerkteMediathek kopieVon(const Bibliotheksdienst& d) {
  GemerkteMediathek g;
  g.libraryID = d.libraryID();
  g.gespeichert = model::dateAusSekunden2001(790000000.5);
  g.overview = {d.libraryID(), "Mediathek", {"Filme"}, true, static_cast<std::int64_t>(d.items().size()),
                "r1"};
  g.items = Geteilt(d.items());
  g.storedFacts = Geteilt(model::StoredFacts{{{"nordlicht", {"Nordlicht", 2020, 7.5, 45}}}, {}});
  g.genres = {{"Drama", 3}};
  g.boxSets = {{model::BoxSet::Kind::director, "Anna Berg", 2}};
  g.continueWatching = Geteilt(std::vector<model::ContinueEntry>{{d.items().front(), 600.0, 1800.0}});
  g.watchFractions = Geteilt(Zahlentabelle{{d.items().front().id.rawValue, 0.25}});
  g.watchDates = Geteilt(Zahlentabelle{{d.items().front().id.rawValue, 1.7e9}});
  g.artworkBase = "http://kopie.invalid:7847";
  return g;
}

TEST(Merkliste, OrtUndRundreise) {
  Umfeld u("merkliste-rundreise");
  Bibliotheksdienst dienst(vorgaben(30));
  const auto klein = *model::LibraryID::ausText("5a0b6c1e-3f2d-4e8a-9b7c-1d2e3f4a5b6c");
  EXPECT_EQ(GemerkteMediathek::ort(klein, u.cache()),
            u.cache() / "MavoMediathek" / "5A0B6C1E-3F2D-4E8A-9B7C-1D2E3F4A5B6C.json");
  EXPECT_EQ(GemerkteMediathek::ort(klein, std::nullopt, u.umgebung()), u.merkdatei(klein));

  auto g = kopieVon(dienst);
  g.schreibe(u.cache());
  const auto datei = u.merkdatei(dienst.libraryID());
  // Seconds since 2001 everywhere, the nested records in their own form, nothing indented.
  EXPECT_EQ(
      test::jq("[.gespeichert, (.items[0].modifiedAt|type), (.items[0].kind|keys), .overview.itemCount]",
               datei),
      R"([790000000.5,"number",["movie"],30])");
  EXPECT_EQ(mavo::test::liesDatei(datei).find('\n'), std::string::npos);
  auto gelesen = GemerkteMediathek::lies(dienst.libraryID(), u.cache());
  ASSERT_TRUE(gelesen);
  EXPECT_EQ(*gelesen, g);

  // Without an artwork base the key is left out and the file still reads.
  g.artworkBase.reset();
  g.schreibe(u.cache());
  EXPECT_EQ(test::jq("has(\"artworkBase\")", datei), "false");
  ASSERT_TRUE(GemerkteMediathek::lies(dienst.libraryID(), u.cache()));
  EXPECT_FALSE(GemerkteMediathek::lies(dienst.libraryID(), u.cache())->artworkBase);
}

TEST(Merkliste, LesenRaeumtWegWasEinGetoetetesSichernLiess) {
  Umfeld u("merkliste-reste");
  Bibliotheksdienst dienst(vorgaben(3));
  kopieVon(dienst).schreibe(u.cache());
  const auto datei = u.merkdatei(dienst.libraryID());
  // The temporary file of a save whose process is gone, as a kill leaves it.
  const pid_t tot = ::fork();
  if (tot == 0) ::_exit(0);
  ::waitpid(tot, nullptr, 0);
  struct stat st {};
  ASSERT_EQ(::stat("/proc/self/ns/pid", &st), 0);
  const auto rest = datei.parent_path() / ("." + datei.filename().string() + ".mavotmp-" +
                                           std::to_string(st.st_ino) + "-" + std::to_string(tot) + "-0-1");
  mavo::test::schreibeDatei(rest, "{\"halb");
  const auto fremd = datei.parent_path() / ".fremd.tmp";
  mavo::test::schreibeDatei(fremd, "x");

  ASSERT_TRUE(GemerkteMediathek::lies(dienst.libraryID(), u.cache()));
  EXPECT_FALSE(std::filesystem::exists(rest));
  EXPECT_TRUE(std::filesystem::exists(fremd));
}

// The copy's folder made by another user: what lies there is not read, and nothing is written into it.
TEST(Merkliste, FremderOrdnerWirdWederGelesenNochBeschrieben) {
  if (::geteuid() != 0) MAVO_OHNE_VORAUSSETZUNG("Ordner eines anderen Benutzers legt nur root an");
  Umfeld u("merkliste-fremd");
  Bibliotheksdienst dienst(vorgaben(3));
  mavo::test::legeGeteiltenOrdnerAn(u.cache());
  auto g = kopieVon(dienst);
  g.schreibe(u.cache());
  const auto datei = u.merkdatei(dienst.libraryID());
  ASSERT_TRUE(GemerkteMediathek::lies(dienst.libraryID(), u.cache()));
  mavo::test::legeFremdenOrdnerAn(datei.parent_path());
  const auto vorher = mavo::test::liesDatei(datei);

  EXPECT_FALSE(GemerkteMediathek::lies(dienst.libraryID(), u.cache()));
  g.genres.clear();
  g.schreibe(u.cache());
  EXPECT_EQ(mavo::test::liesDatei(datei), vorher);
  std::size_t eintraege = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(datei.parent_path())) ++eintraege;
  EXPECT_EQ(eintraege, 1u);
}

TEST(Merkliste, NichtEndlicheZahlWirdNichtGeschrieben) {
  Umfeld u("merkliste-nan");
  Bibliotheksdienst dienst(vorgaben(5));
  const auto gut = kopieVon(dienst);
  gut.schreibe(u.cache());
  const auto vorher = mavo::test::liesDatei(u.merkdatei(dienst.libraryID()));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double unendlich = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<const char*, std::function<void(GemerkteMediathek&)>>> faelle = {
      {"Anteil NaN",
       [&](auto& g) {
         g.watchFractions = Geteilt(Zahlentabelle{{"a", nan}});
       }},
      {"Position unendlich",
       [&](auto& g) {
         g.continueWatching = Geteilt(std::vector<model::ContinueEntry>{{dienst.items()[0], unendlich, 1.0}});
       }},
      {"Spieldauer eines Items NaN",
       [&](auto& g) {
         auto items = *g.items;
         items[3].streams->duration = nan;
         g.items = Geteilt(std::move(items));
       }},
  };
  for (const auto& [name, verderbe] : faelle) {
    SCOPED_TRACE(name);
    auto schlecht = gut;
    verderbe(schlecht);
    EXPECT_THROW(schlecht.alsText(), model::DecodingError);
    schlecht.schreibe(u.cache());
    EXPECT_EQ(mavo::test::liesDatei(u.merkdatei(dienst.libraryID())), vorher);
  }
}

// The file is written piece by piece; what lands on disk is the copy's whole text, whether it has no items,
// fewer than one piece or several pieces and a part of one.
TEST(Merkliste, StueckweiseGeschriebenGleichDemGanzenText) {
  Umfeld u("merkliste-stuecke");
  Bibliotheksdienst dienst(vorgaben(1100));
  const auto alle = dienst.items();
  for (const std::size_t anzahl : {std::size_t{0}, std::size_t{30}, std::size_t{1100}}) {
    SCOPED_TRACE(anzahl);
    auto g = kopieVon(dienst);
    g.items = Geteilt(
        std::vector<model::MediaItem>(alle.begin(), alle.begin() + static_cast<std::ptrdiff_t>(anzahl)));
    g.schreibe(u.cache());
    const auto datei = u.merkdatei(dienst.libraryID());
    EXPECT_EQ(mavo::test::liesDatei(datei), g.alsText());
    const auto gelesen = GemerkteMediathek::lies(dienst.libraryID(), u.cache());
    ASSERT_TRUE(gelesen);
    EXPECT_EQ(gelesen->items->size(), anzahl);
  }
}

TEST(Merkliste, MitKopieSofortBereitUndErneutGewaehltOhneLesen) {
  Umfeld u("merkliste-sofort");
  Bibliotheksdienst dienst(vorgaben(4500));
  {
    auto& m = u.neuesModell();
    m.libraries.set({test::eintragFuer(dienst)});
    auto a = m.select(dienst.libraryID());
    u.warte(a);
    ASSERT_EQ(m.status.get(), Status::ready());
    u.entferneModelle();
  }
  const auto datei = u.merkdatei(dienst.libraryID());
  const auto ersteZeit = std::stod(test::jq(".gespeichert", datei));

  // The next start: the copy is shown before the service has even answered the probe.
  auto langsam = test::regel("/api/hello");
  langsam.verzoegerung = 300ms;
  langsam.mal = 1;
  dienst.skripte(langsam);
  dienst.leereProtokoll();
  auto& m = u.neuesModell();
  m.libraries.set({test::eintragFuer(dienst)});
  Meldungen meldungen(m);
  auto a = m.select(dienst.libraryID());
  ASSERT_TRUE(u.laufeBis([&] { return m.status.get() == Status::ready(); }));
  EXPECT_EQ(test::anfragenAn(dienst, "/api/library"), 0u);
  EXPECT_EQ(m.items.get()->size(), 4500u);
  u.warte(a);
  EXPECT_EQ(meldungen.nur({"status"}), (std::vector<std::string>{"status ready"}));
  EXPECT_EQ(meldungen.anzahl("items"), 1);
  // No page was shown alone.
  EXPECT_EQ(meldungen.nur({"items"}), (std::vector<std::string>{"items 4500"}));

  // Selected again while ready: a changed copy on disk would show if it were read.
  ASSERT_TRUE(u.pruefeBis([&] { return std::stod(test::jq(".gespeichert", datei)) > ersteZeit; }));
  auto anders = *GemerkteMediathek::lies(dienst.libraryID(), u.cache());
  anders.genres = {{"Nur in der Datei", 1}};
  anders.items = Geteilt(std::vector<model::MediaItem>(anders.items->begin(), anders.items->begin() + 10));
  anders.schreibe(u.cache());
  meldungen.folge.clear();
  auto b = m.select(dienst.libraryID());
  u.warte(b);
  EXPECT_EQ(meldungen.felder(), (std::vector<std::string>{"client", "connection", "libraries"}));
  EXPECT_EQ(m.status.get(), Status::ready());
  EXPECT_EQ(m.items.get()->size(), 4500u);
}

TEST(Merkliste, UnpassendeKopieZaehltAlsKeineUndBleibtLiegen) {
  struct Fall {
    const char* name;
    std::function<void(model::Json&)> aendere;
    bool angenommen;
  };
  const auto fremd = *model::LibraryID::ausText("11111111-2222-4333-8444-555555555555");
  const std::vector<Fall> faelle = {
      {"unverändert", [](model::Json&) {}, true},
      {"ohne artworkBase", [](model::Json& j) { j.erase("artworkBase"); }, true},
      {"fremde libraryID nur in overview",
       [&](model::Json& j) { j["overview"]["libraryID"] = fremd.description(); }, true},
      {"fassung 2", [](model::Json& j) { j["fassung"] = 2; }, false},
      {"fassung 0", [](model::Json& j) { j["fassung"] = 0; }, false},
      {"fremde libraryID", [&](model::Json& j) { j["libraryID"] = fremd.description(); }, false},
      {"ein Item ohne id", [](model::Json& j) { j["items"][7].erase("id"); }, false},
      {"ohne genres", [](model::Json& j) { j.erase("genres"); }, false},
      {"kein JSON", [](model::Json& j) { j = "abgeschnitten"; }, false},
  };
  Bibliotheksdienst vorlage(vorgaben(50));
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Umfeld u("merkliste-unpassend");
    kopieVon(vorlage).schreibe(u.cache());
    const auto datei = u.merkdatei(vorlage.libraryID());
    auto j = model::parse(mavo::test::liesDatei(datei));
    f.aendere(j);
    const auto bytes = j.is_string() ? j.get<std::string>() : model::alsText(j);
    mavo::test::schreibeDatei(datei, bytes);

    auto& m = u.neuesModell();
    m.libraries.set({totesZiel(vorlage.libraryID())});
    Meldungen meldungen(m);
    auto a = m.select(vorlage.libraryID());
    u.warte(a);
    const auto status = meldungen.nur({"status"});
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0], f.angenommen ? "status ready" : "status connecting Mediathek");
    EXPECT_EQ(status[1], "status failed Die Bibliothek ist gerade nicht erreichbar.");
    EXPECT_EQ(m.items.get()->size(), f.angenommen ? 50u : 0u);
    // Reading never repairs, replaces or removes the file.
    EXPECT_EQ(mavo::test::liesDatei(datei), bytes);
  }
}

TEST(Merkliste, VorhandeneBildbasisBleibt) {
  Umfeld u("merkliste-bildbasis");
  Bibliotheksdienst erreichbar(vorgaben(20));
  Dienstvorgaben v = vorgaben(20);
  v.libraryID = *model::LibraryID::ausText("11111111-2222-4333-8444-555555555555");
  Bibliotheksdienst vorlage(v);
  kopieVon(vorlage).schreibe(u.cache());

  // A model without an artwork base takes the copy's.
  auto& leer = u.neuesModell();
  leer.libraries.set({totesZiel(vorlage.libraryID())});
  auto a = leer.select(vorlage.libraryID());
  u.warte(a);
  EXPECT_EQ(leer.artworkBase.get(), "http://kopie.invalid:7847");

  // One that holds the base of the library it reached keeps it.
  auto& voll = u.neuesModell();
  voll.libraries.set({test::eintragFuer(erreichbar), totesZiel(vorlage.libraryID())});
  auto b = voll.select(erreichbar.libraryID());
  u.warte(b);
  auto c = voll.select(vorlage.libraryID());
  u.warte(c);
  EXPECT_EQ(voll.items.get()->size(), 20u);
  EXPECT_EQ(voll.items.get()->front(), vorlage.items().front());
  EXPECT_EQ(voll.artworkBase.get(), erreichbar.basis());
}

// Choosing a library in device mode leaves device mode first: the library's copy is shown at once and
// written again after the load, and nothing of the device state stays.
TEST(Merkliste, GewaehlteBibliothekImGeraetebetriebZeigtIhreKopie) {
  Umfeld u("merkliste-geraet");
  Bibliotheksdienst dienst(vorgaben(40));
  kopieVon(dienst).schreibe(u.cache());
  const auto datei = u.merkdatei(dienst.libraryID());
  const auto vorher = test::jq(".gespeichert", datei);

  auto& m = u.neuesModell();
  m.libraries.set({test::eintragFuer(dienst)});
  auto eintrag = quellen::QuellenEintrag::vorfuehrung("");
  m.geraet.setzeImmer(AppModel::Geraetebetrieb{
      eintrag, std::make_shared<quellen::Geraetekatalog>(eintrag, u.umgebung()), nullptr});
  Meldungen meldungen(m);
  auto a = m.select(dienst.libraryID());
  u.warte(a);
  EXPECT_FALSE(m.geraet.get());
  EXPECT_EQ(meldungen.nur({"status"}), (std::vector<std::string>{"status ready"}));
  EXPECT_EQ(*m.items.get(), dienst.items());
  u.entferneModelle();
  EXPECT_NE(test::jq(".gespeichert", datei), vorher);
  EXPECT_EQ(test::jq(".overview.libraryID", datei), "\"" + dienst.libraryID().description() + "\"");
}

// Twenty starts with the library's copy on disk, each while the program's picture loads hang on the
// service's artwork (they fill the process's shared worker pool, as the home's tiles do): every start shows
// the copy at once and asks the library again within the connect sequence's own time limits.
TEST(Merkliste, JederNeustartFragtDieBibliothekWieder) {
  Umfeld u("merkliste-neustart");
  Bibliotheksdienst dienst(vorgaben(40));
  auto haengt = test::regel("/artwork/*");
  haengt.haengen = true;
  dienst.skripte(haengt);
  {
    auto& m = u.neuesModell();
    m.libraries.set({test::eintragFuer(dienst)});
    u.warte(m.select(dienst.libraryID()));
    ASSERT_EQ(m.status.get(), Status::ready());
  }
  ASSERT_TRUE(u.pruefeBis([&] { return std::filesystem::exists(u.merkdatei(dienst.libraryID())); }));

  // The home's pictures, each waiting on the service on a worker of the shared pool until it stops.
  for (int i = 0; i < 40; ++i)
    plattform::Arbeiterpool::standard().gib([adresse = dienst.basis() + "/artwork/movie/" + std::to_string(i)] {
      plattform::HttpAnfrage anfrage;
      anfrage.url = adresse;
      anfrage.leerlauffrist = 30s;
      try {
        plattform::HttpClient::geteilt().sende(anfrage);
      } catch (const plattform::HttpFehler&) {
      }
    });
  for (int start = 1; start <= 20; ++start) {
    SCOPED_TRACE(start);
    u.oeffneVoreinstellungen();
    const auto vorher = test::anfragenAn(dienst, "/api/hello");
    auto anschluesse = u.anschluesse();
    anschluesse.pool = nullptr;  // as the program makes it
    AppModel m(anschluesse);
    m.starte("Vorführung");
    ASSERT_TRUE(u.laufeBis([&] { return m.status.get() == Status::ready(); }, 10s));
    EXPECT_EQ(m.items.get()->size(), 40u);
    // Three seconds for the probe, with room for a loaded machine.
    EXPECT_TRUE(u.pruefeBis([&] { return test::anfragenAn(dienst, "/api/hello") > vorher; }, 10s));
    EXPECT_TRUE(u.laufeBis([&] { return test::anfragenAn(dienst, "/api/progress-dates") >= 1u + start; }, 20s));
  }
}

}  // namespace
}  // namespace mavo::client
