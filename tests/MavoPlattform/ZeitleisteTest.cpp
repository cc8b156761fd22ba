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

}  // namespace
}  // namespace mavo::plattform::hls
