// The typed client of the library service's HTTP API: one blocking method per request, all sent through the
// library's connection, and the playback and artwork addresses that need no request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "MavoAPI/ItemPage.hpp"
#include "MavoModel/BoxSet.hpp"
#include "MavoModel/DeleteReport.hpp"
#include "MavoModel/Details.hpp"
#include "MavoModel/Genres.hpp"
#include "MavoModel/Invitation.hpp"
#include "MavoModel/MediaItem.hpp"
#include "MavoModel/NetzUntertitel.hpp"
#include "MavoModel/Settings.hpp"
#include "MavoModel/Subtitles.hpp"
#include "MavoTransport/LibraryConnection.hpp"

namespace mavo::api {

// A value the client refuses to send (a position that is no finite number of seconds).
class UngueltigeAngabe : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The online-subtitle failures the client tells apart.
class NetzUntertitelFehler : public std::runtime_error {
 public:
  enum class Fall { keinSchluessel, schluesselAbgelehnt, kontingentErschoepft };
  explicit NetzUntertitelFehler(Fall fall);
  Fall fall() const noexcept { return fall_; }
  bool operator==(const NetzUntertitelFehler& o) const { return fall_ == o.fall_; }

 private:
  Fall fall_;
};

// The outcome of adding a source folder: taken over under a name, or refused with a German reason.
struct Aufnahmeergebnis {
  enum class Fall { aufgenommen, abgelehnt };
  Fall fall = Fall::aufgenommen;
  std::string text;  // the name, or the reason

  static Aufnahmeergebnis aufgenommen(std::string name) { return {Fall::aufgenommen, std::move(name)}; }
  static Aufnahmeergebnis abgelehnt(std::string grund) { return {Fall::abgelehnt, std::move(grund)}; }
  bool operator==(const Aufnahmeergebnis&) const = default;
};

// Every method blocks and throws what the connection throws (transport::TransportError,
// plattform::HttpFehler) and model::DecodingError for an answer that does not decode, except where it says
// otherwise. Values taken from answers or the user go into paths as one percent-encoded segment each.
class LibraryClient {
 public:
  // The longest answer read for each kind of request. A longer one ends the request with
  // plattform::HttpFehler(zuGross) once that many bytes have come, and it is not sent again.
  struct Antwortgrenze {
    Antwortgrenze() = delete;
    // Answers that are dropped, and the removed count of clearing the continue-watching list.
    static constexpr std::size_t ohneInhalt = std::size_t{1} << 20;
    // One record or a list about one item: overview, item, progress, details, settings, candidates.
    static constexpr std::size_t eintrag = std::size_t{4} << 20;
    // A page of items: 1000 items with full stream information take about 2 MiB.
    static constexpr std::size_t seite = std::size_t{8} << 20;
    // Lists and maps over the whole library: facts, continue watching, watch fractions and dates, genres,
    // box sets and their members (a map entry is about 80 bytes: some 200,000 items).
    static constexpr std::size_t bibliothek = std::size_t{16} << 20;
    // A fetched subtitle file.
    static constexpr std::size_t untertitel = std::size_t{8} << 20;
  };

  explicit LibraryClient(std::shared_ptr<transport::LibraryConnection> connection);
  const std::shared_ptr<transport::LibraryConnection>& connection() const { return connection_; }

  // ---- Core requests ----------------------------------------------------------------------------------
  LibraryOverview overview(std::stop_token halt = {}) const;
  ItemPage items(std::int64_t offset, std::int64_t limit, std::stop_token halt = {}) const;
  model::MediaItem item(const model::MediaID& id, std::stop_token halt = {}) const;
  // Whole seconds, truncated. A position or duration that is not finite or does not fit is refused with
  // UngueltigeAngabe and nothing is sent.
  void reportProgress(const model::PlaybackProgress& progress, std::stop_token halt = {}) const;

  // The plain stream for an item without stream information or a direct-play file without subtitles in one
  // part; otherwise the HLS master playlist (subtitles or several audio tracks) or media playlist.
  std::string playbackURL(const model::MediaItem& item, bool hasSubtitles, std::stop_token halt = {}) const;
  // Nothing for an unsafe key, a season outside 0 to 99 or a number outside 0 to 999, or no address.
  std::optional<std::string> seriesArtworkURL(std::string_view key, std::stop_token halt = {}) const;
  std::optional<std::string> episodeStillURL(std::string_view seriesKey, std::int64_t season,
                                             std::int64_t number, std::stop_token halt = {}) const;

