// Episode titles left after the series name, short extras such as samples and trailers, and the numbers of
// extras and parts.
#include <cmath>

#include "MavoErfassung/Ausdruck.hpp"
#include "MavoErfassung/Intern.hpp"

namespace mavo::erfassung {

namespace detail {

// Gets an episode's title by removing the series name from the front of its file name, recognises
// short extras by length and word, and reads the numbers of extras and parts. The public methods
// wrap their input in Eingabe first and work on the name without its extension. The title is found
// by comparing folded forms, but cut from the original words, so its spelling survives.
std::optional<std::string> folgentitelRest(Sicht dateiname, Sicht serie) {
  std::string t = movieTitleAndYear(normalize(ohneEndung(dateiname))).titel;
  std::string a = vergleichsformOhneEndung(t);
  // A series name is no file name: "Mr. Robot" has no extension to lose.
  std::string s = vergleichsformOhneEndung(serie);
  // An empty form would be a prefix of every name, hence its own test.
  if (s.empty() || a.compare(0, s.size(), s) != 0) return std::nullopt;
  std::int64_t noetig = zeichenAnzahl(s);
  if (noetig >= zeichenAnzahl(a)) return std::nullopt;

  auto w = woerter(t);
  std::size_t weg = 0;
  // Whole words are dropped until their folded lengths cover the series name. If it needs 7 and
  // the words count 2, 5 and 6, the first two go and the third remains; a word covered only in
  // part goes entirely.
  std::int64_t gedeckt = 0;
  while (gedeckt < noetig && weg < w.size()) gedeckt += zeichenAnzahl(vergleichsformOhneEndung(w[weg++]));
  std::string rest = cleanup(verbunden(w, weg, w.size()));
  if (rest.empty()) return std::nullopt;
  return rest;
}

}  // namespace detail

using detail::Eingabe;
using detail::Sicht;
using namespace detail::ausdruck;

namespace {

const detail::Wortliste& beiwerkWoerter() {
  static const detail::Wortliste woerter{"sample", "samples", "trailer", "trailers", "preview", "previews",
                                         "teaser", "proof",   "rarbg",   "etrg",     "intro",   "outro"};
  return woerter;
}

}  // namespace

std::optional<std::string> FilenameParser::folgentitelRest(std::string_view dateiname,
                                                           std::string_view serie) {
  return detail::folgentitelRest(Eingabe(dateiname), Eingabe(serie));
}

bool FilenameParser::istKurzesBeiwerk(std::string_view name, std::optional<double> duration) {
  // An unknown length answers false, since the word alone is not enough; exactly 180 still counts
  // as short.
  if (!duration || std::isnan(*duration) || !(*duration > 0) || *duration > 180) return false;
  Eingabe gueltig(name);
  auto& woerter = beiwerkWoerter();
  for (Sicht teil : detail::alphanumerischeTeile(detail::ohneEndung(gueltig)))
    if (woerter.enthaeltKlein(teil)) return true;
  return false;
}

std::optional<std::int64_t> FilenameParser::bonusNummer(std::string_view name) {
  // Separators may be missing or repeated: "Extra3" gives 3 and "Bonus - 12" gives 12.
  static constexpr auto bonus =
      folge(oder(wortOhneFall("extra"), wortOhneFall("bonus"), wortOhneFall("featurette"),
                 wortOhneFall("episode"), wortOhneFall("teil"), wortOhneFall("part")),
            mal(trenner, 0, -1), gruppe<2>(mal(ziffer, 1, 3)));
  Eingabe gueltig(name);
  Treffer t(detail::ohneEndung(gueltig));
  if (!suche(bonus, t)) return std::nullopt;
  return detail::wandle(t.gruppe(2));
}

std::optional<std::int64_t> FilenameParser::ersteZahl(std::string_view in) {
  // Four digits are taken so that a year is matched whole and then rejected by the range below:
  // "2014 Clip 12" gives 12, where a limit of three would give 201.
  static constexpr auto zahl = gruppe<1>(mal(ziffer, 1, 4));
  Eingabe gueltig(in);
  Treffer t(detail::ohneEndung(gueltig));
  while (naechster(zahl, t))
    if (auto n = detail::wandle(t.gruppe(1)); n && *n >= 1 && *n <= 999) return n;
  return std::nullopt;
}

}  // namespace mavo::erfassung
