// The title detail's derived values: capsules, title and series line, minutes left, routes, track lines,
// the watched threshold, and where the file manager is sent (and where it never is).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "MavoServerApp/Titelangaben.hpp"
#include "support/DeutscheSprache.hpp"
#include "support/Hilfen.hpp"

namespace mavo::app {
namespace {

namespace fs = std::filesystem;

// Checks the title detail's derived values against exact expected results, on items built in
// memory. `strom` makes streams with one video track and one stereo audio track per codec,
// numbered from 1, and `film` wraps such streams in a movie; the tests then change single fields
// of these fresh copies. Cases that expect German wording or number format run in the
// `DeutscheSprache` fixture. The last test alone needs real files, since it looks up locations on
// disk.
model::MediaStreams strom(model::ContainerFormat behaelter, model::VideoCodec video,
                          std::vector<model::AudioCodec> ton, std::optional<double> dauer = 1800,
                          std::int64_t hoehe = 1080) {
  model::MediaStreams s;
  s.container = behaelter;
  model::VideoTrack v;
  v.codec = video;
  v.height = hoehe;
  s.video.push_back(v);
  std::int64_t i = 1;
  for (auto c : ton) {
    model::AudioTrack a;
    a.index = i++;
    a.codec = c;
    a.channels = 2;
    s.audio.push_back(a);
  }
  s.duration = dauer;
  return s;
}

// The year 1998 differs from the 1999 used in the movie details, so a test can tell which source
// won. No title is set here, and the default 1800 seconds become "30 min".
model::MediaItem film() {
  model::MediaItem i;
  i.relativePath = "Filme/Matrix.mkv";
  i.metadata.year = 1998;
  i.streams = strom(model::ContainerFormat::mp4, model::VideoCodec::h264, {model::AudioCodec::aac});
  return i;
}

using TitelangabenDeutsch = mavo::test::DeutscheSprache;

TEST_F(TitelangabenDeutsch, KapselnInIhrerReihenfolge) {
  model::MovieDetails d;
  d.title = "Matrix";
  d.year = 1999;
  d.rating = 8.7;
  d.certification = "16";
  d.genres = {"Drama"};
  // The details' year replaces the item's own, while running time and "1080p" come from the
  // streams. The rating is expected with a decimal comma.
  EXPECT_EQ(kapseln(film(), d),
            (std::vector<std::string>{"1999", "30 min", "★ 8,7", "16", "1080p", "Drama"}));
  // Without details only the item's own facts; rating 0 and an empty certification give none.
  EXPECT_EQ(kapseln(film(), std::nullopt), (std::vector<std::string>{"1998", "30 min", "1080p"}));
  d.rating = 0;
  d.certification = "";
  d.genres = {};
  EXPECT_EQ(kapseln(film(), d), (std::vector<std::string>{"1999", "30 min", "1080p"}));
  auto kurz = film();
  // 59 seconds must give "0 min": the capsule rounds down to whole minutes.
  kurz.streams->duration = 59;
  kurz.streams->video.front().height = 2160;
  EXPECT_EQ(kapseln(kurz, std::nullopt), (std::vector<std::string>{"1998", "0 min", "2160p"}));
}

TEST(Titelangaben, TitelUndSerienzeile) {
  auto folge = film();
  folge.kind = model::MediaKind::episode("Dark", 1, 5);
  // Without a title in the item or in details, the file name is expected, with its extension but
  // without the folder "Filme".
  folge.metadata.title.reset();
  EXPECT_EQ(titel(folge, std::nullopt), "Matrix.mkv");
  EXPECT_EQ(serienzeile(folge, std::nullopt), "Dark · S1E5");
  model::SeriesDetails s;
  s.name = "Dark (2017)";
  // A name from the series details takes precedence over the "Dark" stored in the episode's kind;
  // season and episode still come from the item.
  EXPECT_EQ(serienzeile(folge, s), "Dark (2017) · S1E5");
  EXPECT_EQ(serienzeile(film(), std::nullopt), std::nullopt);
}

TEST(Titelangaben, Restminuten) {
  // The item's own duration; the one a player reported counts only for an item without one.
  struct Fall {
    std::optional<double> dauer;
    double ab;
    long long minuten;
    std::optional<double> gemeldet = std::nullopt;
  };
  // Remaining seconds become minutes: 7200 - 5400 = 1800 gives 30. The rows with 30 seconds left
  // (1) and 180 - 40 = 140 seconds left (2) together rule out both plain rounding down and plain
  // rounding up. At or past the end the result is 0, never negative. In the last row the reported
  // 6000 would give 10, so the expected 30 shows that the item's own duration wins.
  for (const auto& f : std::vector<Fall>{{7200, 5400, 30},
                                         {7200, 7170, 1},
                                         {std::nullopt, 5400, 0},
                                         {7200, 7300, 0},
                                         {7200, 7200, 0},
                                         {7200, 0, 120},
                                         {std::nullopt, 40, 2, 180},
                                         {std::nullopt, 5400, 0, 5000},
                                         {7200, 5400, 30, 6000}}) {
    auto i = film();
    i.streams->duration = f.dauer;
    EXPECT_EQ(restminuten(i, f.ab, f.gemeldet), f.minuten) << f.ab;
  }
}

TEST_F(TitelangabenDeutsch, Wege) {
  using C = model::ContainerFormat;
  using V = model::VideoCodec;
  using A = model::AudioCodec;
  // Each row departs further from what can be played as it is: nothing to change, only the
  // container, only the sound, then the video codec as well.
  EXPECT_EQ(weg(strom(C::mp4, V::h264, {A::aac})), "unverändert");
  EXPECT_EQ(weg(strom(C::mkv, V::h264, {A::aac})), "umgepackt");
  EXPECT_EQ(weg(strom(C::mkv, V::h264, {A::dts})), "Ton DTS → AAC");
  EXPECT_EQ(weg(strom(C::ts, V::mpeg2, {A::mp2})), "vollständig gewandelt");
  auto s = strom(C::mp4, V::h264, {A::ac3, A::aac});
  s.audio[0].channels = 6;
  s.audio[1].language = "de";
  // One line per audio track, in track order; the language part is left out when the track has
  // none, as with the first one here.
  EXPECT_EQ(tonzeilen(s), (std::vector<std::string>{"Ton · AC3 · 6 Kanäle", "Ton · AAC · 2 Kanäle · Deutsch"}));
}

// A track's language by its name in German, whatever code the file carries; a text that is no code as it
// stands, and no language for an undetermined one.
TEST_F(TitelangabenDeutsch, TonspurSpracheMitNamen) {
  struct Fall {
    std::optional<std::string> sprache;
    std::string zeile;
  };
  // The two-letter code and both three-letter codes for German must give the same name, and a
  // region is added in brackets. A blank language counts like a missing one.
  const Fall faelle[] = {
      {"de", "Ton · AAC · 2 Kanäle · Deutsch"},
      {"ger", "Ton · AAC · 2 Kanäle · Deutsch"},
      {"deu", "Ton · AAC · 2 Kanäle · Deutsch"},
      {"eng", "Ton · AAC · 2 Kanäle · Englisch"},
      {"pt-BR", "Ton · AAC · 2 Kanäle · Portugiesisch (Brasilien)"},
      {"Klingonisch", "Ton · AAC · 2 Kanäle · Klingonisch"},
      {"und", "Ton · AAC · 2 Kanäle"},
      {" ", "Ton · AAC · 2 Kanäle"},
      {std::nullopt, "Ton · AAC · 2 Kanäle"},
  };
  for (const auto& f : faelle) {
    auto s = strom(model::ContainerFormat::mp4, model::VideoCodec::h264, {model::AudioCodec::aac});
    s.audio[0].language = f.sprache;
    EXPECT_EQ(tonzeilen(s), std::vector<std::string>{f.zeile}) << f.sprache.value_or("(keine)");
  }
}

TEST(Titelangaben, GesehenAbSiebenundneunzigHundertstel) {
  // The threshold itself counts as watched, and an unknown progress counts as not watched.
  EXPECT_TRUE(gesehen(0.97));
  EXPECT_FALSE(gesehen(0.969));
  EXPECT_FALSE(gesehen(std::nullopt));
}

TEST(Titelangaben, FundortBleibtUnterDemEinhaengepunkt) {
  const auto wurzel = mavo::test::frischerOrdner("fundort");
  fs::create_directories(wurzel / "Filme" / "Kino");
  fs::create_directories(wurzel / "Archiv" / "Kino");
  std::ofstream(wurzel / "Filme" / "Kino" / "a.mkv") << "x";
  std::ofstream(wurzel / "Archiv" / "Kino" / "b.mkv") << "x";
  std::ofstream(wurzel / "geheim") << "x";
  // The link's own path lies inside the volume "Filme", but its target lies beside that folder, so
  // the row for it expects no location.
  fs::create_symlink(wurzel / "geheim", wurzel / "Filme" / "Kino" / "raus.mkv");
  struct Fall {
    const char* volume;
    const char* pfad;
    std::optional<std::string> erste;
    std::optional<fs::path> ziel;
  };
  // "Weg" has no folder, so its file is expected under the fallback volume `erste`; without a
  // fallback name nothing is found, even for an existing file. The rows with "." and "Filme/Kino"
  // would lead to a real file if simply joined, yet expect nothing, because a volume must be a
  // single plain folder name. An absolute `pfad` matters because joining it with `/` discards
  // everything to its left. A missing file gives no location either.
  const std::vector<Fall> faelle = {
      {"Filme", "Kino/a.mkv", "Archiv", wurzel / "Filme/Kino/a.mkv"},
      {"Weg", "Kino/b.mkv", "Archiv", wurzel / "Archiv/Kino/b.mkv"},
      {"Filme", "Kino/a.mkv", std::nullopt, std::nullopt},
      {"Filme", "../../etc/passwd", "Archiv", std::nullopt},
      {"..", "etc/passwd", "..", std::nullopt},
      {".", "Filme/Kino/a.mkv", ".", std::nullopt},
      {"Filme/Kino", "a.mkv", "Archiv", std::nullopt},
      {"Filme", "/etc/passwd", "Archiv", std::nullopt},
      {"Filme", "Kino/raus.mkv", "Archiv", std::nullopt},
      {"Filme", "Kino/fehlt.mkv", "Archiv", std::nullopt},
  };
  for (const auto& f : faelle) {
    model::MediaItem i;
    i.volumeName = f.volume;
    i.relativePath = f.pfad;
    // Path equality compares the spelling without consulting the disk, so the result has to be
    // built on `wurzel` as it was passed in.
    EXPECT_EQ(fundort(i, f.erste, {wurzel}), f.ziel) << f.volume << " " << f.pfad;
  }
}

}  // namespace
}  // namespace mavo::app
