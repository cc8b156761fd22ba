// The fixed list of epochs and their JSON form.
#include "MavoModel/Epoch.hpp"

namespace mavo::model {

// Holds the fixed table of year spans and looks years up in it. containing() walks all() in order
// and returns a copy of the first span that holds the year, so 1959 gives "classics" and 1960
// gives "1960s".
const std::vector<Epoch>& Epoch::all() {
  static const std::vector<Epoch> liste{
      {"classics", 1900, 1959}, {"1960s", 1960, 1969}, {"1970s", 1970, 1979}, {"1980s", 1980, 1989},
      {"1990s", 1990, 1999},    {"2000s", 2000, 2009}, {"2010s", 2010, 2019}, {"2020s", 2020, 2099}};
  return liste;
}

std::optional<Epoch> Epoch::containing(std::optional<std::int64_t> year) {
  if (!year || *year < 1900) return std::nullopt;
  for (const auto& e : all())
    if (e.contains(*year)) return e;
  // Reached only for years after 2099, since the spans join without gaps from 1900 on.
  return std::nullopt;
}

Epoch Epoch::ausJson(const Json& j) {
  objekt(j);
  Epoch e;
  e.id = pflicht<std::string>(j, "id");
  e.from = pflicht<std::int64_t>(j, "from");
  e.to = pflicht<std::int64_t>(j, "to");
  return e;
}

Json Epoch::alsJson() const {
  Json j = Json::object();
  setze(j, "id", id);
  setze(j, "from", from);
  setze(j, "to", to);
  return j;
}

}  // namespace mavo::model
