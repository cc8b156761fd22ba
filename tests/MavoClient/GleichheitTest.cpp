// Comparing large values in parts gives the verdict of their own operator==: one differing field anywhere,
// at the edges of the parts included, makes two values different.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MavoClient/GemerkteMediathek.hpp"
#include "MavoClient/Geteilt.hpp"
#include "MavoClient/Gleichheit.hpp"

namespace mavo::client {
namespace {

using model::MediaItem;

// Enough elements for the most parts; the places a difference is put: the first element, both sides of the
// border between two parts, and the last.
constexpr std::size_t laenge = gleichheit::jeFaden * gleichheit::hoechstensFaeden + 1000;
// By integer division the second place works out to jeFaden + 1000 / hoechstensFaeden - 1 and the
// third to one more. The extra 1000 elements keep the length from being an exact multiple of
// jeFaden.
const std::vector<std::size_t> stellen = {0, laenge / gleichheit::hoechstensFaeden - 1,
                                          laenge / gleichheit::hoechstensFaeden, laenge - 1};

// The value depends on i alone. Even indices are films and odd ones episodes, so index 0 is a
// film. Each field that a case below resets or reaches into has to be filled here: without
// streams, a video track and an audio track, those changes would dereference nothing.
MediaItem item(std::size_t i) {
  MediaItem it;
  // The ids share 64 leading characters and differ only in the digits after them. Replacing the
  // last digit by 'x' therefore changes any of them.
  it.id = model::MediaID(std::string(64, 'a') + std::to_string(i));
  it.kind =
      i % 2 ? model::MediaKind::episode("Serie", 1, static_cast<std::int64_t>(i)) : model::MediaKind::movie();
  it.volumeName = "Filme";
  it.relativePath = "Filme/Film " + std::to_string(i) + " mit einem langen Namen.mkv";
  it.fileSize = 1000 + static_cast<std::int64_t>(i);
  it.modifiedAt = model::Date(std::chrono::seconds(i));
  model::MediaStreams s;
  s.video.push_back(model::VideoTrack{0, model::VideoCodec::h264, 1920, 1080, 25.0, model::DynamicRange::sdr,
                                      std::nullopt});
  s.audio.push_back(model::AudioTrack{1, model::AudioCodec::aac, 2, "de", std::nullopt});
  s.duration = 1800.0;
  it.streams = std::move(s);
  it.metadata.title = "Film " + std::to_string(i);
  it.addedAt = model::Date(std::chrono::seconds(i));
  return it;
}

std::vector<MediaItem> items() {
  std::vector<MediaItem> aus;
  aus.reserve(laenge);
  for (std::size_t i = 0; i < laenge; ++i) aus.push_back(item(i));
  return aus;
}

TEST(Gleichheit, ItemsMitEinemAnderenFeldSindAnders) {
  const auto vorlage = items();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Fall {
    const char* feld;
    std::function<void(MediaItem&)> aendere;
  };
  // Each change must alter the item at whichever place it is applied, film or episode. That is why
  // the cases for the kind ask isEpisode() first: a film becomes an episode and an episode a film,
  // or an episode gets another series.
  const std::vector<Fall> faelle = {
      {"id", [](MediaItem& i) { i.id.rawValue.back() = 'x'; }},
      {"Art",
       [](MediaItem& i) {
         i.kind = i.kind.isEpisode() ? model::MediaKind::movie() : model::MediaKind::episode("S", 1, 1);
       }},
      {"Serie",
       [](MediaItem& i) { i.kind = model::MediaKind::episode(i.kind.isEpisode() ? "Andere" : "S", 1, 1); }},
      {"volumeName", [](MediaItem& i) { i.volumeName = "Serien"; }},
      {"relativePath", [](MediaItem& i) { i.relativePath.front() = 'f'; }},
      {"fileSize", [](MediaItem& i) { ++i.fileSize; }},
      {"modifiedAt", [](MediaItem& i) { i.modifiedAt += std::chrono::nanoseconds(1); }},
      {"streams fehlt", [](MediaItem& i) { i.streams.reset(); }},
      {"Bildspur", [](MediaItem& i) { i.streams->video[0].height = 720; }},
      {"Tonsprache", [](MediaItem& i) { i.streams->audio[0].language = "en"; }},
      {"Untertitel dazu", [](MediaItem& i) { i.streams->subtitles.emplace_back(); }},
      {"Dauer", [](MediaItem& i) { i.streams->duration = 1800.5; }},
      {"Dauer NaN", [nan](MediaItem& i) { i.streams->duration = nan; }},
      {"Titel", [](MediaItem& i) { i.metadata.title.reset(); }},
      {"Jahr", [](MediaItem& i) { i.metadata.year = 2001; }},
      {"Inhalt", [](MediaItem& i) { i.metadata.overview = ""; }},
      {"Quelle", [](MediaItem& i) { i.metadata.source = model::MetadataSource::manual; }},
      {"gesperrt", [](MediaItem& i) { i.metadata.isLocked = true; }},
      {"parts", [](MediaItem& i) { i.parts = 2; }},
      {"addedAt", [](MediaItem& i) { i.addedAt.reset(); }},
  };
  for (const auto& fall : faelle) {
    for (const auto stelle : stellen) {
      SCOPED_TRACE(std::string(fall.feld) + " an " + std::to_string(stelle));
      // A fresh copy each round, so that exactly one element differs from the template and no
      // earlier change hides a missed one.
      auto anders = vorlage;
      fall.aendere(anders[stelle]);
      // "Dauer NaN" differs from the template and from itself, as with operator==.
      EXPECT_FALSE(gleichheit::gleich(vorlage, anders));
      EXPECT_FALSE(gleichheit::gleich(anders, vorlage));
      // Comparing a value with itself rules out a shortcut by address: with NaN in one element
      // operator== says false, and a comparison that answered true for the same object would fail
      // here.
      EXPECT_EQ(gleichheit::gleich(anders, anders), anders == anders);
    }
  }
  // The copy has its own storage, so a true verdict has to come from the contents.
  const auto kopie = vorlage;
  EXPECT_TRUE(gleichheit::gleich(vorlage, kopie));
  // All elements the two lists share are equal here, so only the length can tell them apart.
  auto kuerzer = vorlage;
  kuerzer.pop_back();
  EXPECT_FALSE(gleichheit::gleich(vorlage, kuerzer));
  EXPECT_TRUE(gleichheit::gleich(std::vector<MediaItem>{}, std::vector<MediaItem>{}));
}

TEST(Gleichheit, TabellenMitEinemAnderenEintragSindAnders) {
  Zahlentabelle vorlage;
  for (std::size_t i = 0; i < laenge; ++i) vorlage[std::string(64, 'a') + std::to_string(i)] = 0.5;
  // Keys are gathered in the table's own iteration order, so an index from stellen means a
  // position in the table and not the number in the key.
  std::vector<std::string> schluessel;
  for (const auto& [k, w] : vorlage) schluessel.push_back(k);
  struct Fall {
    const char* was;
    std::function<void(Zahlentabelle&, const std::string&)> aendere;
  };
  const std::vector<Fall> faelle = {
      {"Wert", [](Zahlentabelle& t, const std::string& k) { t[k] = 0.25; }},
      {"Wert NaN", [](Zahlentabelle& t, const std::string& k) { t[k] = std::nan(""); }},
      {"Schlüssel",
       [](Zahlentabelle& t, const std::string& k) {
         // The value is read before the erase, since t[k] afterwards would insert the key again.
         // The entry count and the value stay as they were, which leaves only the key to give the
         // difference away.
         const auto w = t[k];
         t.erase(k);
         t[k + "x"] = w;
       }},
      {"einer weniger", [](Zahlentabelle& t, const std::string& k) { t.erase(k); }},
  };
  for (const auto& fall : faelle) {
    for (const auto stelle : stellen) {
      SCOPED_TRACE(std::string(fall.was) + " an " + std::to_string(stelle));
      auto anders = vorlage;
      fall.aendere(anders, schluessel[stelle]);
      EXPECT_FALSE(gleichheit::gleich(vorlage, anders));
      EXPECT_FALSE(gleichheit::gleich(anders, vorlage));
      EXPECT_EQ(gleichheit::gleich(anders, anders), anders == anders);
    }
  }
  const auto kopie = vorlage;
  EXPECT_TRUE(gleichheit::gleich(vorlage, kopie));

  // The facts: each of their tables, and a field of one title.
  model::StoredFacts fakten;
  // The films use the same keys as the table above, so this table is just as long, and the
  // operator[] calls in the cases below change existing entries instead of adding new ones.
  for (const auto& k : schluessel) fakten.movies[k] = model::TitleFacts{"Film", 2001, 7.5, 90};
  fakten.series["serie"] = model::TitleFacts{"Serie", std::nullopt, std::nullopt, std::nullopt};
  // The first four cases touch the long film table at both sides of the border, the end and the
  // start. The last two leave it equal and change only the one-entry series table, so equal films
  // must not settle the verdict.
  const std::vector<std::function<void(model::StoredFacts&)>> faktenFaelle = {
      [&](model::StoredFacts& f) { f.movies[schluessel[stellen[1]]].title = "Anders"; },
      [&](model::StoredFacts& f) { f.movies[schluessel[stellen[2]]].year.reset(); },
      [&](model::StoredFacts& f) { f.movies[schluessel.back()].rating = 7.0; },
      [&](model::StoredFacts& f) { f.movies[schluessel.front()].runtime = 91; },
      [&](model::StoredFacts& f) { f.series["serie"].year = 1999; },
      [&](model::StoredFacts& f) { f.series.clear(); },
  };
  for (std::size_t i = 0; i < faktenFaelle.size(); ++i) {
    SCOPED_TRACE("Fakten " + std::to_string(i));
    auto anders = fakten;
    faktenFaelle[i](anders);
    EXPECT_FALSE(gleichheit::gleich(fakten, anders));
    EXPECT_FALSE(gleichheit::gleich(anders, fakten));
  }
  const auto faktenKopie = fakten;
  EXPECT_TRUE(gleichheit::gleich(fakten, faktenKopie));
}

TEST(Gleichheit, GeteiltUebernimmtNurEinGleichesGrossesOriginal) {
  const Geteilt<std::vector<MediaItem>> bisher(items());
  // Built from a copy of the list: equal in content but held separately, until gleicheAb makes
  // both share one original.
  Geteilt<std::vector<MediaItem>> gleich(*bisher);
  gleich.gleicheAb(bisher);
  EXPECT_TRUE(gleich.selbes(bisher));

  auto geaendert = *bisher;
  // The difference sits in the very last element, so the comparison has to reach the end before it
  // may refuse to share.
  geaendert[laenge - 1].metadata.isLocked = true;
  Geteilt<std::vector<MediaItem>> anders(std::move(geaendert));
  anders.gleicheAb(bisher);
  EXPECT_FALSE(anders.selbes(bisher));
  EXPECT_FALSE(anders == bisher);
  EXPECT_TRUE(anders == anders);
}

// Where an element is freed, told by the element itself.
struct Spur {
  // Atomic because the test thread polls it while another thread may set it.
  std::atomic<bool> frei{false};
  std::thread::id faden;
};
// Deleting the copy operations also leaves the type without moves. A vector of these can still be
// moved as a whole, since that hands over its buffer, so each element is destroyed once, where the
// list is freed.
struct Probe {
  Spur* spur = nullptr;
  Probe() = default;
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  ~Probe() {
    // Only the element given a Spur reports; the others are destroyed silently.
    if (!spur) return;
    // The thread id is not atomic, so it must be written before frei is set. A reader that has
    // seen frei as true may then read it without a race.
    spur->faden = std::this_thread::get_id();
    spur->frei = true;
  }
};

// A large value is freed on the disposal thread, whoever lets go of it last (here a share of one element, as
// a row's tile holds one item of the list); a small one where it is let go.
TEST(Gleichheit, EinGrossesGeteiltesWirdAufDemEntsorgungsfadenFreigegeben) {
  // One size well below the threshold and one exactly on it, which already counts as large.
  for (const std::size_t anzahl : {std::size_t{10}, gleichheit::jeFaden}) {
    SCOPED_TRACE(anzahl);
    Spur spur;
    std::shared_ptr<const Probe> kachel;
    {
      std::vector<Probe> werte(anzahl);
      werte.back().spur = &spur;
      const Geteilt<std::vector<Probe>> feld(std::move(werte));
      // This pointer shares ownership of the whole list but points at its last element. When feld
      // goes out of scope the list therefore stays alive, and kachel is its last owner.
      kachel = std::shared_ptr<const Probe>(feld.zeiger(), &feld->back());
    }
    EXPECT_FALSE(spur.frei);
    kachel.reset();
    const bool gross = anzahl >= gleichheit::jeFaden;
    // The deadline turns a release that does not come into a failure instead of an endless wait.
    // For the small list frei is already set and the loop ends at once.
    const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!spur.frei && std::chrono::steady_clock::now() < bis)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Must stop the test here on failure: reading faden is only allowed once frei has been seen as
    // true.
    ASSERT_TRUE(spur.frei);
    // For 10 elements the ids must match, false against false; for jeFaden elements they must
    // differ.
    EXPECT_EQ(spur.faden != std::this_thread::get_id(), gross);
  }
}

}  // namespace
}  // namespace mavo::client
