// The TVmaze series provider: search, shows, images, cast, episodes and artwork, with the lookup that turns a
// series title from file names into one show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MavoErfassung/Anbieterhilfen.hpp"
#include "MavoErfassung/MetadataProvider.hpp"
#include "MavoErfassung/ProviderRequest.hpp"
#include "MavoModel/Json.hpp"
#include "MavoPlattform/Http.hpp"

namespace mavo::erfassung {

// The defaults reach the public service. The constructor takes the settings by value and moves
// them in, so later changes to the caller's copy have no effect.
struct TVmazeEinstellungen {
  std::string api = "https://api.tvmaze.com";
  anbieter::Bildregeln bilder;
  // The waits between tries of a request.
  Warten warten = schlafe;
};

// The instance holds just the client pointer and the settings; no answer is stored, so each call
// stands on its own and repeats its requests. lookup and metadata end in the same angaben, which
// gives both the same kind of record.
class TVmazeProvider : public SeriesMetadataProvider {
 public:
  // ---- Answer records: only for decoding the service's JSON ----
  struct TVmazeShow {
    struct Image {
      std::optional<std::string> medium;
      std::optional<std::string> original;
      static Image ausJson(const model::Json& j);
    };
    struct Rating {
      std::optional<double> average;
      static Rating ausJson(const model::Json& j);
    };
    struct Named {
      std::optional<std::string> name;
      static Named ausJson(const model::Json& j);
    };
    // Required together with the name; the requests for images, cast and episodes are addressed
    // with it.
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> summary;
    // Kept as the service's text and reduced to a year where it is used, by bestMatch as well as
    // for the finished record.
    std::optional<std::string> premiered;
    std::optional<std::string> ended;
    std::optional<Image> image;
    std::optional<std::vector<std::string>> genres;
    std::optional<std::string> language;
    std::optional<std::string> status;
    std::optional<std::int64_t> runtime;
    // Preferred over runtime when both are present.
    std::optional<std::int64_t> averageRuntime;
    std::optional<Rating> rating;
    std::optional<Named> network;
    // Used for the network name when network is missing or has no name.
    std::optional<Named> webChannel;
    // Decides between shows of the same name; a missing weight counts as 0.
    std::optional<std::int64_t> weight;
    static TVmazeShow ausJson(const model::Json& j);
  };
  struct TVmazeSearchResult {
    TVmazeShow show;
    static TVmazeSearchResult ausJson(const model::Json& j);
  };
  struct TVmazeImage {
    struct Resolutions {
      struct Entry {
        std::optional<std::string> url;
        static Entry ausJson(const model::Json& j);
      };
      // A plain member, so the entry itself is required while its url may be absent.
      Entry original;
      static Resolutions ausJson(const model::Json& j);
    };
    std::optional<std::string> type;
    // Singles out the preferred image of its type; hintergrund treats a missing value like false.
    std::optional<bool> main;
    Resolutions resolutions;
    static TVmazeImage ausJson(const model::Json& j);
  };
  struct TVmazeCast {
    struct Named {
      std::optional<std::string> name;
      static Named ausJson(const model::Json& j);
    };
    // Without a name here the whole entry is left out, whereas a missing character only shortens
    // the line.
    std::optional<Named> person;
    std::optional<Named> character;
    static TVmazeCast ausJson(const model::Json& j);
  };
  struct TVmazeEpisode {
    struct Rating {
      std::optional<double> average;
      static Rating ausJson(const model::Json& j);
    };
    struct Image {
      std::optional<std::string> medium;
      std::optional<std::string> original;
      static Image ausJson(const model::Json& j);
    };
    // Optional in the answer, yet episodes passes on just those entries that have both season and
    // number.
    std::optional<std::int64_t> season;
    std::optional<std::int64_t> number;
    std::optional<std::string> name;
    std::optional<std::string> summary;
    std::optional<std::string> airdate;
    std::optional<std::int64_t> runtime;
    std::optional<Rating> rating;
    std::optional<Image> image;
    static TVmazeEpisode ausJson(const model::Json& j);
  };

  // Explicit because the second argument has a default; otherwise an HttpClient would convert
  // silently into a provider. The client must outlive the provider.
  explicit TVmazeProvider(plattform::HttpClient& session, TVmazeEinstellungen einstellungen = {});

  std::string name() const override { return "TVmaze"; }
  std::string attribution() const override { return "Serienangaben und Plakate von TVmaze (CC BY-SA)"; }

  // Forwards to the overload below with no year.
  std::optional<SeriesMetadata> lookup(const std::string& series, std::stop_token halt = {}) const override;
  // The year helps to choose between shows of the same name, with one year of tolerance. It does
  // not rule out a show when no premiere is near it.
  std::optional<SeriesMetadata> lookup(const std::string& series, std::optional<std::int64_t> year,
                                       std::stop_token halt = {}) const override;
  // Never throws: any failure gives an empty list.
  std::vector<model::MatchCandidate> candidates(const std::string& query,
                                                std::stop_token halt = {}) const override;
  // May throw when the request or the decoding fails or the call is cancelled; an empty optional
  // covers an unusable identifier or an empty answer.
  std::optional<SeriesMetadata> metadata(const std::string& providerID,
                                         std::stop_token halt = {}) const override;
  std::vector<EpisodeMetadata> episodes(const std::string& providerID,
                                        std::stop_token halt = {}) const override;
  std::string fetchImage(const std::string& url, std::stop_token halt = {}) const override;

  // Summary markup removed: tags dropped, four entities decoded, trimmed.
  static std::string stripHTML(const std::string& text);

  // ---- Matching: static and pure ----
  static std::vector<std::string> suchbegriffe(const std::string& title);
  // Gives a key for comparing, not a title for display.
  static std::string ohneArtikel(const std::string& text);
  // Not symmetrical: each word of the first text must occur in the second, which may have more.
  static bool enthaeltAlleWoerter(const std::string& von, const std::string& in);
  // Returns a copy, so the list may go away afterwards.
  static std::optional<TVmazeShow> bestMatch(const std::string& suchtext, std::optional<std::int64_t> year,
                                             const std::vector<TVmazeShow>& shows);

 private:
  // The record of a show with its background image and cast; never fails.
  SeriesMetadata angaben(const TVmazeShow& show, std::stop_token halt) const;
  static const ProviderRequest::Kopf& kopf();
  // One search and its choice. Empty means that nothing fitted and lets lookup go on; an exception
  // ends the lookup.
  std::optional<SeriesMetadata> frage(const std::string& suchtext, std::optional<std::int64_t> jahr,
                                      std::stop_token halt) const;
  // Swallows its errors, as besetzung does, so the caller has to test the stop token itself.
  std::optional<std::string> hintergrund(std::int64_t showID, std::stop_token halt) const;
  std::vector<std::string> besetzung(std::int64_t showID, std::stop_token halt) const;
  std::string adresse(const std::string& pfad) const;

  // Set from a reference in the constructor and not owned.
  plattform::HttpClient* session_;
  TVmazeEinstellungen einstellungen_;
};

}  // namespace mavo::erfassung
