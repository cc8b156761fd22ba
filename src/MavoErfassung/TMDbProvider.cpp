// TMDb: answer records, the lookup (year-filtered search first, then ranked by the year), the choice of the
// hit, details with credits, release dates and age rating, candidates, texts, artwork and the token check.
#include "MavoErfassung/TMDbProvider.hpp"

#include <algorithm>

#include "MavoModel/SeriesKey.hpp"
#include "MavoModel/Text.hpp"
#include "MavoPlattform/Prozentkodierung.hpp"
#include "MavoPlattform/Zeichenkette.hpp"

namespace mavo::erfassung {

using model::Json;
using model::pflicht;
using model::wahlweise;

namespace {

// Folds the empty string into nullopt, so records have one form for "no text". Blanks alone still
// count as text here, which is why text() trims before calling it.
std::optional<std::string> nichtLeer(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

// Subtracts the smaller from the larger after conversion to unsigned, so even values at opposite
// ends of the signed range cannot overflow.
std::uint64_t abstand(std::int64_t a, std::int64_t b) {
  return a > b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
               : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

// ASCII hex digits and their fullwidth forms.
bool istHexZiffer(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F') ||
         (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF26) || (c >= 0xFF41 && c <= 0xFF46);
}

// The first part gets '?' and later ones '&', told apart by r still being empty: language "de" and
// year "1999" give "?language=de&year=1999". The result is appended directly to an address that
// has no query yet.
std::string abfrage(std::initializer_list<std::pair<std::string_view, std::string>> teile) {
  std::string r;
  for (const auto& [name, wert] : teile) {
    r += r.empty() ? '?' : '&';
    r += plattform::prozentkodiert(name);
    r += '=';
    r += plattform::prozentkodiert(wert);
  }
  return r;
}

}  // namespace

// Counts characters, not bytes, so 32 fullwidth digits pass although they take 96 bytes in UTF-8.
// A character made of several code points, such as a digit with a combining mark, fails the size
// check.
bool TMDbProvider::istAPISchluessel(const std::string& text) {
  auto zeichen = model::text::zeichen(text);
  if (zeichen.size() != 32) return false;
  return std::all_of(zeichen.begin(), zeichen.end(), [](std::string_view z) {
    auto cp = model::text::codepunkte(z);
    return cp.size() == 1 && istHexZiffer(cp[0]);
  });
}

// ---- Answer records --------------------------------------------------------------------------------------

TMDbProvider::SearchResult TMDbProvider::SearchResult::ausJson(const Json& j) {
  // Only id and title are read with pflicht, because what follows a hit depends on them: bestMatch
  // compares the title and suche needs the id for the details request. The other fields are
  // optional, and their readers handle a missing value.
  const auto& o = model::objekt(j);
  SearchResult r;
  r.id = pflicht<std::int64_t>(o, "id");
  r.title = pflicht<std::string>(o, "title");
  r.original_title = wahlweise<std::string>(o, "original_title");
  r.overview = wahlweise<std::string>(o, "overview");
  r.release_date = wahlweise<std::string>(o, "release_date");
  r.poster_path = wahlweise<std::string>(o, "poster_path");
  r.backdrop_path = wahlweise<std::string>(o, "backdrop_path");
  r.vote_count = wahlweise<std::int64_t>(o, "vote_count");
  return r;
}

TMDbProvider::SearchResponse TMDbProvider::SearchResponse::ausJson(const Json& j) {
  return {pflicht<std::vector<SearchResult>>(model::objekt(j), "results")};
}

TMDbProvider::MovieDetails::Collection TMDbProvider::MovieDetails::Collection::ausJson(const Json& j) {
  const auto& o = model::objekt(j);
  return {pflicht<std::int64_t>(o, "id"), pflicht<std::string>(o, "name")};
}

TMDbProvider::MovieDetails::Genre TMDbProvider::MovieDetails::Genre::ausJson(const Json& j) {
  return {pflicht<std::string>(model::objekt(j), "name")};
}

TMDbProvider::MovieDetails::Person TMDbProvider::MovieDetails::Person::ausJson(const Json& j) {
  const auto& o = model::objekt(j);
  return {pflicht<std::string>(o, "name"), wahlweise<std::string>(o, "job")};
}

TMDbProvider::MovieDetails::Credits TMDbProvider::MovieDetails::Credits::ausJson(const Json& j) {
  const auto& o = model::objekt(j);
  return {wahlweise<std::vector<Person>>(o, "cast"), wahlweise<std::vector<Person>>(o, "crew")};
}

TMDbProvider::MovieDetails::ReleaseDate TMDbProvider::MovieDetails::ReleaseDate::ausJson(const Json& j) {
  return {wahlweise<std::string>(model::objekt(j), "certification")};
}

TMDbProvider::MovieDetails::ReleaseGroup TMDbProvider::MovieDetails::ReleaseGroup::ausJson(const Json& j) {
  const auto& o = model::objekt(j);
  return {wahlweise<std::string>(o, "iso_3166_1"), wahlweise<std::vector<ReleaseDate>>(o, "release_dates")};
}

TMDbProvider::MovieDetails::ReleaseDates TMDbProvider::MovieDetails::ReleaseDates::ausJson(const Json& j) {
  return {wahlweise<std::vector<ReleaseGroup>>(model::objekt(j), "results")};
}

TMDbProvider::MovieDetails TMDbProvider::MovieDetails::ausJson(const Json& j) {
  // No direct field is mandatory here. suche already has a title from its search hit, while
  // metadata and text check for the title themselves.
  const auto& o = model::objekt(j);
  MovieDetails d;
  d.belongs_to_collection = wahlweise<Collection>(o, "belongs_to_collection");
  d.title = wahlweise<std::string>(o, "title");
  d.overview = wahlweise<std::string>(o, "overview");
  d.release_date = wahlweise<std::string>(o, "release_date");
  d.poster_path = wahlweise<std::string>(o, "poster_path");
  d.backdrop_path = wahlweise<std::string>(o, "backdrop_path");
  d.genres = wahlweise<std::vector<Genre>>(o, "genres");
  d.tagline = wahlweise<std::string>(o, "tagline");
  d.runtime = wahlweise<std::int64_t>(o, "runtime");
  d.vote_average = wahlweise<double>(o, "vote_average");
  d.credits = wahlweise<Credits>(o, "credits");
  d.release_dates = wahlweise<ReleaseDates>(o, "release_dates");
  return d;
}

// ---- The provider ----------------------------------------------------------------------------------------

TMDbProvider::TMDbProvider(std::string token, plattform::HttpClient& session, std::string language,
                           TMDbEinstellungen einstellungen)
    : token_(std::move(token)),
      session_(&session),
      language_(std::move(language)),
      einstellungen_(std::move(einstellungen)),
      imageBase_(anbieter::verbinde(einstellungen_.bilder, "/t/p/w500")),
      backdropBase_(anbieter::verbinde(einstellungen_.bilder, "/t/p/w1280")) {}

// Built for each request so that the token lives only in the provider and the request.
ProviderRequest::Kopf TMDbProvider::kopf() const {
  return {{"Authorization", "Bearer " + token_}, {"Accept", "application/json"}};
}

// Joins by plain concatenation, so pfad has to bring its own leading slash: "/a.jpg" gives
// ".../t/p/w500/a.jpg". A missing path or a result that is not an absolute URL yields no address
// instead of a broken one.
std::optional<std::string> TMDbProvider::bildadresse(const std::string& basis,
                                                     const std::optional<std::string>& pfad) const {
  if (!pfad) return std::nullopt;
  std::string url = basis + *pfad;
  if (!anbieter::istAbsoluteUrl(url)) return std::nullopt;
  return url;
}

std::string TMDbProvider::suchadresse(const std::string& query, std::optional<std::int64_t> year) const {
  std::string url = anbieter::verbinde(einstellungen_.api, "/3/search/movie");
  // Without a year the parameter is left out altogether, which makes the search unfiltered; lookup
  // relies on this for its second attempt.
  if (year)
    return url + abfrage({{"query", query},
                          {"include_adult", "true"},
                          {"language", language_},
                          {"year", std::to_string(*year)}});
  return url + abfrage({{"query", query}, {"include_adult", "true"}, {"language", language_}});
}

std::optional<MovieMetadata> TMDbProvider::lookup(const std::string& movie, std::optional<std::int64_t> year,
                                                  std::stop_token halt) const {
  if (!year) return suche(movie, std::nullopt, std::nullopt, halt);
  // An error of the filtered search ends the lookup; only an empty result leads to the unfiltered one.
  if (auto r = suche(movie, year, std::nullopt, halt)) return r;
  // The year moves from the filter to the hint: the service is no longer restricted, but bestMatch
  // still ranks by closeness to it. This finds a film whose listed release year differs from the
  // one the caller has.
  return suche(movie, std::nullopt, year, halt);
}

// year is sent to the service as a filter, jahresHinweis is used only for ranking. Failures of the
// search itself reach the caller, whereas failures of the details request that follows do not.
std::optional<MovieMetadata> TMDbProvider::suche(const std::string& title, std::optional<std::int64_t> year,
                                                 std::optional<std::int64_t> jahresHinweis,
                                                 std::stop_token halt) const {
  auto antwort = ProviderRequest::hole<SearchResponse>(suchadresse(title, year), *session_, 15, kopf(), halt,
                                                       einstellungen_.warten);
  if (!antwort) return std::nullopt;
  // The last argument tells bestMatch whether the service has already filtered by year, since the
  // year passed to it may be a mere hint.
  auto hit = bestMatch(title, year ? year : jahresHinweis, antwort->results, year.has_value());
  if (!hit) return std::nullopt;

  MovieMetadata m;
  m.providerID = std::to_string(hit->id);
  m.provider = name();
  m.title = hit->title;
  m.overview = nichtLeer(hit->overview);
  m.year = anbieter::jahr(hit->release_date);
  m.posterURL = bildadresse(imageBase_, hit->poster_path);
  m.backdropURL = bildadresse(backdropBase_, hit->backdrop_path);

  std::optional<MovieDetails> d;
  try {
    // halt is copied, not moved, because the handler below still has to ask it about a
    // cancellation.
    d = details(hit->id, halt);
  } catch (const std::exception&) {
    // The search hit alone is still a good record, but not when the caller gave up.
    plattform::pruefeAbbruch(halt);
    return m;
  }
  // A 404 for the details gives an empty d, and the record stays as the search hit filled it.
  if (d) vervollstaendige(m, *d);
  return m;
}

// Works in three stages of falling certainty: equal keys of title or original title, then a lone
// year-filtered result, then a title whose key differs only by a short ending. Results are
// compared through SeriesKey, never by raw title.
std::optional<TMDbProvider::SearchResult> TMDbProvider::bestMatch(const std::string& query,
                                                                  std::optional<std::int64_t> year,
                                                                  const std::vector<SearchResult>& results,
                                                                  bool jahrGefiltert) {
  const std::string gesucht = model::SeriesKey::make(query);
  // An empty key is a prefix of every other key, so the last stage would accept any title with a
  // short enough key that holds no digits.
  if (gesucht.empty()) return std::nullopt;

  // Points into results, so nothing is copied until the chosen entry is returned by value.
  std::vector<const SearchResult*> treffer;
  for (const auto& r : results)
    if (model::SeriesKey::make(r.title) == gesucht ||
        (r.original_title && model::SeriesKey::make(*r.original_title) == gesucht))
      treffer.push_back(&r);

  if (!treffer.empty()) {
    // Without a year there is nothing to rank by, and the order of the answer decides.
    if (!year) return *treffer.front();
    const SearchResult* beste = nullptr;
    // Among titles of the exact year the highest vote count wins, a missing count being 0. The
    // strict comparison keeps the earlier result on a tie.
    for (const auto* r : treffer)
      if (anbieter::jahr(r->release_date) == year &&
          (!beste || r->vote_count.value_or(0) > beste->vote_count.value_or(0)))
        beste = r;
    if (beste) return *beste;
    std::uint64_t besterAbstand = 0;
    // No title has the exact year, so the nearest one wins. An undated result counts as year 9999
    // and loses to any plausible date: for 1999, a film of 2001 is 2 away and an undated one 8000.
    // The first entry is taken through !beste, so the initial besterAbstand of 0 is never
    // compared.
    for (const auto* r : treffer) {
      auto a = abstand(anbieter::jahr(r->release_date).value_or(9999), *year);
      if (!beste || a < besterAbstand) {
        beste = r;
        besterAbstand = a;
      }
    }
    return *beste;
  }

  // Accepts a title that matches neither key, because the service returned nothing else for this
  // query and year. With an unfiltered search this shortcut stays off, as the year was not part of
  // the question.
  if (jahrGefiltert && results.size() == 1 && anbieter::jahr(results.front().release_date) == year)
    return results.front();

  for (const auto& r : results) {
    const std::string key = model::SeriesKey::make(r.title);
    // Either side may be the longer one, so the two are ordered by length first. For "alien" and
    // "aliens" the rest is "s" and the title is accepted; a rest of more than 4 bytes is rejected.
    const bool kurzIstKey = key.size() <= gesucht.size();
    const std::string& kurz = kurzIstKey ? key : gesucht;
    const std::string& lang = kurzIstKey ? gesucht : key;
    if (!lang.starts_with(kurz) || lang.size() - kurz.size() > 4) continue;
    // A digit in the rest usually marks another film of a series: "alien" must not accept
    // "alien3".
    if (std::any_of(lang.begin() + static_cast<std::ptrdiff_t>(kurz.size()), lang.end(),
                    plattform::istZiffer))
      continue;
    return r;
  }
  return std::nullopt;
}

std::optional<TMDbProvider::MovieDetails> TMDbProvider::details(std::int64_t id, std::stop_token halt) const {
  // append_to_response brings credits and release dates in the same answer, so vervollstaendige
  // and certification need no further requests.
  std::string url = anbieter::verbinde(einstellungen_.api, "/3/movie/" + std::to_string(id)) +
                    abfrage({{"language", language_}, {"append_to_response", "credits,release_dates"}});
  return ProviderRequest::hole<MovieDetails>(url, *session_, 15, kopf(), std::move(halt),
                                             einstellungen_.warten);
}

// Shared by suche and metadata. Every field it handles is set or cleared, so none keeps an older
// value; title, overview, year and image addresses are left to the caller.
void TMDbProvider::vervollstaendige(MovieMetadata& m, const MovieDetails& d) const {
  m.genres.clear();
  if (d.genres)
    for (const auto& g : *d.genres) m.genres.push_back(g.name);
  m.tagline = nichtLeer(d.tagline);
  m.runtime = d.runtime;
  m.rating = d.vote_average;
  m.director.reset();
  m.cast.clear();
  if (d.credits) {
    // Takes the first crew entry with this job and ignores further directors. A missing job
    // compares unequal and is skipped.
    if (d.credits->crew)
      for (const auto& p : *d.credits->crew)
        if (p.job == "Director") {
          m.director = p.name;
          break;
        }
    // Keeps at most the first five names, in the order of the answer.
    if (d.credits->cast)
      for (std::size_t i = 0; i < d.credits->cast->size() && i < 5; ++i)
        m.cast.push_back((*d.credits->cast)[i].name);
  }
  m.certification = certification(d);
  // ID and name of the collection are set or cleared together, so one never appears without the
  // other.
  if (d.belongs_to_collection) {
    m.collectionID = std::to_string(d.belongs_to_collection->id);
    m.collectionName = d.belongs_to_collection->name;
  } else {
    m.collectionID.reset();
    m.collectionName.reset();
  }
}

// The region is the last non-empty part of the language tag in capitals: "de-DE" gives "DE",
// "zh-Hant-TW" gives "TW". "US" remains only when the tag has no such part.
std::optional<std::string> TMDbProvider::certification(const MovieDetails& d) const {
  std::string region = "US";
  {
    std::string teil;
    std::optional<std::string> letztes;
    // The appended hyphen closes the last part, which would otherwise stay in teil and never reach
    // letztes.
    for (char c : language_ + "-") {
      if (c == '-') {
        if (!teil.empty()) letztes = teil;
        teil.clear();
      } else {
        teil += c;
      }
    }
    if (letztes) region = model::text::gross(*letztes);
  }
  if (!d.release_dates || !d.release_dates->results) return std::nullopt;
  for (const auto& gruppe : *d.release_dates->results) {
    if (gruppe.iso_3166_1 != region) continue;
    // Only the first group of the region counts.
    if (gruppe.release_dates)
      for (const auto& datum : *gruppe.release_dates)
        if (datum.certification && !datum.certification->empty()) return datum.certification;
    return std::nullopt;
  }
  return std::nullopt;
}

// Lists the hits of one unfiltered search in the order of the answer, without bestMatch and
// without a details request for each. A std::exception gives the same empty list as a search that
// found nothing.
std::vector<model::MatchCandidate> TMDbProvider::candidates(const std::string& query,
                                                            std::stop_token halt) const {
  std::optional<SearchResponse> antwort;
  try {
    antwort = ProviderRequest::hole<SearchResponse>(suchadresse(query, std::nullopt), *session_, 15, kopf(),
                                                    halt, einstellungen_.warten);
  } catch (const std::exception&) {
    return {};
  }
  std::vector<model::MatchCandidate> r;
  if (!antwort) return r;
  for (std::size_t i = 0; i < antwort->results.size() && i < 12; ++i) {
    const auto& s = antwort->results[i];
    std::optional<std::string> detail;
    if (s.overview) {
      // Cuts after 80 characters instead of 80 bytes, so no multi-byte character is split.
      auto zeichen = model::text::zeichen(*s.overview);
      std::string kurz;
      for (std::size_t k = 0; k < zeichen.size() && k < 80; ++k) kurz += zeichen[k];
      detail = std::move(kurz);
    }
    r.push_back({std::to_string(s.id), s.title, anbieter::jahr(s.release_date), detail, name()});
  }
  return r;
}

// Starts from a known ID, so there is no search and no hit to fall back on: unlike in suche, an
// error of the details request reaches the caller. An ID that dezimalID does not accept ends here
// without a request.
std::optional<MovieMetadata> TMDbProvider::metadata(const std::string& providerID,
                                                    std::stop_token halt) const {
  auto id = anbieter::dezimalID(providerID);
  if (!id) return std::nullopt;
  auto d = details(*id, halt);
  if (!d || !d->title) return std::nullopt;
  MovieMetadata m;
  m.providerID = providerID;
  m.provider = name();
  m.title = *d->title;
  m.overview = nichtLeer(d->overview);
  m.year = anbieter::jahr(d->release_date);
  m.posterURL = bildadresse(imageBase_, d->poster_path);
  m.backdropURL = bildadresse(backdropBase_, d->backdrop_path);
  vervollstaendige(m, *d);
  return m;
}

std::optional<MovieText> TMDbProvider::text(const std::string& providerID, const std::string& language,
                                            std::stop_token halt) const {
  auto id = anbieter::dezimalID(providerID);
  if (!id) return std::nullopt;
  // Asks in the language given by the caller, not in language_, and without credits or release
  // dates, as only three text fields are read.
  std::string url = anbieter::verbinde(einstellungen_.api, "/3/movie/" + std::to_string(*id)) +
                    abfrage({{"language", language}});
  auto d =
      ProviderRequest::hole<MovieDetails>(url, *session_, 15, kopf(), std::move(halt), einstellungen_.warten);
  // An empty title counts as no text at all, even if overview or tagline are present.
  if (!d || !d->title || d->title->empty()) return std::nullopt;
  MovieText t;
  t.title = *d->title;
  // Trimmed first, so that a text of blanks alone becomes nothing.
  if (d->overview) t.overview = nichtLeer(model::text::getrimmt(*d->overview));
  if (d->tagline) t.tagline = nichtLeer(model::text::getrimmt(*d->tagline));
  return t;
}

std::string TMDbProvider::fetchImage(const std::string& url, std::stop_token halt) const {
  // No token: image addresses come from answers and need none.
  return anbieter::holeBild(*session_, url, {}, einstellungen_.bildregeln, std::move(halt));
}

// Needs no provider object, so a token can be tried before one is built with it. It sends a single
// request directly instead of through ProviderRequest::hole, so there are no retries or waits.
bool TMDbProvider::pruefe(const std::string& token, plattform::HttpClient& session,
                          const TMDbEinstellungen& einstellungen, std::stop_token halt) {
  using namespace std::chrono_literals;
  try {
    plattform::HttpAnfrage anfrage;
    anfrage.url = anbieter::verbinde(einstellungen.api, "/3/configuration");
    anfrage.setzeKopfzeile("Authorization", "Bearer " + token);
    anfrage.setzeKopfzeile("Accept", "application/json");
    anfrage.verbindungsfrist = 12s;
    anfrage.leerlauffrist = 12s;
    anfrage.hoechstgroesse = ProviderRequest::hoechstgroesse;
    // Any other status gives false, as does a std::exception, so false means only that the token
    // was not confirmed: a server error looks the same as a refusal.
    return session.sende(anfrage, std::move(halt)).status == 200;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace mavo::erfassung
