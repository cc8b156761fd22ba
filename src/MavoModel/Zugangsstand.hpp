// The access-state file "zugang.json": which library volumes the service may not read, and when it said so.
// The service writes it, the setup reads it; the atomic replacement is the only coordination between them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "MavoModel/Json.hpp"
#include "MavoPlattform/Umgebung.hpp"

namespace mavo::model {

struct Zugangsstand {
  Date zeit;
  std::vector<std::string> gesperrt;  // mount paths, e.g. "/Volumes/Filme"

  // $XDG_DATA_HOME/MavoPro/zugang.json (default ~/.local/share/MavoPro/zugang.json).
  static std::filesystem::path ort(const plattform::Umgebung& umgebung = plattform::prozessumgebung());

  // Pretty-printed with sorted keys, "zeit" as ISO 8601 in whole seconds, written atomically. Failures are
  // dropped and leave any previous file as it was; a missing folder is not created.
  void schreibe(const std::filesystem::path& nach) const;
  // Nothing when the file is missing, unreadable or not in the exact form (a date with fractions included).
  static std::optional<Zugangsstand> lies(const std::filesystem::path& von);
  // At most `hoechstens` seconds old; a time in the future counts as fresh, NaN never does.
  bool istFrisch(Date jetzt, double hoechstens) const;

  bool operator==(const Zugangsstand&) const = default;
  static Zugangsstand ausJson(const Json& j);
  Json alsJson() const;
};

}  // namespace mavo::model
