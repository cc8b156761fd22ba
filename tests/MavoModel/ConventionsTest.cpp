// JSON conventions, text rules and checked conversions.
#include <gtest/gtest.h>

#include "MavoModel/Json.hpp"
#include "MavoModel/Streams.hpp"
#include "MavoModel/Text.hpp"
#include "MavoModel/Zahlen.hpp"

using namespace mavo::model;

TEST(Konventionen, StreamsRoundTrip) {
  auto s = ausJsonText<MediaStreams>(R"({"container":"mkv","video":[],"audio":[],"subtitles":[]})");
  EXPECT_FALSE(s.duration);
  EXPECT_EQ(alsJsonText(s), R"({"container":"mkv","video":[],"audio":[],"subtitles":[]})");
}
