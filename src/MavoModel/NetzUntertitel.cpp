// JSON forms of online subtitle hits and intro windows.
#include "MavoModel/NetzUntertitel.hpp"

namespace mavo::model {

// Converts online subtitle hits and intro windows to JSON and back, field by field under fixed
// keys. Each pair of ausJson and alsJson must keep the same keys, or a record written by one is
// not read back whole by the other.
NetzUntertitel NetzUntertitel::ausJson(const Json& j) {
  objekt(j);
  NetzUntertitel u;
  u.id = pflicht<std::string>(j, "id");
  u.sprache = wahlweise<std::string>(j, "sprache");
  u.name = pflicht<std::string>(j, "name");
  u.ladungen = pflicht<std::int64_t>(j, "ladungen");
  u.fuerHoergeschaedigte = pflicht<bool>(j, "fuerHoergeschaedigte");
  u.maschinell = pflicht<bool>(j, "maschinell");
  u.anbieter = wahlweise<std::string>(j, "anbieter");
  // Kept optional so that three answers stay apart: true, false and not stated. A missing key must
  // not turn into false.
  u.passtGenau = wahlweise<bool>(j, "passtGenau");
  return u;
}

Json NetzUntertitel::alsJson() const {
  Json j = Json::object();
  setze(j, "id", id);
  setze(j, "sprache", sprache);
  setze(j, "name", name);
  setze(j, "ladungen", ladungen);
  setze(j, "fuerHoergeschaedigte", fuerHoergeschaedigte);
  setze(j, "maschinell", maschinell);
  setze(j, "anbieter", anbieter);
  setze(j, "passtGenau", passtGenau);
  return j;
}

// Both ends are required; a window with only one of them is not accepted as half open.
IntroFenster IntroFenster::ausJson(const Json& j) {
  objekt(j);
  IntroFenster f;
  f.start = pflicht<double>(j, "start");
  f.ende = pflicht<double>(j, "ende");
  return f;
}

Json IntroFenster::alsJson() const {
  Json j = Json::object();
  setze(j, "start", start);
  setze(j, "ende", ende);
  return j;
}

}  // namespace mavo::model
