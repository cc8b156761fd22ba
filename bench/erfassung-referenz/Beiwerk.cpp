// Episode titles left after the series name, short extras such as samples and trailers, and the numbers of
// extras and parts.
#include <cmath>
#include <unordered_set>

#include "Intern.hpp"

namespace mavo::erfassung::referenz {

using namespace detail;

namespace {

const std::unordered_set<std::u16string>& beiwerkWoerter() {
  static const std::unordered_set<std::u16string> woerter{u"sample",  u"samples",  u"trailer", u"trailers",
                                                          u"preview", u"previews", u"teaser",  u"proof",
                                                          u"rarbg",   u"etrg",     u"intro",   u"outro"};
  return woerter;
}

}  // namespace

namespace detail {

std::optional<U> folgentitelRest(const U& dateiname, const U& serie) {
  U t = movieTitleAndYear(normalize(ohneEndung(dateiname))).titel;
  U a = vergleichsformOhneEndung(t);
  // A series name is no file name: "Mr. Robot" has no extension to lose.
  U s = vergleichsformOhneEndung(serie);
  if (s.isEmpty() || !a.startsWith(s)) return std::nullopt;
  std::int64_t noetig = zeichenAnzahl(s);
  if (noetig >= zeichenAnzahl(a)) return std::nullopt;

  auto w = woerter(t);
  std::size_t weg = 0;
  std::int64_t gedeckt = 0;
  while (gedeckt < noetig && weg < w.size()) gedeckt += zeichenAnzahl(vergleichsformOhneEndung(w[weg++]));
  U rest = cleanup(verbunden(w, weg, w.size()));
  if (rest.isEmpty()) return std::nullopt;
  return rest;
}

}  // namespace detail

std::optional<std::string> FilenameParser::folgentitelRest(std::string_view dateiname,
                                                           std::string_view serie) {
  auto r = detail::folgentitelRest(uni(dateiname), uni(serie));
  if (!r) return std::nullopt;
  return utf8(*r);
}

bool FilenameParser::istKurzesBeiwerk(std::string_view name, std::optional<double> duration) {
  if (!duration || std::isnan(*duration) || !(*duration > 0) || *duration > 180) return false;
  auto& woerter = beiwerkWoerter();
  for (const auto& teil : alphanumerischeTeile(ohneEndung(uni(name)))) {
    U k = klein(teil);
    if (woerter.count(std::u16string(k.getBuffer(), static_cast<std::size_t>(k.length())))) return true;
  }
  return false;
}

std::optional<std::int64_t> FilenameParser::bonusNummer(std::string_view name) {
  static const Muster bonus(uR"re((?i)(extra|bonus|featurette|episode|teil|part)[\s._-]*(\d{1,3}))re");
  U stamm = ohneEndung(uni(name));
  Suche s(bonus, stamm);
  if (!s.finde()) return std::nullopt;
  return wandle(s.gruppe(2));
}

std::optional<std::int64_t> FilenameParser::ersteZahl(std::string_view in) {
  static const Muster zahl(uR"re((\d{1,4}))re");
  U stamm = ohneEndung(uni(in));
  Suche s(zahl, stamm);
  while (s.finde())
    if (auto n = wandle(s.gruppe(1)); n && *n >= 1 && *n <= 999) return n;
  return std::nullopt;
}

}  // namespace mavo::erfassung::referenz
