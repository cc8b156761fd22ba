// Around playing a title: reload, the playback address, subtitle options and details, where to resume,
// progress reports, forgetting progress and refreshing the watch state. With device mode the on-device
// catalogue answers and nothing goes to a library.
#include <algorithm>
#include <cmath>

#include "MavoClient/AppModel.hpp"
#include "MavoClient/AppModelIntern.hpp"
#include "MavoClient/Texte.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "MavoModel/Zahlen.hpp"
#include "MavoPlattform/Rechnername.hpp"

namespace mavo::client {

namespace {

using intern::fehlerAlsWert;
using intern::geteiltVerglichen;
using intern::leerBeiFehler;

// Below this a resume position counts as none.
constexpr double kleinsteFortsetzung = 20;

std::string playbackText(AppModel::PlaybackError::Fall fall) {
  switch (fall) {
    case AppModel::PlaybackError::Fall::notConnected:
      return texte().text("playback.notConnected");
    case AppModel::PlaybackError::Fall::noStreams:
      return texte().text("playback.noStreams");
  }
  return texte().text("playback.notConnected");
}

Geteilt<std::vector<model::ContinueEntry>> ohne(const std::vector<model::ContinueEntry>& liste,
                                                const model::MediaID& id) {
  std::vector<model::ContinueEntry> rest;
  rest.reserve(liste.size());
  for (const auto& e : liste)
    if (e.item.id != id) rest.push_back(e);
  return Geteilt(std::move(rest));
}

}  // namespace

AppModel::PlaybackError::PlaybackError(Fall fall) : std::runtime_error(playbackText(fall)), fall_(fall) {}

const std::string& AppModel::geraetename() {
  static const std::string name = plattform::rechnername();
  return name;
}

plattform::Aufgabe<void> AppModel::reload() {
  if (auto betrieb = geraet.get()) {
    co_await geraetErfassen(*betrieb);
    co_return;
  }
  if (auto id = selected.get()) co_await select(*id);
}

plattform::Aufgabe<std::string> AppModel::playbackURL(model::MediaItem item, bool hasSubtitles) {
  if (auto betrieb = geraet.get()) co_return co_await geraetAdresse(*betrieb, std::move(item));
  auto c = client.get();
  if (!c) throw PlaybackError(PlaybackError::Fall::notConnected);
  co_return co_await bank_.imPool([c, item = std::move(item), hasSubtitles, halt = bank_.stopToken()] {
    return c->playbackURL(item, hasSubtitles, halt);
  });
}

plattform::Aufgabe<std::vector<model::SubtitleOption>> AppModel::subtitles(model::MediaItem item) {
  const auto betrieb = geraet.get();
  auto c = client.get();
  if (betrieb || !c) co_return std::vector<model::SubtitleOption>{};
  co_return co_await leerBeiFehler<std::vector<model::SubtitleOption>>(
      bank_, [c, id = item.id, halt = bank_.stopToken()] { return c->subtitles(id, halt); });
}

plattform::Aufgabe<std::optional<model::SeriesDetails>> AppModel::seriesDetails(
    std::vector<model::MediaItem> matching) {
  const auto betrieb = geraet.get();
  auto c = client.get();
  if (matching.empty() || !matching.front().kind.isEpisode()) co_return std::nullopt;
  auto key = model::SeriesKey::make(matching.front().kind.episodeInfo->series);
  if (betrieb) {
    co_return co_await bank_.imPool([k = betrieb->katalog, key]() -> std::optional<model::SeriesDetails> {
      auto inhalt = k->inhalt();
      auto it = inhalt.serien.find(key);
      if (it == inhalt.serien.end()) return std::nullopt;
      return std::move(it->second);
    });
  }
  if (!c) co_return std::nullopt;
  co_return co_await leerBeiFehler<std::optional<model::SeriesDetails>>(
      bank_, [c, key, halt = bank_.stopToken()] { return std::optional(c->seriesDetails(key, halt)); });
}

plattform::Aufgabe<std::optional<model::MovieDetails>> AppModel::movieDetails(model::MediaItem item) {
  const auto betrieb = geraet.get();
  auto c = client.get();
  if (betrieb) {
    co_return co_await bank_.imPool(
        [k = betrieb->katalog, id = item.id.rawValue]() -> std::optional<model::MovieDetails> {
          auto inhalt = k->inhalt();
          auto it = inhalt.filme.find(id);
          if (it == inhalt.filme.end()) return std::nullopt;
          return std::move(it->second);
        });
  }
  if (!c) co_return std::nullopt;
  co_return co_await leerBeiFehler<std::optional<model::MovieDetails>>(
      bank_,
      [c, id = item.id, halt = bank_.stopToken()] { return std::optional(c->movieDetails(id, halt)); });
}

double AppModel::fortsetzbar(double position, double duration) {
  if (position / duration >= model::watchedThreshold || position < kleinsteFortsetzung) return 0;
  return position;
}

plattform::Aufgabe<double> AppModel::resumePosition(model::MediaItem item) {
  const auto betrieb = geraet.get();
  auto c = client.get();
  if (betrieb) {
    auto stand = co_await bank_.imPool([k = betrieb->katalog, id = item.id] { return k->stand(id); });
    if (!stand || !(stand->duration > 0)) co_return 0.0;
    co_return fortsetzbar(stand->position, stand->duration);
  }
  if (!c) co_return 0.0;

  std::optional<std::optional<model::PlaybackProgress>> antwort;
  try {
    antwort =
        co_await bank_.imPool([c, id = item.id, halt = bank_.stopToken()] { return c->progress(id, halt); });
  } catch (...) {
    // Estimated from what the model knows, below.
  }
  if (antwort) {
    if (!*antwort) co_return 0.0;
    const auto& p = **antwort;
    // Without a duration the position stands as it is, but the player never starts before the beginning.
    if (!(p.duration > 0)) co_return p.position < 0 ? 0.0 : p.position;
    co_return fortsetzbar(p.position, p.duration);
  }

  const auto& anteile = *watchFractions.get();
  const auto eintrag = anteile.find(item.id.rawValue);
  const double f = eintrag == anteile.end() ? 0 : eintrag->second;
  if (!(f > 0 && f < model::watchedThreshold)) co_return 0.0;
  const double d = item.streams && item.streams->duration ? *item.streams->duration : 0;
  if (!(d > 0)) co_return 0.0;
  const double schaetzung = f * d;
  co_return schaetzung < kleinsteFortsetzung ? 0.0 : schaetzung;
}

plattform::Aufgabe<void> AppModel::report(model::MediaItem item, double position, double duration) {
  const auto betrieb = geraet.get();
  auto verbindung = connection.get();
  if (betrieb) {
    auto k = betrieb->katalog;
    auto [anteile, daten] = co_await bank_.imPool(
        [k, id = item.id, position, duration] {
          k->merke(id, position, duration);
          return std::pair(k->watchFractions(), k->watchDates());
        },
        plattform::Werkbank::zugesagt);
    watchFractions.set(Geteilt(std::move(anteile)));
    watchDates.set(Geteilt(std::move(daten)));
    co_return;
  }
  if (!verbindung) co_return;
  // Checked before any conversion: a value that is no finite number of whole seconds goes nowhere.
  const auto sekunden = model::ganzzahlAus<std::int64_t>(position);
  const auto dauer = model::ganzzahlAus<std::int64_t>(duration);
  if (!sekunden || !dauer) co_return;
  transport::Query query{{"position", std::to_string(*sekunden)},
                         {"duration", std::to_string(*dauer)},
                         {"device", geraetename()}};
  try {
    // Sent once: a report is not repeated after a failure. The program's end waits for it.
    co_await bank_.imPool(
        [verbindung, pfad = "api/progress/" + transport::pfadsegment(item.id.rawValue),
         query = std::move(query),
         halt = bank_.zusageToken()] { verbindung->perform(pfad, query, "POST", std::nullopt, false, halt); },
        plattform::Werkbank::zugesagt);
  } catch (...) {
    // The next report carries the position again.
  }
}

std::pair<double, double> AppModel::berichtsform(double position, double duration) const {
  // The catalogue keeps the values as they come; a library only the whole seconds of the query.
  if (geraet.get()) return {position, duration};
  return {std::trunc(position), std::trunc(duration)};
}

plattform::Aufgabe<bool> AppModel::forget(model::MediaItem item) {
  const auto betrieb = geraet.get();
  auto c = client.get();
  if (betrieb) {
    auto k = betrieb->katalog;
    auto anteile = co_await bank_.imPool(
        [k, id = item.id] {
          k->vergiss(id);
          return k->watchFractions();
        },
        plattform::Werkbank::zugesagt);
    watchFractions.set(Geteilt(std::move(anteile)));
    watchDates.set(Geteilt(co_await bank_.imPool([k] { return k->watchDates(); })));
    continueWatching.set(Geteilt(co_await bank_.imPool([k] { return k->weiterschauen(); })));
    co_return true;
  }
  if (!c) co_return false;
  try {
    co_await bank_.imPool([c, id = item.id, halt = bank_.zusageToken()] { c->forgetProgress(id, halt); },
                          plattform::Werkbank::zugesagt);
  } catch (...) {
    co_return false;
  }
  continueWatching.aendere([&](auto& liste) { liste = ohne(*liste, item.id); });
  watchFractions.aendere([&](auto& anteile) {
    auto rest = *anteile;
    rest.erase(item.id.rawValue);
    anteile = Geteilt(std::move(rest));
  });
  co_return true;
}

plattform::Aufgabe<void> AppModel::refreshContinueWatching() {
  const auto betrieb = geraet.get();
  auto c = client.get();
  if (betrieb) {
    auto k = betrieb->katalog;
    watchFractions.set(Geteilt(co_await bank_.imPool([k] { return k->watchFractions(); })));
    watchDates.set(Geteilt(co_await bank_.imPool([k] { return k->watchDates(); })));
    continueWatching.set(Geteilt(co_await bank_.imPool([k] { return k->weiterschauen(); })));
    co_return;
  }
  if (!c) co_return;
  const auto halt = bank_.stopToken();
  // One after the other; a failure keeps its field as it was and is logged.
  auto weiter = co_await fehlerAlsWert<Geteilt<std::vector<model::ContinueEntry>>>(
      bank_, geteiltVerglichen([c, halt] { return c->continueWatching(halt); }, continueWatching.get()));
  uebernimmOderMelde(continueWatching, std::move(weiter), "api/continue");
  auto anteile = co_await fehlerAlsWert<Geteilt<Zahlentabelle>>(
      bank_, geteiltVerglichen([c, halt] { return c->watchFractions(halt); }, watchFractions.get()));
  uebernimmOderMelde(watchFractions, std::move(anteile), "api/progress");
  auto daten = co_await fehlerAlsWert<Geteilt<Zahlentabelle>>(
      bank_, geteiltVerglichen([c, halt] { return c->watchDates(halt); }, watchDates.get()));
  uebernimmOderMelde(watchDates, std::move(daten), "api/progress-dates");
}

}  // namespace mavo::client
