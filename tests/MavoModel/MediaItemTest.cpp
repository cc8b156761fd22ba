// Media items, kinds, metadata, playback progress: JSON forms and derived values.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "MavoModel/MediaItem.hpp"

using namespace mavo::model;

// Items without metadata or parts must still load. They get the default metadata and one part, and
// missing streams stay empty.
TEST(MediaItem, FehlendeMetadatenUndTeile) {
  auto j = R"({"id":"abc","kind":{"movie":{}},"volumeName":"Filme","relativePath":"a/b.mkv","fileSize":5,
               "modifiedAt":10.5})";
  auto m = ausJsonText<MediaItem>(j);
  EXPECT_EQ(m.metadata, ItemMetadata{});
  EXPECT_EQ(m.parts, 1);
  EXPECT_FALSE(m.streams);
  // Defaults filled in on reading become explicit on writing: metadata and parts now appear
  // although the input had neither. Empty optionals such as streams stay out of the text.
  EXPECT_EQ(alsJsonText(m),
            R"({"id":"abc","kind":{"movie":{}},"volumeName":"Filme","relativePath":"a/b.mkv","fileSize":5,)"
            R"("modifiedAt":10.5,"metadata":{"source":"none","isLocked":false},"parts":1})");
}

TEST(MediaItem, TeileUndMetadaten) {
  // Left without its closing brace so that each case can append its own keys.
  auto basis = std::string(R"({"id":"a","kind":{"movie":{}},"volumeName":"V","relativePath":"x","fileSize":1,)"
                           R"("modifiedAt":0)");
  auto m0 = ausJsonText<MediaItem>(basis + R"(,"parts":0})");
  // A stored 0 is kept as it is and not raised to the default. Only a missing key or null gives 1,
  // as the null case below shows.
  EXPECT_EQ(m0.parts, 0);
  EXPECT_FALSE(m0.isMultiPart());
  EXPECT_TRUE(ausJsonText<MediaItem>(basis + R"(,"parts":2})").isMultiPart());
  EXPECT_EQ(ausJsonText<MediaItem>(basis + R"(,"parts":null,"metadata":null})").parts, 1);
  // A metadata object without its required keys fails the item.
  EXPECT_THROW(ausJsonText<MediaItem>(basis + R"(,"metadata":{"title":"x"}})"), DecodingError);
  EXPECT_THROW(ausJsonText<MediaItem>(R"({"id":"a","kind":{"movie":{}},"volumeName":"V","relativePath":"x"})"),
               DecodingError);
}

TEST(MediaItem, Dateiname) {
  // A trailing slash does not produce an empty name: "a/b/" gives "b". Only the empty path has an
  // empty name.
  struct {
    const char* pfad;
    const char* name;
  } faelle[] = {{"Serien/Dark/S01/e1.mkv", "e1.mkv"}, {"film.mkv", "film.mkv"}, {"a/b/", "b"}, {"", ""}};
  for (auto& f : faelle) {
    MediaItem m;
    m.relativePath = f.pfad;
    EXPECT_EQ(m.fileName(), f.name) << f.pfad;
  }
}

TEST(PlaybackProgress, FertigUndZusammenfuehren) {
  // The limit is inclusive: 97 of 100 is finished, 96.9 of 100 is not. A duration of 0 needs its
  // own rule, since 5 / 0 is infinity in floating point and would pass a bare comparison with the
  // limit. Negative, NaN and infinite durations also count as not finished.
  struct {
    double pos, dauer;
    bool fertig;
  } faelle[] = {{97, 100, true}, {96.9, 100, false}, {5, 0, false}, {5, -1, false}, {5, std::nan(""), false},
                {1, INFINITY, false}};
  for (auto& f : faelle) {
    PlaybackProgress p{MediaID("a"), f.pos, f.dauer, {}, "x"};
    EXPECT_EQ(p.isFinished(), f.fertig) << f.pos << "/" << f.dauer;
  }
  PlaybackProgress a{MediaID("a"), 1, 2, dateAusSekunden2001(5), "a"};
  PlaybackProgress b{MediaID("b"), 1, 2, dateAusSekunden2001(5), "b"};
  PlaybackProgress c{MediaID("c"), 1, 2, dateAusSekunden2001(6), "c"};
  // Compares addresses because merge returns a reference to one of its arguments, so they must
  // outlive the result. With equal times the first argument wins; otherwise the later time wins in
  // either position. The differing media IDs play no part.
  EXPECT_EQ(&PlaybackProgress::merge(a, b), &a);
  EXPECT_EQ(&PlaybackProgress::merge(a, c), &c);
  EXPECT_EQ(&PlaybackProgress::merge(c, a), &c);
}

TEST(MetadataSource, Ordnung) {
  EXPECT_LT(MetadataSource::filename, MetadataSource::remote);
  // Checks that the order is strict, with no case less than itself, and that manual is the top
  // value, so nothing outranks a manual entry.
  for (auto s : alleFaelle<MetadataSource>()) {
    EXPECT_FALSE(s < s);
    EXPECT_LE(s, MetadataSource::manual);
  }
}

