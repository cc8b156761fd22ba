// mpv's EDL syntax for a timeline of fMP4 segments.
#include "MavoPlattform/Zeitleiste.hpp"

#include <charconv>

namespace mavo::plattform::hls {

namespace {

std::string alsText(double d) {
  char puffer[64];
  const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, d);
  return fehler == std::errc() ? std::string(puffer, ende) : std::string("0");
}

}  // namespace

std::string edlWert(std::string_view wert) {
  return "%" + std::to_string(wert.size()) + "%" + std::string(wert);
}

std::string zeitleiste(const Medienliste& liste, double vorlauf) {
  std::string edl = "edl://!mp4_dash,init=" + edlWert(liste.init);
  for (std::size_t n = 0; n < liste.segmente.size(); ++n) {
    const auto& s = liste.segmente[n];
    edl += ";" + edlWert(s.url) + ",length=" + alsText(n == 0 ? s.dauer + vorlauf : s.dauer);
  }
  return edl;
}

}  // namespace mavo::plattform::hls
