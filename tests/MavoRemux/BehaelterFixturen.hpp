// Media fixtures of every container the readers open, made once by ffmpeg into the build folder.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/Hilfen.hpp"

namespace mavo::remux::test::fixturen {

inline std::vector<std::string> quellen(const std::string& bild, double sekunden, double tonSekunden,
                                        int abtastrate = 44100) {
  return {"-f",
          "lavfi",
          "-i",
          bild + ":duration=" + std::to_string(sekunden),
          "-f",
          "lavfi",
          "-i",
          "sine=frequency=440:sample_rate=" + std::to_string(abtastrate) +
              ":duration=" + std::to_string(tonSekunden)};
}

inline std::vector<std::string> mit(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// MPEG-4 Part 2 with B-frames under the XVID tag, and MP3; the audio ends before the video.
inline std::filesystem::path aviXvidMp3() {
  return mavo::test::medienDatei("xvid-mp3.avi", mit(quellen("testsrc2=size=320x240:rate=25", 4, 3.8),
                                                     {"-c:v", "mpeg4", "-vtag", "XVID", "-bf", "2", "-g",
                                                      "25", "-c:a", "libmp3lame", "-b:a", "128k"}));
}

inline std::filesystem::path aviDiv3Ac3() {
  return mavo::test::medienDatei(
      "div3-ac3.avi", mit(quellen("testsrc2=size=320x240:rate=25", 3, 2.9, 48000),
                          {"-c:v", "msmpeg4", "-vtag", "DIV3", "-g", "25", "-c:a", "ac3", "-b:a", "96k"}));
}

inline std::filesystem::path wmvWmv2Wma2() {
  return mavo::test::medienDatei("wmv2-wma2.wmv",
                                 mit(quellen("testsrc2=size=320x240:rate=25", 3, 2.9),
                                     {"-c:v", "wmv2", "-g", "25", "-c:a", "wmav2", "-b:a", "64k"}));
}

// MPEG-4 Part 2 with B-frames in ASF (ffmpeg's tag M4S2), whose objects carry decode times, and WMA.
inline std::filesystem::path wmvMpeg4Wma2() {
  return mavo::test::medienDatei(
      "mpeg4-b-wma2.wmv", mit(quellen("testsrc2=size=320x240:rate=25", 4, 3.9),
                              {"-c:v", "mpeg4", "-bf", "2", "-g", "25", "-c:a", "wmav2", "-b:a", "64k"}));
}

inline std::filesystem::path mpgMpeg1Mp2() {
  return mavo::test::medienDatei(
      "mpeg1-mp2.mpg", mit(quellen("testsrc2=size=320x240:rate=25", 3, 2.9),
                           {"-c:v", "mpeg1video", "-g", "12", "-c:a", "mp2", "-b:a", "128k", "-f", "mpeg"}));
}

// Large enough (about 3 MB) for the cue point probes to find more than the head's key picture.
inline std::filesystem::path vobMpeg2Ac3() {
  return mavo::test::medienDatei(
      "mpeg2-ac3.vob",
      mit(quellen("testsrc2=size=352x288:rate=25", 8, 7.9, 48000),
          {"-c:v",     "mpeg2video", "-g",   "12",  "-bf", "2", "-b:v", "3000k", "-maxrate", "3000k",
           "-bufsize", "1835k",      "-c:a", "ac3", "-ac", "6", "-b:a", "384k",  "-f",       "vob"}));
}

inline std::filesystem::path mkvH264Ac3() {
  return mavo::test::medienDatei("modell-h264-ac3.mkv",
                                 mit(quellen("testsrc2=size=160x120:rate=25", 3, 2.9, 48000),
                                     {"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a", "ac3"}));
}

inline std::filesystem::path webmVp9Opus() {
  return mavo::test::medienDatei(
      "modell-vp9-opus.webm",
      mit(quellen("testsrc2=size=160x120:rate=25", 3, 2.9, 48000),
          {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-g", "25", "-c:a", "libopus"}));
}

// ffprobe's own view without the reference helper's "no fill-in" flag: the container's duration in seconds
// and the presentation times (ms time base) of one stream's packets.
inline double ffprobeDauer(const std::filesystem::path& pfad) {
  std::string aus;
  if (mavo::test::fuehreAus(
          {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", pfad.string()},
          &aus) != 0)
    throw std::runtime_error("ffprobe scheiterte an " + pfad.string());
  return std::stod(aus);
}

}  // namespace mavo::remux::test::fixturen
