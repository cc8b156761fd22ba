// The client model's state: what it loads from the settings store, how it keeps what it cannot read, what
// it writes back, which assignments notify, and the German texts of errors.
#include <gtest/gtest.h>

#include "AppModelHilfen.hpp"
#include "MavoQuellen/URLFehler.hpp"
#include "MavoTransport/TransportError.hpp"

namespace mavo::client {
namespace {

using test::Meldungen;
using test::Umfeld;
using Status = AppModel::Status;

TEST(AppModelZustand, OhneGespeichertesNichtsBekanntLeerlaufNichtsGewaehlt) {
  Umfeld u("appmodel-leer");
  auto& m = u.neuesModell();
  EXPECT_TRUE(m.libraries.get().empty());
  EXPECT_EQ(m.status.get(), Status::idle());
  EXPECT_FALSE(m.selected.get());
  EXPECT_TRUE(m.items.get()->empty());
  EXPECT_TRUE(m.heimnetzErlaubt.get());
  EXPECT_EQ(m.artworkVersion.get(), 0);
  // Construction starts nothing: nothing was posted to the loop.
  EXPECT_EQ(u.schlange().arbeiteAb(), 0u);
}

TEST(AppModelZustand, UnlesbareListeBleibtUnterUnlesbarErhalten) {
  struct Fall {
    const char* name;
    std::string bytes;
  };
  // The first value is no JSON at all. The second is well-formed but its entry lacks a required
  // key, so decoding fails later; both must end in the same way.
  const std::vector<Fall> faelle = {
      {"kein JSON", "nicht json"},
      {"Eintrag ohne displayName",
       R"([{"id":"5A0B6C1E-3F2D-4E8A-9B7C-1D2E3F4A5B6C","addresses":[{"host":"h","port":7847,"origin":"manual"}]}])"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Umfeld u("appmodel-unlesbar");
    u.voreinstellungen().setzeDaten(AppModel::knownLibrariesSchluessel, f.bytes);
    // Reopening makes the new model start from what was stored, as a fresh start of the program
    // would.
    u.oeffneVoreinstellungen();
    auto& m = u.neuesModell();
    // Unreadable bytes count as no known libraries rather than as an error that stops the start.
    EXPECT_TRUE(m.libraries.get().empty());
    EXPECT_EQ(u.voreinstellungen().daten(AppModel::knownLibrariesUnlesbarSchluessel), f.bytes);
    // The stored value itself is left for the next save.
    EXPECT_EQ(u.voreinstellungen().daten(AppModel::knownLibrariesSchluessel), f.bytes);
    // A second start finds the bytes kept already and keeps no second copy.
    u.oeffneVoreinstellungen();
    u.neuesModell();
    EXPECT_FALSE(
        u.voreinstellungen().enthaelt(std::string(AppModel::knownLibrariesUnlesbarSchluessel) + ".2"));
  }
}

// Goes the whole way round: a stored list with optional keys left out is read, saved by a connect
// and examined as raw JSON.
TEST(AppModelZustand, GespeicherteListeKommtOhneFehlendeSchluesselZurueck) {
  Umfeld u("appmodel-rundreise");
  mavo::test::Bibliotheksdienst dienst;
  const auto andere = *model::LibraryID::ausText("11111111-2222-4333-8444-555555555555");
  // An entry without "lastSeenAt" whose address has neither "lastSucceededAt" nor "networkFingerprint".
  const std::string gespeichert =
      R"([{"id":"11111111-2222-4333-8444-555555555555","displayName":"Keller","addresses":[{"host":"keller.local","port":7847,"origin":"manual"}]},)"
      R"({"id":")" +
      dienst.libraryID().description() +
      R"(","displayName":"Mediathek","addresses":[{"host":"127.0.0.1","port":)" +
      std::to_string(dienst.port()) + R"(,"origin":"discovered"}]}])";
  u.voreinstellungen().setzeDaten(AppModel::knownLibrariesSchluessel, gespeichert);
  u.oeffneVoreinstellungen();
  auto& m = u.neuesModell();
  ASSERT_EQ(m.libraries.get().size(), 2u);
  EXPECT_EQ(m.libraries.get()[0].id, andere);
  EXPECT_FALSE(m.libraries.get()[0].lastSeenAt);
  EXPECT_FALSE(m.libraries.get()[0].addresses[0].lastSucceededAt);

  // A connect saves the whole list.
  auto a = m.select(dienst.libraryID());
  u.warte(a);
  ASSERT_EQ(m.status.get(), Status::ready());
  // The settings file keeps a value as base64 text under "daten", and the JSON list is inside it,
  // so it is decoded twice before entries can be picked.
  const std::string liste = R"(.["de.tarnbek.mavo.knownLibraries"].daten | @base64d | fromjson)";
  // The library that was not contacted is written back without the keys it lacked, not with null
  // in their place. jq sorts the names, so the order says nothing about the file.
  EXPECT_EQ(test::jq(liste + " | .[0] | keys", u.defaultsDatei()), R"(["addresses","displayName","id"])");
  EXPECT_EQ(test::jq(liste + " | .[0].addresses[0] | keys", u.defaultsDatei()),
            R"(["host","origin","port"])");
  // The library that answered: dates as seconds since 2001, and the network it answered in.
  EXPECT_EQ(test::jq(liste + " | .[1] | [(.lastSeenAt|type), (.addresses[0].lastSucceededAt|type), "
                             ".addresses[0].networkFingerprint]",
                     u.defaultsDatei()),
            R"(["number","number","192.168.178"])");
  const auto jetzt2001 = model::sekunden2001(std::chrono::system_clock::now());
  const auto gesehen = std::stod(test::jq(liste + " | .[1].lastSeenAt", u.defaultsDatei()));
  // A minute leaves room for a slow run, yet still catches the wrong epoch: seconds since 1970
  // would be larger by 978307200.
  EXPECT_NEAR(gesehen, jetzt2001, 60);
}

TEST(AppModelZustand, ZuweisungenMeldenNurEchteAenderungen) {
  Umfeld u("appmodel-meldungen");
  auto& m = u.neuesModell();
  Meldungen meldungen(m);
  // Two default items are enough, as only equality of the contents matters here.
  const std::vector<model::MediaItem> zwei(2);

  struct Schritt {
    const char* was;
    std::function<void()> tue;
    const char* feld;
    int erwartet;
  };
  // Each step starts from the state the one before it left, so the order is part of the test:
  // "failed x" notifies over "ready" and is silent the second time. Assignments with set are
  // compared by content, so an equal list in its own copy is silent, while setzeImmer notifies
  // even when nothing replaces nothing.
  const std::vector<Schritt> schritte = {
      {"ready", [&] { m.status.set(Status::ready()); }, "status", 1},
      {"ready über ready", [&] { m.status.set(Status::ready()); }, "status", 0},
      {"failed x", [&] { m.status.set(Status::failed("x")); }, "status", 1},
      {"failed x über failed x", [&] { m.status.set(Status::failed("x")); }, "status", 0},
      {"failed y über failed x", [&] { m.status.set(Status::failed("y")); }, "status", 1},
      {"connection nichts über nichts", [&] { m.connection.setzeImmer(nullptr); }, "connection", 1},
      {"client nichts über nichts", [&] { m.client.setzeImmer(nullptr); }, "client", 1},
      {"geraet nichts über nichts", [&] { m.geraet.setzeImmer(std::nullopt); }, "geraet", 1},
      {"zwei items", [&] { m.items.set(Geteilt(zwei)); }, "items", 1},
      {"gleiche items, eigene Kopie", [&] { m.items.set(Geteilt(zwei)); }, "items", 0},
      {"ein item angehängt",
       [&] {
         // Works on a copy, so the model still holds two items when the list of three arrives and
         // the comparison finds a difference.
         auto drei = *m.items.get();
         drei.emplace_back();
         m.items.set(Geteilt(std::move(drei)));
       },
       "items", 1},
      {"artworkVersion um eins", [&] { m.artworkVersion.aendere([](auto& v) { ++v; }); }, "artworkVersion",
       1},
      {"leere Tabelle über leere", [&] { m.watchFractions.set(Geteilt(Zahlentabelle{})); }, "watchFractions",
       0},
  };
  for (const auto& s : schritte) {
    SCOPED_TRACE(s.was);
    // Forgets the earlier steps, so that the counts below belong to this step alone.
    meldungen.folge.clear();
    s.tue();
    EXPECT_EQ(meldungen.anzahl(s.feld), s.erwartet);
    // The total must match too; otherwise a step could notify a second field unnoticed.
    EXPECT_EQ(meldungen.folge.size(), static_cast<std::size_t>(s.erwartet));
  }
}

TEST(AppModelZustand, StatusGleichNachFallUndInhalt) {
  // Taken once and reused, because two readings of the clock could differ and make equal states
  // look unequal.
  const auto t = std::chrono::system_clock::now();
  EXPECT_EQ(Status::connecting("A"), Status::connecting("A"));
  EXPECT_NE(Status::connecting("A"), Status::connecting("B"));
  // The text is the same, but the case differs, and that alone makes the states unequal.
  EXPECT_NE(Status::connecting("A"), Status::failed("A"));
  EXPECT_EQ(Status::recovering(t), Status::recovering(t));
  EXPECT_NE(Status::recovering(t), Status::recovering(t + std::chrono::seconds(1)));
  EXPECT_NE(Status::idle(), Status::searching());
}

TEST(AppModelZustand, DescribeGibtDenDeutschenText) {
  const auto e = *model::LibraryID::ausText("5A0B6C1E-3F2D-4E8A-9B7C-1D2E3F4A5B6C");
  const auto f = *model::LibraryID::ausText("11111111-2222-4333-8444-555555555555");
  using transport::TransportError;
  struct Fall {
    std::exception_ptr fehler;
    std::string text;
  };
  // For wrongLibrary the sentence turns the arguments round: the second, the library that
  // answered, is named first and the expected one after "statt". An ordinary exception passes its
  // own text through. A thrown int carries no text, and a null pointer must be recognised before
  // any rethrow, which is undefined for null; both give the general sentence.
  const std::vector<Fall> faelle = {
      {std::make_exception_ptr(TransportError::badResponse(503)), "Unerwartete Antwort (503)."},
      {std::make_exception_ptr(TransportError::badResponse(-1)), "Unerwartete Antwort (-1)."},
      {std::make_exception_ptr(TransportError::wrongLibrary(e, f)),
       "Unter dieser Adresse antwortet eine andere Bibliothek (11111111-2222-4333-8444-555555555555 statt "
       "5A0B6C1E-3F2D-4E8A-9B7C-1D2E3F4A5B6C)."},
      {std::make_exception_ptr(TransportError::noReachableAddress()),
       "Die Bibliothek ist gerade nicht erreichbar."},
      {std::make_exception_ptr(TransportError::cancelled()), "Abgebrochen."},
      {std::make_exception_ptr(quellen::URLFehler(quellen::URLFehlerArt::unsupportedURL)),
       "Diese Adresse wird nicht unterstützt."},
      {std::make_exception_ptr(std::runtime_error("Eigener Text.")), "Eigener Text."},
      {std::make_exception_ptr(42), "Unbekannter Fehler."},
      {nullptr, "Unbekannter Fehler."},
  };
  for (const auto& fall : faelle) EXPECT_EQ(AppModel::describe(fall.fehler), fall.text);
}

TEST(AppModelZustand, OhneAusfuehrerKeinModell) {
  // The connections are left at their defaults, and the constructor refuses them at once, so no
  // half-equipped model comes into being.
  EXPECT_THROW(AppModel(AppModel::Anschluesse{}), std::invalid_argument);
}

}  // namespace
}  // namespace mavo::client
