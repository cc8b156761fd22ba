// The catalogue text formatter: one scanner for the placeholders serves both the check and the filling in.
#include "MavoPlattform/Formatierung.hpp"

namespace mavo::plattform {

namespace {

// One piece of a text: either literal text or a placeholder for argument `nummer` (1-based).
struct Stueck {
  std::string_view text;  // the literal, or the placeholder as written
  bool istPlatzhalter = false;
  Platzhalterart art = Platzhalterart::zahl;
  std::size_t nummer = 0;
};

// Reads a placeholder at muster[i] == '%'; the length read (0: no placeholder) and what it asks for.
std::size_t liesPlatzhalter(std::string_view muster, std::size_t i, std::size_t& nummer,
                            Platzhalterart& art) {
  std::size_t j = i + 1;
  nummer = 0;
  // An optional position "n$", n from 1 on.
  std::size_t k = j;
  std::size_t n = 0;
  while (k < muster.size() && muster[k] >= '0' && muster[k] <= '9' && n < 1000)
    n = n * 10 + (muster[k++] - '0');
  if (k > j && k < muster.size() && muster[k] == '$' && n > 0) {
    nummer = n;
    j = k + 1;
  }
  auto rest = muster.substr(j);
  if (rest.starts_with("lld")) {
    art = Platzhalterart::zahl;
    return j + 3 - i;
  }
  if (rest.starts_with("@")) {
    art = Platzhalterart::text;
    return j + 1 - i;
  }
  return 0;
}

// Walks the text and hands each piece to `f`; "%%" arrives as the literal "%".
template <class F>
void zerlege(std::string_view muster, F&& f) {
  std::size_t naechste = 1;  // the argument a placeholder without position takes
  std::size_t anfang = 0;
  std::size_t i = 0;
  while (i < muster.size()) {
    if (muster[i] != '%') {
      ++i;
      continue;
    }
    if (i + 1 < muster.size() && muster[i + 1] == '%') {
      if (i > anfang) f(Stueck{muster.substr(anfang, i - anfang)});
      f(Stueck{muster.substr(i, 1)});
      i += 2;
      anfang = i;
      continue;
    }
    std::size_t nummer = 0;
    Platzhalterart art{};
    std::size_t laenge = liesPlatzhalter(muster, i, nummer, art);
    if (laenge == 0) {
      ++i;
      continue;
    }
    if (i > anfang) f(Stueck{muster.substr(anfang, i - anfang)});
    if (nummer == 0) nummer = naechste++;
    f(Stueck{muster.substr(i, laenge), true, art, nummer});
    i += laenge;
    anfang = i;
  }
  if (anfang < muster.size()) f(Stueck{muster.substr(anfang)});
}

}  // namespace

std::optional<std::vector<Platzhalterart>> platzhalter(std::string_view muster) {
  std::vector<std::optional<Platzhalterart>> arten;
  bool widerspruch = false;
  zerlege(muster, [&](const Stueck& s) {
    if (!s.istPlatzhalter) return;
    if (arten.size() < s.nummer) arten.resize(s.nummer);
    auto& a = arten[s.nummer - 1];
    if (a && *a != s.art) widerspruch = true;
    a = s.art;
  });
  if (widerspruch) return std::nullopt;
  std::vector<Platzhalterart> aus;
  aus.reserve(arten.size());
  for (const auto& a : arten) {
    if (!a) return std::nullopt;
    aus.push_back(*a);
  }
  return aus;
}

std::string formatiere(std::string_view muster, std::span<const Formatwert> werte) {
  std::string aus;
  aus.reserve(muster.size() + 16);
  zerlege(muster, [&](const Stueck& s) {
    if (!s.istPlatzhalter) {
      aus += s.text;
    } else if (s.nummer > werte.size()) {
      aus += s.text;
    } else if (const auto* zahl = std::get_if<std::int64_t>(&werte[s.nummer - 1])) {
      aus += std::to_string(*zahl);
    } else {
      aus += std::get<std::string>(werte[s.nummer - 1]);
    }
  });
  return aus;
}

std::string formatiere(std::string_view muster, std::initializer_list<Formatwert> werte) {
  return formatiere(muster, std::span<const Formatwert>(werte.begin(), werte.size()));
}

}  // namespace mavo::plattform
