// The mpv timeline of a media playlist: its EDL text.
#include <gtest/gtest.h>

#include "MavoPlattform/Zeitleiste.hpp"

namespace mavo::plattform::hls {
namespace {

const std::string basis = "http://127.0.0.1:4711/k/";

TEST(HlsZeitleiste, ErsterAbschnittUmDenVorlaufLaenger) {
  const Medienliste liste{basis + "init.mp4", {{basis + "seg0.m4s", 6.0}, {basis + "a,b;c.m4s", 4.5}}};
  EXPECT_EQ(zeitleiste(liste, 0.16),
            "edl://!mp4_dash,init=%32%http://127.0.0.1:4711/k/init.mp4"
            ";%32%http://127.0.0.1:4711/k/seg0.m4s,length=6.16"
            ";%33%http://127.0.0.1:4711/k/a,b;c.m4s,length=4.5");
  // Sound primed ahead of its segment's time: the first part is that much shorter.
  EXPECT_NE(zeitleiste(liste, -0.25).find("seg0.m4s,length=5.75;"), std::string::npos);
}

// Segments without an init segment (MPEG-TS): mpv's DASH mode all the same, so that each segment is opened
// only when it is reached, and its time stamps are the timeline's.
TEST(HlsZeitleiste, OhneInitSegment) {
  const Medienliste liste{"", {{basis + "seg0.ts", 6.0}, {basis + "seg1.ts", 4.5}}};
  EXPECT_EQ(zeitleiste(liste, 1.5),
            "edl://!mp4_dash;%31%http://127.0.0.1:4711/k/seg0.ts,length=7.5"
            ";%31%http://127.0.0.1:4711/k/seg1.ts,length=4.5");
  EXPECT_EQ(
      zeitleiste({{liste, 1.5, std::nullopt, "", false}, {liste, 1.375, "de", "", true}}),
      "edl://!new_stream;!mp4_dash;%31%http://127.0.0.1:4711/k/seg0.ts,length=7.5"
      ";%31%http://127.0.0.1:4711/k/seg1.ts,length=4.5"
      ";!new_stream;!mp4_dash;!track_meta,lang=%2%de,flags=default"
      ";%31%http://127.0.0.1:4711/k/seg0.ts,length=7.375;%31%http://127.0.0.1:4711/k/seg1.ts,length=4.5");
}

// Picture and two sound renditions: a stream each, the sound's own lead, language, name and default.
TEST(HlsZeitleiste, JederStromMitSeinemVorlauf) {
  const Medienliste bild{basis + "i.mp4", {{basis + "v0.m4s", 6.0}, {basis + "v1.m4s", 6.0}}};
  const Medienliste de{basis + "d.mp4", {{basis + "d0.m4s", 6.0}}};
  const Medienliste en{basis + "e.mp4", {{basis + "e0.m4s", 6.0}}};
  EXPECT_EQ(
      zeitleiste({{bild, 0.125, std::nullopt, "", false},
                  {de, 0.0625, "de", "Deutsch, 5.1", true},
                  {en, -0.25, "en", "English", false}}),
      "edl://!new_stream;!mp4_dash,init=%29%http://127.0.0.1:4711/k/i.mp4"
      ";%30%http://127.0.0.1:4711/k/v0.m4s,length=6.125;%30%http://127.0.0.1:4711/k/v1.m4s,length=6"
      ";!new_stream;!mp4_dash,init=%29%http://127.0.0.1:4711/k/d.mp4"
      ";!track_meta,lang=%2%de,title=%12%Deutsch, 5.1,flags=default"
      ";%30%http://127.0.0.1:4711/k/d0.m4s,length=6.0625"
      ";!new_stream;!mp4_dash,init=%29%http://127.0.0.1:4711/k/e.mp4;!track_meta,lang=%2%en,title=%7%English"
      ";%30%http://127.0.0.1:4711/k/e0.m4s,length=5.75");
  // One stream alone is the plain timeline.
  EXPECT_EQ(zeitleiste({{bild, 0.08, std::nullopt, "", false}}), zeitleiste(bild, 0.08));
}

}  // namespace
}  // namespace mavo::plattform::hls
