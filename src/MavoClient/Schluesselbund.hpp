// Sort keys of the texts that one computation orders, made once per text and shared by its sorts; and the
// stable sort by such keys that every list shown to the user goes through.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "MavoPlattform/Textvergleich.hpp"

namespace mavo::client {

class Schluesselbund {
 public:
  // The collation key of the text (case-insensitive, current locale); the reference stays valid for the
  // life of the bund.
  const std::string& operator()(std::string_view text);

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
  };
  plattform::Textvergleich vergleich_;
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> memo_;
};

// Sorts `liste` stably by `vor(a, b)`, given the keys first: schluessel(i) is computed once per element
// (in list order) and handed to vor as the elements' keys.
template <class T, class Schluessel, class Vor>
void sortiereNachSchluessel(std::vector<T>& liste, Schluessel&& schluessel, Vor&& vor) {
  using K = std::decay_t<decltype(schluessel(liste.front()))>;
  struct Platz {
    K schluessel;
    std::uint32_t index;
  };
  if (liste.size() < 2) return;
  std::vector<Platz> plaetze;
  plaetze.reserve(liste.size());
  for (std::size_t i = 0; i < liste.size(); ++i)
    plaetze.push_back({schluessel(liste[i]), static_cast<std::uint32_t>(i)});
  std::stable_sort(plaetze.begin(), plaetze.end(), [&](const Platz& a, const Platz& b) {
    return vor(a.schluessel, liste[a.index], b.schluessel, liste[b.index]);
  });
  std::vector<T> sortiert;
  sortiert.reserve(liste.size());
  for (const auto& p : plaetze) sortiert.push_back(std::move(liste[p.index]));
  liste = std::move(sortiert);
}

}  // namespace mavo::client
