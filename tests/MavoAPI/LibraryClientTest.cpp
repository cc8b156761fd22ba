// The library client against the stand-in library service: request forms, tolerant item pages, status
// mappings and the addresses built without a request.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MavoAPI/LibraryClient.hpp"
#include "MavoModel/PlaybackStrategy.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"

namespace mavo::api {
namespace {

using test::Bibliotheksdienst;
using test::Skriptregel;
using transport::TransportError;

Skriptregel antwort(std::string methode, std::string pfad, int status, std::string koerper = {}) {
  Skriptregel r;
  r.methode = std::move(methode);
  r.pfad = std::move(pfad);
  r.status = status;
  r.koerper = std::move(koerper);
  return r;
}

class Client : public testing::Test {
 protected:
  // Resolving first makes the later calls start from a known address; the log is emptied after it,
  // so that a test sees only the requests it causes itself. Tests that expect an empty log depend
  // on this order.
  Client() : dienst(vorgaben()), client(verbindung(dienst)) {
    client.connection()->resolve();
    dienst.leereProtokoll();
  }
  // The tests rely on these twelve items, for page ends as well as for the counts left after
  // hiding and deleting.
  static test::Dienstvorgaben vorgaben() {
    test::Dienstvorgaben v;
    v.anzahl = 12;
    return v;
  }
  // Static, because it runs in the constructor's initialiser list, before the fixture is complete.
  // The entry carries the service's own id and its one address.
  static std::shared_ptr<transport::LibraryConnection> verbindung(const Bibliotheksdienst& d) {
    model::KnownLibrary lib{d.libraryID(), "Mediathek", {d.adresse()}, std::nullopt};
    return std::make_shared<transport::LibraryConnection>(lib, transport::TransportConfiguration{},
                                                          std::nullopt);
  }
  // The one logged request with its raw target.
  std::string letztesZiel() const {
    // Gives an empty string when nothing was logged, so a missing request shows up as a failed
    // comparison and not as an access to an empty list.
    auto log = dienst.anfragen();
    return log.empty()
               ? std::string()
               : log.back()["methode"].get<std::string>() + " " + log.back()["ziel"].get<std::string>();
  }
  std::string itemText(const model::MediaItem& it) const {
    return model::alsJsonText(it, {model::Datumsform::iso8601});
  }

