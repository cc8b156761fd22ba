// The TMDb film provider (API version 3): search with best match, details with credits and release dates,
// texts in a further language, artwork and the token check; and the outcomes of storing a token.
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

// Every member has a default, so the `{}` default arguments of the constructor and of pruefe
// address the public service. A caller can replace one host or the waiting function and keep the
// rest.
struct TMDbEinstellungen {
  std::string api = "https://api.themoviedb.org";
  // Poster and backdrop addresses are this host followed by a size path.
  std::string bilder = "https://image.tmdb.org";
  anbieter::Bildregeln bildregeln;
  // The waits between tries of a request.
  Warten warten = schlafe;
};

// The public requests are const and take a stop token whose default can never ask for a stop. The
// client handed to the constructor is kept as a bare pointer, so it has to outlive the provider.
class TMDbProvider : public MovieMetadataProvider {
 public:
  // Each value has its text in the Faelle table below the class. A new value needs an entry there
  // and a larger array size.
  enum class StoreResult { abgelegt, ungueltig, apiSchluessel, abgelehnt, fehlgeschlagen };

  // 32 hexadecimal digits: the short API key given where the read-access token belongs.
  static bool istAPISchluessel(const std::string& text);

  // ---- Answer records: only for decoding the service's JSON ----
  struct SearchResult {
    std::int64_t id = 0;
    std::string title;
    // From here on the fields are optional: a hit that lacks one stays representable and the
    // reader has to test it first, whereas id and title are plain values.
    std::optional<std::string> original_title;
    std::optional<std::string> overview;
    std::optional<std::string> release_date;
    std::optional<std::string> poster_path;
    std::optional<std::string> backdrop_path;
    std::optional<std::int64_t> vote_count;
    static SearchResult ausJson(const model::Json& j);
  };
  struct SearchResponse {
    std::vector<SearchResult> results;
    static SearchResponse ausJson(const model::Json& j);
  };
  // The nested records are defined ahead of the fields because std::optional needs a complete type
  // for its content. Credits and release dates sit inside the same record, so one decoded answer
  // can feed both vervollstaendige and certification.
  struct MovieDetails {
    struct Collection {
      std::int64_t id = 0;
      std::string name;
      static Collection ausJson(const model::Json& j);
    };
    struct Genre {
      std::string name;
      static Genre ausJson(const model::Json& j);
    };
    // One record serves cast and crew alike. The job is optional because in TMDb's credits it
    // belongs to the crew entries.
    struct Person {
      std::string name;
      std::optional<std::string> job;
      static Person ausJson(const model::Json& j);
    };
    struct Credits {
      std::optional<std::vector<Person>> cast;
      std::optional<std::vector<Person>> crew;
      static Credits ausJson(const model::Json& j);
    };
    struct ReleaseDate {
      std::optional<std::string> certification;
      static ReleaseDate ausJson(const model::Json& j);
    };
    struct ReleaseGroup {
      std::optional<std::string> iso_3166_1;
      std::optional<std::vector<ReleaseDate>> release_dates;
      static ReleaseGroup ausJson(const model::Json& j);
    };
    // The age rating lies three levels down: a list of groups, each with a country code such as
    // "DE" and a list of entries, each with its own certification. Every level is optional, so a
    // reader has to test each one on the way.
    struct ReleaseDates {
      std::optional<std::vector<ReleaseGroup>> results;
      static ReleaseDates ausJson(const model::Json& j);
    };
    std::optional<Collection> belongs_to_collection;
    std::optional<std::string> title;
    std::optional<std::string> overview;
    std::optional<std::string> release_date;
    std::optional<std::string> poster_path;
    std::optional<std::string> backdrop_path;
    std::optional<std::vector<Genre>> genres;
    std::optional<std::string> tagline;
    std::optional<std::int64_t> runtime;
    std::optional<double> vote_average;
    std::optional<Credits> credits;
    std::optional<ReleaseDates> release_dates;
    static MovieDetails ausJson(const model::Json& j);
  };