  // ---- Catalogue ----------------------------------------------------------------------------------------
  model::SeriesDetails seriesDetails(std::string_view key, std::stop_token halt = {}) const;
  model::MovieDetails movieDetails(const model::MediaID& id, std::stop_token halt = {}) const;
  std::vector<model::MatchCandidate> seriesCandidates(std::string_view query,
                                                      std::stop_token halt = {}) const;
  std::vector<model::MatchCandidate> movieCandidates(std::string_view query, std::stop_token halt = {}) const;
  void applySeriesMatch(std::string_view key, std::string_view providerID, std::stop_token halt = {}) const;
  void applyMovieMatch(const model::MediaID& id, std::string_view providerID,
                       std::stop_token halt = {}) const;
  std::vector<model::SubtitleOption> subtitles(const model::MediaID& id, std::stop_token halt = {}) const;
  model::StoredFacts storedFacts(std::stop_token halt = {}) const;
  void hideItem(const model::MediaID& id, std::stop_token halt = {}) const;
  void deleteItem(const model::MediaID& id, std::stop_token halt = {}) const;
  void hideItems(const std::vector<model::MediaID>& ids, std::stop_token halt = {}) const;
  model::DeleteReport deleteItems(const std::vector<model::MediaID>& ids, std::stop_token halt = {}) const;
  std::vector<model::GenreSummary> genres(std::stop_token halt = {}) const;
  model::GenreMembers genreMembers(std::string_view name, std::stop_token halt = {}) const;
  std::vector<model::BoxSet> boxSets(std::stop_token halt = {}) const;
  model::BoxSetMembers boxSetMembers(const model::BoxSet& set, std::stop_token halt = {}) const;
  // Nothing when a 2xx answer does not decode as an intro window.
  std::optional<model::IntroFenster> intro(const model::MediaID& id, std::stop_token halt = {}) const;

  // ---- Settings, keys, folders, shares, invitations, online subtitles -----------------------------------
  model::LibrarySettings settings(std::stop_token halt = {}) const;
  void setFolderRole(std::string_view role, std::string_view forFolder, std::stop_token halt = {}) const;
  void setMetadataLanguage(std::string_view language, std::stop_token halt = {}) const;
  // "abgelegt", or "abgelehnt" when the service answers 400.
  std::string storeTMDbToken(std::string_view token, std::stop_token halt = {}) const;
  std::string storeOpenSubtitlesKey(std::string_view key, std::stop_token halt = {}) const;
  std::string storeSubDLKey(std::string_view key, std::stop_token halt = {}) const;
  void setTMDbTravelCopy(bool on, std::stop_token halt = {}) const;
  model::Invitation invite(std::string_view host, std::int64_t port, std::stop_token halt = {}) const;
  model::Invitation invitationStatus(std::string_view host, std::int64_t port, std::string_view code,
                                     std::stop_token halt = {}) const;
  std::vector<model::FreigabeInfo> freigaben(std::stop_token halt = {}) const;
  // 409 gives abgelehnt with the localised reason; an undecodable success gives aufgenommen with the path.
  Aufnahmeergebnis fundortAufnehmen(std::string_view pfad, std::stop_token halt = {}) const;
  void fundortEntfernen(std::string_view name, std::stop_token halt = {}) const;
  // 424 and 401 become NetzUntertitelFehler; for the fetch 429 too. The fetched text has invalid UTF-8
  // replaced by U+FFFD.
  std::vector<model::NetzUntertitel> netzUntertitel(const model::MediaID& id,
                                                    const std::vector<std::string>& sprachen,
                                                    std::stop_token halt = {}) const;
  std::string ladeNetzUntertitel(const model::MediaID& id, std::string_view kennung,
                                 const std::optional<std::string>& sprache,
                                 const std::optional<std::string>& anbieter, std::stop_token halt = {}) const;

  // ---- Watch state --------------------------------------------------------------------------------------
  std::vector<model::ContinueEntry> continueWatching(std::stop_token halt = {}) const;
  // Nothing when the service answers 404.
  std::optional<model::PlaybackProgress> progress(const model::MediaID& id, std::stop_token halt = {}) const;
  void forgetProgress(const model::MediaID& id, std::stop_token halt = {}) const;
  std::map<std::string, double> watchFractions(std::stop_token halt = {}) const;
  std::map<std::string, double> watchDates(std::stop_token halt = {}) const;
  void setWatched(bool watched, const std::vector<model::MediaID>& ids, std::stop_token halt = {}) const;
  // The removed count from the answer's text; 0 for an empty text or anything but a plain decimal integer.
  std::int64_t clearContinueWatching(std::stop_token halt = {}) const;

 private:
  std::string sende(std::string_view path, const transport::Query& query, std::string_view method,
                    const std::optional<std::string>& body, std::optional<bool> wiederholbar,
                    std::size_t grenze, std::stop_token halt) const;
  std::string get(std::string_view path, const transport::Query& query, std::size_t grenze,
                  std::stop_token halt) const;
  std::string storeSchluessel(std::string_view key, std::string_view pfad, std::stop_token halt) const;

  std::shared_ptr<transport::LibraryConnection> connection_;
};

}  // namespace mavo::api