  // Must stay declared before client: members are built in this order, and the client's connection
  // needs the id and address of a running service. Destruction runs the other way round, so the
  // client goes first.
  Bibliotheksdienst dienst;
  LibraryClient client;
};

// Turns a failed call into its status for a one-line comparison. A call that succeeds gives
// nullopt and so fails a comparison with a number; exceptions other than TransportError pass
// through and fail the test.
std::optional<std::int64_t> status(const std::function<void()>& aufruf) {
  try {
    aufruf();
  } catch (const TransportError& f) {
    return f.status();
  }
  return std::nullopt;
}

TEST_F(Client, UebersichtUndSeiten) {
  auto o = client.overview();
  EXPECT_EQ(o.libraryID, dienst.libraryID());
  EXPECT_EQ(o.itemCount, 12);
  auto erste = client.items(0, 5);
  EXPECT_EQ(erste.items.size(), 5u);
  EXPECT_EQ(erste.nextOffset, 5);
  auto alle = dienst.items();
  EXPECT_EQ(erste.items, std::vector<model::MediaItem>(alle.begin(), alle.begin() + 5));
  // Offset 10 of 12 items leaves two, fewer than the limit of 5, and the answer names no next
  // offset.
  auto letzte = client.items(10, 5);
  EXPECT_EQ(letzte.items.size(), 2u);
  EXPECT_FALSE(letzte.nextOffset.has_value());
  // An offset past the end is still sent unchanged. The query lists limit before offset although
  // the call takes the offset first.
  client.items(2000, 1000);
  EXPECT_EQ(letztesZiel(), "GET /api/items?limit=1000&offset=2000");
}

TEST_F(Client, BeschaedigtesItemWirdUebersprungen) {
  auto items = dienst.items();
  // Five entries, the third of them without the fields an item needs. It is left out and the
  // others move up, so the service's item 3 is found at index 2.
  std::string text = R"({"nextOffset":5,"items":[)" + itemText(items[0]) + "," + itemText(items[1]) +
                     R"(,{"id":"x","kind":{"movie":{}}},)" + itemText(items[3]) + "," + itemText(items[4]) +
                     "]}";
  dienst.skripte(antwort("GET", "/api/items", 200, text));
  auto seite = client.items(0, 5);
  ASSERT_EQ(seite.items.size(), 4u);
  EXPECT_EQ(seite.items[1], items[1]);
  EXPECT_EQ(seite.items[2], items[3]);
  // The next offset comes from the answer, not from the four items that could be read. Counting
  // those would give 4 and fetch the fifth entry again.
  EXPECT_EQ(seite.nextOffset, 5);
}

TEST(Seite, Rahmen) {
  // A missing nextOffset and an explicit null both mean that no page follows.
  EXPECT_FALSE(ItemPage::ausJsonText(R"({"items":[]})").nextOffset.has_value());
  EXPECT_FALSE(ItemPage::ausJsonText(R"({"items":[],"nextOffset":null})").nextOffset.has_value());
  // Any JSON value is skipped whole.
  EXPECT_TRUE(ItemPage::ausJsonText(R"({"items":[1,null,[{"a":[{}]}],"x"]})").items.empty());
  // Tolerance ends at the frame: a next offset of the wrong type, a missing or non-array items
  // field, or a top level that is no object rejects the whole page.
  EXPECT_THROW(ItemPage::ausJsonText(R"({"items":[],"nextOffset":"5"})"), model::DecodingError);
  EXPECT_THROW(ItemPage::ausJsonText(R"({"nextOffset":5})"), model::DecodingError);
  EXPECT_THROW(ItemPage::ausJsonText(R"({"items":{}})"), model::DecodingError);
  EXPECT_THROW(ItemPage::ausJsonText(R"([])"), model::DecodingError);
}

TEST(Seite, ParalleleSeitenUndUnglaubhafteAnzahl) {
  // The first page of 1000 is already there, so planning starts at offset 1000 and goes on while
  // the offset is below the total. For 4500 the last page starts at 4000 and holds the remaining
  // 500.
  EXPECT_EQ(ItemPage::parallelOffsets(1000, 4500, 1000), (std::vector<std::int64_t>{1000, 2000, 3000, 4000}));
  EXPECT_TRUE(ItemPage::parallelOffsets(1000, 0, 1000).empty());
  EXPECT_TRUE(ItemPage::parallelOffsets(1000, 1000, 1000).empty());
  // The largest total still planned: 10,000,000 items make 10,000 pages of 1000, less the first
  // one already loaded.
  EXPECT_EQ(ItemPage::parallelOffsets(1000, ItemPage::glaubhafteAnzahl, 1000).size(), 9999u);
  // Beyond ten million nothing is planned: the pages are then followed one by one.
  EXPECT_TRUE(ItemPage::parallelOffsets(1000, ItemPage::glaubhafteAnzahl + 1, 1000).empty());
  EXPECT_TRUE(ItemPage::parallelOffsets(1000, std::numeric_limits<std::int64_t>::max(), 1000).empty());
  // With a page size of 0 the offset would never advance, so the plan must be empty instead of
  // endless.
  EXPECT_TRUE(ItemPage::parallelOffsets(1000, 5000, 0).empty());
}

TEST(Uebersicht, NameUndPflichtfelder) {
  LibraryOverview o;
  o.displayName = "  Filme  ";
  EXPECT_EQ(o.localizedName(), "Filme");
  // A name of nothing but white space is empty after trimming and falls back to the default name.
  o.displayName = " \t\n ";
  EXPECT_EQ(o.localizedName(), "Mediathek");
  auto j = o.alsJson();
  EXPECT_EQ(LibraryOverview::ausJson(j), o);
  // The round trip above shows that the JSON is complete; with this one field removed the same
  // JSON must be refused, not filled with a default.
  j.erase("revision");
  EXPECT_THROW(LibraryOverview::ausJson(j), model::DecodingError);
}

TEST_F(Client, FortschrittInGanzenSekunden) {
  auto id = dienst.items()[0].id;
  // Seconds are cut, not rounded: 90.9 goes out as 90, where rounding would give 91. Reading the
  // progress back shows that the service took the whole numbers.
  client.reportProgress({id, 90.9, 1800.2, {}, "x"});
  EXPECT_EQ(letztesZiel(), "POST /api/progress/" + id.rawValue + "?duration=1800&position=90");
  auto p = client.progress(id);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->position, 90);
  EXPECT_EQ(p->duration, 1800);
}

TEST_F(Client, NichtEndlicheWerteWerdenNichtGesendet) {
  auto id = dienst.items()[0].id;
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // The last pair is finite but far outside the range of a 64-bit integer, so testing for NaN and
  // infinity alone would let it through to the conversion. Every pair has to fail before a request
  // is made.
  for (auto [pos, dauer] : {std::pair{nan, 10.0}, {10.0, inf}, {-inf, 10.0}, {1e300, 10.0}})
    EXPECT_THROW(client.reportProgress({id, pos, dauer, {}, "x"}), UngueltigeAngabe);
  EXPECT_TRUE(dienst.anfragen().empty());
}

TEST_F(Client, KastenMitZweiWortNamen) {
  auto m = client.boxSetMembers({model::BoxSet::Kind::director, "Anna Berg", 3});
  // The blank in the name is written as %20, not as a plus sign.
  EXPECT_EQ(letztesZiel(), "GET /api/boxset?kind=director&name=Anna%20Berg");
  EXPECT_FALSE(m.movies.empty());
}

TEST_F(Client, FortsetzungslisteLeerenLiestDieAnzahl) {
  struct Fall {
    std::string text;
    std::int64_t erwartet;
  };
  // The whole text has to be a number that fits 64 bits. A sign is accepted, but the trailing line
  // break in "7\n" already makes the result 0, as does the last text, which is above the maximum
  // of about 9.2e18. Unreadable text gives 0 and no error, since the request itself succeeded.
  for (const auto& f : std::vector<Fall>{{"7", 7},
                                         {"+7", 7},
                                         {"-2", -2},
                                         {"7\n", 0},
                                         {"", 0},
                                         {"sieben", 0},
                                         {"99999999999999999999", 0}}) {
    dienst.vergissSkripte();
    dienst.skripte(antwort("DELETE", "/api/continue", 200, f.text));
    EXPECT_EQ(client.clearContinueWatching(), f.erwartet) << f.text;
  }
}

TEST_F(Client, SchluesselOrdnerUndUntertitelStatus) {
  auto id = dienst.items()[0].id;
  // One row per status, with what each kind of call must make of it. An empty schluessel means
  // that storing a key throws the plain status error; an empty suche or laden means the same for
  // the subtitle calls.
  struct Fall {
    int status;
    std::string schluessel;              // store*Key
    std::optional<std::string> fundort;  // fundortAufnehmen: result text, or none when it throws
    std::optional<NetzUntertitelFehler::Fall> suche, laden;
  };
  using F = NetzUntertitelFehler::Fall;
  // The same status means different things per call. 400 is a refused key and returns the answer's
  // text, but is a plain error elsewhere; 409 is a result only for adding a folder. 429 becomes an
  // exhausted quota when a subtitle is loaded, while the search passes it on as a transport error.
  const std::vector<Fall> faelle{
      {400, "abgelehnt", std::nullopt, std::nullopt, std::nullopt},
      {401, "", std::nullopt, F::schluesselAbgelehnt, F::schluesselAbgelehnt},
      {409, "", "Der Ordner lässt sich nicht aufnehmen.", std::nullopt, std::nullopt},
      {424, "", std::nullopt, F::keinSchluessel, F::keinSchluessel},
      {429, "", std::nullopt, std::nullopt, F::kontingentErschoepft},
      {500, "", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.status);
    dienst.vergissSkripte();
    // The rules name no method, because the subtitle search (GET) and the subtitle download (POST)
    // share a path pattern and both must get this status.
    for (const char* pfad : {"/api/settings/tmdb", "/api/settings/opensubtitles", "/api/settings/subdl",
                             "/api/fundort", "/api/netzuntertitel/*"})
      dienst.skripte(antwort("", pfad, f.status, "abgelehnt"));
    // The second argument is written out in the calls below because default arguments do not apply
    // through a member pointer.
    for (auto speichere : {&LibraryClient::storeTMDbToken, &LibraryClient::storeOpenSubtitlesKey,
                           &LibraryClient::storeSubDLKey}) {
      if (!f.schluessel.empty())
        EXPECT_EQ((client.*speichere)("k", {}), f.schluessel);
      else
        EXPECT_EQ(status([&] { (client.*speichere)("k", {}); }), f.status);
    }
    if (f.fundort) {
      EXPECT_EQ(client.fundortAufnehmen("/x"), Aufnahmeergebnis::abgelehnt(*f.fundort));
    } else {
      EXPECT_EQ(status([&] { client.fundortAufnehmen("/x"); }), f.status);
    }
    // Accepts exactly one outcome. With an expected case, a transport error fails the check;
    // without one, a subtitle error fails it, because a filled optional never equals an empty one.
    // The transport error must also keep the status the service sent.
    auto pruefe = [&](const std::function<void()>& aufruf, std::optional<F> erwartet) {
      try {
        aufruf();
        ADD_FAILURE() << "kein Fehler";
      } catch (const NetzUntertitelFehler& e) {
        EXPECT_EQ(std::optional<F>(e.fall()), erwartet);
      } catch (const TransportError& e) {
        EXPECT_FALSE(erwartet.has_value());
        EXPECT_EQ(e.status(), f.status);
      }
    };
    pruefe([&] { client.netzUntertitel(id, {"de"}); }, f.suche);
    pruefe([&] { client.ladeNetzUntertitel(id, "os-1", std::nullopt, std::nullopt); }, f.laden);
  }
}

TEST_F(Client, SchluesselUndOrdnerImNormalfall) {
  EXPECT_EQ(client.storeOpenSubtitlesKey("geheim"), "abgelegt");
  EXPECT_EQ(dienst.anfragen().back()["koerper"], "geheim");
  // An empty key goes out as an empty body.
  EXPECT_EQ(client.storeTMDbToken(""), "abgelehnt");
  EXPECT_EQ(dienst.anfragen().back()["koerper"], "");
  // The result carries the folder's name, here the last part of the path, and that name, not the
  // path, is what removes the folder again below.
  EXPECT_EQ(client.fundortAufnehmen("/srv/Neue Filme"), Aufnahmeergebnis::aufgenommen("Neue Filme"));
  EXPECT_EQ(letztesZiel(), "POST /api/fundort?pfad=%2Fsrv%2FNeue%20Filme");
  ASSERT_TRUE(client.settings().fundorte.has_value());
  EXPECT_EQ(client.settings().fundorte->size(), 1u);
  client.fundortEntfernen("Neue Filme");
  EXPECT_EQ(letztesZiel(), "DELETE /api/fundort?name=Neue%20Filme");
  EXPECT_TRUE(client.settings().fundorte->empty());
  // A success that does not say a name is taken under the path.
  dienst.skripte(antwort("POST", "/api/fundort", 200, ""));
  EXPECT_EQ(client.fundortAufnehmen("/a"), Aufnahmeergebnis::aufgenommen("/a"));
  dienst.vergissSkripte();
  // Unlike 409, this status is no refusal that the caller gets as a result; it stays an error.
  dienst.skripte(antwort("POST", "/api/fundort", 404));
  EXPECT_EQ(status([&] { client.fundortAufnehmen("/a"); }), 404);
}

TEST_F(Client, UntertitelTextMitUngueltigemUtf8) {
  auto id = dienst.items()[0].id;
  // The literal is split before the B, since a hex escape takes in every hex digit that follows
  // and \xfeB would be one escape. Each of the two invalid bytes becomes its own U+FFFD, and the
  // text around them survives.
  dienst.skripte(antwort("POST", "/api/netzuntertitel/*", 200,
                         "WEBVTT\n\nA\xff\xfe"
                         "B"));
  EXPECT_EQ(client.ladeNetzUntertitel(id, "os-1", std::nullopt, std::nullopt), "WEBVTT\n\nA\uFFFD\uFFFDB");
  EXPECT_EQ(letztesZiel(), "POST /api/netzuntertitel/" + id.rawValue + "?kennung=os-1");
  dienst.skripte(antwort("POST", "/api/netzuntertitel/*", 200, ""));
}

TEST_F(Client, UntertitelSucheUndLadenMitSchluessel) {
  auto id = dienst.items()[0].id;
  client.storeSubDLKey("k");
  auto treffer = client.netzUntertitel(id, {"de", "en"});
  // The languages travel as one parameter, with their comma encoded. An empty list still sends the
  // parameter, with no value, as the next call shows.
  EXPECT_EQ(letztesZiel(), "GET /api/netzuntertitel/" + id.rawValue + "?sprachen=de%2Cen");
  ASSERT_EQ(treffer.size(), 2u);
  client.netzUntertitel(id, {});
  EXPECT_EQ(letztesZiel(), "GET /api/netzuntertitel/" + id.rawValue + "?sprachen=");
  auto text = client.ladeNetzUntertitel(id, treffer[0].id, std::string("de"), std::string("opensubtitles"));
  // The optional provider and language appear only when given; with both empty, as in the test
  // before, the query holds nothing but kennung.
  EXPECT_EQ(letztesZiel(),
            "POST /api/netzuntertitel/" + id.rawValue + "?anbieter=opensubtitles&kennung=os-1&sprache=de");
  // A search from the back that may start only at position 0 is a test for the prefix.
  EXPECT_EQ(text.rfind("WEBVTT", 0), 0u);
}

TEST_F(Client, ListenUndMarkierungenNachNetzfehlerEinmalWiederholt) {
  auto items = dienst.items();
  // Closes the connection without an answer, but only once, so a repeated request reaches the
  // service's normal answer.
  Skriptregel zu;
  zu.schliessen = true;
  zu.mal = 1;
  struct Fall {
    std::string pfad;
    std::function<void()> aufruf;
    std::size_t erwartet;  // requests to the path
  };
  // The two calls that take lists and the progress report are sent again after a broken
  // connection, giving two requests to the path. Hiding a single item and forgetting a progress
  // are sent once and fail.
  const std::vector<Fall> faelle{
      {"/api/items/hide", [&] { client.hideItems({items[0].id}); }, 2},
      {"/api/watched", [&] { client.setWatched(true, {items[0].id}); }, 2},
      {"/api/progress/" + items[3].id.rawValue,
       [&] {
         client.reportProgress({items[3].id, 1, 2, {}, ""});
       },
       2},
      {"/api/item/" + items[1].id.rawValue + "/hide", [&] { client.hideItem(items[1].id); }, 1},
      {"/api/progress/" + items[2].id.rawValue, [&] { client.forgetProgress(items[2].id); }, 1},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.pfad);
    dienst.vergissSkripte();
    zu.pfad = f.pfad;
    dienst.skripte(zu);
    // Emptied last, so that the counts below hold only this row's requests.
    dienst.leereProtokoll();
    if (f.erwartet == 2) {
      f.aufruf();
      // Before the repetition the client asks for the address anew, which shows as one hello
      // between the two attempts.
      EXPECT_EQ(dienst.anfragen("/api/hello").size(), 1u);
    } else {
      EXPECT_THROW(f.aufruf(), plattform::HttpFehler);
    }
    EXPECT_EQ(dienst.anfragen(f.pfad).size(), f.erwartet);
  }
}

