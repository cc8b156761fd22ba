// Equality of the large values the client model holds, with the verdict of their own operator==. Two copies
// of a large library compared element by element wait on memory far more than they compute, so long lists
// and tables are compared in parts on a few threads at once; small values are compared as they are.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <map>
#include <vector>

#include "MavoClient/Teilarbeit.hpp"
#include "MavoModel/Details.hpp"

namespace mavo::client::gleichheit {

// Elements a part holds at least, and parts at most.
inline constexpr std::size_t jeFaden = 4096;
inline constexpr std::size_t hoechstensFaeden = 4;
// Elements between two looks at whether another part already found a difference.
inline constexpr std::size_t jeBlick = 256;

// Whether `teil(von, bis, anders)` holds for every part of [0, n), the parts run by verteile; a part that
// finds a difference sets `anders`, and the others stop at their next look at it.
template <class Teil>
bool inTeilen(std::size_t n, const Teil& teil) {
  std::atomic<bool> anders{false};
  const std::size_t teile = std::clamp<std::size_t>(n / jeFaden, 1, hoechstensFaeden);
  if (teile == 1) return teil(std::size_t{0}, n, anders);
  verteile(teile, [&](std::size_t i) {
    if (!teil(n * i / teile, n * (i + 1) / teile, anders)) anders.store(true, std::memory_order_relaxed);
  });
  return !anders.load();
}

// Whether gleichAn(i) for every i in [von, bis); stops early (with true) once `anders` is set.
template <class GleichAn>
bool teilGleich(std::size_t von, std::size_t bis, const std::atomic<bool>& anders, const GleichAn& gleichAn) {
  for (std::size_t i = von; i < bis;) {
    const auto blick = std::min(bis, i + jeBlick);
    for (; i < blick; ++i)
      if (!gleichAn(i)) return false;
    if (anders.load(std::memory_order_relaxed)) return true;
  }
  return true;
}

// Anything else: its own operator==.
template <class T>
bool gleich(const T& a, const T& b) {
  return a == b;
}

// The verdict of std::vector's operator==: the same length and equal elements in order.
template <class T, class A>
bool gleich(const std::vector<T, A>& a, const std::vector<T, A>& b) {
  if (a.size() != b.size()) return false;
  return inTeilen(a.size(), [&](std::size_t von, std::size_t bis, const std::atomic<bool>& anders) {
    return teilGleich(von, bis, anders, [&](std::size_t i) { return a[i] == b[i]; });
  });
}

// The verdict of std::map's operator==: the same size and equal (key, value) pairs in order.
template <class K, class V, class C, class A>
bool gleich(const std::map<K, V, C, A>& a, const std::map<K, V, C, A>& b) {
  if (a.size() != b.size()) return false;
  const auto n = a.size();
  if (n < 2 * jeFaden) return a == b;
  // Walking a tree is one chain of loads: each table is walked on a thread of its own into a list of its
  // pairs, and the lists are compared in parts.
  using Paar = typename std::map<K, V, C, A>::value_type;
  std::vector<const Paar*> x, y;
  const auto sammle = [n](const std::map<K, V, C, A>& tabelle, std::vector<const Paar*>& aus) {
    aus.reserve(n);
    for (const auto& p : tabelle) aus.push_back(&p);
  };
  verteile(2, [&](std::size_t i) { i == 0 ? sammle(a, x) : sammle(b, y); });
  return inTeilen(n, [&](std::size_t von, std::size_t bis, const std::atomic<bool>& anders) {
    return teilGleich(von, bis, anders, [&](std::size_t i) { return *x[i] == *y[i]; });
  });
}

// The verdict of StoredFacts' operator==, table by table.
inline bool gleich(const model::StoredFacts& a, const model::StoredFacts& b) {
  // Any field added to the facts must be compared here as well.
  static_assert(sizeof(model::StoredFacts) == 2 * sizeof(std::map<std::string, model::TitleFacts>));
  return gleich(a.series, b.series) && gleich(a.movies, b.movies);
}

// Whether a value is large enough to be worth a thread: to compare in parts or to free elsewhere.
template <class T>
bool gross(const T&) {
  return false;
}
template <class T, class A>
bool gross(const std::vector<T, A>& v) {
  return v.size() >= jeFaden;
}
template <class K, class V, class C, class A>
bool gross(const std::map<K, V, C, A>& m) {
  return m.size() >= jeFaden;
}
inline bool gross(const model::StoredFacts& f) {
  return f.series.size() + f.movies.size() >= jeFaden;
}

}  // namespace mavo::client::gleichheit
