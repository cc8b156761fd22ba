// container_dump FILE [--blocks]: prints what the container reader sees in FILE as JSON (tracks, duration,
// content start, cue points) and, with --blocks, one JSON line per block in file-position order.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "MavoModel/Text.hpp"
#include "MavoRemux/Behaelter.hpp"
#include "MavoRemux/Codeckoepfe.hpp"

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
    t["codec"] = mavo::model::text::druckbar(s.codecID);
    // Video in a Windows format record: the compression FourCC says what the codec ID does not.
    if (s.art == Spur::Art::bild && s.codecID == "V_MS/VFW/FOURCC")
      if (auto f = mavo::remux::VFW::fourcc(s.codecPrivate.span()))
        t["fourcc"] = mavo::model::text::druckbar(*f);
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

// Every block of the content once, sorted by where it begins in the file (readers hand a frame on when it is
// complete, which for interleaved units is not always its start order). Only the block heads are kept.
void bloeckeAusgeben(const Medienbehaelter& b, const mavo::remux::Datenquelle& q) {
  if (!b.inhaltAnfang) return;
  struct Zeile {
    std::uint64_t position, spur, zeit, groesse;
    bool schluessel;
    std::optional<std::uint64_t> dauer;
  };
  std::vector<Zeile> zeilen;
  b.bloecke(q, *b.inhaltAnfang, std::nullopt, std::nullopt, [&zeilen](mavo::remux::MatroskaBlock&& blk) {
    zeilen.push_back({blk.position, blk.spur, blk.zeit, blk.daten.size(), blk.schluesselbild, blk.dauer});
  });
  std::stable_sort(zeilen.begin(), zeilen.end(),
                   [](const Zeile& x, const Zeile& y) { return x.position < y.position; });
  for (const auto& z : zeilen) {
    Json j;
    j["track"] = z.spur;
    j["time_ns"] = z.zeit;
    j["size"] = z.groesse;
    j["key"] = z.schluessel;
    if (z.dauer) j["duration_ns"] = *z.dauer;
    j["position"] = z.position;
    std::cout << j.dump() << '\n';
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
