// The library client's watch-state requests: continue watching, saved positions, watched fractions and
// dates, watch marks and clearing the continue-watching list.
#include "MavoAPI/Intern.hpp"
#include "MavoAPI/LibraryClient.hpp"

namespace mavo::api {

std::vector<model::ContinueEntry> LibraryClient::continueWatching(std::stop_token halt) const {
  return model::ausJsonText<std::vector<model::ContinueEntry>>(
      get("api/continue", {}, Antwortgrenze::bibliothek, std::move(halt)), model::Datumsform::iso8601);
}

std::optional<model::PlaybackProgress> LibraryClient::progress(const model::MediaID& id,
                                                               std::stop_token halt) const {
  std::string body;
  try {
    body = get("api/progress/" + intern::segment(id), {}, Antwortgrenze::eintrag, std::move(halt));
  } catch (const transport::TransportError& f) {
    if (intern::istStatus(f, 404)) return std::nullopt;
    throw;
  }
  // A 2xx answer is decoded, never taken as "no position".
  return model::ausJsonText<model::PlaybackProgress>(body, model::Datumsform::iso8601);
}

void LibraryClient::forgetProgress(const model::MediaID& id, std::stop_token halt) const {
  sende("api/progress/" + intern::segment(id), {}, "DELETE", std::nullopt, std::nullopt,
        Antwortgrenze::ohneInhalt, std::move(halt));
}

std::map<std::string, double> LibraryClient::watchFractions(std::stop_token halt) const {
  return model::ausJsonText<std::map<std::string, double>>(
      get("api/progress", {}, Antwortgrenze::bibliothek, std::move(halt)));
}

std::map<std::string, double> LibraryClient::watchDates(std::stop_token halt) const {
  return model::ausJsonText<std::map<std::string, double>>(
      get("api/progress-dates", {}, Antwortgrenze::bibliothek, std::move(halt)));
}

void LibraryClient::setWatched(bool watched, const std::vector<model::MediaID>& ids,
                               std::stop_token halt) const {
  sende("api/watched", {{"value", watched ? "1" : "0"}}, "POST", intern::idListe(ids), true,
        Antwortgrenze::ohneInhalt, std::move(halt));
}

std::int64_t LibraryClient::clearContinueWatching(std::stop_token halt) const {
  auto text = intern::alsText(sende("api/continue", {}, "DELETE", std::nullopt, std::nullopt,
                                    Antwortgrenze::ohneInhalt, std::move(halt)));
  // Sign and digits filling the whole text, nothing else (no blank, no line break).
  return model::text::ganzzahl(text).value_or(0);
}

}  // namespace mavo::api
