// mpv's EDL syntax for a timeline of segments.
#include "MavoPlattform/Zeitleiste.hpp"

#include <charconv>

namespace mavo::plattform::hls {

namespace {

std::string alsText(double d) {
  char puffer[64];
  const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, d);
  return fehler == std::errc() ? std::string(puffer, ende) : std::string("0");
}

// The parts of one stream, each after a ";".
std::string teile(const Medienliste& liste, double vorlauf) {
  std::string r;
  for (std::size_t n = 0; n < liste.segmente.size(); ++n) {
    const auto& s = liste.segmente[n];
    r += ";" + edlWert(s.url) + ",length=" + alsText(n == 0 ? s.dauer + vorlauf : s.dauer);
  }
  return r;
}

// The header of one stream's segments: mpv's DASH mode, which opens a segment only when it is reached.
std::string kopf(const Medienliste& liste) {
  return liste.init.empty() ? "!mp4_dash" : "!mp4_dash,init=" + edlWert(liste.init);
}

}  // namespace

std::string edlWert(std::string_view wert) {
  return "%" + std::to_string(wert.size()) + "%" + std::string(wert);
}

std::string zeitleiste(const Medienliste& liste, double vorlauf) {
  return "edl://" + kopf(liste) + teile(liste, vorlauf);
}

std::string zeitleiste(const std::vector<Strom>& stroeme) {
  if (stroeme.size() == 1) return zeitleiste(stroeme.front().liste, stroeme.front().vorlauf);
  std::string edl = "edl://";
  for (const auto& s : stroeme) {
    edl += "!new_stream;" + kopf(s.liste);
    if (s.sprache || !s.name.empty() || s.standard) {
      edl += ";!track_meta";
      if (s.sprache) edl += ",lang=" + edlWert(*s.sprache);
      if (!s.name.empty()) edl += ",title=" + edlWert(s.name);
      if (s.standard) edl += ",flags=default";
    }
    edl += teile(s.liste, s.vorlauf) + ";";
  }
  edl.pop_back();
  return edl;
}

}  // namespace mavo::plattform::hls
