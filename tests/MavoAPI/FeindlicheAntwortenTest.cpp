// The library client against answers a hostile or broken service could send: numbers beyond every range,
// answers larger than their kind needs, and pages full of junk.
#include <gtest/gtest.h>

#include <functional>

#include "MavoAPI/LibraryClient.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"

namespace mavo::api {
namespace {

using test::Bibliotheksdienst;
using test::Skriptregel;

Skriptregel ueberall(std::string koerper) {
  Skriptregel r;
  r.pfad = "/api/*";
  r.status = 200;
  r.koerper = std::move(koerper);
  return r;
}

class Feindlich : public testing::Test {
 protected:
  Feindlich()
      : dienst(test::Dienstvorgaben{}),
        client(std::make_shared<transport::LibraryConnection>(
            model::KnownLibrary{dienst.libraryID(), "Mediathek", {dienst.adresse()}, std::nullopt},
            transport::TransportConfiguration{}, std::nullopt)) {
    client.connection()->resolve();
  }
  Bibliotheksdienst dienst;
  LibraryClient client;
};

enum class Ende { wert, decodierfehler, anderes };

Ende ende(const std::function<void()>& aufruf) {
  try {
    aufruf();
    return Ende::wert;
  } catch (const model::DecodingError&) {
    return Ende::decodierfehler;
  } catch (...) {
    return Ende::anderes;
  }
}

// Every decoder of the client ends in the decoding error or its own fallback for numbers beyond the range of
// a double or of a 64-bit integer; none lets another exception out.
TEST_F(Feindlich, ZahlenAusserhalbJedesBereichs) {
  const model::MediaID id("ab");
  const model::BoxSet kasten{model::BoxSet::Kind::collection, "K", 1};
  const std::vector<std::pair<std::string, std::function<void()>>> decoder{
      {"overview", [&] { client.overview(); }},
      {"items", [&] { client.items(0, 10); }},
      {"item", [&] { client.item(id); }},
      {"seriesDetails", [&] { client.seriesDetails("k"); }},
      {"movieDetails", [&] { client.movieDetails(id); }},
      {"seriesCandidates", [&] { client.seriesCandidates("q"); }},
      {"movieCandidates", [&] { client.movieCandidates("q"); }},
      {"subtitles", [&] { client.subtitles(id); }},
      {"storedFacts", [&] { client.storedFacts(); }},
      {"deleteItems", [&] { client.deleteItems({id}); }},
      {"genres", [&] { client.genres(); }},
      {"genreMembers", [&] { client.genreMembers("g"); }},
      {"boxSets", [&] { client.boxSets(); }},
      {"boxSetMembers", [&] { client.boxSetMembers(kasten); }},
      {"settings", [&] { client.settings(); }},
      {"invite", [&] { client.invite("h", 1); }},
      {"invitationStatus", [&] { client.invitationStatus("h", 1, "c"); }},
      {"freigaben", [&] { client.freigaben(); }},
      {"netzUntertitel", [&] { client.netzUntertitel(id, {"de"}); }},
      {"continueWatching", [&] { client.continueWatching(); }},
      {"progress", [&] { client.progress(id); }},
      {"watchFractions", [&] { client.watchFractions(); }},
      {"watchDates", [&] { client.watchDates(); }},
  };
  for (const std::string zahl : {"1e999", "-1e999", "18446744073709551616"}) {
    for (const std::string& koerper : {"{\"a\":" + zahl + "}", "[" + zahl + "]"}) {
      dienst.vergissSkripte();
      dienst.skripte(ueberall(koerper));
      for (const auto& [name, aufruf] : decoder) {
        const auto e = ende(aufruf);
        // A finite number out of Int's range is still a valid Double: the maps may take it.
        EXPECT_NE(e, Ende::anderes) << name << " " << koerper;
        if (zahl != "18446744073709551616") EXPECT_EQ(e, Ende::decodierfehler) << name << " " << koerper;
      }
      EXPECT_EQ(client.intro(id), std::nullopt) << koerper;
      EXPECT_EQ(client.fundortAufnehmen("/Filme"), Aufnahmeergebnis::aufgenommen("/Filme")) << koerper;
    }
  }
}

// An answer far longer than its kind needs ends the request with the size error; it is sent only once.
// Three times the cap, not hundreds of MiB: the stand-in copies a scripted body before it answers, which for
// a huge one can outlast the request time-out in a sanitizer build.
TEST_F(Feindlich, RiesigeAntwortEndetAnDerGrenze) {
  std::string riesig = "{";
  while (riesig.size() < 3 * LibraryClient::Antwortgrenze::bibliothek)
    riesig += "\"0123456789abcdef0123456789abcdef\":0.5,";
  riesig += "\"x\":1}";
  Skriptregel r = ueberall(std::move(riesig));
  r.pfad = "/api/progress";
  dienst.skripte(r);
  dienst.leereProtokoll();
  try {
    client.watchFractions();
    ADD_FAILURE() << "kein Fehler";
  } catch (const plattform::HttpFehler& f) {
    EXPECT_EQ(f.art(), plattform::HttpFehlerArt::zuGross);
  }
  EXPECT_EQ(dienst.anfragen().size(), 1u);
}

// A page of a million junk elements with two real items among them: the items come through, the junk is
// passed over, and the page keeps its offset.
TEST_F(Feindlich, SeiteVollerUnrat) {
  auto items = dienst.items();
  std::string seite = R"({"nextOffset":1000,"items":[)";
  seite += model::alsJsonText(items[0], {model::Datumsform::iso8601});
  for (int i = 0; i < 1'000'000; ++i) seite += i % 3 == 0 ? ",0" : i % 3 == 1 ? ",{}" : ",[]";
  seite += R"(,{"id":"x","kind":{"movie":{}},"volumeName":"v","relativePath":"p","fileSize":1,)"
           R"("modifiedAt":"nie"})";
  seite += "," + model::alsJsonText(items[1], {model::Datumsform::iso8601}) + "]}";
  dienst.skripte(ueberall(seite));
  auto page = client.items(0, 1000);
  ASSERT_EQ(page.items.size(), 2u);
  EXPECT_EQ(page.items[0], items[0]);
  EXPECT_EQ(page.items[1], items[1]);
  EXPECT_EQ(page.nextOffset, 1000);
}

// Arrays nested beyond any record are refused before they are parsed.
TEST(Json, TiefeVerschachtelungIstEinDecodierfehler) {
  const std::string tief = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_THROW(model::parse(tief), model::DecodingError);
  EXPECT_THROW(ItemPage::ausJsonText(R"({"items":)" + tief + "}"), model::DecodingError);
  const std::string flach = std::string(500, '[') + std::string(500, ']');
  EXPECT_NO_THROW(model::parse(flach));
  // Brackets inside texts do not count.
  EXPECT_NO_THROW(model::parse("[\"" + std::string(100000, '[') + "\"]"));
}

}  // namespace
}  // namespace mavo::api