  // `language` is a tag such as "de-DE"; its last part names the region of the age rating.
  TMDbProvider(std::string token, plattform::HttpClient& session, std::string language,
               TMDbEinstellungen einstellungen = {});

  std::string name() const override { return "TMDb"; }
  std::string attribution() const override { return "Filmangaben und Plakate von The Movie Database (TMDb)"; }
  // Refers to the provider's own string, so the reference is valid no longer than the provider
  // itself.
  const std::string& language() const { return language_; }

  std::optional<MovieMetadata> lookup(const std::string& movie, std::optional<std::int64_t> year,
                                      std::stop_token halt = {}) const override;
  // Never throws: any failure gives an empty list.
  std::vector<model::MatchCandidate> candidates(const std::string& query,
                                                std::stop_token halt = {}) const override;
  // Carries no promise to swallow errors, unlike candidates; a caller should be ready for an
  // exception as well as for an empty optional.
  std::optional<MovieMetadata> metadata(const std::string& providerID,
                                        std::stop_token halt = {}) const override;
  // The language comes with each call and is independent of the one given to the constructor.
  std::optional<MovieText> text(const std::string& providerID, const std::string& language,
                                std::stop_token halt = {}) const override;
  std::string fetchImage(const std::string& url, std::stop_token halt = {}) const override;

  // True exactly when the service answers 200 to the token; never throws.
  static bool pruefe(const std::string& token, plattform::HttpClient& session,
                     const TMDbEinstellungen& einstellungen = {}, std::stop_token halt = {});

  // Static and without a session, so the choice rests on its arguments alone and can be tried with
  // hand-made hits. An empty optional stands for no fitting hit.
  static std::optional<SearchResult> bestMatch(const std::string& query, std::optional<std::int64_t> year,
                                               const std::vector<SearchResult>& results, bool jahrGefiltert);

 private:
  ProviderRequest::Kopf kopf() const;
  // Two optional years of the same type stand side by side, so a call with them swapped still
  // compiles; keep their order in mind.
  std::optional<MovieMetadata> suche(const std::string& title, std::optional<std::int64_t> year,
                                     std::optional<std::int64_t> jahresHinweis, std::stop_token halt) const;
  std::optional<MovieDetails> details(std::int64_t id, std::stop_token halt) const;
  // Works on the caller's record in place, so m must already exist with whatever the search or the
  // caller put into it.
  void vervollstaendige(MovieMetadata& m, const MovieDetails& d) const;
  std::optional<std::string> certification(const MovieDetails& d) const;
  // The path may be missing, as poster_path and backdrop_path may be, and therefore the result is
  // optional too. The base is an argument, so one method can serve posters and backdrops.
  std::optional<std::string> bildadresse(const std::string& basis,
                                         const std::optional<std::string>& pfad) const;
  std::string suchadresse(const std::string& query, std::optional<std::int64_t> year) const;

  std::string token_;
  // Not owned: the class has no code that frees it.
  plattform::HttpClient* session_;
  std::string language_;
  TMDbEinstellungen einstellungen_;
  std::string imageBase_;
  std::string backdropBase_;
};

}  // namespace mavo::erfassung

// Stands outside the namespace block above and after the class, because the specialisation names
// the nested enum, which needs the complete class.
template <>
struct mavo::model::Faelle<mavo::erfassung::TMDbProvider::StoreResult> {
  using E = mavo::erfassung::TMDbProvider::StoreResult;
  // The array size must match the number of entries. With a size too large, the spare entry would
  // be value-initialised to abgelegt with an empty text, and the compiler would accept it; one too
  // small does not compile.
  static constexpr std::array<std::pair<E, std::string_view>, 5> faelle{
      {{E::abgelegt, "abgelegt"},
       {E::ungueltig, "ungueltig"},
       {E::apiSchluessel, "apiSchluessel"},
       {E::abgelehnt, "abgelehnt"},
       {E::fehlgeschlagen, "fehlgeschlagen"}}};
};
