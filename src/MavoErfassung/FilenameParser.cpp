// The parser's entry points: the kind of a file and its title and year, from its relative path alone.
#include "MavoErfassung/FilenameParser.hpp"

#include "MavoErfassung/Ausdruck.hpp"
#include "MavoErfassung/Intern.hpp"

namespace mavo::erfassung {

namespace detail {

using namespace ausdruck;

namespace {

// Declared ahead because the member functions of Analyse below call it and its definition follows
// the class.
std::string serienTitel(Sicht normalisiert, Sicht roh, std::int64_t markerStart, Sicht elternNormiert,
                        Sicht grosseltern);

// What the entry points read of one path, each part worked out once: the catalogue asks for the kind of a
// path and then for its metadata, so this thread keeps the last path's analysis.
class Analyse {
 public:
  // Keyed by the bytes as the caller gave them, so that a second question about the same path needs no check
  // of its encoding either.
  bool fuer(Sicht roh) const { return gueltig_ && roh_ == roh; }

  // Copies the path before anything is cut from it, since the views set here outlive the caller's
  // argument and must point into strings this object owns. With "Breaking Bad/Season 1/S01E01.mkv"
  // the last three parts become datei, eltern and grosseltern; a shorter path leaves the absent
  // ones empty.
  void setze(Sicht roh) {
    roh_.assign(roh);
    Eingabe gueltig(roh_);
    // The same start address means the checked text is still roh_ itself, so no second copy is
    // made.
    if (gueltig.sicht().data() == roh_.data()) {
      pfad_.clear();
      pfad = roh_;
    } else {
      // Here the checked text belongs to the local gueltig, which is gone when this function
      // returns, so pfad needs a copy that lasts.
      pfad_.assign(gueltig.sicht());
      pfad = pfad_;
    }
    komponenten(pfad, teile_);
    std::size_t n = teile_.size();
    datei = n >= 1 ? teile_[n - 1] : Sicht();
    stamm = ohneEndung(datei);
    eltern = n >= 2 ? teile_[n - 2] : Sicht();
    grosseltern = n >= 3 ? teile_[n - 3] : Sicht();
    // Only the flags are lowered: form_, elternForm_ and both finds still hold the previous path's
    // values until their accessor recomputes them, so read them through the accessors.
    formBerechnet_ = fundBerechnet_ = elternFundBerechnet_ = elternNormiert_ = false;
    serieAusStamm_.reset();
    serieAusEltern_.reset();
    for (auto& s : staffelordner_) s.reset();
    gueltig_ = true;
  }

  Sicht pfad, datei, stamm, eltern, grosseltern;

  // Also records which words of the stem were years in brackets. Those word positions belong to
  // form_.text and to no other normalisation.
  const NormalForm& stammForm() {
    if (!formBerechnet_) {
      normalisiere(stamm, form_.text, &form_.klammerJahre);
      formBerechnet_ = true;
    }
    return form_;
  }
  // The flag is separate from the optional because "no marker found" is a result too, and must not
  // set off another search.
  const std::optional<Episodenfund>& stammFund() {
    if (!fundBerechnet_) {
      fund_ = episodenfundInNormalform(stammForm().text);
      fundBerechnet_ = true;
    }
    return fund_;
  }
  // Passes no list for bracket years; when metadata() needs those of the folder, it normalises the
  // folder's name again with them.
  const std::string& elternForm() {
    if (!elternNormiert_) {
      normalisiere(eltern, elternForm_, nullptr);
      elternNormiert_ = true;
    }
    return elternForm_;
  }
  // A file without a parent folder has no folder marker, and the search is skipped.
  const std::optional<Episodenfund>& elternFund() {
    if (!elternFundBerechnet_) {
      elternFund_ = eltern.empty() ? std::nullopt : episodenfundInNormalform(elternForm());
      elternFundBerechnet_ = true;
    }
    return elternFund_;
  }
  // The series name before the marker in the file's name, and in its parent folder's name.
  const std::string& serieAusStamm() {
    // Call only once stammFund() has found a marker, because the find is dereferenced unchecked.
    // An empty name is kept as a result as well.
    if (!serieAusStamm_)
      serieAusStamm_ =
          serienTitel(stammForm().text, stamm, stammFund()->treffer.markerStart, elternForm(), grosseltern);
    return *serieAusStamm_;
  }
  const std::string& serieAusEltern() {
    // Needs a marker in elternFund(). The folder's form is passed both as the name and as the
    // parent, so when nothing stands before the marker, the whole folder name is tried before the
    // grandparent's.
    if (!serieAusEltern_)
      serieAusEltern_ =
          serienTitel(elternForm(), eltern, elternFund()->treffer.markerStart, elternForm(), grosseltern);
    return *serieAusEltern_;
  }

