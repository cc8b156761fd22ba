// Artwork addresses on the library service: posters of films, series and episodes and the backdrops of
// films and series, below the library's artwork base. Addresses only; nothing is fetched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "MavoModel/Identifiers.hpp"
#include "MavoModel/MediaItem.hpp"

namespace mavo::client {

using Adresse = std::optional<std::string>;

namespace Bildadressen {

struct Bilder {
  Adresse bild;       // the picture to show
  Adresse ersatz;     // the picture to fall back on
  Adresse breitbild;  // the wide backdrop
  bool operator==(const Bilder&) const = default;
};

// A film's id must be 64 lower-case hex digits, a series key safe as a file name; else no address.
Adresse film(const model::MediaID& id, const Adresse& basis);
Adresse filmBreitbild(const model::MediaID& id, const Adresse& basis);
Adresse serie(std::string_view key, const Adresse& basis);
Adresse serieBreitbild(std::string_view key, const Adresse& basis);
Adresse folge(std::string_view serie, std::int64_t staffel, std::int64_t folge, const Adresse& basis);
Bilder fuer(const model::MediaItem& item, const Adresse& basis);

bool istMediaID(std::string_view id);

}  // namespace Bildadressen

// The artwork base prepared once for many addresses, each with the version query already set (the
// result equals mitStand(Bildadressen::…, version)).
class Bildbasis {
 public:
  Bildbasis(const Adresse& basis, std::int64_t version);

  Adresse film(const model::MediaID& id) const;
  Adresse filmBreitbild(const model::MediaID& id) const;
  // Poster and backdrop of one film, its id checked once.
  std::pair<Adresse, Adresse> filmUndBreitbild(const model::MediaID& id) const;
  Adresse serie(std::string_view key) const;
  Adresse serieBreitbild(std::string_view key) const;
  Adresse folge(std::string_view serie, std::int64_t staffel, std::int64_t folge) const;

 private:
  Adresse baue(std::string_view pfad, std::string_view id, std::string_view rest) const;
  bool da_ = false;
  std::string vorn_;    // the base up to its path, ending in "/"
  std::string hinten_;  // the query and fragment after the path
  // A film's poster and backdrop addresses with the id left blank: each address is one copy of its
  // template with the id written in, instead of five appends.
  std::string filmVorlage_;
  std::string filmBreitVorlage_;
  Adresse ausVorlage(const std::string& vorlage, const model::MediaID& id) const;
};

// The address with its query set to exactly "v=<version>" when the version is 1 or more.
Adresse mitStand(const Adresse& adresse, std::int64_t version);

}  // namespace mavo::client
