// What hls_pack wrote, judged by what it holds: the segments its media playlist names, put together after the
// init segment as a player reads them, and decoded by ffprobe.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/Hilfen.hpp"

namespace mavo::remux::hlspack {

struct Gepackt {
  std::vector<std::string> segmente;  // as the media playlist names them, in its order
  std::vector<std::string> fehlend;   // named but not written
  std::vector<std::string> leer;      // written with nothing in them
  std::size_t geschrieben = 0;        // written with bytes in them
  std::filesystem::path zusammen;     // init.mp4 and every segment written, in the playlist's order
};

inline Gepackt fuegeZusammen(const std::filesystem::path& ordner) {
  Gepackt g;
  std::istringstream liste(mavo::test::liesDatei(ordner / "media.m3u8"));
  for (std::string zeile; std::getline(liste, zeile);)
    if (!zeile.empty() && zeile.front() != '#') g.segmente.push_back(zeile);
  g.zusammen = ordner / "zusammen.mp4";
  std::ofstream aus(g.zusammen, std::ios::binary);
  aus << mavo::test::liesDatei(ordner / "init.mp4");
  for (const auto& name : g.segmente) {
    if (!std::filesystem::exists(ordner / name)) {
      g.fehlend.push_back(name);
      continue;
    }
    const auto inhalt = mavo::test::liesDatei(ordner / name);
    if (inhalt.empty()) g.leer.push_back(name);
    g.geschrieben += !inhalt.empty();
    aus << inhalt;
  }
  return g;
}

struct Rahmen {
  long bilder = 0;  // pictures of the first video stream
  long toene = 0;   // frames of the first audio stream
};

// What ffprobe decodes of a file.
inline Rahmen rahmen(const std::filesystem::path& datei) {
  std::string aus;
  mavo::test::fuehreAus({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                         "stream=codec_type,nb_read_frames", "-of", "json", datei.string()},
                        &aus);
  Rahmen r;
  const auto j = nlohmann::json::parse(aus, nullptr, false);
  if (!j.is_object() || !j.contains("streams")) return r;
  for (const auto& s : j["streams"]) {
    const auto typ = s.value("codec_type", "");
    const long n = std::atol(s.value("nb_read_frames", "0").c_str());
    if (typ == "video" && r.bilder == 0) r.bilder = n;
    if (typ == "audio" && r.toene == 0) r.toene = n;
  }
  return r;
}

}  // namespace mavo::remux::hlspack
