// Sort keys of the texts that one computation orders, made once per text and handed on to the sorts that
// order by the same text again; and the stable sort by such keys that every list shown to the user goes
// through.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "MavoPlattform/Textvergleich.hpp"

namespace mavo::client {

// A collation key with its first eight bytes as a number: most comparisons end there, without touching the
// rest of the key in memory. Keys hold no zero byte, so padding a short key with zeros keeps the order.
struct Kollationsschluessel {
  std::uint64_t anfang = 0;
  std::string_view ganz;

  static Kollationsschluessel aus(std::string_view schluessel);
  friend bool operator<(const Kollationsschluessel& a, const Kollationsschluessel& b) {
    return a.anfang != b.anfang ? a.anfang < b.anfang : a.ganz < b.ganz;
  }
  friend bool operator==(const Kollationsschluessel& a, const Kollationsschluessel& b) {
    return a.anfang == b.anfang && a.ganz == b.ganz;
  }
};

// Keys of one list, made in list order and kept side by side in one buffer; for texts that rarely recur.
class Schluesselreihe {
 public:
  explicit Schluesselreihe(std::size_t anzahl);
  // Room for `anzahl` more keys, so a long list is not copied while it grows.
  void reserviere(std::size_t anzahl);
  void fuegeHinzu(std::string_view text);
  // Valid once every key has been added.
  Kollationsschluessel operator[](std::size_t i) const;

 private:
  plattform::Textvergleich vergleich_;
  std::string puffer_;
  std::vector<std::size_t> enden_;
};

// Sorts `liste` stably by `vor(schluesselA, a, schluesselB, b)`, the keys given beside the elements and
// put into the same order.
template <class T, class K, class Vor>
void sortiereNachSchluesseln(std::vector<T>& liste, std::vector<K>& schluessel, Vor&& vor) {
  struct Platz {
    K schluessel;
    std::uint32_t index;
  };
  if (liste.size() < 2) return;
  std::vector<Platz> plaetze;
  plaetze.reserve(liste.size());
  for (std::size_t i = 0; i < liste.size(); ++i)
    plaetze.push_back({schluessel[i], static_cast<std::uint32_t>(i)});
  // Equal elements by their place: as stable as stable_sort, without its buffer.
  std::sort(plaetze.begin(), plaetze.end(), [&](const Platz& a, const Platz& b) {
    if (vor(a.schluessel, liste[a.index], b.schluessel, liste[b.index])) return true;
    if (vor(b.schluessel, liste[b.index], a.schluessel, liste[a.index])) return false;
    return a.index < b.index;
  });
  // Put the elements in place along the cycles of the permutation: no second list of big elements.
  std::vector<bool> fertig(liste.size(), false);
  for (std::size_t anfang = 0; anfang < liste.size(); ++anfang) {
    schluessel[anfang] = std::move(plaetze[anfang].schluessel);
    if (fertig[anfang] || plaetze[anfang].index == anfang) continue;
    T gehalten = std::move(liste[anfang]);
    std::size_t ziel = anfang;
    while (plaetze[ziel].index != anfang) {
      liste[ziel] = std::move(liste[plaetze[ziel].index]);
      fertig[ziel] = true;
      ziel = plaetze[ziel].index;
    }
    liste[ziel] = std::move(gehalten);
    fertig[ziel] = true;
  }
}

// The same with the keys made by schluessel(element), once per element in list order.
template <class T, class Schluessel, class Vor>
void sortiereNachSchluessel(std::vector<T>& liste, Schluessel&& schluessel, Vor&& vor) {
  using K = std::decay_t<decltype(schluessel(liste.front()))>;
  if (liste.size() < 2) return;
  std::vector<K> schluesselliste;
  schluesselliste.reserve(liste.size());
  for (const auto& e : liste) schluesselliste.push_back(schluessel(e));
  sortiereNachSchluesseln(liste, schluesselliste, std::forward<Vor>(vor));
}

}  // namespace mavo::client
