// What hls_pack, hls_serve and hls_play share: the offer of one input file with the subtitle files beside
// it, and offering a file on the loopback server as the application does.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MavoModel/Text.hpp"
#include "MavoRemux/Behaelter.hpp"
#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/Durchreiche.hpp"
#include "MavoRemux/Ortsdienst.hpp"
#include "MavoRemux/UmpackAngebot.hpp"

namespace mavo::werkzeug {

// Files in the input's folder whose names begin with the input's base name (case ignored); the offer keeps
// those with a subtitle extension.
inline std::vector<remux::UmpackAngebot::Nebendatei> nebendateien(const std::filesystem::path& film) {
  std::vector<remux::UmpackAngebot::Nebendatei> r;
  const std::string basis = model::text::klein(film.stem().string());
  std::error_code f;
  const auto ordner = film.has_parent_path() ? film.parent_path() : std::filesystem::path(".");
  std::vector<std::filesystem::path> pfade;
  for (const auto& e : std::filesystem::directory_iterator(ordner, f))
    if (e.is_regular_file() && e.path().filename() != film.filename() &&
        model::text::klein(e.path().filename().string()).starts_with(basis))
      pfade.push_back(e.path());
  std::sort(pfade.begin(), pfade.end());
  for (const auto& p : pfade)
    r.push_back({p.filename().string(), film.filename().string(), std::make_shared<remux::DateiQuelle>(p)});
  return r;
}

inline std::string endung(const std::filesystem::path& p) {
  auto e = p.extension().string();
  return e.empty() ? e : e.substr(1);
}

inline std::shared_ptr<remux::UmpackAngebot> umpackAngebot(
    const std::filesystem::path& film,
    remux::Fragmentwerk::Grenzen behalten = remux::Fragmentwerk::standardGrenzen) {
  auto u = std::make_shared<remux::HLSUmpacker>(std::make_shared<remux::DateiQuelle>(film), endung(film));
  return std::make_shared<remux::UmpackAngebot>(u, nebendateien(film), behalten);
}

inline std::string inhaltstyp(const std::string& endung) {
  static const std::map<std::string, std::string> typen{{"mp4", "video/mp4"},
                                                        {"m4v", "video/mp4"},
                                                        {"mov", "video/quicktime"},
                                                        {"m4a", "audio/mp4"},
                                                        {"mp3", "audio/mpeg"},
                                                        {"html", "text/html; charset=utf-8"},
                                                        {"js", "text/javascript"},
                                                        {"mjs", "text/javascript"},
                                                        {"vtt", "text/vtt; charset=utf-8"},
                                                        {"m3u8", "application/vnd.apple.mpegurl"}};
  auto it = typen.find(model::text::klein(endung));
  return it == typen.end() ? "application/octet-stream" : it->second;
}

// Offers the file on the running server under a fresh key, repackaged when its extension is one the packager
// takes, passed through otherwise; the address the player is given (the master playlist, or the file).
inline std::string biete(remux::Ortsdienst& dienst, const std::filesystem::path& eingabe) {
  const auto e = endung(eingabe);
  const auto schluessel = remux::Ortsdienst::neuerSchluessel();
  if (remux::Behaelter::umpackbar().count(model::text::klein(e)))
    return dienst.biete(umpackAngebot(eingabe), schluessel) + "master.m3u8";
  auto quelle = std::make_shared<remux::DateiQuelle>(eingabe);
  return dienst.biete(std::make_shared<remux::Durchreiche>(quelle, inhaltstyp(e)), schluessel) +
         eingabe.filename().string();
}

}  // namespace mavo::werkzeug
