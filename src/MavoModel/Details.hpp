// Catalogue records between service and client: series with episodes, films, continue-watching rows, match
// candidates and the short facts of every title. Series keys and media ids stay plain, unchecked text here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MavoModel/Json.hpp"
#include "MavoModel/MediaItem.hpp"

namespace mavo::model {

struct EpisodeDetails {
  std::int64_t season = 0;
  std::int64_t number = 0;
  std::optional<std::string> name;
  std::optional<std::string> overview;
  std::optional<std::string> airdate;   // as the provider writes it
  std::optional<std::int64_t> runtime;  // minutes
  std::optional<double> rating;
  bool hasStill = false;

  bool operator==(const EpisodeDetails&) const = default;
  static EpisodeDetails ausJson(const Json& j);
  Json alsJson() const;
};

struct SeriesDetails {
  std::string key;
  std::string name;
  std::optional<std::string> overview;
  std::vector<std::string> genres;
  std::optional<std::string> status;
  std::optional<std::string> network;
  std::optional<std::int64_t> premiered;  // year
  std::optional<std::int64_t> ended;      // year
  std::optional<double> rating;
  std::optional<std::int64_t> runtime;  // minutes per episode
  std::vector<std::string> cast;
  std::vector<EpisodeDetails> episodes;
  std::optional<std::string> provider;

  // The first episode with that season and number.
  std::optional<EpisodeDetails> episode(std::int64_t season, std::int64_t number) const;

  bool operator==(const SeriesDetails&) const = default;
  static SeriesDetails ausJson(const Json& j);
  Json alsJson() const;
};

struct MovieDetails {
  std::string mediaID;
  std::string title;
  std::optional<std::string> overview;
  std::optional<std::string> tagline;
  std::vector<std::string> genres;
  std::optional<std::int64_t> year;
  std::optional<std::int64_t> runtime;  // minutes
  std::optional<double> rating;
  std::optional<std::string> director;
  std::vector<std::string> cast;
  std::optional<std::string> certification;
  std::optional<std::string> provider;

  bool operator==(const MovieDetails&) const = default;
  static MovieDetails ausJson(const Json& j);
  Json alsJson() const;
};

struct ContinueEntry {
  MediaItem item;
  double position = 0;  // seconds
  double duration = 0;  // seconds

  // Watched share, 0 to 1; 0 without a positive duration or when the numbers give no share at all.
  double fraction() const;
  // Whole minutes left, at least 0; 0 when the time left is not a finite number.
  std::int64_t remainingMinutes() const;

  bool operator==(const ContinueEntry&) const = default;
  static ContinueEntry ausJson(const Json& j);
  Json alsJson() const;
};

struct MatchCandidate {
  std::string id;  // the provider's id, sent back when the candidate is chosen
  std::string title;
  std::optional<std::int64_t> year;
  std::optional<std::string> detail;
  std::string provider;

  bool operator==(const MatchCandidate&) const = default;
  static MatchCandidate ausJson(const Json& j);
  Json alsJson() const;
};

struct TitleFacts {
  std::string title;
  std::optional<std::int64_t> year;
  std::optional<double> rating;
  std::optional<std::int64_t> runtime;  // minutes

  bool operator==(const TitleFacts&) const = default;
  static TitleFacts ausJson(const Json& j);
  Json alsJson() const;
};

struct StoredFacts {
  std::map<std::string, TitleFacts> series;  // by series key
  std::map<std::string, TitleFacts> movies;  // by media id text

  bool isEmpty() const { return series.empty() && movies.empty(); }

  bool operator==(const StoredFacts&) const = default;
  static StoredFacts ausJson(const Json& j);
  Json alsJson() const;
};

}  // namespace mavo::model
