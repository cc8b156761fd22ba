// Series recognised for a whole folder: numbered files in a series area, files sharing a long beginning, and
// sibling folders sharing a beginning that ends at a word boundary.
#include <algorithm>
#include <unordered_set>

#include "Intern.hpp"
#include "MavoModel/Text.hpp"

namespace mavo::erfassung::referenz::detail {

namespace {

// Finds series from groups of file or folder names and hands out an episode number for each name
// it accepts. One route reads numbers out of the names themselves; the others sort names by a
// reduced comparison form, gather neighbours that share a beginning, and number them by position.
// Shared beginnings are measured in whole characters and cleaned into a series name, which must be
// informative and not a bonus folder before a result is built. The helpers work on ICU texts, and
// the FilenameParser members convert UTF-8 around them.
const char16_t* const bonusOrdner[] = {u"extras",
                                       u"extra",
                                       u"bonus",
                                       u"bonusmaterial",
                                       u"featurettes",
                                       u"featurette",
                                       u"behind the scenes",
                                       u"deleted scenes",
                                       u"interviews",
                                       u"trailer",
                                       u"trailers",
                                       u"short episodes",
                                       u"shorts",
                                       u"specials"};

// Entries are lower case because reihenname lowers a word before looking it up.
const std::unordered_set<std::u16string>& fuellwoerterAmEnde() {
  static const std::unordered_set<std::u16string> woerter{
      u"season", u"staffel", u"series", u"episode", u"episodes", u"folge", u"part",
      u"teil",   u"to",      u"the",    u"of",      u"and",      u"a",     u"an",
      u"der",    u"die",     u"das",    u"und",     u"vol",      u"volume"};
  return woerter;
}

constexpr std::u16string_view trimmReihe = u" .-_:,;";

std::u16string std16(const U& s) {
  return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

// Characters of a text as separate texts.
std::vector<U> zeichenVon(const U& s) {
  auto g = zeichengrenzen(s);
  std::vector<U> r;
  r.reserve(g.size());
  for (std::size_t i = 0; i + 1 < g.size(); ++i) r.emplace_back(s, g[i], g[i + 1] - g[i]);
  return r;
}

// Counts upper-case characters so that gemeinsamerAnfang can choose between spellings that differ
// only in case.
std::int64_t grossbuchstaben(const U& s) {
  std::int64_t n = 0;
  for (const auto& z : zeichenVon(s)) n += istGrossbuchstabe(z) ? 1 : 0;
  return n;
}

// Sort order of names: comparison forms in code-point order after canonical composition; stable.
std::vector<std::size_t> sortierfolge(const std::vector<U>& namen) {
  std::vector<std::string> schluessel;
  schluessel.reserve(namen.size());
  for (const auto& n : namen) schluessel.push_back(model::text::nfc(utf8(vergleichsname(n))));
  std::vector<std::size_t> folge(namen.size());
  for (std::size_t i = 0; i < folge.size(); ++i) folge[i] = i;
  // UTF-8 byte order is code-point order.
  std::stable_sort(folge.begin(), folge.end(),
                   [&](std::size_t a, std::size_t b) { return schluessel[a] < schluessel[b]; });
  return folge;
}

// Numbers come from the position in the list, starting at 1, so the caller has to pass the names
// in episode order. The keys are the names as given, extension included.
PrefixSeries alsReihe(const U& serie, const std::vector<U>& namen) {
  PrefixSeries r;
  r.series = utf8(serie);
  for (std::size_t i = 0; i < namen.size(); ++i)
    r.episodes[utf8(namen[i])] = static_cast<std::int64_t>(i) + 1;
  return r;
}

bool taugtAlsReihe(const U& s) {
  return !s.isEmpty() && !isUninformative(s) && !isBonusFolder(s);
}

}  // namespace

// The lower-cased name must equal a list entry in full, or one of its alphanumeric parts must end
// in "special". "Christmas Special" counts through the second rule, "Specialist" does not.
bool isBonusFolder(const U& name) {
  U k = klein(name);
  for (const char16_t* b : bonusOrdner)
    if (k == U(b)) return true;
  for (const auto& teil : alphanumerischeTeile(k))
    if (teil.endsWith(U(u"special"))) return true;
  return false;
}

// Keeps a character when its first code point is a letter or digit, and then copies the whole
// character, so combining marks stay with their letter. "The.Show - 01" becomes "theshow01".
U vergleichsformOhneEndung(const U& text) {
  U k = klein(normalize(text));
  U r;
  auto g = zeichengrenzen(k);
  for (std::size_t i = 0; i + 1 < g.size(); ++i)
    if (istBuchstabeOderZahl(k.char32At(g[i]))) r.append(k, g[i], g[i + 1] - g[i]);
  return r;
}

U vergleichsname(const U& name) {
  return vergleichsformOhneEndung(ohneEndung(name));
}

// Counts whole characters, not UTF-16 units, and compares exactly. Callers that want case ignored
// must lower both texts first.
std::int64_t gemeinsameLaenge(const U& a, const U& b) {
  auto za = zeichenVon(a);
  auto zb = zeichenVon(b);
  std::size_t n = 0;
  while (n < za.size() && n < zb.size() && za[n] == zb[n]) ++n;
  return static_cast<std::int64_t>(n);
}

// Finds the length shared by all names without regard to case, then takes the text from an
// original spelling. An empty list, or names with nothing in common, gives an empty text.
U gemeinsamerAnfang(const std::vector<U>& namen) {
  if (namen.empty()) return U();
  std::int64_t n = zeichenAnzahl(namen[0]);
  U ersterKlein = klein(namen[0]);
  for (std::size_t i = 1; i < namen.size() && n > 0; ++i)
    n = std::min(n, gemeinsameLaenge(ersterKlein, klein(namen[i])));
  if (n <= 0) return U();
  // The best-capitalised spelling wins; on a tie the earlier one stays.
  U kandidat = ersteZeichen(namen[0], n);
  std::int64_t bestes = grossbuchstaben(kandidat);
  for (std::size_t i = 1; i < namen.size(); ++i) {
    U anderer = ersteZeichen(namen[i], n);
    std::int64_t g = grossbuchstaben(anderer);
    if (g > bestes) {
      kandidat = anderer;
      bestes = g;
    }
  }
  // Drop a last word that may have been cut off.
  auto g = zeichengrenzen(kandidat);
  // Cuts at the last character that is neither letter nor digit, even when the last word was
  // complete. "Dark Waters" and "Dark Waves" share "Dark Wa", which becomes "Dark". A beginning
  // without any separator is kept whole.
  for (std::size_t i = g.size() - 1; i > 0; --i) {
    if (!istBuchstabeOderZahl(kandidat.char32At(g[i - 1]))) {
      kandidat = U(kandidat, 0, g[i - 1]);
      break;
    }
  }
  return getrimmt(kandidat, trimmReihe);
}

// Accepts the shared beginning only if every name ends there or continues with a plain space;
// otherwise its last word is given up as well. "Big Show-A" and "Big Show-B" first give "Big
// Show", but a dash follows, so the result is "Big".
U wortgrenzenAnfang(const std::vector<U>& namen) {
  U p = gemeinsamerAnfang(namen);
  std::int64_t laenge = zeichenAnzahl(p);
  bool anGrenze = true;
  for (const auto& name : namen) {
    auto g = zeichengrenzen(name);
    std::int64_t n = static_cast<std::int64_t>(g.size()) - 1;
    // A name that ends exactly here is at a boundary, and skipping it also keeps the index below
    // within the name.
    if (n == laenge) continue;
    // The width test demands a space that stands alone as one code unit, not one carrying a
    // combining mark.
    if (n < laenge || name[g[static_cast<std::size_t>(laenge)]] != u' ' ||
        g[static_cast<std::size_t>(laenge) + 1] - g[static_cast<std::size_t>(laenge)] != 1) {
      anGrenze = false;
      break;
    }
  }
  if (anGrenze) return getrimmt(p);
  int32_t leer = p.lastIndexOf(u' ');
  return leer < 0 ? U() : U(p, 0, leer);
}

// Removes filler words from the end one after another, so "Dark Harbour the Series" becomes "Dark
// Harbour". A text made only of filler words ends up empty, which taugtAlsReihe then rejects.
U reihenname(const U& text) {
  auto w = woerter(text);
  auto& fueller = fuellwoerterAmEnde();
  while (!w.empty() && fueller.count(std16(klein(w.back())))) w.pop_back();
  return getrimmt(verbunden(w, 0, w.size()), trimmReihe);
}

// Needs at least three names and keeps their order for the numbering.
std::optional<PrefixSeries> reihe(const std::vector<U>& namen, const U& ordner) {
  if (namen.size() < 3) return std::nullopt;
  std::vector<U> staemme;
  staemme.reserve(namen.size());
  for (const auto& n : namen) staemme.push_back(normalize(ohneEndung(n)));
  U s = reihenname(cleanup(gemeinsamerAnfang(staemme)));
  // A shared beginning of a single word is too weak to name a series, so the folder's name takes
  // its place.
  if (woerter(s).size() < 2 || isUninformative(s)) s = reihenname(cleanup(normalize(ordner)));
  if (!taugtAlsReihe(s)) return std::nullopt;
  return alsReihe(s, namen);
}

}  // namespace mavo::erfassung::referenz::detail

namespace mavo::erfassung::referenz {

using namespace detail;

std::optional<NumberedFolder> FilenameParser::numberedFolder(std::string_view path,
                                                             const std::vector<std::string>& fileNames,
                                                             FolderRole role) {
  if (fileNames.size() < 3) return std::nullopt;
  auto teile = komponenten(uni(path));
  if (teile.size() < 2 || !detail::istSerienbereich(teile, role)) return std::nullopt;

  // At most three digits followed by a separator: "07 - Pilot" gives 7, while a leading "1999 "
  // does not match because a fourth digit follows.
  static const Muster vorne(uR"re(^\s*(\d{1,3})\s*[.\-_ ])re");
  static const Muster irgendwo(uR"re((?:^|[\s._-])(\d{1,3})(?=[\s._-]))re");
  std::vector<std::pair<std::string, std::int64_t>> gefunden;
  for (const auto& name : fileNames) {
    U stamm = ohneEndung(uni(name));
    std::optional<std::int64_t> nummer;
    {
      Suche s(vorne, stamm);
      if (s.finde()) nummer = wandle(s.gruppe(1));
    }
    // The looser search runs only when the start of the name gave no number, so a leading number
    // wins over a later one.
    if (!nummer) {
      Suche s(irgendwo, stamm);
      if (s.finde()) nummer = wandle(s.gruppe(1));
    }
    if (nummer) gefunden.emplace_back(name, *nummer);
  }
  // At least 80 percent of the files must carry a number: all of 3, 4 of 5, or 8 of 10. With three
  // or more files this also guarantees that front() below has an entry.
  if (static_cast<double>(gefunden.size()) < 0.8 * static_cast<double>(fileNames.size())) return std::nullopt;

  std::int64_t kleinste = gefunden.front().second, groesste = gefunden.front().second;
  for (const auto& [name, n] : gefunden) {
    kleinste = std::min(kleinste, n);
    groesste = std::max(groesste, n);
  }
  // The numbers must start near the beginning and leave few gaps. Ten numbered files may reach 13
  // at most, and a run from 101 to 110 is refused because it starts above 2.
  if (kleinste > 2 || groesste > static_cast<std::int64_t>(gefunden.size()) + 3) return std::nullopt;

  U serie = detail::cleanup(detail::normalize(teile.back()));
  if (detail::isUninformative(serie) || detail::isBonusFolder(serie)) return std::nullopt;
  NumberedFolder r;
  r.series = utf8(serie);
  // Here the number found in the name is the episode number, not the position, and files without a
  // number are left out.
  for (const auto& [name, n] : gefunden) r.episodes[name] = n;
  return r;
}

std::vector<PrefixSeries> FilenameParser::commonPrefixSeries(const std::vector<std::string>& fileNames,
                                                             std::string_view folderName) {
  auto namen = alleUni(fileNames);
  auto folge = sortierfolge(namen);
  std::vector<U> sortiert, formen;
  // Both lists are filled in the same order, so index i means the same file in each.
  for (std::size_t i : folge) {
    sortiert.push_back(namen[i]);
    formen.push_back(detail::vergleichsname(namen[i]));
  }
  U ordner = uni(folderName);

  // Comparison forms hold only letters and digits, so the shared beginning of a group is exactly as long as
  // the shortest shared run of its first member with any other: it can be kept up one name at a time.
  std::vector<PrefixSeries> r;
  std::vector<U> gruppe;
  std::int64_t gemeinsam = 0;
  auto schliesse = [&] {
    if (gruppe.empty()) return;
    // The qualification is needed: a plain reihe would name the variable being declared here.
    // Groups of fewer than three files yield nothing and are dropped.
    if (auto reihe = detail::reihe(gruppe, ordner)) r.push_back(*reihe);
    gruppe.clear();
  };
  U ersteForm;
  for (std::size_t i = 0; i < sortiert.size(); ++i) {
    if (!gruppe.empty()) {
      // With a first form "midnightcity01", the form "midnightcity02" shares 13 characters and
      // "midnightcity10" 12, so both join; "midnightclub" shares 9 and closes the group.
      std::int64_t mit = std::min(gemeinsam, detail::gemeinsameLaenge(klein(ersteForm), klein(formen[i])));
      if (mit >= 12) {
        gruppe.push_back(sortiert[i]);
        gemeinsam = mit;
        continue;
      }
      schliesse();
    }
    gruppe.push_back(sortiert[i]);
    ersteForm = formen[i];
    // Starting from the full length means that a first form shorter than 12 characters can never
    // gain a second member.
    gemeinsam = zeichenAnzahl(ersteForm);
  }
  // The loop closes a group only when a name fails to join, so the last one is still open here.
  schliesse();
  if (!r.empty()) return r;

  // Fallback when no group gave a series: if all forms share at least three characters, the whole
  // folder counts as one series under the folder's name.
  if (sortiert.size() < 3 || zeichenAnzahl(detail::gemeinsamerAnfang(formen)) < 3) return {};
  U s = detail::reihenname(detail::cleanup(detail::normalize(ordner)));
  if (!taugtAlsReihe(s)) return {};
  return {alsReihe(s, sortiert)};
}

std::vector<PrefixSeries> FilenameParser::siblingFolderSeries(const std::vector<std::string>& folderNames) {
  if (folderNames.size() < 4) return {};
  auto namen = alleUni(folderNames);
  auto folge = sortierfolge(namen);

  std::vector<PrefixSeries> r;
  std::vector<U> gruppe, normalisiert;
  // Names the series from the normalised texts but keys the result by the original folder names.
  // Both lists are cleared together because they must stay parallel.
  auto schliesse = [&] {
    if (gruppe.size() >= 4) {
      U s = detail::reihenname(detail::cleanup(detail::wortgrenzenAnfang(normalisiert)));
      if (woerter(s).size() >= 2 && !detail::isUninformative(s) && !detail::isBonusFolder(s))
        r.push_back(alsReihe(s, gruppe));
    }
    gruppe.clear();
    normalisiert.clear();
  };
  for (std::size_t i : folge) {
    U n = detail::normalize(namen[i]);
    if (!gruppe.empty()) {
      // The newcomer is added on trial, to see whether the beginning ending at a word boundary
      // still has six characters. It must be taken out again before schliesse, or it would
      // influence the name of a group it does not belong to.
      normalisiert.push_back(n);
      bool dazu = zeichenAnzahl(detail::wortgrenzenAnfang(normalisiert)) >= 6;
      normalisiert.pop_back();
      if (!dazu) schliesse();
    }
    gruppe.push_back(namen[i]);
    normalisiert.push_back(n);
  }
  schliesse();
  return r;
}

bool FilenameParser::isBonusFolder(std::string_view name) {
  return detail::isBonusFolder(uni(name));
}
std::string FilenameParser::vergleichsname(std::string_view name) {
  return utf8(detail::vergleichsname(uni(name)));
}
std::int64_t FilenameParser::gemeinsameLaenge(std::string_view a, std::string_view b) {
  return detail::gemeinsameLaenge(uni(a), uni(b));
}
std::string FilenameParser::gemeinsamerAnfang(const std::vector<std::string>& namen) {
  return utf8(detail::gemeinsamerAnfang(alleUni(namen)));
}
std::string FilenameParser::wortgrenzenAnfang(const std::vector<std::string>& namen) {
  return utf8(detail::wortgrenzenAnfang(alleUni(namen)));
}
std::string FilenameParser::reihenname(std::string_view text) {
  return utf8(detail::reihenname(uni(text)));
}
// Does no sorting, so the episode numbers follow the order in which the caller lists the files.
std::optional<PrefixSeries> FilenameParser::reihe(const std::vector<std::string>& aus,
                                                  std::string_view ordner) {
  return detail::reihe(alleUni(aus), uni(ordner));
}

}  // namespace mavo::erfassung::referenz
