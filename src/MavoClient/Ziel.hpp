// `Ziel`: what a page of the library window opens — a title, a series, a genre, an epoch or a box set —
// named by value without holding the data, so the same target stays valid across reloads of the library.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <variant>

#include "MavoClient/Shelf.hpp"
#include "MavoModel/BoxSet.hpp"
#include "MavoModel/Epoch.hpp"
#include "MavoModel/Identifiers.hpp"

namespace mavo::client {

class Ziel {
 public:
  // In declaration order; the position takes part in the hash.
  enum class Fall { film, serie, genre, epoche, sammlung };

  // One media file: a film or a single episode.
  static Ziel film(model::MediaID id) { return Ziel(Fall::film, std::move(id)); }
  // A series by its series key.
  static Ziel serie(std::string schluessel) { return Ziel(Fall::serie, std::move(schluessel)); }
  // A genre by its name as the library gives it.
  static Ziel genre(std::string name) { return Ziel(Fall::genre, std::move(name)); }
  static Ziel epoche(model::Epoch epoche) { return Ziel(Fall::epoche, std::move(epoche)); }
  static Ziel sammlung(model::BoxSet sammlung) { return Ziel(Fall::sammlung, std::move(sammlung)); }

  // What choosing the tile opens; an episode tile opens the episode itself, not its series.
  explicit Ziel(const ShelfEntry& eintrag);

  Fall fall() const noexcept { return fall_; }
  // The payload of the case, or nullptr for another case.
  const model::MediaID* film() const noexcept;
  const std::string* serie() const noexcept;
  const std::string* genre() const noexcept;
  const model::Epoch* epoche() const noexcept;
  const model::BoxSet* sammlung() const noexcept;

  // Same case and equal payloads (a box set by kind, name and count; an epoch by id, from and to).
  bool operator==(const Ziel&) const = default;

  std::size_t hash() const noexcept;

 private:
  using Nutzlast = std::variant<model::MediaID, std::string, model::Epoch, model::BoxSet>;
  Ziel(Fall fall, Nutzlast nutzlast) : fall_(fall), nutzlast_(std::move(nutzlast)) {}

  Fall fall_;
  Nutzlast nutzlast_;
};

// The name of a case, as written in code ("sammlung").
const char* name(Ziel::Fall fall);

}  // namespace mavo::client

template <>
struct std::hash<mavo::client::Ziel> {
  std::size_t operator()(const mavo::client::Ziel& z) const noexcept { return z.hash(); }
};
