// Series recognised for a whole folder: numbered files in a series area, files sharing a long beginning, and
// sibling folders sharing a beginning that ends at a word boundary.
#include <algorithm>

#include "MavoErfassung/Ausdruck.hpp"
#include "MavoErfassung/Intern.hpp"
#include "MavoModel/Text.hpp"

namespace mavo::erfassung::detail {

using namespace ausdruck;

namespace {

// Matched against the whole lower-cased folder name, so entries must be in lower case.
constexpr Sicht bonusOrdner[] = {"extras",
                                 "extra",
                                 "bonus",
                                 "bonusmaterial",
                                 "featurettes",
                                 "featurette",
                                 "behind the scenes",
                                 "deleted scenes",
                                 "interviews",
                                 "trailer",
                                 "trailers",
                                 "short episodes",
                                 "shorts",
                                 "specials"};

// Built once on the first call and shared from then on. Only words at the end of a series name are
// checked against it, so "the" at the start of a title stays.
const Wortliste& fuellwoerterAmEnde() {
  static const Wortliste woerter{"season", "staffel", "series", "episode", "episodes", "folge", "part",
                                 "teil",   "to",      "the",    "of",      "and",      "a",     "an",
                                 "der",    "die",     "das",    "und",     "vol",      "volume"};
  return woerter;
}

constexpr std::u32string_view trimmReihe = U" .-_:,;";

// Characters of a text as separate texts.
std::vector<Sicht> zeichenVon(Sicht s) {
  // The boundaries include the end of the text, so n characters give n + 1 entries. The views
  // returned point into s, which must outlive them.
  auto g = zeichengrenzen(s);
  std::vector<Sicht> r;
  r.reserve(g.size());
  for (std::size_t i = 0; i + 1 < g.size(); ++i) r.push_back(s.substr(g[i], g[i + 1] - g[i]));
  return r;
}

std::int64_t grossbuchstaben(Sicht s) {
  std::int64_t n = 0;
  for (Sicht z : zeichenVon(s)) n += istGrossbuchstabe(z) ? 1 : 0;
  return n;
}

// Sort order of names: comparison forms in code-point order after canonical composition; stable.
std::vector<std::size_t> sortierfolge(const std::vector<Sicht>& namen) {
  // Keys are worked out once per name, so the comparison doesn't normalise again each time. Names
  // with equal keys keep their input order.
  std::vector<std::string> schluessel;
  schluessel.reserve(namen.size());
  for (Sicht n : namen) schluessel.push_back(model::text::nfc(vergleichsname(n)));
  std::vector<std::size_t> folge(namen.size());
  for (std::size_t i = 0; i < folge.size(); ++i) folge[i] = i;
  // UTF-8 byte order is code-point order.
  std::stable_sort(folge.begin(), folge.end(),
                   [&](std::size_t a, std::size_t b) { return schluessel[a] < schluessel[b]; });
  return folge;
}

// Episode numbers are positions in the list, counted from 1, not numbers read from the names, so
// callers pass the names already sorted. A name that occurs twice keeps its last position.
PrefixSeries alsReihe(std::string serie, const std::vector<Sicht>& namen) {
  PrefixSeries r;
  r.series = std::move(serie);
  for (std::size_t i = 0; i < namen.size(); ++i)
    r.episodes[std::string(namen[i])] = static_cast<std::int64_t>(i) + 1;
  return r;
}

bool taugtAlsReihe(Sicht s) {
  return !s.empty() && !isUninformative(s) && !isBonusFolder(s);
}

}  // namespace

// True for a name in the list, or one with a part that ends in "special", such as
// "christmasspecial". "Specials 2" matches neither test.
bool isBonusFolder(Sicht name) {
  std::string k = klein(name);
  for (Sicht b : bonusOrdner)
    if (k == b) return true;
  // The length check must come first: for a shorter part, size() - 7 would wrap around and substr
  // would throw.
  for (Sicht teil : alphanumerischeTeile(k))
    if (teil.size() >= 7 && teil.substr(teil.size() - 7) == "special") return true;
  return false;
}

// Works on whole characters: the first code point decides, and combining marks go along with their
// letter.
std::string vergleichsformOhneEndung(Sicht text) {
  std::string k = klein(normalize(text));
  std::string r;
  auto g = zeichengrenzen(k);
  for (std::size_t i = 0; i + 1 < g.size(); ++i)
    if (istBuchstabeOderZahl(cpAn(k, g[i]))) r.append(k, g[i], g[i + 1] - g[i]);
  return r;
}

// The extension goes first, or its letters would become part of the key.
std::string vergleichsname(Sicht name) {
  return vergleichsformOhneEndung(ohneEndung(name));
}

// Counts characters, not bytes, and compares them exactly. Callers that want to ignore case lower
// both texts first.
std::int64_t gemeinsameLaenge(Sicht a, Sicht b) {
  auto za = zeichenVon(a);
  auto zb = zeichenVon(b);
  std::size_t n = 0;
  while (n < za.size() && n < zb.size() && za[n] == zb[n]) ++n;
  return static_cast<std::int64_t>(n);
}

std::string gemeinsamerAnfang(const std::vector<Sicht>& namen) {
  if (namen.empty()) return {};
  std::int64_t n = zeichenAnzahl(namen[0]);
  std::string ersterKlein = klein(namen[0]);
  // Comparing each name with the first is enough: what all of them share is the shortest of these
  // runs. The loop ends early once nothing is shared.
  for (std::size_t i = 1; i < namen.size() && n > 0; ++i)
    n = std::min(n, gemeinsameLaenge(ersterKlein, klein(namen[i])));
  if (n <= 0) return {};
  // The best-capitalised spelling wins; on a tie the earlier one stays.
  Sicht kandidat = ersteZeichen(namen[0], n);
  std::int64_t bestes = grossbuchstaben(kandidat);
  for (std::size_t i = 1; i < namen.size(); ++i) {
    Sicht anderer = ersteZeichen(namen[i], n);
    std::int64_t g = grossbuchstaben(anderer);
    if (g > bestes) {
      kandidat = anderer;
      bestes = g;
    }
  }
  // Drop a last word that may have been cut off.
  auto g = zeichengrenzen(kandidat);
  // Cuts at the last character that is neither letter nor digit. "Dark Water 10" and "Dark Water
  // 12" share "Dark Water 1", which becomes "Dark Water". "Dark Water" and "Dark Waters" share a
  // whole word that still goes, leaving "Dark". A beginning without such a character, as in
  // "Episode1" and "Episode2", stays whole.
  for (std::size_t i = g.size() - 1; i > 0; --i) {
    if (!istBuchstabeOderZahl(cpAn(kandidat, g[i - 1]))) {
      kandidat = kandidat.substr(0, g[i - 1]);
      break;
    }
  }
  return std::string(getrimmt(kandidat, trimmReihe));
}

// Keeps the shared beginning only if every name ends there or goes on with a space; otherwise its
// last word goes too. "Dark Water-1" and "Dark Water-2" share "Dark Water", but a hyphen follows,
// so "Dark" is left. Without a space to cut at, the result is empty.
std::string wortgrenzenAnfang(const std::vector<Sicht>& namen) {
  std::string p = gemeinsamerAnfang(namen);
  std::int64_t laenge = zeichenAnzahl(p);
  bool anGrenze = true;
  for (Sicht name : namen) {
    auto g = zeichengrenzen(name);
    std::int64_t n = static_cast<std::int64_t>(g.size()) - 1;
    if (n == laenge) continue;
    auto l = static_cast<std::size_t>(laenge);
    // Past the first test the name is longer than the beginning, so g[l + 1] exists. The width
    // test turns down a space that carries a combining mark.
    if (n < laenge || name[g[l]] != ' ' || g[l + 1] - g[l] != 1) {
      anGrenze = false;
      break;
    }
  }
  if (anGrenze) return std::string(getrimmt(p));
  std::size_t leer = p.rfind(' ');
  return leer == std::string::npos ? std::string() : p.substr(0, leer);
}

// Filler words go one after another from the end: "tales of the season" becomes "tales". A text of
// nothing but fillers ends up empty, which callers must reject.
std::string reihenname(Sicht text) {
  auto w = woerter(text);
  auto& fueller = fuellwoerterAmEnde();
  while (!w.empty() && fueller.enthaeltKlein(w.back())) w.pop_back();
  return std::string(getrimmt(verbunden(w, 0, w.size()), trimmReihe));
}

// Names the series after the shared beginning of the files, or after the folder if that is too
// weak. The names must come sorted, as their order becomes the episode numbers.
std::optional<PrefixSeries> reihe(const std::vector<Sicht>& namen, Sicht ordner) {
  if (namen.size() < 3) return std::nullopt;
  std::vector<std::string> staemme;
  staemme.reserve(namen.size());
  // Normalised stems keep their word boundaries, which the comparison forms lack and
  // gemeinsamerAnfang needs for its cut.
  for (Sicht n : namen) staemme.push_back(normalize(ohneEndung(n)));
  std::string s = reihenname(cleanup(gemeinsamerAnfang(std::vector<Sicht>(staemme.begin(), staemme.end()))));
  // One shared word is too little evidence for a title. The folder's name may be a single word,
  // since only taugtAlsReihe checks it.
  if (wortAnzahl(s) < 2 || isUninformative(s)) s = reihenname(cleanup(normalize(ordner)));
  if (!taugtAlsReihe(s)) return std::nullopt;
  return alsReihe(std::move(s), namen);
}

}  // namespace mavo::erfassung::detail

