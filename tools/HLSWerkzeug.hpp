// What hls_pack and hls_serve share: the offer of one input file with the subtitle files beside it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MavoModel/Text.hpp"
#include "MavoRemux/Datenquelle.hpp"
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

inline std::shared_ptr<remux::UmpackAngebot> umpackAngebot(const std::filesystem::path& film) {
  auto u = std::make_shared<remux::HLSUmpacker>(std::make_shared<remux::DateiQuelle>(film), endung(film));
  return std::make_shared<remux::UmpackAngebot>(u, nebendateien(film));
}

}  // namespace mavo::werkzeug
