// Navigation targets: made from a tile's target, compared and hashed field by field.
#include "MavoClient/Ziel.hpp"

#include <cstdint>
#include <string_view>

#include "MavoModel/Json.hpp"

namespace mavo::client {

namespace {

// Turns a tile's target into a value that names what to open, and lets such values be read,
// compared and used as hash keys. Series and films are reduced to their id, while genre, epoch and
// box set are copied whole. The case and the payload are set together by the factories, and the
// accessors and the hash rely on that pairing.
Ziel ausZiel(const ShelfEntry::Target& t) {
  switch (t.art()) {
    case ShelfEntry::Target::Art::series:
      return Ziel::serie(t.series()->id);
    case ShelfEntry::Target::Art::movie:
      return Ziel::film(t.movie()->id);
    case ShelfEntry::Target::Art::genre:
      return Ziel::genre(*t.genre());
    case ShelfEntry::Target::Art::epoch:
      return Ziel::epoche(*t.epoch());
    case ShelfEntry::Target::Art::boxSet:
      return Ziel::sammlung(*t.boxSet());
  }
  return Ziel::genre(std::string());
}

void mische(std::size_t& h, std::size_t wert) {
  // The shifts of the running hash make the order of the fields count, so swapping from and to
  // generally gives another hash.
  h ^= wert + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
}

}  // namespace

Ziel::Ziel(const ShelfEntry& eintrag) : Ziel(ausZiel(eintrag.target)) {}

const model::MediaID* Ziel::film() const noexcept {
  return fall_ == Fall::film ? std::get_if<model::MediaID>(&nutzlast_) : nullptr;
}
const std::string* Ziel::serie() const noexcept {
  // A series and a genre both hold a std::string, so the variant alone cannot tell them apart and
  // the case has to be checked; an epoch or a box set is known by its type.
  return fall_ == Fall::serie ? std::get_if<std::string>(&nutzlast_) : nullptr;
}
const std::string* Ziel::genre() const noexcept {
  return fall_ == Fall::genre ? std::get_if<std::string>(&nutzlast_) : nullptr;
}
const model::Epoch* Ziel::epoche() const noexcept {
  return std::get_if<model::Epoch>(&nutzlast_);
}
const model::BoxSet* Ziel::sammlung() const noexcept {
  return std::get_if<model::BoxSet>(&nutzlast_);
}

// The case's position, then each payload field in order; a box set's kind by its raw text.
std::size_t Ziel::hash() const noexcept {
  // Starting from the case keeps a series and a genre with the same text from sharing a hash by
  // construction.
  std::size_t h = std::hash<int>()(static_cast<int>(fall_));
  const auto text = [&](std::string_view s) { mische(h, std::hash<std::string_view>()(s)); };
  const auto zahl = [&](std::int64_t z) { mische(h, std::hash<std::int64_t>()(z)); };
  // Equal targets must hash alike, so only fields that equality compares may go in here; leaving
  // one out would merely cause more collisions.
  switch (fall_) {
    case Fall::film:
      // The pointer is not null here, since the switch has already matched the case.
      text(film()->rawValue);
      break;
    case Fall::serie:
    case Fall::genre:
      text(std::get<std::string>(nutzlast_));
      break;
    case Fall::epoche:
      text(epoche()->id);
      zahl(epoche()->from);
      zahl(epoche()->to);
      break;
    case Fall::sammlung:
      text(model::rawValue(sammlung()->kind));
      text(sammlung()->name);
      zahl(sammlung()->count);
      break;
  }
  return h;
}

// The names are string literals, so the pointer stays valid for the whole run and must not be
// freed.
const char* name(Ziel::Fall fall) {
  switch (fall) {
    case Ziel::Fall::film:
      return "film";
    case Ziel::Fall::serie:
      return "serie";
    case Ziel::Fall::genre:
      return "genre";
    case Ziel::Fall::epoche:
      return "epoche";
    case Ziel::Fall::sammlung:
      return "sammlung";
  }
  return "";
}

}  // namespace mavo::client
