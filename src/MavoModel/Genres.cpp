// Genre JSON forms and the alias table behind genre-name normalisation.
#include "MavoModel/Genres.hpp"

#include <algorithm>
#include <unordered_map>

#include "MavoModel/Text.hpp"

namespace mavo::model {

// Turns free-form genre text into canonical names and converts the genre records to and from JSON.
// liste() cuts a comma-separated text into pieces and passes each to normalize(), which trims it
// and lets kanonisch() look it up in the table from aliase(). That table is shared by all lookups
// and is only read once built. A lookup succeeds only while table keys and looked-up names are
// brought into the same composed form.
GenreSummary GenreSummary::ausJson(const Json& j) {
  objekt(j);
  GenreSummary g;
  g.name = pflicht<std::string>(j, "name");
  g.count = pflicht<std::int64_t>(j, "count");
  return g;
}

Json GenreSummary::alsJson() const {
  Json j = Json::object();
  setze(j, "name", name);
  setze(j, "count", count);
  return j;
}

GenreMembers GenreMembers::ausJson(const Json& j) {
  objekt(j);
  GenreMembers m;
  m.series = pflicht<std::vector<std::string>>(j, "series");
  m.movies = pflicht<std::vector<std::string>>(j, "movies");
  return m;
}

Json GenreMembers::alsJson() const {
  Json j = Json::object();
  setze(j, "series", series);
  setze(j, "movies", movies);
  return j;
}

namespace GenreName {

namespace {

// Keys are lower-case and in composed form, so a lookup of the composed lower-cased name finds them.
const std::unordered_map<std::string, std::string>& aliase() {
  // The lambda runs once, at the first call. C++ makes the initialisation of a local static
  // thread-safe, so concurrent callers see only the finished table.
  static const std::unordered_map<std::string, std::string> tabelle = [] {
    const std::pair<const char*, const char*> eintraege[] = {{"science-fiction", "Science Fiction"},
                                                             {"sciencefiction", "Science Fiction"},
                                                             {"sci-fi", "Science Fiction"},
                                                             {"liebesfilm", "Romance"},
                                                             {"romanze", "Romance"},
                                                             {"komödie", "Comedy"},
                                                             {"komodie", "Comedy"},
                                                             {"abenteuer", "Adventure"},
                                                             {"dokumentarfilm", "Documentary"},
                                                             {"dokumentation", "Documentary"},
                                                             {"krimi", "Crime"},
                                                             {"familie", "Family"},
                                                             {"historie", "History"},
                                                             {"musik", "Music"},
                                                             {"kriegsfilm", "War"},
                                                             {"krieg", "War"},
                                                             {"fantasie", "Fantasy"},
                                                             {"tv-film", "TV Movie"},
                                                             {"tv movie", "TV Movie"},
                                                             {"anime", "Animation"},
                                                             {"animation", "Animation"},
                                                             {"mystery", "Mystery"},
                                                             {"children", "Family"},
                                                             {"kinder", "Family"},
                                                             {"kids", "Family"},
                                                             {"sport", "Sports"},
                                                             {"sci-fi & fantasy", "Sci-Fi & Fantasy"},
                                                             {"action-adventure", "Action & Adventure"}};
    std::unordered_map<std::string, std::string> t;
    // Composing the key here lets "komödie" match even if the source text holds the ö as two code
    // points. emplace keeps the first entry for a key, so a repeated alias further down would be
    // ignored without notice.
    for (const auto& [alias, name] : eintraege) t.emplace(text::nfc(alias), name);
    return t;
  }();
  return tabelle;
}

// The canonical name of a trimmed, non-empty piece.
std::string kanonisch(std::string getrimmt) {
  const auto& t = aliase();
  // Only the lookup key is lower-cased and composed: "Krimi" is sought as "krimi" and gives
  // "Crime".
  if (auto it = t.find(text::nfc(text::klein(getrimmt))); it != t.end()) return it->second;
  // Without an alias the trimmed spelling is returned as it came, so "comedy" stays "comedy" and
  // does not become "Comedy".
  return getrimmt;
}

}  // namespace

std::optional<std::string> normalize(std::string_view name) {
  std::string g = text::getrimmt(name);
  if (g.empty()) return std::nullopt;
  return kanonisch(std::move(g));
}

std::vector<std::string> liste(const std::optional<std::string>& namen) {
  std::vector<std::string> r;
  if (!namen) return r;
  // A view into the caller's string, which outlives the loop; cutting pieces off it copies
  // nothing.
  std::string_view rest = *namen;
  while (true) {
    auto komma = rest.find(',');
    if (auto n = normalize(rest.substr(0, komma))) {
      // The comparison uses normalised names, so different aliases of one genre count as repeats:
      // "Kinder, ,Kids,Drama" gives "Family" and "Drama". The first occurrence decides the
      // position.
      const bool schonDa =
          std::any_of(r.begin(), r.end(), [&](const std::string& x) { return text::gleich(x, *n); });
      if (!schonDa) r.push_back(std::move(*n));
    }
    // Without a comma the piece was the whole rest, so the work is done. The break must come
    // before the cut: npos + 1 wraps to 0, nothing would be removed and the loop would never end.
    if (komma == std::string_view::npos) break;
    rest.remove_prefix(komma + 1);
  }
  return r;
}

}  // namespace GenreName

}  // namespace mavo::model
