// The localisation catalogue.
#include "MavoPlattform/Lokalisierung.hpp"

namespace mavo::plattform {

void Lokalisierung::trageEin(std::initializer_list<Katalogeintrag> eintraege) {
  std::lock_guard lock(sperre_);
  for (const auto& e : eintraege) texte_.insert_or_assign(std::string(e.schluessel), std::string(e.deutsch));
}

void Lokalisierung::trageEin(std::string_view schluessel, std::string_view deutsch) {
  trageEin({Katalogeintrag{schluessel, deutsch}});
}

std::string Lokalisierung::text(std::string_view schluessel) const {
  std::lock_guard lock(sperre_);
  auto it = texte_.find(schluessel);
  return it == texte_.end() ? std::string(schluessel) : it->second;
}

Lokalisierung& katalog() {
  static Lokalisierung einziger;
  return einziger;
}

std::string lokalisiert(std::string_view schluessel) {
  return katalog().text(schluessel);
}

}  // namespace mavo::plattform