TEST_F(Client, KennungAusFremderHandIstEinPfadsegment) {
  // The id holds a slash and a question mark. Unencoded they would split the path and start a
  // query, so the request would reach another route; the encoded form stays one segment and ends
  // in a plain 404.
  model::MediaID id("a/b?c");
  EXPECT_EQ(status([&] { client.item(id); }), 404);
  EXPECT_EQ(letztesZiel(), "GET /api/item/a%2Fb%3Fc");
  EXPECT_EQ(status([&] { client.movieDetails(id); }), 404);
  // Compares the path without the query, because this request also carries a language parameter.
  EXPECT_EQ(dienst.anfragen().back()["pfad"], "/api/movie/a%2Fb%3Fc/details");
  EXPECT_EQ(status([&] { client.seriesDetails("../../x"); }), 404);
  EXPECT_EQ(letztesZiel(), "GET /api/series/..%2F..%2Fx");
  // Dots normally need no encoding, but a segment that is exactly two dots counts as a step up in
  // the path. Here they are encoded; in the series key above, the encoded slashes already keep the
  // dots from standing alone.
  EXPECT_EQ(status([&] { client.hideItem(model::MediaID("..")); }), 404);
  EXPECT_EQ(letztesZiel(), "POST /api/item/%2E%2E/hide");
  auto url =
      client.playbackURL(model::MediaItem{id, {}, "", "", 0, {}, std::nullopt, {}, 1, std::nullopt}, false);
  EXPECT_EQ(url, dienst.basis() + "/stream/a%2Fb%3Fc");
}