  // One slot for each role, because kind() asks with its caller's role and metadata() with
  // unknown, and the answers may differ. The role's numeric value is the index, so it has to stay
  // below the array's size of three.
  const std::optional<model::MediaKind>& staffelordner(FolderRole role) {
    auto& s = staffelordner_[static_cast<std::size_t>(role)];
    if (!s) s = episodeFromSeasonFolder(teile_, role);
    return *s;
  }

 private:
  // Owners of the bytes behind every view in this object. Changing either string outside setze()
  // would leave the views dangling, and a copied Analyse would still point into the original.
  std::string roh_, pfad_;
  std::vector<Sicht> teile_;
  bool gueltig_ = false;
  bool formBerechnet_ = false, fundBerechnet_ = false, elternFundBerechnet_ = false, elternNormiert_ = false;
  NormalForm form_;
  std::string elternForm_;
  std::optional<std::string> serieAusStamm_, serieAusEltern_;
  std::optional<Episodenfund> fund_, elternFund_;
  // The outer optional says whether the folder was looked up, the inner one whether it gave an
  // episode.
  std::optional<std::optional<model::MediaKind>> staffelordner_[3];
};

// The reference is always to the same object of this thread; asking for a different path
// overwrites its contents, so copy what is needed before that. Being thread_local, it needs no
// lock.
Analyse& analyse(Sicht roh) {
  thread_local Analyse a;
  if (!a.fuer(roh)) a.setze(roh);
  return a;
}

// All results of metadata() are built here, so each is marked as coming from the file name and as
// unlocked.
model::ItemMetadata ausDateiname(std::string titel, std::optional<std::int64_t> jahr) {
  model::ItemMetadata m;
  m.title = std::move(titel);
  m.year = jahr;
  m.source = model::MetadataSource::filename;
  m.isLocked = false;
  return m;
}

// The series name in front of a marker, from the name and the parent folder's name already normalised; the
// folders name it when nothing stands before the marker ("Breaking Bad/Season 1/S01E01").
std::string serienTitel(Sicht normalisiert, Sicht roh, std::int64_t markerStart, Sicht elternNormiert,
                        Sicht grosseltern) {
  // Shared by the calls below: ohneJahrAmEnde may return a view into it, so each result is turned
  // into an own string before the next call reuses the buffer.
  std::string puffer;
  Sicht vorMarke = ersteZeichen(normalisiert, markerStart);
  // The year comes off before the running number is judged, and roh is needed to see how the
  // number was written. "01 The Wire 2002" from a raw "01. The Wire 2002 S01E01" becomes "01 The
  // Wire", then "The Wire".
  std::string titel = cleanupOhneStrichTrenner(ohneSortiernummer(ohneJahrAmEnde(vorMarke, puffer), roh));
  if (!titel.empty()) return titel;
  // A plain season folder such as "Season 1" comes out empty here, which passes the question on to
  // the grandparent.
  titel = cleanup(stripTrailingSeason(ohneJahrAmEnde(elternNormiert, puffer)));
  if (!titel.empty()) return titel;
  // Kept as one expression because the normalised text is a temporary that the inner views may
  // point into; cleanup copies before it is destroyed.
  return cleanup(ohneJahrAmEnde(normalize(grosseltern), puffer));
}

}  // namespace

std::string stripTrailingYear(Sicht text) {
  std::string puffer;
  return std::string(ohneJahrAmEnde(text, puffer));
}

// Takes off a last word from 1900 to 2100, but never the only word: "Dune 2021" gives "Dune",
// while "1917" stays. The result views text or puffer, so both must outlive it.
Sicht ohneJahrAmEnde(Sicht text, std::string& puffer) {
  thread_local std::vector<Sicht> w;
  woerter(text, w);
  if (w.size() < 2) return text;
  auto jahr = wandle(w.back());
  if (!jahr || !istJahr(*jahr)) return text;
  return verbunden(w, 0, w.size() - 1, puffer);
}

std::string stripSortingPrefix(Sicht titel, Sicht original) {
  return std::string(ohneSortiernummer(titel, original));
}

// Knows two shapes. "1of6 Planet Earth" loses its front whatever the original looks like; a bare
// number followed by a space goes only if the original shows it as a list marker. The result is a
// view into titel.
Sicht ohneSortiernummer(Sicht titel, Sicht original) {
  static constexpr auto teilVon = folge(anfang, gruppe<1>(mal(ziffer, 1, 2)), wort("of"), mal(ziffer, 1, 2),
                                        mal(leerraum, 1, -1), gruppe<3>(mal(beliebig, 1, -1)), ende);
  static constexpr auto nummer = folge(anfang, gruppe<1>(mal(ziffer, 1, 2)), mal(leerraum, 1, -1),
                                       gruppe<2>(mal(beliebig, 1, -1)), ende);
  if (titel.empty() || !istZiffer(cpAn(titel, 0))) return titel;
  {
    Treffer t(titel);
    if (passtAmAnfang(teilVon, t)) return t.gruppe(3);
  }
  Treffer t(titel);
  // At most two digits and then white space are accepted, so "300 Spartans" does not match and
  // stays whole.
  if (!passtAmAnfang(nummer, t)) return titel;
  Sicht zahl = t.gruppe(1);
  Sicht rest = t.gruppe(2);
  // Only a number written as a list marker ("01. ", "01-", "01_") is a running number: "2 Fast 2 Furious"
  // and "01 Heat" keep theirs.
  bool listenmarke =
      original.substr(0, zahl.size()) == zahl && original.size() > zahl.size() &&
      (original[zahl.size()] == '.' || original[zahl.size()] == '-' || original[zahl.size()] == '_');
  // At least two words have to remain, so "12 Monkeys" from "12.Monkeys" keeps its number although
  // a dot follows it.
  if (listenmarke && wortAnzahl(rest) >= 2) return rest;
  return titel;
}

// Removes a season word with one or two digits at the very end: "The Wire Season 2" gives "The
// Wire", and "Season 2" alone gives an empty string. The word must start the text or follow white
// space, so the tail of a longer word does not count.
std::string stripTrailingSeason(Sicht text) {
  static constexpr auto staffel = folge(oder(anfang, mal(leerraum, 1, -1)), staffelwort, mal(leerraum, 0, -1),
                                        mal(ziffer, 1, 2), mal(leerraum, 0, -1), ende);
  Treffer t(text);
  if (!suche(staffel, t)) return std::string(getrimmt(text));
  std::string r(text.substr(0, t.anfang));
  r.append(text.substr(t.ende));
  return std::string(getrimmt(r));
}

// Works without the cached analysis. markerStart is applied to the normalised name, so it must
// have been measured there and not in the raw one.
std::string seriesTitle(Sicht name, std::int64_t markerStart, Sicht pfad) {
  auto teile = komponenten(pfad);
  std::size_t n = teile.size();
  return serienTitel(normalize(name), name, markerStart, normalize(n >= 2 ? teile[n - 2] : Sicht()),
                     n >= 3 ? teile[n - 3] : Sicht());
}

// Asks from the most specific source to the least: the marker in the file's name, the one in the
// parent folder, the season folder, and last of all a movie. The season folder's episodeInfo is
// read unchecked, so episodeFromSeasonFolder must return episodes only.
model::MediaKind kind(Sicht roh, FolderRole role) {
  Analyse& a = analyse(roh);
  if (const auto& f = a.stammFund()) {
    // A marker without a season in a season folder: the folder names series and season.
    if (f->ohneStaffel)
      if (const auto& k = a.staffelordner(role))
        return model::MediaKind::episode(k->episodeInfo->series, k->episodeInfo->season, f->treffer.episode);
    return model::MediaKind::episode(a.serieAusStamm(), f->treffer.season, f->treffer.episode);
  }
  if (const auto& m = a.elternFund())
    return model::MediaKind::episode(a.serieAusEltern(), m->treffer.season, m->treffer.episode);
  if (const auto& k = a.staffelordner(role)) return *k;
  return model::MediaKind::movie();
}

// Follows the same order as kind(), but asks the season folder with FolderRole::unknown because no
// role is passed in. What is left over is treated as a film.
model::ItemMetadata metadata(Sicht roh) {
  Analyse& a = analyse(roh);
  const NormalForm& form = a.stammForm();
  const std::string& stamm = form.text;

  // An episode is titled with its series name, as its kind names it.
  if (const auto& f = a.stammFund()) {
    if (f->ohneStaffel)
      if (const auto& k = a.staffelordner(FolderRole::unknown))
        return ausDateiname(k->episodeInfo->series, year(stamm));
    // A series name that is empty or says nothing is not used as a title; control then falls
    // through to the folders and finally to the film rules.
    const std::string& serie = a.serieAusStamm();
    if (!serie.empty() && !isUninformative(serie)) return ausDateiname(serie, year(stamm));
  }
  // Marker and series come from the folder here, so the year is read from the folder's name as
  // well.
  if (const auto& m = a.elternFund()) {
    return ausDateiname(a.serieAusEltern(), year(a.elternForm()));
  }
  if (const auto& k = a.staffelordner(FolderRole::unknown))
    return ausDateiname(k->episodeInfo->series, year(stamm));

  // Starting values for a film. The director form and the alternative title below replace them
  // where they apply, so the order of these steps decides which wins.
  auto film = filmtitelUndJahr(stamm, form.klammerJahre);
  std::string rohTitel = std::move(film.titel);
  std::optional<std::int64_t> jahr = film.jahr;
  bool jahrInKlammern = film.jahrInKlammern;
  // "Ridley Scott - 1979 Alien" gives the title "Alien" and the year 1979, replacing both values
  // found above.
  if (auto d = directorPrefix(stamm)) {
    rohTitel = std::move(d->titel);
    jahr = d->jahr;
    jahrInKlammern = false;
  }
  // Reads the raw stem because it looks for the brackets themselves. "Leon (aka The Professional)"
  // gives "The Professional"; only the title changes, the year stays as found.
  if (auto aka = akaTitle(a.stamm)) rohTitel = std::move(*aka);
  // From here t is a view into rohTitel, which must stay untouched until titel has been made. "01
  // Alien" keeps its number in this step, having no list marker, and loses it in the next if the
  // folder is called "Alien Collection".
  Sicht t = ohneSortiernummer(rohTitel, a.stamm);
  t = ohneSammlungsnummer(t, a.eltern);
  t = ohneRegisseur(t);
  std::string titel = cleanupOhneStrichTrenner(t);

  // A title of digits only ("2001.mkv") says nothing and the folder may say more; followed by a year in
  // brackets ("1917 (2019)") the number is the title.
  if (isUninformative(titel) && !a.eltern.empty() && !(jahr && jahrInKlammern)) {
    // "2001.mkv" in "2001 A Space Odyssey (1968)" has the title "2001" and no year, as a first
    // word never counts as one. The folder supplies "2001 A Space Odyssey" and 1968.
    NormalForm ordnerForm = normalisiertMitJahren(a.eltern);
    auto ordner = filmtitelUndJahr(ordnerForm.text, ordnerForm.klammerJahre);
    std::string ordnerTitel = cleanupOhneStrichTrenner(ohneRegisseur(ordner.titel));
    if (!isUninformative(ordnerTitel)) {
      titel = std::move(ordnerTitel);
      // The file's own year wins; the folder's only fills a gap.
      if (!jahr) jahr = ordner.jahr;
    }
  }
  return ausDateiname(std::move(titel), jahr);
}

// Gives nothing for a path without parts. Without a marker in the name, the series name passed in
// is what comes off the front.
std::optional<std::string> folgentitel(Sicht pfad, Sicht serie) {
  auto teile = komponenten(pfad);
  if (teile.empty()) return std::nullopt;
  Sicht stamm = ohneEndung(teile.back());
  // Behind a marker in the name the title follows the marker, so the name up to the marker's end is what
  // comes off its front.
  if (auto f = episodenfund(stamm)) {
    // markerEnde counts in the normalised stem, so the prefix is cut from that form. The string is
    // named because the prefix may view it during the call.
    std::string n = normalize(stamm);
    return folgentitelRest(teile.back(), ersteZeichen(n, f->markerEnde));
  }
  return folgentitelRest(teile.back(), serie);
}

}  // namespace detail

using detail::Eingabe;

// The path's analysis makes its bytes valid UTF-8 itself.
model::MediaKind FilenameParser::kind(std::string_view forRelativePath, FolderRole role) {
  return detail::kind(forRelativePath, role);
}
model::ItemMetadata FilenameParser::metadata(std::string_view forRelativePath) {
  return detail::metadata(forRelativePath);
}
// The temporary Eingabe lives until the call is finished. The detail function returns a string of
// its own rather than a view, so nothing refers to the temporary afterwards; the wrappers below
// rely on the same.
std::string FilenameParser::stripTrailingYear(std::string_view from) {
  return detail::stripTrailingYear(Eingabe(from));
}
std::string FilenameParser::stripSortingPrefix(std::string_view from, std::string_view original) {
  return detail::stripSortingPrefix(Eingabe(from), Eingabe(original));
}
std::string FilenameParser::stripTrailingSeason(std::string_view from) {
  return detail::stripTrailingSeason(Eingabe(from));
}
// upTo is a position in the normalised form of from.
std::string FilenameParser::seriesTitle(std::string_view from, std::int64_t upTo,
                                        std::string_view relativePath) {
  return detail::seriesTitle(Eingabe(from), upTo, Eingabe(relativePath));
}
std::optional<std::string> FilenameParser::folgentitel(std::string_view relativePath,
                                                       std::string_view serie) {
  return detail::folgentitel(Eingabe(relativePath), Eingabe(serie));
}

std::string FilenameParser::normalize(std::string_view text) {
  return detail::normalize(Eingabe(text));
}
std::string FilenameParser::cleanup(std::string_view text) {
  return detail::cleanup(Eingabe(text));
}
bool FilenameParser::isUninformative(std::string_view text) {
  return detail::isUninformative(Eingabe(text));
}

std::optional<EpisodeMatch> FilenameParser::findEpisode(std::string_view in) {
  return detail::findEpisode(Eingabe(in));
}
std::optional<std::int64_t> FilenameParser::zahl(std::string_view aus) {
  return detail::zahl(Eingabe(aus));
}
std::optional<std::int64_t> FilenameParser::seasonNumberInFolder(std::string_view folder) {
  return detail::seasonNumberInFolder(Eingabe(folder));
}
std::optional<std::int64_t> FilenameParser::seasonNumberInFolder(std::string_view folder,
                                                                 std::string_view parentFolder) {
  return detail::seasonNumberInFolder(Eingabe(folder), Eingabe(parentFolder));
}
std::optional<std::int64_t> FilenameParser::seasonNumberAtEndOfFolder(std::string_view folder) {
  return detail::seasonNumberAtEndOfFolder(Eingabe(folder));
}
std::optional<std::int64_t> FilenameParser::episodeNumber(std::string_view inFileName, std::int64_t season) {
  return detail::episodeNumber(Eingabe(inFileName), season);
}
bool FilenameParser::marksSeriesArea(std::string_view folderName) {
  return detail::marksSeriesArea(Eingabe(folderName));
}
bool FilenameParser::istSerienbereich(const std::vector<std::string>& teile, FolderRole role) {
  return detail::istSerienbereich(detail::Eingaben(teile).sichten(), role);
}
std::optional<SeriesAndSeason> FilenameParser::seriesAndSeasonFromFolder(std::string_view path,
                                                                         FolderRole role) {
  return detail::seriesAndSeasonFromFolder(Eingabe(path), role);
}
std::optional<model::MediaKind> FilenameParser::episodeFromSeasonFolder(std::string_view relativePath,
                                                                        FolderRole role) {
  return detail::episodeFromSeasonFolder(Eingabe(relativePath), role);
}

// Accepts a year as the first word too, unlike movieTitleAndYear, which counts that word as title.
std::optional<std::int64_t> FilenameParser::year(std::string_view in) {
  return detail::year(Eingabe(in));
}
// No bracket information is passed on, so the last year before the quality markers wins: "Blade
// Runner 2049 2017 1080p" gives "Blade Runner 2049" and 2017.
TitleAndYear FilenameParser::movieTitleAndYear(std::string_view from) {
  auto r = detail::movieTitleAndYear(Eingabe(from));
  return {std::move(r.titel), r.jahr};
}
std::optional<TitleWithYear> FilenameParser::directorPrefix(std::string_view in) {
  auto r = detail::directorPrefix(Eingabe(in));
  if (!r) return std::nullopt;
  // directorPrefix returns a value only with a valid year, so the 0 is never handed out.
  return TitleWithYear{std::move(r->titel), r->jahr.value_or(0)};
}
std::optional<std::string> FilenameParser::akaTitle(std::string_view in) {
  return detail::akaTitle(Eingabe(in));
}
// The folder is the second to last part of relativePath; without one the title comes back
// unchanged.
std::string FilenameParser::stripCollectionNumber(std::string_view from, std::string_view relativePath) {
  return detail::stripCollectionNumber(Eingabe(from), Eingabe(relativePath));
}
// Cuts at the last " - " if two or three capitalised words without digits follow: "Alien - Ridley
// Scott" gives "Alien". A title with nothing before the dash is kept.
std::string FilenameParser::stripDirectorSuffix(std::string_view from) {
  return detail::stripDirectorSuffix(Eingabe(from));
}

}  // namespace mavo::erfassung
