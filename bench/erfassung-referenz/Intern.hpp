// The parser's operations on ICU texts, shared between its source files; the public members convert UTF-8 at
// the edge and call these.
#pragma once

#include "Referenz.hpp"
#include "Zeichen.hpp"

namespace mavo::erfassung::referenz::detail {

struct TitelJahr {
  U titel;
  std::optional<std::int64_t> jahr;
  bool jahrInKlammern = false;  // the year was written as (1999) or [1999]
};

// A normalised name with the words that were years in brackets (indices into its words, ascending).
struct NormalForm {
  U text;
  std::vector<std::size_t> klammerJahre;
};

// An episode marker with what the entry points need beyond EpisodeMatch.
struct Episodenfund {
  EpisodeMatch treffer;
  std::int64_t markerEnde = 0;  // characters of the normalised name up to the marker's end
  bool ohneStaffel = false;     // the marker names no season (EP05, Folge 12, E03): season 1 by default
};

// Names
U normalize(const U& s);
NormalForm normalisiertMitJahren(const U& s);
U cleanup(const U& s);
bool isUninformative(const U& s);
// Every run of \s becomes one space.
U leerraumVereint(const U& s);
// " - " between words becomes one space, as titles want it.
U ohneStrichTrenner(const U& s);

// Episode markers and season folders
std::optional<EpisodeMatch> findEpisode(const U& name);
std::optional<Episodenfund> episodenfund(const U& name);
std::optional<std::int64_t> zahl(const U& text);
std::optional<std::int64_t> seasonNumberInFolder(const U& ordner);
std::optional<std::int64_t> seasonNumberInFolder(const U& ordner, const U& eltern);
std::optional<std::int64_t> seasonNumberAtEndOfFolder(const U& ordner);
std::optional<std::int64_t> episodeNumber(const U& datei, std::int64_t staffel);
bool marksSeriesArea(const U& name);
bool istSerienbereich(const std::vector<U>& teile, FolderRole role);
std::optional<SeriesAndSeason> seriesAndSeasonFromFolder(const U& pfad, FolderRole role);
std::optional<model::MediaKind> episodeFromSeasonFolder(const U& pfad, FolderRole role);

// Film title and year
bool istJahr(std::int64_t wert);
std::optional<std::int64_t> year(const U& text);
TitelJahr movieTitleAndYear(const U& name);
// The word scan with the bracketed years of the name known.
TitelJahr filmtitelUndJahr(const U& name, const std::vector<std::size_t>& klammerJahre);
std::optional<TitelJahr> directorPrefix(const U& name);
std::optional<U> akaTitle(const U& name);
U stripCollectionNumber(const U& titel, const U& pfad);
U stripDirectorSuffix(const U& titel);

// Entry points
U stripTrailingYear(const U& text);
U stripSortingPrefix(const U& titel, const U& original);
U stripTrailingSeason(const U& text);
U seriesTitle(const U& name, std::int64_t markerStart, const U& pfad);
model::MediaKind kind(const U& pfad, FolderRole role);
model::ItemMetadata metadata(const U& pfad);
std::optional<U> folgentitel(const U& pfad, const U& serie);

// Grouping
bool isBonusFolder(const U& name);
U vergleichsname(const U& name);
// vergleichsname of a text that is no file name (nothing taken off as an extension).
U vergleichsformOhneEndung(const U& text);
std::int64_t gemeinsameLaenge(const U& a, const U& b);
U gemeinsamerAnfang(const std::vector<U>& namen);
U wortgrenzenAnfang(const std::vector<U>& namen);
U reihenname(const U& text);
std::optional<PrefixSeries> reihe(const std::vector<U>& namen, const U& ordner);

// Episode titles
std::optional<U> folgentitelRest(const U& dateiname, const U& serie);

std::vector<U> alleUni(const std::vector<std::string>& texte);

}  // namespace mavo::erfassung::referenz::detail
