// Work split into pieces that run on a few threads at once, the calling thread among them, for builders
// that would keep one core busy too long: the pieces and a sort over them. The caller takes pieces itself
// until none are left, so it never waits for a piece that nobody has started, however busy the helpers are.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace mavo::client {

// How many threads verteile uses at most, the calling one included: the cores, at most eight.
std::size_t teilfaeden();

// Calls stueck(0) … stueck(anzahl - 1), each once, on this thread and on up to teilfaeden() - 1 helper
// threads, and returns when all have returned; the first exception thrown is thrown here. Pieces may call
// verteile themselves.
void verteile(std::size_t anzahl, const std::function<void(std::size_t)>& stueck);

// The pieces of [0, anzahl) for verteile: about `je` elements each, the last one the rest.
inline std::size_t stueckzahl(std::size_t anzahl, std::size_t je) {
  return anzahl == 0 ? 0 : (anzahl + je - 1) / je;
}

// std::sort by a strict total order (no two elements equal), so the result is the one std::sort gives:
// parts sorted on several threads, then merged pairwise.
template <class T, class Vor>
void sortiereVerteilt(std::vector<T>& liste, Vor vor) {
  constexpr std::size_t mindestens = 8192;
  const std::size_t teile = std::min(teilfaeden(), liste.size() / mindestens);
  if (teile < 2) {
    std::sort(liste.begin(), liste.end(), vor);
    return;
  }
  std::vector<std::size_t> grenzen(teile + 1);
  for (std::size_t i = 0; i <= teile; ++i) grenzen[i] = liste.size() * i / teile;
  verteile(teile, [&](std::size_t t) {
    std::sort(liste.begin() + static_cast<std::ptrdiff_t>(grenzen[t]),
              liste.begin() + static_cast<std::ptrdiff_t>(grenzen[t + 1]), vor);
  });
  std::vector<T> puffer(liste.size());
  while (grenzen.size() > 2) {
    const std::size_t paare = (grenzen.size() - 1) / 2;
    verteile((grenzen.size()) / 2, [&](std::size_t p) {
      const auto a = static_cast<std::ptrdiff_t>(grenzen[2 * p]);
      if (p == paare) {  // an odd part left over: copied as it is
        std::copy(liste.begin() + a, liste.end(), puffer.begin() + a);
        return;
      }
      const auto m = static_cast<std::ptrdiff_t>(grenzen[2 * p + 1]);
      const auto e = static_cast<std::ptrdiff_t>(grenzen[2 * p + 2]);
      std::merge(liste.begin() + a, liste.begin() + m, liste.begin() + m, liste.begin() + e,
                 puffer.begin() + a, vor);
    });
    std::vector<std::size_t> neu;
    for (std::size_t i = 0; i < grenzen.size(); i += 2) neu.push_back(grenzen[i]);
    if (neu.back() != grenzen.back()) neu.push_back(grenzen.back());
    grenzen = std::move(neu);
    liste.swap(puffer);
  }
}

}  // namespace mavo::client
