// JSON text written straight from records is byte for byte the text of the records' JSON form.
#include <gtest/gtest.h>

#include <limits>

#include "MavoModel/Details.hpp"
#include "MavoModel/JsonText.hpp"

using namespace mavo::model;

namespace {

// Uses only the streaming writer. Going through alsJsonText here would make the comparisons below
// check that function against itself. JsonText fills aus, so aus has to outlive j.
std::string text(const MediaItem& item, Datumsform form) {
  std::string aus;
  JsonText j(aus, form);
  schreibe(j, item);
  return aus;
}

// Packs the hard cases into one item: quotes, backslash, tab, line breaks and a control character
// for the escaping, multi-byte characters that must come through whole, and a negative file size.
// The second video and audio tracks leave their optionals empty, so present and absent keys meet
// within one list.
MediaItem voll() {
  MediaItem it;
  it.id = MediaID(std::string(64, 'a'));
  it.kind = MediaKind::episode("Tatort \"Küste\" \\ 東京 🎬", 3, 12);
  it.volumeName = "Filme";
  it.relativePath = "Serien/Tatort/Staffel 3/Folge\t12\n.mkv";
  it.fileSize = -5;
  it.modifiedAt = dateAusSekunden2001(725846400.25);
  MediaStreams s;
  s.container = ContainerFormat::mkv;
  s.video = {{0, VideoCodec::hevc, 3840, 2160, 23.976, DynamicRange::dolbyVision, 8},
             {1, VideoCodec::h264, 1, 1, std::nullopt, DynamicRange::sdr, std::nullopt}};
  s.audio = {{1, AudioCodec::eac3, 6, "de", "Dolby \x01 Digital"},
             {2, AudioCodec::aac, 2, std::nullopt, std::nullopt}};
  s.subtitles = {{3, SubtitleFormat::pgs, "en", "Forced", true}};
  s.duration = 2700.0;
  it.streams = s;
  it.metadata = {"Ein Titel", 2024, "Überblick\r\n", MetadataSource::manual, true};
  it.parts = 2;
  // Lies before the 2001 reference and has a fraction, so both writers must treat a negative,
  // fractional time alike in either date form.
  it.addedAt = dateAusSekunden2001(-1.5);
  return it;
}

}  // namespace

TEST(JsonText, GleichDerJsonFormDesRecords) {
  MediaItem leer;
  MediaItem film;
  film.id = MediaID("b");
  film.relativePath = "Filme/Film (1999).mp4";
  film.metadata.title = "Film";
  MediaStreams ohneSpuren;
  // Extreme doubles, here 1e21 and further down 0.1 and 1e-7, are where two number formatters
  // would most easily part ways.
  ohneSpuren.duration = 1e21;
  film.streams = ohneSpuren;
  MediaItem klein = voll();
  klein.streams->duration = 0.1;
  klein.streams->video[0].frameRate = 1e-7;
  for (const auto& item : {leer, film, voll(), klein})
    for (auto form : {Datumsform::sekunden2001, Datumsform::iso8601})
      EXPECT_EQ(text(item, form), alsJsonText(item, {.datum = form}));
}

TEST(JsonText, ListenUndTrenner) {
  std::string aus;
  JsonText j(aus);
  j.beginneObjekt();
  j.schluessel("a");
  j.beginneListe();
  schreibe(j, MediaKind::movie());
  schreibe(j, MediaKind::episode("S", 1, 2));
  j.beendeListe();
  // An empty optional writes neither key nor comma: the expected text goes from the closing
  // bracket of "a" straight to "c".
  j.feld("b", std::optional<std::int64_t>());
  j.feld("c", true);
  j.beendeObjekt();
  EXPECT_EQ(aus, R"({"a":[{"movie":{}},{"episode":{"series":"S","season":1,"episode":2}}],"c":true})");
}

TEST(JsonText, WasJsonNichtTraegtScheitert) {
  auto nan = voll();
  nan.streams->duration = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(text(nan, Datumsform::sekunden2001), DecodingError);
  auto kaputt = voll();
  // The byte C3 opens a two-byte UTF-8 sequence, but "(" cannot continue it, so the path is not
  // valid UTF-8 and the writer must throw.
  kaputt.relativePath = "a\xC3(b";
  EXPECT_THROW(text(kaputt, Datumsform::sekunden2001), DecodingError);
}

TEST(JsonText, FaktenGleichIhrerJsonForm) {
  StoredFacts leer;
  StoredFacts voll;
  voll.series["tatort \"k\""] = {"Tatort \\ 東京", 1970, 7.25, 90};
  voll.series["leer"] = {};
  // The b key goes in before the a key, so both writers must agree on the order of entries.
  voll.movies[std::string(64, 'b')] = {"Film", std::nullopt, 1e21, std::nullopt};
  voll.movies[std::string(64, 'a')] = {"Ärger\n", 1999, 0.1, 0};
  for (const auto& f : {leer, voll}) {
    std::string aus;
    JsonText j(aus);
    schreibe(j, f);
    EXPECT_EQ(aus, alsJsonText(f));
  }
}
