// Artwork addresses: identifiers checked before any text is built, one slash at the join, the version as
// the only query.
#include "MavoClient/Bildadressen.hpp"

#include <cstring>

#include "MavoModel/SeriesKey.hpp"

namespace mavo::client {

namespace {

// Splits an address into what precedes its query and fragment, and those.
std::pair<std::string_view, std::string_view> teile(std::string_view adresse) {
  auto ende = adresse.find_first_of("?#");
  if (ende == std::string_view::npos) return {adresse, {}};
  return {adresse.substr(0, ende), adresse.substr(ende)};
}

std::string_view fragment(std::string_view hinten) {
  auto raute = hinten.find('#');
  return raute == std::string_view::npos ? std::string_view() : hinten.substr(raute);
}

}  // namespace

namespace Bildadressen {

bool istMediaID(std::string_view id) {
  if (id.size() != 64) return false;
  // No early exit: the loop over all 64 bytes runs as a few vector operations.
  bool gut = true;
  for (char c : id) {
    const auto u = static_cast<unsigned char>(c);
    gut &= (static_cast<unsigned>(u - '0') < 10u) | (static_cast<unsigned>(u - 'a') < 6u);
  }
  return gut;
}

Adresse film(const model::MediaID& id, const Adresse& basis) {
  return Bildbasis(basis, 0).film(id);
}
Adresse filmBreitbild(const model::MediaID& id, const Adresse& basis) {
  return Bildbasis(basis, 0).filmBreitbild(id);
}
Adresse serie(std::string_view key, const Adresse& basis) {
  return Bildbasis(basis, 0).serie(key);
}
Adresse serieBreitbild(std::string_view key, const Adresse& basis) {
  return Bildbasis(basis, 0).serieBreitbild(key);
}
Adresse folge(std::string_view serie, std::int64_t staffel, std::int64_t folge, const Adresse& basis) {
  return Bildbasis(basis, 0).folge(serie, staffel, folge);
}

Bilder fuer(const model::MediaItem& item, const Adresse& basis) {
  if (!item.kind.isEpisode()) return {film(item.id, basis), std::nullopt, filmBreitbild(item.id, basis)};
  const auto& e = *item.kind.episodeInfo;
  auto key = model::SeriesKey::make(e.series);
  return {folge(key, e.season, e.episode, basis), serie(key, basis), serieBreitbild(key, basis)};
}

}  // namespace Bildadressen

Bildbasis::Bildbasis(const Adresse& basis, std::int64_t version) {
  if (!basis) return;
  da_ = true;
  auto [pfad, hinten] = teile(*basis);
  vorn_ = pfad;
  if (vorn_.empty() || vorn_.back() != '/') vorn_ += '/';
  if (version >= 1)
    hinten_ = "?v=" + std::to_string(version) + std::string(fragment(hinten));
  else
    hinten_ = hinten;
  const std::string leer(64, '0');
  filmVorlage_ = *baue("artwork/movie/", leer, {});
  filmBreitVorlage_ = *baue("artwork/movie/", leer, "/backdrop");
}

Adresse Bildbasis::ausVorlage(const std::string& vorlage, const model::MediaID& id) const {
  std::string a = vorlage;
  std::memcpy(a.data() + vorn_.size() + std::string_view("artwork/movie/").size(), id.rawValue.data(), 64);
  return a;
}

Adresse Bildbasis::baue(std::string_view pfad, std::string_view id, std::string_view rest) const {
  std::string a;
  a.reserve(vorn_.size() + pfad.size() + id.size() + rest.size() + hinten_.size());
  a += vorn_;
  a += pfad;
  a += id;
  a += rest;
  a += hinten_;
  return a;
}

// A checked id has exactly the 64 characters the templates leave blank.
Adresse Bildbasis::film(const model::MediaID& id) const {
  if (!da_ || !Bildadressen::istMediaID(id.rawValue)) return std::nullopt;
  return ausVorlage(filmVorlage_, id);
}

Adresse Bildbasis::filmBreitbild(const model::MediaID& id) const {
  if (!da_ || !Bildadressen::istMediaID(id.rawValue)) return std::nullopt;
  return ausVorlage(filmBreitVorlage_, id);
}

std::pair<Adresse, Adresse> Bildbasis::filmUndBreitbild(const model::MediaID& id) const {
  if (!da_ || !Bildadressen::istMediaID(id.rawValue)) return {};
  return {ausVorlage(filmVorlage_, id), ausVorlage(filmBreitVorlage_, id)};
}

Adresse Bildbasis::serie(std::string_view key) const {
  if (!da_ || !model::SeriesKey::isSafeForFilename(key)) return std::nullopt;
  return baue("artwork/series/", key, {});
}

Adresse Bildbasis::serieBreitbild(std::string_view key) const {
  if (!da_ || !model::SeriesKey::isSafeForFilename(key)) return std::nullopt;
  return baue("artwork/series/", key, "/backdrop");
}

Adresse Bildbasis::folge(std::string_view serie, std::int64_t staffel, std::int64_t folge) const {
  if (!da_ || !model::SeriesKey::isSafeForFilename(serie)) return std::nullopt;
  return baue("artwork/episode/", serie, "/" + std::to_string(staffel) + "/" + std::to_string(folge));
}

Adresse mitStand(const Adresse& adresse, std::int64_t version) {
  if (!adresse || version < 1) return adresse;
  auto [vorn, hinten] = teile(*adresse);
  return std::string(vorn) + "?v=" + std::to_string(version) + std::string(fragment(hinten));
}

}  // namespace mavo::client
