// The records the metadata providers return (series, episodes, films, film texts) and the interfaces every
// series and film provider fulfils.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "MavoModel/Details.hpp"

namespace mavo::erfassung {

// Addresses are absolute URLs kept as their full text.
struct SeriesMetadata {
  std::string providerID;
  std::string provider;
  std::string name;
  std::optional<std::string> overview;    // plain text
  std::optional<std::int64_t> premiered;  // year of the first broadcast
  std::optional<std::string> posterURL;
  std::optional<std::string> backdropURL;
  std::vector<std::string> genres;
  std::optional<std::string> status;
  std::optional<std::string> network;
  std::optional<std::int64_t> ended;  // year of the last broadcast
  std::optional<double> rating;
  std::optional<std::int64_t> runtime;
  std::vector<std::string> cast;  // "Name als Rolle" or the name alone

  bool operator==(const SeriesMetadata&) const = default;
};

struct EpisodeMetadata {
  std::int64_t season = 0;
  std::int64_t number = 0;
  std::optional<std::string> name;
  std::optional<std::string> overview;
  std::optional<std::string> airdate;  // the provider's own text
  std::optional<std::int64_t> runtime;
  std::optional<double> rating;
  std::optional<std::string> stillURL;

  bool operator==(const EpisodeMetadata&) const = default;
};

struct MovieMetadata {
  std::string providerID;
  std::string provider;
  std::string title;
  std::optional<std::string> overview;
  std::optional<std::int64_t> year;
  std::optional<std::string> posterURL;
  std::optional<std::string> backdropURL;
  std::vector<std::string> genres;
  std::optional<std::string> tagline;
  std::optional<std::int64_t> runtime;  // minutes at TMDb
  std::optional<double> rating;
  std::optional<std::string> director;
  std::vector<std::string> cast;  // leading actors in billing order
  std::optional<std::string> certification;
  std::optional<std::string> collectionID;
  std::optional<std::string> collectionName;

  bool operator==(const MovieMetadata&) const = default;
};

// The texts of one film in one language.
struct MovieText {
  std::string title;
  std::optional<std::string> overview;
  std::optional<std::string> tagline;

  bool operator==(const MovieText&) const = default;
};

// Every operation blocks; a triggered stop token cancels the pending request.
class SeriesMetadataProvider {
 public:
  virtual ~SeriesMetadataProvider() = default;

  virtual std::string name() const = 0;
  virtual std::string attribution() const = 0;
  virtual std::optional<SeriesMetadata> lookup(const std::string& series,
                                               std::stop_token halt = {}) const = 0;
  // Without an implementation of its own a provider ignores the year.
  virtual std::optional<SeriesMetadata> lookup(const std::string& series, std::optional<std::int64_t> year,
                                               std::stop_token halt = {}) const {
    (void)year;
    return lookup(series, std::move(halt));
  }
  virtual std::vector<model::MatchCandidate> candidates(const std::string& query,
                                                        std::stop_token halt = {}) const = 0;
  virtual std::optional<SeriesMetadata> metadata(const std::string& providerID,
                                                 std::stop_token halt = {}) const = 0;
  virtual std::string fetchImage(const std::string& url, std::stop_token halt = {}) const = 0;
  virtual std::vector<EpisodeMetadata> episodes(const std::string& providerID,
                                                std::stop_token halt = {}) const = 0;
};

class MovieMetadataProvider {
 public:
  virtual ~MovieMetadataProvider() = default;

  virtual std::string name() const = 0;
  virtual std::string attribution() const = 0;
  virtual std::optional<MovieMetadata> lookup(const std::string& movie, std::optional<std::int64_t> year,
                                              std::stop_token halt = {}) const = 0;
  virtual std::vector<model::MatchCandidate> candidates(const std::string& query,
                                                        std::stop_token halt = {}) const = 0;
  virtual std::optional<MovieMetadata> metadata(const std::string& providerID,
                                                std::stop_token halt = {}) const = 0;
  virtual std::string fetchImage(const std::string& url, std::stop_token halt = {}) const = 0;
  // Without an implementation of its own a provider has no texts in further languages.
  virtual std::optional<MovieText> text(const std::string& providerID, const std::string& language,
                                        std::stop_token halt = {}) const {
    (void)providerID, (void)language, (void)halt;
    return std::nullopt;
  }
};

}  // namespace mavo::erfassung