// Builds the smallest description the planner can judge: one H.264 picture track with index 0,
// then anzahlTon sound tracks counted from 1, all with the same codec.
model::MediaStreams spuren(model::AudioCodec ton, int anzahlTon, model::ContainerFormat behaelter) {
  model::MediaStreams s;
  s.container = behaelter;
  s.video.push_back({0, model::VideoCodec::h264, 1920, 1080, 25.0, model::DynamicRange::sdr, std::nullopt});
  for (int i = 0; i < anzahlTon; ++i) s.audio.push_back({1 + i, ton, 2, "de", std::nullopt});
  s.duration = 60;
  return s;
}

TEST_F(Client, Wiedergabeadresse) {
  const std::string id(64, 'c');
  const auto basis = dienst.basis();
  auto item = [&](std::optional<model::MediaStreams> s, std::int64_t teile) {
    return model::MediaItem{model::MediaID(id), {}, "", "", 0, {}, std::move(s), {}, teile, std::nullopt};
  };
  const auto direkt = spuren(model::AudioCodec::aac, 1, model::ContainerFormat::mp4);
  const auto umpacken = spuren(model::AudioCodec::aac, 2, model::ContainerFormat::mkv);
  // Guards the table below: if the planner no longer played this file directly, its rows would
  // fail for a reason that has nothing to do with addresses.
  ASSERT_TRUE(std::holds_alternative<model::PlaybackStrategy::DirectPlay>(
      model::PlaybackPlanner::plan(direkt).strategy.fall));
  struct Fall {
    std::optional<model::MediaStreams> s;
    std::int64_t teile;
    bool untertitel;
    std::string ende;
  };
  // Without known streams the address is the plain file, whatever the subtitles or number of
  // parts. A directly playable file keeps that address only as a single part without subtitles:
  // subtitles lead to the master playlist, a second part to the media playlist. The file with two
  // sound tracks in MKV needs the master playlist even without subtitles.
  for (const auto& f : std::vector<Fall>{{std::nullopt, 1, true, "/stream/" + id},
                                         {std::nullopt, 3, false, "/stream/" + id},
                                         {direkt, 1, false, "/stream/" + id},
                                         {direkt, 1, true, "/hls/" + id + "/master.m3u8"},
                                         {direkt, 2, false, "/hls/" + id + "/media.m3u8"},
                                         {umpacken, 1, false, "/hls/" + id + "/master.m3u8"}})
    EXPECT_EQ(client.playbackURL(item(f.s, f.teile), f.untertitel), basis + f.ende);
  EXPECT_TRUE(dienst.anfragen().empty());
}

