// The parser's entry points: the kind of a file and its title and year, from its relative path alone.
#include "Referenz.hpp"

#include "Intern.hpp"

namespace mavo::erfassung::referenz {

namespace detail {

namespace {

// For "Serien/Dark/S01E02.mkv" this holds "S01E02", "Dark" and "Serien". Folders further up are
// not kept.
struct Pfadteile {
  U stamm;        // file name without extension
  U eltern;       // parent folder name, empty without one
  U grosseltern;  // grandparent folder name, empty without one
};

// Counts from the end of the path, so the file name is found at any depth. Empty components are
// already gone: "/Dark//a.mkv" gives the parent "Dark", and an empty path leaves all three fields
// empty.
Pfadteile pfadteileBerechnet(const U& pfad) {
  auto teile = komponenten(pfad);
  Pfadteile r;
  std::size_t n = teile.size();
  if (n >= 1) r.stamm = ohneEndung(teile[n - 1]);
  if (n >= 2) r.eltern = teile[n - 2];
  if (n >= 3) r.grosseltern = teile[n - 3];
  return r;
}

// kind() and metadata() ask for the parts of a path and then call seriesTitle(), which asks for
// the same path again and is served from this thread's memory. The result is returned by value
// because a later call may overwrite the remembered entry.
Pfadteile pfadteile(const U& pfad) {
  thread_local Merker<Pfadteile, 2> merker;
  return merker.hole(pfad, pfadteileBerechnet);
}

model::ItemMetadata ausDateiname(U titel, std::optional<std::int64_t> jahr) {
  model::ItemMetadata m;
  m.title = utf8(titel);
  m.year = jahr;
  m.source = model::MetadataSource::filename;
  m.isLocked = false;
  return m;
}

}  // namespace

// Drops the last word when it is a year: "Heat 1995" becomes "Heat". A single word stays, so a
// title such as "1917" is not emptied. A stripped text is joined again with single spaces, while
// every other text comes back untouched.
U stripTrailingYear(const U& text) {
  auto w = woerter(text);
  if (w.size() < 2) return text;
  auto jahr = wandle(w.back());
  if (!jahr || !istJahr(*jahr)) return text;
  return verbunden(w, 0, w.size() - 1);
}

// The title is the text to shorten; original is the raw name, needed because only there the
// punctuation behind the number can still be seen.
U stripSortingPrefix(const U& titel, const U& original) {
  static const Muster teilVon(uR"re(^(\d{1,2})of(\d{1,2})\s+(.+)$)re");
  static const Muster nummer(uR"re(^(\d{1,2})\s+(.+)$)re");
  // Both patterns are anchored at a leading digit, so other titles can skip the searches.
  if (titel.isEmpty() || !hatZiffer(U(titel.char32At(0)))) return titel;
  {
    Suche s(teilVon, titel);
    // "1of6 The Beginning" becomes "The Beginning", whatever original holds and however short the
    // rest is.
    if (s.finde()) return s.gruppe(3);
  }
  Suche s(nummer, titel);
  if (!s.finde()) return titel;
  U zahl = s.gruppe(1);
  U rest = s.gruppe(2);
  // Only a number written as a list marker ("01. ", "01-", "01_") is a running number: "2 Fast 2 Furious"
  // and "01 Heat" keep theirs.
  bool listenmarke =
      original.startsWith(zahl) && original.length() > zahl.length() &&
      (original[zahl.length()] == u'.' || original[zahl.length()] == u'-' || original[zahl.length()] == u'_');
  // With the original "01. Alien Covenant", the title "01 Alien Covenant" loses its number. A rest
  // of one word keeps it, because dots may stand for spaces: "12.Monkeys" has the same shape as a
  // list marker, yet "12 Monkeys" is the title.
  if (listenmarke && woerter(rest).size() >= 2) return rest;
  return titel;
}

// "Dark Staffel 2" becomes "Dark", and a bare "Season 1" becomes empty, which sends seriesTitle()
// on to the grandparent folder. A number of three digits does not match and stays.
U stripTrailingSeason(const U& text) {
  static const Muster staffel(uR"re((?:^|\s+)(season|staffel|series|serie)\s*\d{1,2}\s*$)re",
                              UREGEX_CASE_INSENSITIVE);
  return getrimmt(ersetzeErstes(staffel, text, U()));
}

// markerStart counts characters of the normalized name, not bytes or UTF-16 units of the raw one.
// The raw name still goes to stripSortingPrefix(), which looks for the list marker's punctuation.
U seriesTitle(const U& name, std::int64_t markerStart, const U& pfad) {
  U vorMarke = ersteZeichen(normalize(name), markerStart);
  U titel = cleanup(ohneStrichTrenner(stripSortingPrefix(stripTrailingYear(vorMarke), name)));
  if (!titel.isEmpty()) return titel;
  // Nothing before the marker: the folders name the series ("Breaking Bad/Season 1/S01E01").
  auto teile = pfadteile(pfad);
  // In "Breaking Bad/Season 1/S01E01" nothing stands before the marker and "Season 1" strips to
  // nothing, so the grandparent gives "Breaking Bad".
  titel = cleanup(stripTrailingSeason(stripTrailingYear(normalize(teile.eltern))));
  if (!titel.isEmpty()) return titel;
  return cleanup(stripTrailingYear(normalize(teile.grosseltern)));
}

// The sources are tried from the most to the least specific: a marker in the file name, a marker
// in the parent folder, a season folder, and at last a film. metadata() follows the same order, so
// a change here usually needs one there.
model::MediaKind kind(const U& pfad, FolderRole role) {
  auto teile = pfadteile(pfad);
  if (auto f = episodenfund(teile.stamm)) {
    // A marker without a season in a season folder: the folder names series and season.
    if (f->ohneStaffel)
      if (auto k = episodeFromSeasonFolder(pfad, role))
        return model::MediaKind::episode(k->episodeInfo->series, k->episodeInfo->season, f->treffer.episode);
    // Also reached by a marker without a season when no season folder helps; the season then comes
    // from the marker's own result.
    return model::MediaKind::episode(utf8(seriesTitle(teile.stamm, f->treffer.markerStart, pfad)),
                                     f->treffer.season, f->treffer.episode);
  }
  // Serves files with a plain name in a folder that names the episode, as in "Dark
  // S01E02/video.mkv".
  if (!teile.eltern.isEmpty())
    if (auto m = findEpisode(teile.eltern))
      return model::MediaKind::episode(utf8(seriesTitle(teile.eltern, m->markerStart, pfad)), m->season,
                                       m->episode);
  if (auto k = episodeFromSeasonFolder(pfad, role)) return *k;
  return model::MediaKind::movie();
}

// No role is passed in, so season folders are judged with FolderRole::unknown, even where kind()
// was given another role for the same path.
model::ItemMetadata metadata(const U& pfad) {
  auto teile = pfadteile(pfad);
  NormalForm form = normalisiertMitJahren(teile.stamm);
  // A reference into form, which must therefore live as long as the name is used.
  const U& stamm = form.text;

  // An episode is titled with its series name, as its kind names it.
  if (auto f = episodenfund(teile.stamm)) {
    if (f->ohneStaffel)
      if (auto k = episodeFromSeasonFolder(pfad, FolderRole::unknown))
        return ausDateiname(uni(k->episodeInfo->series), year(stamm));
    U serie = seriesTitle(teile.stamm, f->treffer.markerStart, pfad);
    // An empty or uninformative series name does not end the search: the parent folder, the season
    // folder and then the film rules still get their turn.
    if (!serie.isEmpty() && !isUninformative(serie)) return ausDateiname(serie, year(stamm));
  }
  // Here the marker stands in the folder name, so the year is read from the folder too and not
  // from the file name.
  if (!teile.eltern.isEmpty())
    if (auto m = findEpisode(teile.eltern))
      return ausDateiname(seriesTitle(teile.eltern, m->markerStart, pfad), year(normalize(teile.eltern)));
  if (auto k = episodeFromSeasonFolder(pfad, FolderRole::unknown))
    return ausDateiname(uni(k->episodeInfo->series), year(stamm));

  auto film = filmtitelUndJahr(stamm, form.klammerJahre);
  U titel = film.titel;
  std::optional<std::int64_t> jahr = film.jahr;
  bool jahrInKlammern = film.jahrInKlammern;
  // A director prefix replaces title and year together. The bracket flag belonged to the replaced
  // year, so it is cleared; otherwise a title of digits only would be kept below.
  if (auto d = directorPrefix(stamm)) {
    titel = d->titel;
    jahr = d->jahr;
    jahrInKlammern = false;
  }
  // Replaces only the title; the year found so far stays. The steps after it work on the new
  // title, so their order matters.
  if (auto aka = akaTitle(teile.stamm)) titel = *aka;
  titel = stripSortingPrefix(titel, teile.stamm);
  titel = stripCollectionNumber(titel, pfad);
  titel = stripDirectorSuffix(titel);
  titel = cleanup(ohneStrichTrenner(titel));

  // A title of digits only ("2001.mkv") says nothing and the folder may say more; followed by a year in
  // brackets ("1917 (2019)") the number is the title.
  if (isUninformative(titel) && !teile.eltern.isEmpty() && !(jahr && jahrInKlammern)) {
    NormalForm ordnerForm = normalisiertMitJahren(teile.eltern);
    auto ordner = filmtitelUndJahr(ordnerForm.text, ordnerForm.klammerJahre);
    U ordnerTitel = cleanup(ohneStrichTrenner(stripDirectorSuffix(ordner.titel)));
    // The folder's title is taken only when it says more than the file's. A year from the file
    // wins and the folder's fills a gap: for "Heat (1995)/01.mkv", a folder read as "Heat" and
    // 1995 supplies both.
    if (!isUninformative(ordnerTitel)) {
      titel = ordnerTitel;
      if (!jahr) jahr = ordner.jahr;
    }
  }
  return ausDateiname(titel, jahr);
}

// The marker is looked for in the name without extension, but folgentitelRest() receives the full
// file name. For "Dark S01E02 Lies.mkv" the part to take off is "Dark S01E02", and serie is then
// not used. An empty path has no title.
std::optional<U> folgentitel(const U& pfad, const U& serie) {
  auto teile = komponenten(pfad);
  if (teile.empty()) return std::nullopt;
  U stamm = ohneEndung(teile.back());
  // Behind a marker in the name the title follows the marker, so the name up to the marker's end is what
  // comes off its front.
  if (auto f = episodenfund(stamm))
    return folgentitelRest(teile.back(), ersteZeichen(normalize(stamm), f->markerEnde));
  return folgentitelRest(teile.back(), serie);
}

}  // namespace detail

using namespace detail;

// The public members convert to UTF-16, call the function of the same name and convert back. The
// detail:: prefix is needed, because the plain name would find the member itself.
model::MediaKind FilenameParser::kind(std::string_view forRelativePath, FolderRole role) {
  return detail::kind(uni(forRelativePath), role);
}
model::ItemMetadata FilenameParser::metadata(std::string_view forRelativePath) {
  return detail::metadata(uni(forRelativePath));
}
std::string FilenameParser::stripTrailingYear(std::string_view from) {
  return utf8(detail::stripTrailingYear(uni(from)));
}
std::string FilenameParser::stripSortingPrefix(std::string_view from, std::string_view original) {
  return utf8(detail::stripSortingPrefix(uni(from), uni(original)));
}
std::string FilenameParser::stripTrailingSeason(std::string_view from) {
  return utf8(detail::stripTrailingSeason(uni(from)));
}
// upTo counts characters of the normalized form of from, so a byte offset into the UTF-8 text
// would cut at the wrong place.
std::string FilenameParser::seriesTitle(std::string_view from, std::int64_t upTo,
                                        std::string_view relativePath) {
  return utf8(detail::seriesTitle(uni(from), upTo, uni(relativePath)));
}

// No title stays distinct from an empty one: nullopt is passed on as it is.
std::optional<std::string> FilenameParser::folgentitel(std::string_view relativePath,
                                                       std::string_view serie) {
  auto r = detail::folgentitel(uni(relativePath), uni(serie));
  if (!r) return std::nullopt;
  return utf8(*r);
}

std::string FilenameParser::normalize(std::string_view text) {
  return utf8(detail::normalize(uni(text)));
}
std::string FilenameParser::cleanup(std::string_view text) {
  return utf8(detail::cleanup(uni(text)));
}
bool FilenameParser::isUninformative(std::string_view text) {
  return detail::isUninformative(uni(text));
}

// markerStart in the result is what seriesTitle() expects as upTo, not an index into the UTF-8
// argument.
std::optional<EpisodeMatch> FilenameParser::findEpisode(std::string_view in) {
  return detail::findEpisode(uni(in));
}
std::optional<std::int64_t> FilenameParser::zahl(std::string_view aus) {
  return detail::zahl(uni(aus));
}
std::optional<std::int64_t> FilenameParser::seasonNumberInFolder(std::string_view folder) {
  return detail::seasonNumberInFolder(uni(folder));
}
std::optional<std::int64_t> FilenameParser::seasonNumberInFolder(std::string_view folder,
                                                                 std::string_view parentFolder) {
  return detail::seasonNumberInFolder(uni(folder), uni(parentFolder));
}
std::optional<std::int64_t> FilenameParser::seasonNumberAtEndOfFolder(std::string_view folder) {
  return detail::seasonNumberAtEndOfFolder(uni(folder));
}
std::optional<std::int64_t> FilenameParser::episodeNumber(std::string_view inFileName, std::int64_t season) {
  return detail::episodeNumber(uni(inFileName), season);
}
bool FilenameParser::marksSeriesArea(std::string_view folderName) {
  return detail::marksSeriesArea(uni(folderName));
}
bool FilenameParser::istSerienbereich(const std::vector<std::string>& teile, FolderRole role) {
  return detail::istSerienbereich(alleUni(teile), role);
}
std::optional<SeriesAndSeason> FilenameParser::seriesAndSeasonFromFolder(std::string_view path,
                                                                         FolderRole role) {
  return detail::seriesAndSeasonFromFolder(uni(path), role);
}
std::optional<model::MediaKind> FilenameParser::episodeFromSeasonFolder(std::string_view relativePath,
                                                                        FolderRole role) {
  return detail::episodeFromSeasonFolder(uni(relativePath), role);
}

std::optional<std::int64_t> FilenameParser::year(std::string_view in) {
  return detail::year(uni(in));
}
TitleAndYear FilenameParser::movieTitleAndYear(std::string_view from) {
  auto r = detail::movieTitleAndYear(uni(from));
  return {utf8(r.titel), r.jahr};
}
// A match without a year is reported with the year 0, whereas metadata() keeps the year absent in
// that case.
std::optional<TitleWithYear> FilenameParser::directorPrefix(std::string_view in) {
  auto r = detail::directorPrefix(uni(in));
  if (!r) return std::nullopt;
  return TitleWithYear{utf8(r->titel), r->jahr.value_or(0)};
}
std::optional<std::string> FilenameParser::akaTitle(std::string_view in) {
  auto r = detail::akaTitle(uni(in));
  if (!r) return std::nullopt;
  return utf8(*r);
}
std::string FilenameParser::stripCollectionNumber(std::string_view from, std::string_view relativePath) {
  return utf8(detail::stripCollectionNumber(uni(from), uni(relativePath)));
}
std::string FilenameParser::stripDirectorSuffix(std::string_view from) {
  return utf8(detail::stripDirectorSuffix(uni(from)));
}

}  // namespace mavo::erfassung::referenz
