// The library client's core requests and the addresses it builds without a request.
#include "MavoAPI/LibraryClient.hpp"

#include "MavoAPI/Intern.hpp"
#include "MavoModel/PlaybackStrategy.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "MavoModel/Zahlen.hpp"

namespace mavo::api {

namespace intern {

// Carries the client's requests to the shared connection: get is sende with the GET method and no
// body, and sende hands everything to LibraryConnection::perform. The typed reads decode the
// returned text, while reportProgress converts its numbers before sending. The three address
// builders make no API request themselves; they ask the connection for its current address and
// append a path. idListe writes the JSON body for requests that cover several ids.
std::string idListe(const std::vector<model::MediaID>& ids) {
  model::Json liste = model::Json::array();
  for (const auto& id : ids) liste.push_back(id.rawValue);
  return liste.dump();
}

}  // namespace intern

LibraryClient::LibraryClient(std::shared_ptr<transport::LibraryConnection> connection)
    : connection_(std::move(connection)) {}

std::string LibraryClient::sende(std::string_view path, const transport::Query& query,
                                 std::string_view method, const std::optional<std::string>& body,
                                 std::optional<bool> wiederholbar, std::size_t grenze,
                                 std::stop_token halt) const {
  // perform expects the stop token before the size limit, the reverse of the order in sende.
  return connection_->perform(path, query, method, body, wiederholbar, std::move(halt), grenze);
}

std::string LibraryClient::get(std::string_view path, const transport::Query& query, std::size_t grenze,
                               std::stop_token halt) const {
  return sende(path, query, "GET", std::nullopt, std::nullopt, grenze, std::move(halt));
}

LibraryOverview LibraryClient::overview(std::stop_token halt) const {
  return model::ausJsonText<LibraryOverview>(get("api/library", {}, Antwortgrenze::eintrag, std::move(halt)),
                                             model::Datumsform::iso8601);
}

ItemPage LibraryClient::items(std::int64_t offset, std::int64_t limit, std::stop_token halt) const {
  auto body = get("api/items", {{"offset", std::to_string(offset)}, {"limit", std::to_string(limit)}},
                  Antwortgrenze::seite, std::move(halt));
  // The page has its own decoder, so one damaged item is skipped and does not fail the whole page.
  return ItemPage::ausJsonText(body);
}

model::MediaItem LibraryClient::item(const model::MediaID& id, std::stop_token halt) const {
  return model::ausJsonText<model::MediaItem>(
      get("api/item/" + intern::segment(id), {}, Antwortgrenze::eintrag, std::move(halt)),
      model::Datumsform::iso8601);
}

void LibraryClient::reportProgress(const model::PlaybackProgress& progress, std::stop_token halt) const {
  // Both values are converted before anything is sent: 61.9 seconds goes out as "61", and an empty
  // result for either one ends in the exception below.
  auto position = model::ganzzahlAus<std::int64_t>(progress.position);
  auto duration = model::ganzzahlAus<std::int64_t>(progress.duration);
  if (!position || !duration)
    throw UngueltigeAngabe("Die Wiedergabeposition ist keine gültige Zahl von Sekunden.");
  // The report carries an absolute position, not a step forward, so it is marked repeatable:
  // sending it twice states the same position.
  sende("api/progress/" + intern::segment(progress.mediaID),
        {{"position", std::to_string(*position)}, {"duration", std::to_string(*duration)}}, "POST",
        std::nullopt, true, Antwortgrenze::ohneInhalt, std::move(halt));
}

std::string LibraryClient::playbackURL(const model::MediaItem& item, bool hasSubtitles,
                                       std::stop_token halt) const {
  auto adresse = connection_->currentAddress(std::move(halt));
  auto basis = adresse.baseURL();
  // Playback cannot go on without an address, so this throws, whereas the artwork methods below
  // return nothing.
  if (!basis) throw transport::TransportError::noReachableAddress();
  const auto id = intern::segment(item.id);
  // This must come before the planning, which dereferences item.streams.
  if (!item.streams) return *basis + "/stream/" + id;
  auto plan = model::PlaybackPlanner::plan(*item.streams);
  // All three conditions must hold for the plain stream. A direct-play file in two parts fails
  // parts < 2 and goes to HLS.
  if (!hasSubtitles && item.parts < 2 &&
      std::holds_alternative<model::PlaybackStrategy::DirectPlay>(plan.strategy.fall))
    return *basis + "/stream/" + id;
  // Two parts with one audio track and no subtitles give "/media.m3u8"; asking for subtitles turns
  // that into "/master.m3u8".
  return *basis + "/hls/" + id + (hasSubtitles || plan.istMehrspurig() ? "/master.m3u8" : "/media.m3u8");
}

std::optional<std::string> LibraryClient::seriesArtworkURL(std::string_view key, std::stop_token halt) const {
  // The key is checked before the connection is asked, so a refused key costs no address lookup.
  if (!model::SeriesKey::isSafeForFilename(key)) return std::nullopt;
  try {
    auto basis = connection_->currentAddress(std::move(halt)).baseURL();
    if (!basis) return std::nullopt;
    return *basis + "/artwork/series/" + transport::pfadsegment(key);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> LibraryClient::episodeStillURL(std::string_view seriesKey, std::int64_t season,
                                                          std::int64_t number, std::stop_token halt) const {
  // The bounds are inclusive: season 0 and season 99 pass, 100 does not.
  if (!model::SeriesKey::isSafeForFilename(seriesKey) || season < 0 || season > 99 || number < 0 ||
      number > 999)
    return std::nullopt;
  try {
    auto basis = connection_->currentAddress(std::move(halt)).baseURL();
    if (!basis) return std::nullopt;
    // The numbers are written without padding, so season 1, number 5 ends in "/1/5".
    return *basis + "/artwork/episode/" + transport::pfadsegment(seriesKey) + "/" + std::to_string(season) +
           "/" + std::to_string(number);
  } catch (const std::exception&) {
    // A failed address lookup counts as no picture, so callers need not handle connection errors
    // here.
    return std::nullopt;
  }
}

}  // namespace mavo::api
