// The film of the seek and resume benchmarks: 120 s of 720p MPEG-4 Part 2 under the XVID tag with MP3 in AVI,
// a key frame every 2 s; the offer converts video and audio. Made once, shared by both.
#pragma once

#include <filesystem>

#include "Benchdatei.hpp"

namespace mavo::bench {

inline const std::filesystem::path& sprungfilm() {
  static const std::filesystem::path pfad =
      benchDatei("sprung-720p-mpeg4-mp3.avi",
                 {"-f",   "lavfi",      "-i",    "testsrc2=size=1280x720:rate=25:duration=120",
                  "-f",   "lavfi",      "-i",    "sine=frequency=440:sample_rate=48000:duration=120",
                  "-c:v", "mpeg4",      "-vtag", "XVID",
                  "-q:v", "4",          "-g",    "50",
                  "-c:a", "libmp3lame", "-b:a",  "128k"});
  return pfad;
}

}  // namespace mavo::bench
