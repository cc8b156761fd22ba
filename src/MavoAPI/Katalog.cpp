// The library client's catalogue requests: details, match correction, subtitles, facts, hiding and
// deleting, genres, box sets and intro windows.
#include "MavoAPI/Geraetesprache.hpp"
#include "MavoAPI/Intern.hpp"
#include "MavoAPI/LibraryClient.hpp"

namespace mavo::api {

namespace {

// Turns each catalogue operation into one HTTP request: reads go through get, changes through
// sende, and answers that matter pass through decodiert into model types. Keys and ids become
// encoded path segments, while search text, names and the device language travel as query values.
// Each call names a size limit that fits its answer, from ohneInhalt for dropped bodies to
// bibliothek for library-wide lists. Failures reach the caller as exceptions, except that intro
// turns an undecodable answer into nothing.
template <class T>
T decodiert(const std::string& body) {
  // Fixing the date form here keeps the requests below from depending on whatever form is
  // otherwise in effect.
  return model::ausJsonText<T>(body, model::Datumsform::iso8601);
}

}  // namespace

model::SeriesDetails LibraryClient::seriesDetails(std::string_view key, std::stop_token halt) const {
  return decodiert<model::SeriesDetails>(
      get("api/series/" + transport::pfadsegment(key), {}, Antwortgrenze::eintrag, std::move(halt)));
}

model::MovieDetails LibraryClient::movieDetails(const model::MediaID& id, std::stop_token halt) const {
  // The language is worked out anew for this request and not kept in the client, so two calls may
  // send different values.
  return decodiert<model::MovieDetails>(get("api/movie/" + intern::segment(id) + "/details",
                                            {{"sprache", Geraetesprache::kuerzel()}}, Antwortgrenze::eintrag,
                                            std::move(halt)));
}

std::vector<model::MatchCandidate> LibraryClient::seriesCandidates(std::string_view query,
                                                                   std::stop_token halt) const {
  return decodiert<std::vector<model::MatchCandidate>>(
      get("api/match/series", {{"q", std::string(query)}}, Antwortgrenze::eintrag, std::move(halt)));
}

std::vector<model::MatchCandidate> LibraryClient::movieCandidates(std::string_view query,
                                                                  std::stop_token halt) const {
  return decodiert<std::vector<model::MatchCandidate>>(
      get("api/match/movie", {{"q", std::string(query)}}, Antwortgrenze::eintrag, std::move(halt)));
}

void LibraryClient::applySeriesMatch(std::string_view key, std::string_view providerID,
                                     std::stop_token halt) const {
  // The series is named in the path and the chosen match in the query. The two nullopt values are
  // the body and the repeat flag: there is no body, and the client makes no statement about
  // sending the request again.
  sende("api/match/series/" + transport::pfadsegment(key), {{"providerID", std::string(providerID)}}, "POST",
        std::nullopt, std::nullopt, Antwortgrenze::ohneInhalt, std::move(halt));
}

void LibraryClient::applyMovieMatch(const model::MediaID& id, std::string_view providerID,
                                    std::stop_token halt) const {
  sende("api/match/movie/" + intern::segment(id), {{"providerID", std::string(providerID)}}, "POST",
        std::nullopt, std::nullopt, Antwortgrenze::ohneInhalt, std::move(halt));
}

std::vector<model::SubtitleOption> LibraryClient::subtitles(const model::MediaID& id,
                                                            std::stop_token halt) const {
  return decodiert<std::vector<model::SubtitleOption>>(
      get("api/subtitles/" + intern::segment(id), {}, Antwortgrenze::eintrag, std::move(halt)));
}

model::StoredFacts LibraryClient::storedFacts(std::stop_token halt) const {
  return decodiert<model::StoredFacts>(
      get("api/facts", {{"sprache", Geraetesprache::kuerzel()}}, Antwortgrenze::bibliothek, std::move(halt)));
}

void LibraryClient::hideItem(const model::MediaID& id, std::stop_token halt) const {
  sende("api/item/" + intern::segment(id) + "/hide", {}, "POST", std::nullopt, std::nullopt,
        Antwortgrenze::ohneInhalt, std::move(halt));
}

void LibraryClient::deleteItem(const model::MediaID& id, std::stop_token halt) const {
  // The path is the same as in item(); only the DELETE method separates removing the item from
  // reading it.
  sende("api/item/" + intern::segment(id), {}, "DELETE", std::nullopt, std::nullopt,
        Antwortgrenze::ohneInhalt, std::move(halt));
}

void LibraryClient::hideItems(const std::vector<model::MediaID>& ids, std::stop_token halt) const {
  // The ids travel in the body as one JSON array, so the path does not grow with the selection; an
  // empty list still sends a request, with "[]". The flag true marks this POST as repeatable,
  // unlike the single-item hideItem.
  sende("api/items/hide", {}, "POST", intern::idListe(ids), true, Antwortgrenze::ohneInhalt, std::move(halt));
}

model::DeleteReport LibraryClient::deleteItems(const std::vector<model::MediaID>& ids,
                                               std::stop_token halt) const {
  // The answer is decoded here, hence eintrag and not ohneInhalt. A DecodingError arises only
  // after the service has answered, so it does not tell the caller that nothing was deleted.
  return decodiert<model::DeleteReport>(sende("api/items/delete", {}, "POST", intern::idListe(ids), true,
                                              Antwortgrenze::eintrag, std::move(halt)));
}

std::vector<model::GenreSummary> LibraryClient::genres(std::stop_token halt) const {
  return decodiert<std::vector<model::GenreSummary>>(
      get("api/genres", {}, Antwortgrenze::bibliothek, std::move(halt)));
}

model::GenreMembers LibraryClient::genreMembers(std::string_view name, std::stop_token halt) const {
  return decodiert<model::GenreMembers>(
      get("api/genre", {{"name", std::string(name)}}, Antwortgrenze::bibliothek, std::move(halt)));
}

std::vector<model::BoxSet> LibraryClient::boxSets(std::stop_token halt) const {
  return decodiert<std::vector<model::BoxSet>>(
      get("api/boxsets", {}, Antwortgrenze::bibliothek, std::move(halt)));
}

model::BoxSetMembers LibraryClient::boxSetMembers(const model::BoxSet& set, std::stop_token halt) const {
  // Only the kind and the name of the set are sent, so both must be filled in; its other contents
  // play no part in the request.
  return decodiert<model::BoxSetMembers>(
      get("api/boxset", {{"kind", std::string(model::rawValue(set.kind))}, {"name", set.name}},
          Antwortgrenze::bibliothek, std::move(halt)));
}

std::optional<model::IntroFenster> LibraryClient::intro(const model::MediaID& id,
                                                        std::stop_token halt) const {
  // The request stands outside the try block on purpose: a transport or HTTP failure still reaches
  // the caller, and only a body that arrived but does not decode becomes nothing.
  auto body = get("api/intro/" + intern::segment(id), {}, Antwortgrenze::eintrag, std::move(halt));
  try {
    return decodiert<model::IntroFenster>(body);
  } catch (const model::DecodingError&) {
    return std::nullopt;
  }
}

}  // namespace mavo::api
