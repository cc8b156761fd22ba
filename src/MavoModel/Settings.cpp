// Settings JSON forms, accent colours and the watch state rule.
#include "MavoModel/Settings.hpp"

namespace mavo::model {

// Each record has a mirrored pair: ausJson runs objekt on the input before any key is read and
// then fills a default-built value field by field, and alsJson starts from an empty object and
// sets the same keys. Fields declared as std::optional go through wahlweise, the others through
// pflicht. A key renamed in one half has to be renamed in the other, or a written record no longer
// reads back. Apart from these pairs, an accent colour is turned into its RGB value and a watched
// fraction into one of three states.
FolderSetting FolderSetting::ausJson(const Json& j) {
  objekt(j);
  FolderSetting f;
  f.name = pflicht<std::string>(j, "name");
  f.role = pflicht<std::string>(j, "role");
  f.isSet = pflicht<bool>(j, "isSet");
  f.items = pflicht<std::int64_t>(j, "items");
  return f;
}

Json FolderSetting::alsJson() const {
  Json j = Json::object();
  setze(j, "name", name);
  setze(j, "role", role);
  setze(j, "isSet", isSet);
  setze(j, "items", items);
  return j;
}

FundortSetting FundortSetting::ausJson(const Json& j) {
  objekt(j);
  FundortSetting f;
  f.name = pflicht<std::string>(j, "name");
  f.pfad = pflicht<std::string>(j, "pfad");
  f.vorhanden = pflicht<bool>(j, "vorhanden");
  f.items = pflicht<std::int64_t>(j, "items");
  return f;
}

Json FundortSetting::alsJson() const {
  Json j = Json::object();
  setze(j, "name", name);
  setze(j, "pfad", pfad);
  setze(j, "vorhanden", vorhanden);
  setze(j, "items", items);
  return j;
}

FreigabeInfo FreigabeInfo::ausJson(const Json& j) {
  objekt(j);
  FreigabeInfo f;
  f.name = pflicht<std::string>(j, "name");
  f.pfad = pflicht<std::string>(j, "pfad");
  f.istNetzfreigabe = pflicht<bool>(j, "istNetzfreigabe");
  return f;
}

Json FreigabeInfo::alsJson() const {
  Json j = Json::object();
  setze(j, "name", name);
  setze(j, "pfad", pfad);
  setze(j, "istNetzfreigabe", istNetzfreigabe);
  return j;
}

LibrarySettings LibrarySettings::ausJson(const Json& j) {
  objekt(j);
  LibrarySettings s;
  s.folders = pflicht<std::vector<FolderSetting>>(j, "folders");
  s.metadataLanguage = pflicht<std::string>(j, "metadataLanguage");
  s.hasTMDbToken = pflicht<bool>(j, "hasTMDbToken");
  s.tmdbTokenLocation = pflicht<std::string>(j, "tmdbTokenLocation");
  s.tmdbTravelCopy = pflicht<bool>(j, "tmdbTravelCopy");
  // These three are optional in the struct, which keeps "not reported" distinct from an empty list
  // or false.
  s.fundorte = wahlweise<std::vector<FundortSetting>>(j, "fundorte");
  s.hasOpenSubtitlesKey = wahlweise<bool>(j, "hasOpenSubtitlesKey");
  s.hasSubDLKey = wahlweise<bool>(j, "hasSubDLKey");
  return s;
}

Json LibrarySettings::alsJson() const {
  Json j = Json::object();
  setze(j, "folders", folders);
  setze(j, "metadataLanguage", metadataLanguage);
  setze(j, "hasTMDbToken", hasTMDbToken);
  setze(j, "tmdbTokenLocation", tmdbTokenLocation);
  setze(j, "tmdbTravelCopy", tmdbTravelCopy);
  setze(j, "fundorte", fundorte);
  setze(j, "hasOpenSubtitlesKey", hasOpenSubtitlesKey);
  setze(j, "hasSubDLKey", hasSubDLKey);
  return j;
}

// The switch has no default label, so a compiler that warns about unhandled enumerators points
// here when a colour is added.
RGB rgb(AccentColor farbe) {
  switch (farbe) {
    case AccentColor::weiss:
      return {1.0, 1.0, 1.0};
    case AccentColor::bernstein:
      return {1.0, 0.76, 0.24};
    case AccentColor::rot:
      return {0.94, 0.32, 0.3};
    case AccentColor::orange:
      return {1.0, 0.58, 0.2};
    case AccentColor::gruen:
      return {0.36, 0.82, 0.44};
    case AccentColor::tuerkis:
      return {0.3, 0.82, 0.8};
    case AccentColor::blau:
      return {0.36, 0.62, 1.0};
    case AccentColor::violett:
      return {0.68, 0.5, 0.95};
    case AccentColor::rosa:
      return {1.0, 0.48, 0.68};
    case AccentColor::schwarz:
      return {0.0, 0.0, 0.0};
  }
  // Reached only by a value outside the enumerators, for example from a cast; it is shown as
  // white.
  return {1.0, 1.0, 1.0};
}

// The initialisers already describe unwatched with 0, so the early return leaves a complete state.
WatchState::WatchState(std::optional<double> fraction) : fall_(Fall::unwatched), fraction_(0.0) {
  // `!(f > 0)` also catches NaN.
  if (!fraction || !(*fraction > 0)) return;
  // A fraction above 1, such as 1.3, is stored as 1.0.
  if (*fraction >= schwelle) {
    fall_ = Fall::watched;
    fraction_ = 1.0;
  } else {
    // Only in this case does operator== look at the fraction.
    fall_ = Fall::partial;
    fraction_ = *fraction;
  }
}

}  // namespace mavo::model