TEST_F(Client, BilderAdressen) {
  const auto basis = dienst.basis();
  EXPECT_EQ(client.seriesArtworkURL("nordlicht"), basis + "/artwork/series/nordlicht");
  // Both ends of the allowed ranges are valid: season 0 to 99 and episode 0 to 999. The calls
  // after them go one step beyond and get no address.
  EXPECT_EQ(client.episodeStillURL("nordlicht", 0, 0), basis + "/artwork/episode/nordlicht/0/0");
  EXPECT_EQ(client.episodeStillURL("nordlicht", 99, 999), basis + "/artwork/episode/nordlicht/99/999");
  EXPECT_FALSE(client.episodeStillURL("nordlicht", 100, 1));
  EXPECT_FALSE(client.episodeStillURL("nordlicht", 1, 1000));
  EXPECT_FALSE(client.episodeStillURL("nordlicht", -1, 1));
  EXPECT_FALSE(client.seriesArtworkURL("Nord/licht"));
  EXPECT_FALSE(client.seriesArtworkURL(""));
  EXPECT_TRUE(dienst.anfragen().empty());
  // Without a reachable address: none, no error.
  model::KnownLibrary leer{dienst.libraryID(), "x", {}, std::nullopt};
  LibraryClient ohne(std::make_shared<transport::LibraryConnection>(leer, transport::TransportConfiguration{},
                                                                    std::nullopt));
  EXPECT_FALSE(ohne.seriesArtworkURL("nordlicht"));
  // An image may be absent, but playback without an address cannot go on, so the same condition is
  // an error here.
  EXPECT_THROW(ohne.playbackURL(dienst.items()[0], false), TransportError);
}