// Every generated item, in both date forms, survives encode → decode unchanged.
TEST(MediaItem, TausendZufaelligeRundreisen) {
  // The fixed seed makes a failure repeatable, because the standard prescribes the number sequence
  // of this generator. Adding or removing a draw shifts the values that follow it.
  std::mt19937_64 zufall(20261214);
  // Yields 0 to n - 1. n must be positive, as 0 would divide by zero.
  auto wahl = [&](int n) { return static_cast<int>(zufall() % static_cast<unsigned>(n)); };
  auto text = [&] {
    static const char* teile[] = {"Dark", "Brücke", "進撃", "a\"b", "\\", "x/y", "", " ", "\u00e9", "\n"};
    std::string t;
    // Runs once more than the number drawn, so a text has one to four pieces. It can still be
    // empty, because "" is one of the ten pieces. The 10 must match the length of teile.
    for (int i = wahl(4); i >= 0; --i) t += teile[wahl(10)];
    return t;
  };
  for (int i = 0; i < 1000; ++i) {
    MediaItem m;
    m.id = MediaID(text());
    // The order in which these function arguments are evaluated is left to the compiler, so the
    // same seed may build different items elsewhere. The season ranges from -1 to 28, which covers
    // a negative number.
    m.kind = wahl(2) ? MediaKind::movie() : MediaKind::episode(text(), wahl(30) - 1, wahl(100));
    m.volumeName = text();
    m.relativePath = text();
    // The shift clears the top bit, so the cast cannot yield a negative size.
    m.fileSize = static_cast<std::int64_t>(zufall() >> 1);
    for (auto form : {Datumsform::sekunden2001, Datumsform::iso8601}) {
      // The ISO form carries whole seconds only; the numeric form keeps microseconds exactly enough.
      auto sek = form == Datumsform::iso8601 ? static_cast<double>(wahl(1'000'000'000))
                                             : static_cast<double>(wahl(1'000'000'000)) + 0.5;
      m.modifiedAt = dateAusSekunden2001(sek);
      // With a small sek the subtraction goes below 0, which also tests dates before 2001.
      m.addedAt = wahl(2) ? std::optional<Date>(dateAusSekunden2001(sek - 7)) : std::nullopt;
      if (wahl(2)) {
        MediaStreams s;
        // The bounds passed to wahl for enumerations are written out by hand. They must not exceed
        // the number of cases alleFaelle returns, since the index is not checked, and cases beyond
        // the bound would not be drawn.
        s.container = alleFaelle<ContainerFormat>()[static_cast<std::size_t>(wahl(7))];
        for (int v = wahl(3); v > 0; --v)
          s.video.push_back({wahl(5), alleFaelle<VideoCodec>()[static_cast<std::size_t>(wahl(13))], 1920, 1080,
                             wahl(2) ? std::optional<double>(23.976) : std::nullopt,
                             alleFaelle<DynamicRange>()[static_cast<std::size_t>(wahl(5))],
                             wahl(2) ? std::optional<std::int64_t>(wahl(9)) : std::nullopt});
        for (int a = wahl(3); a > 0; --a)
          s.audio.push_back({wahl(5), alleFaelle<AudioCodec>()[static_cast<std::size_t>(wahl(12))], wahl(8),
                             wahl(2) ? std::optional<std::string>(text()) : std::nullopt,
                             wahl(2) ? std::optional<std::string>(text()) : std::nullopt});
        for (int u = wahl(3); u > 0; --u)
          s.subtitles.push_back({wahl(5), alleFaelle<SubtitleFormat>()[static_cast<std::size_t>(wahl(6))],
                                 std::nullopt, wahl(2) ? std::optional<std::string>(text()) : std::nullopt,
                                 wahl(2) == 1});
        // Eighths have an exact binary form, so the duration can be compared for equality after
        // the round trip.
        if (wahl(2)) s.duration = wahl(10000) / 8.0;
        m.streams = s;
      } else {
        // The item is reused for the second date form, so streams from the first pass have to be
        // cleared.
        m.streams.reset();
      }
      m.metadata = {wahl(2) ? std::optional<std::string>(text()) : std::nullopt,
                    wahl(2) ? std::optional<std::int64_t>(1900 + wahl(130)) : std::nullopt,
                    wahl(2) ? std::optional<std::string>(text()) : std::nullopt,
                    alleFaelle<MetadataSource>()[static_cast<std::size_t>(wahl(6))], wahl(2) == 1};
      m.parts = wahl(4);
      auto zurueck = ausJsonText<MediaItem>(alsJsonText(m, {.datum = form}), form);
      if (form == Datumsform::sekunden2001) {
        // Through a double, nanoseconds may move by rounding; compare to the microsecond.
        EXPECT_NEAR(sekunden2001(zurueck.modifiedAt), sekunden2001(m.modifiedAt), 1e-6);
        // The dates are taken from the original so that the full comparison below is exact for
        // everything else. addedAt is replaced only if it was decoded, so one that got lost still
        // fails the comparison.
        zurueck.modifiedAt = m.modifiedAt;
        if (zurueck.addedAt) zurueck.addedAt = m.addedAt;
      }
      // ASSERT ends the test at the first mismatch instead of reporting up to 2000 of them, and
      // prints the item that caused it.
      ASSERT_EQ(zurueck, m) << alsJsonText(m);
    }
  }
}
