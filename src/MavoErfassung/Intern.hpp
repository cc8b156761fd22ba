// The parser's operations on valid UTF-8, shared between its source files; the public members make their
// input valid UTF-8 at the edge and call these.
#pragma once

#include <span>

#include "MavoErfassung/FilenameParser.hpp"
#include "MavoErfassung/Zeichen.hpp"

namespace mavo::erfassung::detail {

struct TitelJahr {
  std::string titel;
  std::optional<std::int64_t> jahr;
  bool jahrInKlammern = false;  // the year was written as (1999) or [1999]
};

// A normalised name with the words that were years in brackets (indices into its words, ascending).
struct NormalForm {
  std::string text;
  std::vector<std::size_t> klammerJahre;
};

// An episode marker with what the entry points need beyond EpisodeMatch.
struct Episodenfund {
  EpisodeMatch treffer;
  std::int64_t markerEnde = 0;  // characters of the normalised name up to the marker's end
  bool ohneStaffel = false;     // the marker names no season (EP05, Folge 12, E03): season 1 by default
};

// Names
std::string normalize(Sicht s);
// Normalises into `ziel`; with `klammerJahre`, also notes the words that were years in brackets.
void normalisiere(Sicht s, std::string& ziel, std::vector<std::size_t>* klammerJahre);
NormalForm normalisiertMitJahren(Sicht s);
std::string cleanup(Sicht s);
bool isUninformative(Sicht s);
// Every run of \s becomes one space.
std::string leerraumVereint(Sicht s);
// " - " between words becomes one space, as titles want it.
std::string ohneStrichTrenner(Sicht s);
// cleanup of that.
std::string cleanupOhneStrichTrenner(Sicht s);

// Episode markers and season folders
std::optional<Episodenfund> episodenfundInNormalform(Sicht normalisiert);
std::optional<Episodenfund> episodenfund(Sicht name);
std::optional<EpisodeMatch> findEpisode(Sicht name);
std::optional<std::int64_t> zahl(Sicht text);
std::optional<std::int64_t> seasonNumberInFolder(Sicht ordner);
std::optional<std::int64_t> seasonNumberInFolder(Sicht ordner, Sicht eltern);
std::optional<std::int64_t> seasonNumberAtEndOfFolder(Sicht ordner);
std::optional<std::int64_t> episodeNumber(Sicht datei, std::int64_t staffel);
bool marksSeriesArea(Sicht name);
bool istSerienbereich(std::span<const Sicht> teile, FolderRole role);
std::optional<SeriesAndSeason> seriesAndSeasonFromFolder(Sicht pfad, FolderRole role);
// The same on the path's components.
std::optional<SeriesAndSeason> seriesAndSeasonFromFolder(std::span<const Sicht> teile, FolderRole role);
std::optional<model::MediaKind> episodeFromSeasonFolder(Sicht pfad, FolderRole role);
std::optional<model::MediaKind> episodeFromSeasonFolder(std::span<const Sicht> teile, FolderRole role);

// Film title and year
bool istJahr(std::int64_t wert);
std::optional<std::int64_t> year(Sicht text);
TitelJahr movieTitleAndYear(Sicht name);
// The word scan with the bracketed years of the name known.
TitelJahr filmtitelUndJahr(Sicht name, const std::vector<std::size_t>& klammerJahre);
std::optional<TitelJahr> directorPrefix(Sicht name);
std::optional<std::string> akaTitle(Sicht name);
std::string stripCollectionNumber(Sicht titel, Sicht pfad);
// The same with the name of the folder that holds the file (empty without one), as a view into the title.
Sicht ohneSammlungsnummer(Sicht titel, Sicht ordner);
std::string stripDirectorSuffix(Sicht titel);
Sicht ohneRegisseur(Sicht titel);

// Entry points
std::string stripTrailingYear(Sicht text);
// The same as a view into the text where it can be, else in `puffer`.
Sicht ohneJahrAmEnde(Sicht text, std::string& puffer);
std::string stripSortingPrefix(Sicht titel, Sicht original);
// The same as a view into the title.
Sicht ohneSortiernummer(Sicht titel, Sicht original);
std::string stripTrailingSeason(Sicht text);
std::string seriesTitle(Sicht name, std::int64_t markerStart, Sicht pfad);
// These two take any bytes.
model::MediaKind kind(Sicht roh, FolderRole role);
model::ItemMetadata metadata(Sicht roh);
std::optional<std::string> folgentitel(Sicht pfad, Sicht serie);

// Grouping
bool isBonusFolder(Sicht name);
std::string vergleichsname(Sicht name);
// vergleichsname of a text that is no file name (nothing taken off as an extension).
std::string vergleichsformOhneEndung(Sicht text);
std::int64_t gemeinsameLaenge(Sicht a, Sicht b);
std::string gemeinsamerAnfang(const std::vector<Sicht>& namen);
std::string wortgrenzenAnfang(const std::vector<Sicht>& namen);
std::string reihenname(Sicht text);
std::optional<PrefixSeries> reihe(const std::vector<Sicht>& namen, Sicht ordner);

// Episode titles
std::optional<std::string> folgentitelRest(Sicht dateiname, Sicht serie);

// Public input made valid UTF-8, one list at a time.
class Eingaben {
 public:
  explicit Eingaben(const std::vector<std::string>& texte);
  const std::vector<Sicht>& sichten() const { return sichten_; }

 private:
  std::vector<Eingabe> eingaben_;
  std::vector<Sicht> sichten_;
};

}  // namespace mavo::erfassung::detail