TEST_F(Client, Sehstand) {
  auto items = dienst.items();
  auto id = items[0].id;
  // An item never played has no progress, and that is an empty result, not an error. Further down,
  // a status of 500 and a successful answer with an empty body must both throw, so that neither is
  // taken for "not played".
  EXPECT_FALSE(client.progress(id).has_value());
  client.reportProgress({id, 100, 1000, {}, ""});
  auto weiter = client.continueWatching();
  ASSERT_EQ(weiter.size(), 1u);
  EXPECT_EQ(weiter[0].item, items[0]);
  // 100 of 1000 seconds.
  EXPECT_DOUBLE_EQ(client.watchFractions().at(id.rawValue), 0.1);
  EXPECT_EQ(client.watchDates().count(id.rawValue), 1u);
  client.setWatched(true, {items[1].id, items[2].id});
  auto w = dienst.anfragen().back();
  EXPECT_EQ(w["ziel"], "/api/watched?value=1");
  EXPECT_EQ(w["koerper"], R"([")" + items[1].id.rawValue + R"(",")" + items[2].id.rawValue + R"("])");
  // An empty list still goes out, as an empty JSON array.
  client.setWatched(false, {});
  EXPECT_EQ(dienst.anfragen().back()["ziel"], "/api/watched?value=0");
  EXPECT_EQ(dienst.anfragen().back()["koerper"], "[]");
  client.forgetProgress(id);
  EXPECT_EQ(letztesZiel(), "DELETE /api/progress/" + id.rawValue);
  EXPECT_FALSE(client.progress(id).has_value());
  // The entry was just forgotten, so a new one is needed for the clearing to have exactly one to
  // count.
  client.reportProgress({id, 10, 1000, {}, ""});
  EXPECT_EQ(client.clearContinueWatching(), 1);

  dienst.skripte(antwort("GET", "/api/progress/" + id.rawValue, 500));
  EXPECT_EQ(status([&] { client.progress(id); }), 500);
  dienst.vergissSkripte();
  dienst.skripte(antwort("GET", "/api/progress/" + id.rawValue, 200, ""));
  EXPECT_THROW(client.progress(id), model::DecodingError);
  // One value of the wrong type rejects the whole table, unlike an item page, which drops just the
  // damaged entry.
  dienst.skripte(antwort("GET", "/api/progress-dates", 200, R"({"a":1,"b":"x"})"));
  EXPECT_THROW(client.watchDates(), model::DecodingError);
  dienst.skripte(antwort("GET", "/api/continue", 200, "[]"));
  EXPECT_TRUE(client.continueWatching().empty());
}

