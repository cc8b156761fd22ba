// Box set identity and JSON forms.
#include "MavoModel/BoxSet.hpp"

namespace mavo::model {

// Builds the text id of a box set and maps box sets and their members to and from JSON; reader and
// writer must keep the same keys.
std::string BoxSet::id() const {
  // The count is left out, so sets that differ only in count share an id though operator==
  // separates them.
  return std::string(rawValue(kind)) + ":" + name;
}

BoxSet BoxSet::ausJson(const Json& j) {
  objekt(j);
  BoxSet b;
  b.kind = pflicht<Kind>(j, "kind");
  b.name = pflicht<std::string>(j, "name");
  b.count = pflicht<std::int64_t>(j, "count");
  return b;
}

Json BoxSet::alsJson() const {
  Json j = Json::object();
  setze(j, "kind", kind);
  setze(j, "name", name);
  setze(j, "count", count);
  return j;
}

BoxSetMembers BoxSetMembers::ausJson(const Json& j) {
  objekt(j);
  BoxSetMembers m;
  m.series = pflicht<std::vector<std::string>>(j, "series");
  m.movies = pflicht<std::vector<std::string>>(j, "movies");
  return m;
}

Json BoxSetMembers::alsJson() const {
  Json j = Json::object();
  setze(j, "series", series);
  setze(j, "movies", movies);
  return j;
}

}  // namespace mavo::model
