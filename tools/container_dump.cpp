// container_dump FILE [--blocks]: prints what the container reader sees in FILE as JSON (tracks, duration,
// content start, cue points) and, with --blocks, one JSON line per block in file order.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "MavoRemux/Behaelter.hpp"

namespace {

using mavo::remux::Medienbehaelter;
using mavo::remux::Spur;
using Json = nlohmann::ordered_json;

const char* artName(Spur::Art a) {
  switch (a) {
    case Spur::Art::bild:
      return "video";
    case Spur::Art::ton:
      return "audio";
    case Spur::Art::text:
      return "subtitle";
    default:
      return "other";
  }
}

Json kopfJson(const Medienbehaelter& b) {
  Json j;
  j["tracks"] = Json::array();
  for (const auto& s : b.spuren) {
    Json t;
    t["number"] = s.nummer;
    t["kind"] = artName(s.art);
    t["codec"] = s.codecID;
    if (s.sprache) t["language"] = *s.sprache;
    if (s.name) t["name"] = *s.name;
    if (s.breite > 0) t["width"] = s.breite;
    if (s.hoehe > 0) t["height"] = s.hoehe;
    if (s.abtastrate > 0) t["sample_rate"] = s.abtastrate;
    if (s.kanaele > 0) t["channels"] = s.kanaele;
    if (s.standarddauer) t["default_duration_ns"] = *s.standarddauer;
    j["tracks"].push_back(t);
  }
  j["duration_ns"] = b.dauer ? Json(*b.dauer) : Json(nullptr);
  j["content_start"] = b.inhaltAnfang ? Json(*b.inhaltAnfang) : Json(nullptr);
  j["content_end"] = b.inhaltEnde;
  j["cues"] = Json::array();
  for (const auto& m : b.sprungmarken)
    j["cues"].push_back({{"time_ns", m.zeit}, {"position", m.clusterPosition}});
  return j;
}

// Segment by segment, as the packager asks: from the content start, then from every later cue position.
void bloeckeAusgeben(const Medienbehaelter& b, const mavo::remux::Datenquelle& q) {
  if (!b.inhaltAnfang) return;
  std::vector<std::uint64_t> starts{*b.inhaltAnfang};
  for (const auto& m : b.sprungmarken)
    if (m.clusterPosition > starts.back()) starts.push_back(m.clusterPosition);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    std::optional<std::uint64_t> bis;
    if (i + 1 < starts.size()) bis = starts[i + 1];
    for (const auto& blk : b.bloecke(q, starts[i], bis)) {
      Json z;
      z["track"] = blk.spur;
      z["time_ns"] = blk.zeit;
      z["size"] = blk.daten.size();
      z["key"] = blk.schluesselbild;
      if (blk.dauer) z["duration_ns"] = *blk.dauer;
      std::cout << z.dump() << '\n';
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--blocks")) {
    std::cerr << "Aufruf: container_dump DATEI [--blocks]\n";
    return 2;
  }
  try {
    mavo::remux::DateiQuelle quelle(argv[1]);
    // The reader is chosen by the extension, as everywhere else in the system.
    std::string endung = std::filesystem::path(argv[1]).extension().string();
    if (!endung.empty()) endung.erase(0, 1);
    const auto datei = mavo::remux::Behaelter::oeffne(quelle, endung);
    std::cout << kopfJson(*datei).dump() << '\n';
    if (argc == 3) bloeckeAusgeben(*datei, quelle);
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
