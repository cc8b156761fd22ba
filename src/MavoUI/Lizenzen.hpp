// `Lizenzen`: the acknowledgement lists and the full licence text of a record. The lists are built anew on
// every access; licence texts are read from their files each time a page asks.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MavoUI/Baustein.hpp"

namespace mavo::ui {

class Lizenzen {
 public:
  Lizenzen() = delete;

  // What the client screens acknowledge: FFmpeg, TVmaze, TMDb, then the demo films.
  static std::vector<Baustein> geraete();
  // The demo library's films. Empty while the demo library holds synthetic clips without an author.
  static std::vector<Baustein> vorfuehrung();
  // The desktop application's list: geraete(), then the libraries the program links.
  static std::vector<Baustein> mac();

  // The record's full licence text; none when a needed file is missing or not valid UTF-8.
  static std::optional<std::string> text(const Baustein& baustein);

  // FFmpeg as linked: av_version_info(), none when empty; the licence that avcodec_license() names.
  static std::optional<std::string> ffmpegFassung();
  static std::string ffmpegLizenztext();
  // "LGPL version 2.1 or later" → lgpl21, "LGPL version 3 or later" → lgpl3, "GPL version 2 or later" →
  // gpl2, "GPL version 3 or later" → gpl3, anything else → lgpl21.
  static Baustein::Lizenz lizenzAusAvcodec(std::string_view text);

  // The module's resource folder: "share/mavo-pro/MavoUI" travelling with the program (found as the demo
  // folder is), or the folder a test put in place.
  static std::optional<std::filesystem::path> ressourcenordner();
  // Tests: look in `ordner` (none: no resource folder at all) until folgeProgramm().
  static void setzeRessourcenordner(std::optional<std::filesystem::path> ordner);
  static void folgeProgramm();

  // Debian's folder of common licence texts, the last place a licence file is looked for.
  static constexpr std::string_view debianLizenzen = "/usr/share/common-licenses";
};

}  // namespace mavo::ui