TEST_F(Client, Katalog) {
  auto items = dienst.items();
  const auto& film = items[0];
  const auto& folge = items[2];
  // Has to stop the test on failure, since the episode data is dereferenced in the next statement.
  ASSERT_TRUE(folge.kind.isEpisode());
  auto key = model::SeriesKey::make(folge.kind.episodeInfo->series);
  EXPECT_EQ(client.seriesDetails(key).key, key);
  EXPECT_EQ(client.movieDetails(film.id).mediaID, film.id.rawValue);
  EXPECT_NE(letztesZiel().find("/details?sprache="), std::string::npos);
  EXPECT_EQ(client.seriesCandidates("").size(), 3u);
  EXPECT_EQ(letztesZiel(), "GET /api/match/series?q=");
  EXPECT_EQ(client.movieCandidates("Der Film").size(), 3u);
  client.applySeriesMatch(key, "42");
  client.applyMovieMatch(film.id, "7");
  EXPECT_EQ(letztesZiel(), "POST /api/match/movie/" + film.id.rawValue + "?providerID=7");
  EXPECT_EQ(client.subtitles(folge.id).size(), 1u);
  EXPECT_FALSE(client.storedFacts().movies.empty());
  auto genres = client.genres();
  ASSERT_FALSE(genres.empty());
  EXPECT_FALSE(client.genreMembers(genres[0].name).movies.empty() &&
               client.genreMembers(genres[0].name).series.empty());
  EXPECT_FALSE(client.boxSets().empty());
  EXPECT_EQ(client.intro(folge.id), (model::IntroFenster{30, 95}));
  // A 404 for the intro is passed on as an error, whereas a successful answer with an empty body,
  // scripted next, means that there is none.
  EXPECT_EQ(status([&] { client.intro(film.id); }), 404);
  dienst.skripte(antwort("GET", "/api/intro/*", 200, ""));
  EXPECT_FALSE(client.intro(folge.id).has_value());
  dienst.vergissSkripte();

  client.hideItems({items[3].id, items[4].id});
  EXPECT_EQ(dienst.anfragen().back()["koerper"],
            R"([")" + items[3].id.rawValue + R"(",")" + items[4].id.rawValue + R"("])");
  // One of the two ids exists, so the report counts one deletion and one failure; the unknown id
  // does not make the call throw.
  auto bericht = client.deleteItems({items[5].id, model::MediaID("unbekannt")});
  EXPECT_EQ(bericht, (model::DeleteReport{1, 1}));
  client.hideItem(items[6].id);
  client.deleteItem(items[7].id);
  // 12 items less two hidden together, one deleted from the list, one hidden and one deleted
  // singly leave 7. Hidden items therefore no longer count.
  EXPECT_EQ(client.overview().itemCount, 7);
  // The report lacks its second number and must be refused, not read as zero failures.
  dienst.skripte(antwort("POST", "/api/items/delete", 200, R"({"deleted":1})"));
  EXPECT_THROW(client.deleteItems({}), model::DecodingError);
  dienst.skripte(antwort("GET", "/api/subtitles/*", 200, "{}"));
  EXPECT_THROW(client.subtitles(film.id), model::DecodingError);
}

