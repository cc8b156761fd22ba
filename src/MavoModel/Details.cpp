// JSON forms of the catalogue records and the continue-watching arithmetic.
#include "MavoModel/Details.hpp"

#include <algorithm>
#include <cmath>

#include "MavoModel/Zahlen.hpp"

namespace mavo::model {

// Converts the catalogue records to and from JSON, looks up an episode within its series, and
// works out how far a started item has been watched. Each ausJson passes its input to objekt
// before it reads a key, then fills a fresh record field by field; the matching alsJson writes the
// same keys from a new object. A field added to a record therefore needs a line in both, or it is
// lost on a round trip.
EpisodeDetails EpisodeDetails::ausJson(const Json& j) {
  objekt(j);
  EpisodeDetails e;
  e.season = pflicht<std::int64_t>(j, "season");
  e.number = pflicht<std::int64_t>(j, "number");
  e.name = wahlweise<std::string>(j, "name");
  e.overview = wahlweise<std::string>(j, "overview");
  e.airdate = wahlweise<std::string>(j, "airdate");
  e.runtime = wahlweise<std::int64_t>(j, "runtime");
  e.rating = wahlweise<double>(j, "rating");
  e.hasStill = pflicht<bool>(j, "hasStill");
  return e;
}

Json EpisodeDetails::alsJson() const {
  Json j = Json::object();
  setze(j, "season", season);
  setze(j, "number", number);
  setze(j, "name", name);
  setze(j, "overview", overview);
  setze(j, "airdate", airdate);
  setze(j, "runtime", runtime);
  setze(j, "rating", rating);
  setze(j, "hasStill", hasStill);
  return j;
}

// Searches in stored order, so the first of two entries with the same season and number wins. The
// result is a copy: changing it leaves the series as it was.
std::optional<EpisodeDetails> SeriesDetails::episode(std::int64_t season, std::int64_t number) const {
  for (const auto& e : episodes)
    if (e.season == season && e.number == number) return e;
  return std::nullopt;
}

SeriesDetails SeriesDetails::ausJson(const Json& j) {
  objekt(j);
  SeriesDetails s;
  s.key = pflicht<std::string>(j, "key");
  s.name = pflicht<std::string>(j, "name");
  s.overview = wahlweise<std::string>(j, "overview");
  s.genres = pflicht<std::vector<std::string>>(j, "genres");
  s.status = wahlweise<std::string>(j, "status");
  s.network = wahlweise<std::string>(j, "network");
  // premiered and ended are whole numbers, while the airdate of an episode is text, so the two
  // cannot be compared directly.
  s.premiered = wahlweise<std::int64_t>(j, "premiered");
  s.ended = wahlweise<std::int64_t>(j, "ended");
  s.rating = wahlweise<double>(j, "rating");
  s.runtime = wahlweise<std::int64_t>(j, "runtime");
  s.cast = pflicht<std::vector<std::string>>(j, "cast");
  // The episodes are nested in the series record, so their keys are part of this JSON form too.
  s.episodes = pflicht<std::vector<EpisodeDetails>>(j, "episodes");
  s.provider = wahlweise<std::string>(j, "provider");
  return s;
}

Json SeriesDetails::alsJson() const {
  Json j = Json::object();
  setze(j, "key", key);
  setze(j, "name", name);
  setze(j, "overview", overview);
  setze(j, "genres", genres);
  setze(j, "status", status);
  setze(j, "network", network);
  setze(j, "premiered", premiered);
  setze(j, "ended", ended);
  setze(j, "rating", rating);
  setze(j, "runtime", runtime);
  setze(j, "cast", cast);
  setze(j, "episodes", episodes);
  setze(j, "provider", provider);
  return j;
}

MovieDetails MovieDetails::ausJson(const Json& j) {
  objekt(j);
  MovieDetails m;
  m.mediaID = pflicht<std::string>(j, "mediaID");
  m.title = pflicht<std::string>(j, "title");
  m.overview = wahlweise<std::string>(j, "overview");
  m.tagline = wahlweise<std::string>(j, "tagline");
  m.genres = pflicht<std::vector<std::string>>(j, "genres");
  m.year = wahlweise<std::int64_t>(j, "year");
  m.runtime = wahlweise<std::int64_t>(j, "runtime");
  m.rating = wahlweise<double>(j, "rating");
  m.director = wahlweise<std::string>(j, "director");
  m.cast = pflicht<std::vector<std::string>>(j, "cast");
  m.certification = wahlweise<std::string>(j, "certification");
  m.provider = wahlweise<std::string>(j, "provider");
  return m;
}

Json MovieDetails::alsJson() const {
  Json j = Json::object();
  setze(j, "mediaID", mediaID);
  setze(j, "title", title);
  setze(j, "overview", overview);
  setze(j, "tagline", tagline);
  setze(j, "genres", genres);
  setze(j, "year", year);
  setze(j, "runtime", runtime);
  setze(j, "rating", rating);
  setze(j, "director", director);
  setze(j, "cast", cast);
  setze(j, "certification", certification);
  setze(j, "provider", provider);
  return j;
}

// The share watched, kept within 0 to 1: position 45 of 60 gives 0.75, and position 75 of 60 gives
// 1.
double ContinueEntry::fraction() const {
  // Written as a negation so that a NaN duration is caught along with zero and negative ones;
  // "duration <= 0" would let NaN through to the division.
  if (!(duration > 0)) return 0.0;
  const double f = position / duration;
  // NaN (a NaN position, or both infinite) is no share at all.
  if (std::isnan(f) || f <= 0) return 0.0;
  // NaN has to be gone by this point, since std::min does not reliably filter it out.
  return std::min(f, 1.0);
}

// Both times are in seconds: position 3000 of 5400 leaves 2400 s, which is 40 minutes.
std::int64_t ContinueEntry::remainingMinutes() const {
  const double minuten = (duration - position) / 60.0;
  // Nothing sensible to show for an unknown (NaN) or endless span; a huge finite one is clamped.
  if (!std::isfinite(minuten)) return 0;
  // A position past the end makes the difference negative, which shows as 0. The range is limited
  // during the conversion because casting a double that does not fit the integer is undefined
  // behaviour.
  return std::max<std::int64_t>(0, ganzzahlBegrenzt<std::int64_t>(minuten));
}

ContinueEntry ContinueEntry::ausJson(const Json& j) {
  objekt(j);
  ContinueEntry c;
  c.item = pflicht<MediaItem>(j, "item");
  c.position = pflicht<double>(j, "position");
  c.duration = pflicht<double>(j, "duration");
  return c;
}

// Only the stored values are written; fraction and remainingMinutes are computed from them on
// demand.
Json ContinueEntry::alsJson() const {
  Json j = Json::object();
  setze(j, "item", item);
  setze(j, "position", position);
  setze(j, "duration", duration);
  return j;
}

MatchCandidate MatchCandidate::ausJson(const Json& j) {
  objekt(j);
  MatchCandidate m;
  m.id = pflicht<std::string>(j, "id");
  m.title = pflicht<std::string>(j, "title");
  m.year = wahlweise<std::int64_t>(j, "year");
  m.detail = wahlweise<std::string>(j, "detail");
  // Goes through pflicht here, whereas the series and movie records read their provider through
  // wahlweise.
  m.provider = pflicht<std::string>(j, "provider");
  return m;
}

Json MatchCandidate::alsJson() const {
  Json j = Json::object();
  setze(j, "id", id);
  setze(j, "title", title);
  setze(j, "year", year);
  setze(j, "detail", detail);
  setze(j, "provider", provider);
  return j;
}

// Uses the same keys and types as MovieDetails for these four values; SeriesDetails differs, with
// "name" and "premiered".
TitleFacts TitleFacts::ausJson(const Json& j) {
  objekt(j);
  TitleFacts t;
  t.title = pflicht<std::string>(j, "title");
  t.year = wahlweise<std::int64_t>(j, "year");
  t.rating = wahlweise<double>(j, "rating");
  t.runtime = wahlweise<std::int64_t>(j, "runtime");
  return t;
}

Json TitleFacts::alsJson() const {
  Json j = Json::object();
  setze(j, "title", title);
  setze(j, "year", year);
  setze(j, "rating", rating);
  setze(j, "runtime", runtime);
  return j;
}

// Series and movies sit in separate maps, so the same key may occur in both without one entry
// replacing the other.
StoredFacts StoredFacts::ausJson(const Json& j) {
  objekt(j);
  StoredFacts s;
  s.series = pflicht<std::map<std::string, TitleFacts>>(j, "series");
  s.movies = pflicht<std::map<std::string, TitleFacts>>(j, "movies");
  return s;
}

Json StoredFacts::alsJson() const {
  Json j = Json::object();
  setze(j, "series", series);
  setze(j, "movies", movies);
  return j;
}

}  // namespace mavo::model