namespace mavo::erfassung {

using detail::Eingabe;
using detail::Eingaben;
using detail::Sicht;

std::optional<NumberedFolder> FilenameParser::numberedFolder(std::string_view path,
                                                             const std::vector<std::string>& fileNames,
                                                             FolderRole role) {
  using namespace detail::ausdruck;
  if (fileNames.size() < 3) return std::nullopt;
  Eingabe pfad(path);
  auto teile = detail::komponenten(pfad);
  if (teile.size() < 2 || !detail::istSerienbereich(teile, role)) return std::nullopt;

  // At most three digits with a separator after them, so a leading year such as "2001 " is not
  // taken for an episode.
  static constexpr auto vorne = folge(anfang, mal(leerraum, 0, -1), gruppe<1>(mal(ziffer, 1, 3)),
                                      mal(leerraum, 0, -1), klasse(eines<'.', '-', '_', ' '>));
  static constexpr auto irgendwo =
      folge(oder(anfang, klasse(trenner)), gruppe<1>(mal(ziffer, 1, 3)), davor(klasse(trenner)));
  std::vector<std::pair<std::string, std::int64_t>> gefunden;
  for (const auto& name : fileNames) {
    Eingabe gueltig(name);
    Sicht stamm = detail::ohneEndung(gueltig);
    std::optional<std::int64_t> nummer;
    {
      Treffer t(stamm);
      if (passtAmAnfang(vorne, t)) nummer = detail::wandle(t.gruppe(1));
    }
    // The number at the start has priority; the search through the rest of the stem runs only when
    // that gave nothing.
    if (!nummer) {
      Treffer t(stamm);
      if (suche(irgendwo, t)) nummer = detail::wandle(t.gruppe(1));
    }
    // Keyed by the caller's own spelling, not by the text made valid UTF-8, so the caller can look
    // its files up again.
    if (nummer) gefunden.emplace_back(name, *nummer);
  }
  // Four fifths of the files need a number: 8 of 10, but all of 3 or 4. With at least three files
  // this also ensures that front() below has an element.
  if (static_cast<double>(gefunden.size()) < 0.8 * static_cast<double>(fileNames.size())) return std::nullopt;

  std::int64_t kleinste = gefunden.front().second, groesste = gefunden.front().second;
  for (const auto& [name, n] : gefunden) {
    kleinste = std::min(kleinste, n);
    groesste = std::max(groesste, n);
  }
  // The numbers must start at 2 or lower and run nearly without gaps: with 10 numbered files, 13
  // is the highest allowed.
  if (kleinste > 2 || groesste > static_cast<std::int64_t>(gefunden.size()) + 3) return std::nullopt;

  std::string serie = detail::cleanup(detail::normalize(teile.back()));
  if (detail::isUninformative(serie) || detail::isBonusFolder(serie)) return std::nullopt;
  NumberedFolder r;
  r.series = std::move(serie);
  for (const auto& [name, n] : gefunden) r.episodes[name] = n;
  return r;
}

// Sorting puts similar names side by side, so one pass can split them into groups. Only if no
// group yields a series is the whole folder tried as one.
std::vector<PrefixSeries> FilenameParser::commonPrefixSeries(const std::vector<std::string>& fileNames,
                                                             std::string_view folderName) {
  // Owns the texts that the views in sortiert and gruppe point to, so it must live until the end
  // of the method.
  Eingaben eingaben(fileNames);
  const auto& namen = eingaben.sichten();
  auto folge = detail::sortierfolge(namen);
  std::vector<Sicht> sortiert;
  std::vector<std::string> formen;
  for (std::size_t i : folge) {
    sortiert.push_back(namen[i]);
    formen.push_back(detail::vergleichsname(namen[i]));
  }
  Eingabe ordner(folderName);

  // Comparison forms hold only letters and digits, so the shared beginning of a group is exactly as long as
  // the shortest shared run of its first member with any other: it can be kept up one name at a time.
  std::vector<PrefixSeries> r;
  std::vector<Sicht> gruppe;
  std::int64_t gemeinsam = 0;
  // Groups of fewer than three files are dropped here, because reihe gives nothing for them.
  auto schliesse = [&] {
    if (gruppe.empty()) return;
    if (auto reihe = detail::reihe(gruppe, ordner)) r.push_back(*reihe);
    gruppe.clear();
  };
  std::string ersteForm;
  for (std::size_t i = 0; i < sortiert.size(); ++i) {
    if (!gruppe.empty()) {
      std::int64_t mit =
          std::min(gemeinsam, detail::gemeinsameLaenge(detail::klein(ersteForm), detail::klein(formen[i])));
      // Twelve letters and digits, spaces not counted: "darkwatercity01" and "darkwatercity02"
      // share 14 and stay together. A name that falls short closes the group and starts the next
      // one.
      if (mit >= 12) {
        gruppe.push_back(sortiert[i]);
        gemeinsam = mit;
        continue;
      }
      schliesse();
    }
    gruppe.push_back(sortiert[i]);
    ersteForm = formen[i];
    gemeinsam = detail::zeichenAnzahl(ersteForm);
  }
  // The last group has no following name to close it.
  schliesse();
  if (!r.empty()) return r;

  // The forms contain no separators, so gemeinsamerAnfang cuts no word off here and the length is
  // that of the full shared run.
  if (sortiert.size() < 3 ||
      detail::zeichenAnzahl(detail::gemeinsamerAnfang(std::vector<Sicht>(formen.begin(), formen.end()))) < 3)
    return {};
  std::string s = detail::reihenname(detail::cleanup(detail::normalize(ordner)));
  if (!detail::taugtAlsReihe(s)) return {};
  return {detail::alsReihe(std::move(s), sortiert)};
}

std::vector<PrefixSeries> FilenameParser::siblingFolderSeries(const std::vector<std::string>& folderNames) {
  if (folderNames.size() < 4) return {};
  Eingaben eingaben(folderNames);
  const auto& namen = eingaben.sichten();
  auto folge = detail::sortierfolge(namen);

  std::vector<PrefixSeries> r;
  std::vector<Sicht> gruppe;
  std::vector<std::string> normalisiert;
  // Built anew for each use, because adding to normalisiert can move its strings and leave older
  // views dangling.
  auto sichten = [&] { return std::vector<Sicht>(normalisiert.begin(), normalisiert.end()); };
  auto schliesse = [&] {
    if (gruppe.size() >= 4) {
      std::string s = detail::reihenname(detail::cleanup(detail::wortgrenzenAnfang(sichten())));
      // Stricter than reihe: there is no parent name to fall back on, so the shared beginning
      // itself must have two words.
      if (detail::wortAnzahl(s) >= 2 && !detail::isUninformative(s) && !detail::isBonusFolder(s))
        r.push_back(detail::alsReihe(std::move(s), gruppe));
    }
    gruppe.clear();
    normalisiert.clear();
  };
  for (std::size_t i : folge) {
    std::string n = detail::normalize(namen[i]);
    if (!gruppe.empty()) {
      // Added on trial to measure the beginning the enlarged group would have. It must come off
      // again before schliesse, which would otherwise name the old group with a folder that
      // doesn't belong to it.
      normalisiert.push_back(n);
      bool dazu = detail::zeichenAnzahl(detail::wortgrenzenAnfang(sichten())) >= 6;
      normalisiert.pop_back();
      if (!dazu) schliesse();
    }
    gruppe.push_back(namen[i]);
    normalisiert.push_back(std::move(n));
  }
  schliesse();
  return r;
}

bool FilenameParser::isBonusFolder(std::string_view name) {
  return detail::isBonusFolder(Eingabe(name));
}
std::string FilenameParser::vergleichsname(std::string_view name) {
  return detail::vergleichsname(Eingabe(name));
}
std::int64_t FilenameParser::gemeinsameLaenge(std::string_view a, std::string_view b) {
  return detail::gemeinsameLaenge(Eingabe(a), Eingabe(b));
}
std::string FilenameParser::gemeinsamerAnfang(const std::vector<std::string>& namen) {
  // The temporary Eingaben lives until the end of the full expression, long enough for the call;
  // its views must not be kept beyond that.
  return detail::gemeinsamerAnfang(Eingaben(namen).sichten());
}
std::string FilenameParser::wortgrenzenAnfang(const std::vector<std::string>& namen) {
  return detail::wortgrenzenAnfang(Eingaben(namen).sichten());
}
std::string FilenameParser::reihenname(std::string_view text) {
  return detail::reihenname(Eingabe(text));
}
std::optional<PrefixSeries> FilenameParser::reihe(const std::vector<std::string>& aus,
                                                  std::string_view ordner) {
  return detail::reihe(Eingaben(aus).sichten(), Eingabe(ordner));
}

}  // namespace mavo::erfassung