TEST_F(Client, EinstellungenUndEinladungen) {
  auto s = client.settings();
  ASSERT_FALSE(s.folders.empty());
  // The role comes first in the call, but the query lists the name first. Each setting is then
  // read back from the service, so a request that was sent but had no effect fails too.
  client.setFolderRole("series", s.folders[0].name);
  EXPECT_EQ(letztesZiel(), "POST /api/settings/folder?name=Filme&role=series");
  EXPECT_EQ(client.settings().folders[0].role, "series");
  client.setMetadataLanguage("en-US");
  EXPECT_EQ(client.settings().metadataLanguage, "en-US");
  client.setTMDbTravelCopy(true);
  EXPECT_EQ(dienst.anfragen()[dienst.anfragen().size() - 1]["ziel"], "/api/settings/tmdb-travel?value=1");
  EXPECT_TRUE(client.settings().tmdbTravelCopy);
  client.setTMDbTravelCopy(false);
  EXPECT_EQ(letztesZiel(), "POST /api/settings/tmdb-travel?value=0");
  EXPECT_EQ(client.freigaben().size(), 2u);
  auto e = client.invite("wohnzimmer.local", 7847);
  EXPECT_EQ(letztesZiel(), "POST /api/invite?host=wohnzimmer.local&port=7847");
  // The status is asked with the code from the invitation just made, together with the same host
  // and port, and must describe the same invitation.
  auto f = client.invitationStatus("wohnzimmer.local", 7847, e.code);
  EXPECT_EQ(letztesZiel(), "GET /api/invite?code=" + e.code + "&host=wohnzimmer.local&port=7847");
  EXPECT_EQ(f, e);
}

}  // namespace
}  // namespace mavo::api
