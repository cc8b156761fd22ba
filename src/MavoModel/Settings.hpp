// How a library service is set up (folders and their roles, source folders, offerable places) and the
// client's own display choices: brightness scheme, accent colour, style, and the watch state of a title.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MavoModel/Json.hpp"
#include "MavoModel/MediaItem.hpp"

namespace mavo::model {

struct FolderSetting {
  std::string name;    // names the folder when its role is changed
  std::string role;    // "series", "movies", "unknown" or whatever the service reports
  bool isSet = false;  // chosen explicitly rather than guessed
  std::int64_t items = 0;

  const std::string& id() const { return name; }

  bool operator==(const FolderSetting&) const = default;
  static FolderSetting ausJson(const Json& j);
  Json alsJson() const;
};

struct FundortSetting {
  std::string name;  // names the folder when it is removed
  std::string pfad;
  bool vorhanden = false;
  std::int64_t items = 0;

  const std::string& id() const { return name; }

  bool operator==(const FundortSetting&) const = default;
  static FundortSetting ausJson(const Json& j);
  Json alsJson() const;
};

struct FreigabeInfo {
  std::string name;
  std::string pfad;  // a source folder is added by its path
  bool istNetzfreigabe = false;

  const std::string& id() const { return pfad; }

  bool operator==(const FreigabeInfo&) const = default;
  static FreigabeInfo ausJson(const Json& j);
  Json alsJson() const;
};

struct LibrarySettings {
  std::vector<FolderSetting> folders;
  std::string metadataLanguage;
  bool hasTMDbToken = false;
  std::string tmdbTokenLocation;
  bool tmdbTravelCopy = false;
  std::optional<std::vector<FundortSetting>> fundorte;  // absent when the service does not report them
  std::optional<bool> hasOpenSubtitlesKey;
  std::optional<bool> hasSubDLKey;

  bool operator==(const LibrarySettings&) const = default;
  static LibrarySettings ausJson(const Json& j);
  Json alsJson() const;
};

// Red, green and blue, each 0 to 1.
struct RGB {
  double r = 0;
  double g = 0;
  double b = 0;
  bool operator==(const RGB&) const = default;
};

enum class Appearance { system, light, dark, black };
enum class AccentColor { weiss, bernstein, rot, orange, gruen, tuerkis, blau, violett, rosa, schwarz };
enum class Charakter { classic, modern };

template <>
struct Faelle<Appearance> {
  using E = Appearance;
  static constexpr std::array<std::pair<E, std::string_view>, 4> faelle{
      {{E::system, "system"}, {E::light, "light"}, {E::dark, "dark"}, {E::black, "black"}}};
};
template <>
struct Faelle<AccentColor> {
  using E = AccentColor;
  static constexpr std::array<std::pair<E, std::string_view>, 10> faelle{{{E::weiss, "weiss"},
                                                                          {E::bernstein, "bernstein"},
                                                                          {E::rot, "rot"},
                                                                          {E::orange, "orange"},
                                                                          {E::gruen, "gruen"},
                                                                          {E::tuerkis, "tuerkis"},
                                                                          {E::blau, "blau"},
                                                                          {E::violett, "violett"},
                                                                          {E::rosa, "rosa"},
                                                                          {E::schwarz, "schwarz"}}};
};
template <>
struct Faelle<Charakter> {
  using E = Charakter;
  static constexpr std::array<std::pair<E, std::string_view>, 2> faelle{
      {{E::classic, "classic"}, {E::modern, "modern"}}};
};

RGB rgb(AccentColor farbe);

// Unwatched, partly watched (with the fraction) or watched, from a watched fraction.
class WatchState {
 public:
  enum class Fall { partial, unwatched, watched };

  // The same threshold as for a finished playback.
  static constexpr double schwelle = watchedThreshold;

  static WatchState partial(double fraction) { return WatchState(Fall::partial, fraction); }
  static WatchState unwatched() { return WatchState(Fall::unwatched, 0.0); }
  static WatchState watched() { return WatchState(Fall::watched, 1.0); }

  // Nothing, 0 or less, or NaN: unwatched; from `schwelle` on: watched; else partial.
  explicit WatchState(std::optional<double> fraction);

  Fall fall() const { return fall_; }
  bool isWatched() const { return fall_ == Fall::watched; }
  bool isUnwatched() const { return fall_ == Fall::unwatched; }
  // The carried fraction for partial, 1 for watched, 0 for unwatched.
  double fraction() const { return fraction_; }

  bool operator==(const WatchState& o) const {
    return fall_ == o.fall_ && (fall_ != Fall::partial || fraction_ == o.fraction_);
  }

 private:
  WatchState(Fall f, double fraction) : fall_(f), fraction_(fraction) {}
  Fall fall_;
  double fraction_;
};

}  // namespace mavo::model
