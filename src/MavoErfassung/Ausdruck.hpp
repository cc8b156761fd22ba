// The parser's regular expressions as small combinators over UTF-8: each element takes the text, a position
// and what must follow, and backtracks as ICU's engine does (greedy and lazy repetition, alternatives left to
// right, groups, anchors, look-ahead). The patterns are written once, compiled inline, and need no ICU texts.
#pragma once

#include <array>
#include <cstddef>
#include <tuple>
#include <utility>

#include "MavoErfassung/Zeichen.hpp"

namespace mavo::erfassung::detail::ausdruck {

constexpr std::size_t keine = Sicht::npos;

// One match: where it lies and where its groups lie (byte offsets; `keine` for a group that took no part).
struct Treffer {
  explicit Treffer(Sicht t) : text(t) { gruppen.fill({keine, keine}); }
  Sicht text;
  std::size_t anfang = keine, ende = keine;
  std::array<std::pair<std::size_t, std::size_t>, 8> gruppen;
  bool beteiligt(int g) const { return gruppen[static_cast<std::size_t>(g)].first != keine; }
  std::size_t anfangVon(int g) const { return gruppen[static_cast<std::size_t>(g)].first; }
  std::size_t endeVon(int g) const { return gruppen[static_cast<std::size_t>(g)].second; }
  Sicht gruppe(int g) const {
    if (!beteiligt(g)) return {};
    return text.substr(anfangVon(g), endeVon(g) - anfangVon(g));
  }
};

// ---- Elements --------------------------------------------------------------------------------------------

// One code point of a class.
template <class P>
struct Klasse {
  P p;
  template <class W>
  bool operator()(Treffer& t, std::size_t i, W&& weiter) const {
    if (i >= t.text.size()) return false;
    std::size_t n;
    char32_t c = cpAn(t.text, i, n);
    return p(c) && weiter(n);
  }
};
template <class P>
constexpr Klasse<P> klasse(P p) {
  return {p};
}

// A class repeated min to max times (max < 0: no limit), greedy or lazy.
template <class P, bool Gierig>
struct Wiederholung {
  P p;
  int min, max;
  template <class W>
  bool operator()(Treffer& t, std::size_t i, W&& weiter) const {
    const Sicht s = t.text;
    std::size_t e = i;
    int n = 0;
    if constexpr (Gierig) {
      while ((max < 0 || n < max) && e < s.size()) {
        std::size_t naechstes;
        if (!p(cpAn(s, e, naechstes))) break;
        e = naechstes;
        ++n;
      }
      for (;;) {
        if (n >= min && weiter(e)) return true;
        if (n <= min) return false;
        e = cpVor(s, e);
        --n;
      }
    } else {
      for (;;) {
        if (n >= min && weiter(e)) return true;
        if ((max >= 0 && n >= max) || e >= s.size()) return false;
        std::size_t naechstes;
        if (!p(cpAn(s, e, naechstes))) return false;
        e = naechstes;
        ++n;
      }
    }
  }
};
template <class P>
constexpr Wiederholung<P, true> mal(P p, int min, int max) {
  return {p, min, max};
}
template <class P>
constexpr Wiederholung<P, false> malFaul(P p, int min, int max) {
  return {p, min, max};
}

// A literal, case-sensitive.
struct Wort {
  Sicht w;
  template <class W>
  bool operator()(Treffer& t, std::size_t i, W&& weiter) const {
    return t.text.substr(i).substr(0, w.size()) == w && weiter(i + w.size());
  }
};
constexpr Wort wort(Sicht w) {
  return {w};
}

// A literal of lower-case ASCII letters, without regard to case.
struct WortOhneFall {
  Sicht w;
  template <class W>
  bool operator()(Treffer& t, std::size_t i, W&& weiter) const {
    std::size_t e = passtOhneFall(t.text, i, w);
    return e != keine && weiter(e);
  }
};
constexpr WortOhneFall wortOhneFall(Sicht w) {
  return {w};
}

// A sequence.
template <class... E>
struct Folge {
  std::tuple<E...> teile;
  template <std::size_t K, class W>
  bool ab(Treffer& t, std::size_t i, W& weiter) const {
    if constexpr (K == sizeof...(E)) {
      return weiter(i);
    } else {
      return std::get<K>(teile)(t, i, [&](std::size_t j) { return ab<K + 1>(t, j, weiter); });
    }
  }
  template <class W>
  bool operator()(Treffer& t, std::size_t i, W&& weiter) const {
    return ab<0>(t, i, weiter);
  }
};
template <class... E>
constexpr Folge<E...> folge(E... e) {
  return {{e...}};
}

// Alternatives, tried left to right.
template <class... E>
struct Oder {
  std::tuple<E...> teile;
  template <class W>
  bool operator()(Treffer& t, std::size_t i, W&& weiter) const {
    return std::apply([&](const auto&... e) { return (e(t, i, weiter) || ...); }, teile);
  }
};
template <class... E>
constexpr Oder<E...> oder(E... e) {
  return {{e...}};
}

// Optional, greedy.
template <class E>
struct Vielleicht {
  E e;
  template <class W>
  bool operator()(Treffer& t, std::size_t i, W&& weiter) const {
    return e(t, i, weiter) || weiter(i);
  }
};
template <class E>
constexpr Vielleicht<E> vielleicht(E e) {
  return {e};
}

// A capturing group; on backtracking it gives back what it held before.
template <int N, class E>
struct Gruppe {
  E e;
  template <class W>
  bool operator()(Treffer& t, std::size_t i, W&& weiter) const {
    return e(t, i, [&](std::size_t j) {
      auto vorher = t.gruppen[N];
      t.gruppen[N] = {i, j};
      if (weiter(j)) return true;
      t.gruppen[N] = vorher;
      return false;
    });
  }
};
template <int N, class E>
constexpr Gruppe<N, E> gruppe(E e) {
  return {e};
}

// ^ (the text's start), $ (its end, or before a line terminator that ends it), \b.
struct Anfang {
  template <class W>
  bool operator()(Treffer&, std::size_t i, W&& weiter) const {
    return i == 0 && weiter(i);
  }
};
struct Ende {
  template <class W>
  bool operator()(Treffer& t, std::size_t i, W&& weiter) const {
    return istEnde(t.text, i) && weiter(i);
  }
};
struct Grenze {
  template <class W>
  bool operator()(Treffer& t, std::size_t i, W&& weiter) const {
    return istWortgrenze(t.text, i) && weiter(i);
  }
};
constexpr Anfang anfang{};
constexpr Ende ende{};
constexpr Grenze grenze{};

// (?=…) and (?!…)
template <class E, bool Soll>
struct Vorschau {
  E e;
  template <class W>
  bool operator()(Treffer& t, std::size_t i, W&& weiter) const {
    bool passt = e(t, i, [](std::size_t) { return true; });
    return passt == Soll && weiter(i);
  }
};
template <class E>
constexpr Vorschau<E, true> davor(E e) {
  return {e};
}
template <class E>
constexpr Vorschau<E, false> nichtDavor(E e) {
  return {e};
}

// ---- Classes ---------------------------------------------------------------------------------------------

constexpr auto ziffer = [](char32_t c) { return istZiffer(c); };            // \d
constexpr auto asciiZiffer = [](char32_t c) { return istAsciiZiffer(c); };  // [0-9]
constexpr auto leerraum = [](char32_t c) { return istLeerraum(c); };        // \s
constexpr auto trenner = [](char32_t c) {                                   // [\s._-]
  return c == '.' || c == '_' || c == '-' || istLeerraum(c);
};
constexpr auto beliebig = [](char32_t c) { return !istZeilenende(c); };  // .
template <char... Z>
constexpr auto eines = [](char32_t c) { return ((c == static_cast<char32_t>(Z)) || ...); };
template <char... Z>
constexpr auto keines = [](char32_t c) { return ((c != static_cast<char32_t>(Z)) && ...); };

// The words that name a season, matched without regard to case.
constexpr auto staffelwort =
    oder(wortOhneFall("season"), wortOhneFall("staffel"), wortOhneFall("series"), wortOhneFall("serie"));

// ---- Searching -------------------------------------------------------------------------------------------

// The leftmost match at or after byte `ab`. With a table of first bytes and a finer test, only positions they
// accept are tried: the caller vouches that no match can begin elsewhere (the text's end is always tried).
constexpr auto ueberall = [](Sicht, std::size_t) { return true; };

// The first bytes a match may begin with; never a continuation byte.
using Bytetafel = std::array<bool, 256>;
template <class P>
constexpr Bytetafel bytetafel(P p) {
  Bytetafel t{};
  for (int b = 0; b < 256; ++b)
    t[static_cast<std::size_t>(b)] = (b & 0xC0) != 0x80 && p(static_cast<unsigned char>(b));
  return t;
}
constexpr Bytetafel alleBytes = bytetafel([](unsigned char) { return true; });

// \b may hold before a word character at byte i: the byte before it is no ASCII word character.
inline bool wortanfang(Sicht s, std::size_t i) {
  if (i == 0) return true;
  auto b = static_cast<unsigned char>(s[i - 1]);
  return b >= 0x80 || !(istAsciiAlnum(b) || b == '_');
}

template <class M, class F = decltype(ueberall)>
bool suche(const M& m, Treffer& t, std::size_t ab = 0, const Bytetafel& tafel = alleBytes,
           F fein = ueberall) {
  const Sicht s = t.text;
  for (std::size_t i = ab;; i = cpNach(s, i)) {
    // Skip to the next position whose first byte the table holds and that the finer test accepts.
    while (i < s.size() && !(tafel[static_cast<unsigned char>(s[i])] && fein(s, i))) ++i;
    std::size_t e = keine;
    if (m(t, i, [&](std::size_t j) {
          e = j;
          return true;
        })) {
      t.anfang = i;
      t.ende = e;
      return true;
    }
    if (i >= s.size()) return false;
  }
}

// A match that begins at the text's start (for patterns anchored with ^, which can begin nowhere else).
template <class M>
bool passtAmAnfang(const M& m, Treffer& t) {
  std::size_t e = keine;
  if (!m(t, 0, [&](std::size_t j) {
        e = j;
        return true;
      }))
    return false;
  t.anfang = 0;
  t.ende = e;
  return true;
}

// The next match after the last one, without overlap (an empty match moves on by one character).
template <class M>
bool naechster(const M& m, Treffer& t) {
  if (t.ende == keine) return suche(m, t, 0);
  std::size_t ab = t.ende;
  if (t.ende == t.anfang) {
    if (ab >= t.text.size()) return false;
    ab = cpNach(t.text, ab);
  }
  t.gruppen.fill({keine, keine});
  return suche(m, t, ab);
}

}  // namespace mavo::erfassung::detail::ausdruck
