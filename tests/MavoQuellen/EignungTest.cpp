// The playability rules: by extension, by the tracks of a repackaged container, by MP4 sample-entry codes.
#include <gtest/gtest.h>

#include <ostream>

#include "MavoQuellen/Eignung.hpp"
#include "MavoQuellen/MP4Spuren.hpp"

namespace mavo::quellen {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// Eignung and not in the unnamed one below.
void PrintTo(const Eignung& e, std::ostream* os) {
  // Indexed by the enumerator's value: the names have to follow the order in which the cases are
  // declared.
  static const char* namen[] = {"behaelter", "bild", "ton", "spielt", "ungeprueft"};
  *os << namen[static_cast<int>(e.fall())] << "(" << e.text() << ")";
}

namespace {

using namespace Eignungspruefung;
const std::string strich = "\u2014";

TEST(Eignung, NachEndung) {
  // Only the last path component counts, without regard to case. A name that merely starts or ends
  // with a dot has no extension and gives "?", and so does a dot in a folder's name.
  const std::vector<std::pair<std::string, Eignung>> faelle{
      {"Film.MKV", Eignung::ungeprueft()},      {"a/b/film.mp4", Eignung::ungeprueft()},
      {"x.mpeg", Eignung::ungeprueft()},        {"film.webm", Eignung::behaelter("webm")},
      {"Clip.TS", Eignung::behaelter("ts")},    {"Film", Eignung::behaelter("?")},
      {"x.flv", Eignung::behaelter("flv")},     {"x.", Eignung::behaelter("?")},
      {".mkv", Eignung::behaelter("?")},        {"Ordner.mkv/Film", Eignung::behaelter("?")},
      {"Film.m2ts", Eignung::behaelter("m2ts")}};
  for (const auto& [name, eignung] : faelle) EXPECT_EQ(nachEndung(name), eignung) << name;
}

TEST(Eignung, NachSpuren) {
  // Picture codes come first, sound codes second. The picture is judged before the sound, so {}
  // with "ac-3" fails for its picture. One unfit sound spoils the file, as "dtsc" beside "mp4a"
  // shows, but no sound at all is accepted. Trailing blanks vanish from the text: "DTS " becomes
  // "DTS".
  const std::vector<std::pair<MP4Spuren, Eignung>> faelle{
      {{{"avc1"}, {"mp4a"}}, Eignung::spielt()},
      {{{"avc1"}, {}}, Eignung::spielt()},
      {{{}, {}}, Eignung::bild(strich)},
      {{{}, {"ac-3"}}, Eignung::bild(strich)},
      {{{}, {"DTS "}}, Eignung::ton("DTS")},
      {{{"mp4v"}, {"mp4a"}}, Eignung::bild("mp4v")},
      {{{"avc1"}, {"mp4a", "dtsc"}}, Eignung::ton("dtsc")},
      {{{"avc1"}, {"Opus"}}, Eignung::ton("Opus")},
      {{{"hvc1", "av01"}, {"mp4a"}}, Eignung::bild("av01")},
      {{{"dvh1"}, {"ec-3", "mp3 "}}, Eignung::spielt()},
      {{{"avc3"}, {"mlpa"}}, Eignung::ton("mlpa")},
      // Codes from a damaged file are named with their bytes escaped.
      {{{"av\xC3\x01"}, {"mp4a"}}, Eignung::bild("av\\xC3\\x01")},
      {{{"avc1"}, {"mp\xFF\x0A"}}, Eignung::ton("mp\\xFF\\x0A")},
  };
  for (std::size_t i = 0; i < faelle.size(); ++i)
    EXPECT_EQ(nachSpuren(faelle[i].first), faelle[i].second) << i;
}

remux::Spur spur(remux::Spur::Art art, std::string codecID, remux::Bytes privat = {}) {
  remux::Spur s;
  s.art = art;
  s.codecID = std::move(codecID);
  s.codecPrivate = std::move(privat);
  return s;
}

TEST(Eignung, NachBehaelter) {
  using A = remux::Spur::Art;
  // H.264 counts as playable only with its private data; the same codec without these bytes is
  // expected as an unfit picture further down.
  const remux::Bytes avcC{1, 0x64, 0, 0x1f};
  const auto h264 = spur(A::bild, "V_MPEG4/ISO/AVC", avcC);
  // Other than with the MP4 codes above, one usable sound track is enough, so VORBIS beside AC3
  // plays, and a missing sound track is a failure. If none is usable the first one is named, as
  // REAL/COOK before VORBIS, without its "A_" prefix.
  const std::vector<std::pair<std::vector<remux::Spur>, Eignung>> faelle{
      {{h264, spur(A::ton, "A_AAC")}, Eignung::spielt()},
      {{h264, spur(A::ton, "A_VORBIS")}, Eignung::ton("VORBIS")},
      {{h264, spur(A::ton, "A_VORBIS"), spur(A::ton, "A_AC3")}, Eignung::spielt()},
      {{spur(A::bild, "V_AV1"), spur(A::ton, "A_AAC")}, Eignung::bild("AV1")},
      {{h264}, Eignung::ton(strich)},
      {{spur(A::ton, "A_AAC")}, Eignung::bild(strich)},
      {{spur(A::ton, "A_VORBIS")}, Eignung::bild(strich)},
      {{spur(A::bild, "V_MPEG4/ISO/AVC"), spur(A::ton, "A_AAC")}, Eignung::bild("MPEG4/ISO/AVC")},
      // Only the first video track decides.
      {{h264, spur(A::bild, "V_VP9"), spur(A::ton, "A_AAC")}, Eignung::spielt()},
      {{spur(A::bild, "V_VP9"), h264, spur(A::ton, "A_AAC")}, Eignung::bild("VP9")},
      {{spur(A::text, "S_TEXT/UTF8"), h264, spur(A::ton, "A_OPUS")}, Eignung::spielt()},
      {{h264, spur(A::ton, "A_REAL/COOK"), spur(A::ton, "A_VORBIS")}, Eignung::ton("REAL/COOK")},
      // Names from a damaged file are shown with their bytes escaped.
      {{h264, spur(A::ton, std::string("A_\xC3") + "AC")}, Eignung::ton("\\xC3AC")},
      {{spur(A::bild, "V_\x01P9"), spur(A::ton, "A_AAC")}, Eignung::bild("\\x01P9")},
  };
  for (std::size_t i = 0; i < faelle.size(); ++i) {
    remux::MatroskaDatei datei;
    datei.spuren = faelle[i].first;
    // Both entry points have to give the same verdict for the same tracks.
    EXPECT_EQ(nachBehaelter(datei), faelle[i].second) << i;
    EXPECT_EQ(nachMatroska(datei), faelle[i].second) << i;
  }
}

TEST(Eignung, GleichNurBeiGleichemFallUndText) {
  EXPECT_NE(Eignung::bild("avc1"), Eignung::ton("avc1"));
  EXPECT_NE(Eignung::bild("avc1"), Eignung::bild("avc3"));
  EXPECT_EQ(Eignung::ton("x"), Eignung::ton("x"));
  EXPECT_NE(Eignung::spielt(), Eignung::ungeprueft());
}

TEST(Eignung, Mengen) {
  // The sizes are pinned so that a code added or removed shows up here. The four-character codes
  // keep their trailing blank, as in "mp3 ".
  EXPECT_EQ(behaelter().size(), 9u);
  EXPECT_EQ(unmittelbar(), (std::set<std::string>{"mp4", "m4v", "mov"}));
  EXPECT_EQ(bild().size(), 6u);
  EXPECT_EQ(ton().size(), 9u);
  EXPECT_TRUE(ton().contains("mp3 "));
  EXPECT_TRUE(tonUnmoeglich().contains("DTS "));
  EXPECT_EQ(tonUnmoeglich().size(), 6u);
}

}  // namespace
}  // namespace mavo::quellen
