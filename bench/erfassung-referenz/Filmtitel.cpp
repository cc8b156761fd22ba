// A film's title and year from its file name, with the naming habits of film collections: a director and
// year before the title, an alternative title in brackets, running numbers and a director after the title.
#include <algorithm>
#include <unordered_set>

#include "Intern.hpp"

namespace mavo::erfassung::referenz::detail {

namespace {

const std::unordered_set<std::u16string>& qualityMarkers() {
  static const std::unordered_set<std::u16string> marker{
      u"480p",   u"576p",   u"720p",   u"1080p",    u"1440p",   u"2160p",   u"4k",        u"8k",     u"hd",
      u"uhd",    u"sd",     u"bluray", u"blu-ray",  u"brrip",   u"bdrip",   u"webrip",    u"web-dl", u"webdl",
      u"web",    u"hdtv",   u"dvdrip", u"dvd",      u"hdrip",   u"camrip",  u"cam",       u"ts",     u"tc",
      u"remux",  u"proper", u"repack", u"extended", u"unrated", u"uncut",   u"directors", u"imax",   u"x264",
      u"x265",   u"h264",   u"h265",   u"hevc",     u"avc",     u"xvid",    u"divx",      u"av1",    u"vp9",
      u"aac",    u"aac2",   u"ac3",    u"eac3",     u"dts",     u"truehd",  u"atmos",     u"flac",   u"mp3",
      u"dd5",    u"ddp5",   u"hdr",    u"hdr10",    u"dv",      u"dolby",   u"vision",    u"sdr",    u"10bit",
      u"8bit",   u"nf",     u"amzn",   u"dsnp",     u"hmax",    u"atvp",    u"pcok",      u"ip",     u"stan",
      u"hulu",   u"max",    u"multi",  u"dual",     u"german",  u"english", u"ger",       u"eng",    u"dl",
      u"subbed", u"dubbed"};
  return marker;
}

// Markers that are also ordinary words or names (Mad Max, Tunnel Vision, Charlotte's Web, Johnny English):
// they end a title only where the release structure shows a tag.
const std::unordered_set<std::u16string>& mehrdeutigeMarker() {
  static const std::unordered_set<std::u16string> marker{u"max",    u"dual", u"multi", u"vision", u"dolby",
                                                         u"hulu",   u"ts",   u"cam",   u"web",    u"english",
                                                         u"german", u"stan", u"ip",    u"proper"};
  return marker;
}

const char16_t* const sammlungsWoerter[] = {u"trilog",    u"collection", u"sammlung", u"box",
                                            u"anthology", u"saga",       u"reihe",    u"filmreihe"};

std::u16string std16(const U& s) {
  return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

// Two or three words, each beginning with an upper-case letter and holding no numeric character: a name.
bool siehtAusWiePersonenname(const std::vector<U>& woerter) {
  if (woerter.size() < 2 || woerter.size() > 3) return false;
  for (const auto& wort : woerter) {
    auto g = zeichengrenzen(wort);
    if (g.size() < 2 || !istGrossbuchstabe(U(wort, 0, g[1]))) return false;
    for (int32_t i = 0; i < wort.length(); i = wort.moveIndex32(i, 1))
      if (istZahlzeichen(wort.char32At(i))) return false;
  }
  return true;
}

bool endetMit(const U& s, const char16_t* ende) {
  return s.endsWith(U(ende));
}

}  // namespace

bool istJahr(std::int64_t wert) {
  return wert >= 1900 && wert <= 2100;
}

std::optional<std::int64_t> year(const U& text) {
  static const Muster jahr(uR"re(\b(19\d{2}|20\d{2})\b)re");
  if (text.indexOf(u"19") < 0 && text.indexOf(u"20") < 0) return std::nullopt;
  Suche s(jahr, text);
  if (!s.finde()) return std::nullopt;
  auto w = wandle(s.gruppe(1));
  if (!w || !istJahr(*w)) return std::nullopt;
  return w;
}

TitelJahr filmtitelUndJahr(const U& name, const std::vector<std::size_t>& klammerJahre) {
  static const Muster jahresspanne(uR"re(^\d{4}-\d{4}$)re");
  static const Muster dateigroesse(uR"re(^\d+(mb|gb)$)re");
  auto& marker = qualityMarkers();
  auto woerter = detail::woerter(name);
  auto jahrartig = [&](std::size_t i) -> std::optional<std::int64_t> {
    // A year-like first word is part of the title (a film named by a year), never its year.
    if (i == 0) return std::nullopt;
    auto w = wandle(woerter[i]);
    if (!w || !istJahr(*w)) return std::nullopt;
    return w;
  };
  auto eingeklammert = [&](std::size_t i) {
    return std::find(klammerJahre.begin(), klammerJahre.end(), i) != klammerJahre.end();
  };
  auto istMarker = [&](std::size_t i) { return marker.count(std16(klein(woerter[i]))) > 0; };
  // A year in brackets still to come says that what stands before it is title.
  auto klammerJahrNach = [&](std::size_t i) {
    for (std::size_t j = i + 1; j < woerter.size(); ++j)
      if (eingeklammert(j) && jahrartig(j)) return true;
    return false;
  };

  std::size_t ende = 0;
  std::optional<std::size_t> jahrWort;
  bool inKlammern = false;
  for (; ende < woerter.size(); ++ende) {
    const U& wort = woerter[ende];
    // The year is the first one in brackets, else the last one before the markers; an earlier one is title.
    if (jahrartig(ende)) {
      jahrWort = ende;
      if (eingeklammert(ende)) {
        inKlammern = true;
        break;
      }
      continue;
    }
    U kleinesWort = klein(wort);
    if (marker.count(std16(kleinesWort))) {
      if (!mehrdeutigeMarker().count(std16(kleinesWort))) break;
      bool tag = jahrWort || (ende + 1 < woerter.size() && istMarker(ende + 1));
      if (tag && !klammerJahrNach(ende)) break;
      continue;
    }
    if (enthaelt(wort, u'-') && findet(jahresspanne, wort)) break;
    if ((endetMit(kleinesWort, u"mb") || endetMit(kleinesWort, u"gb")) && findet(dateigroesse, kleinesWort))
      break;
  }
  std::optional<std::int64_t> jahr;
  if (jahrWort) {
    jahr = jahrartig(*jahrWort);
    ende = *jahrWort;
  }
  U titel = cleanup(verbunden(woerter, 0, ende));
  if (titel.isEmpty()) titel = cleanup(name);
  return {titel, jahr, inKlammern};
}

TitelJahr movieTitleAndYear(const U& name) {
  return filmtitelUndJahr(name, {});
}

std::optional<TitelJahr> directorPrefix(const U& name) {
  if (name.indexOf(u" - ") < 0) return std::nullopt;
  static const Muster vorsatz(uR"re(^(.+?) - (\d{4}) (.+)$)re");
  Suche s(vorsatz, name);
  if (!s.finde()) return std::nullopt;
  auto jahr = wandle(s.gruppe(2));
  if (!jahr || !istJahr(*jahr)) return std::nullopt;
  if (!siehtAusWiePersonenname(woerter(s.gruppe(1)))) return std::nullopt;
  U titel = cleanup(s.gruppe(3));
  if (isUninformative(titel)) return std::nullopt;
  return TitelJahr{titel, jahr};
}

std::optional<U> akaTitle(const U& name) {
  static const Muster aka(uR"re([\(\[][\s._]*(?i:aka)[\s._]+([^\)\]]+)[\)\]])re");
  if (!enthaelt(name, u'(') && !enthaelt(name, u'[')) return std::nullopt;
  Suche s(aka, name);
  if (!s.finde()) return std::nullopt;
  U titel = cleanup(normalize(s.gruppe(1)));
  if (isUninformative(titel)) return std::nullopt;
  return titel;
}

U stripCollectionNumber(const U& titel, const U& pfad) {
  auto teile = komponenten(pfad);
  if (teile.size() < 2) return titel;
  U ordner = klein(teile[teile.size() - 2]);
  bool sammlung = false;
  for (const char16_t* wort : sammlungsWoerter) sammlung = sammlung || ordner.indexOf(U(wort)) >= 0;
  if (!sammlung) return titel;
  static const Muster nummer(uR"re(^(\d{1,2}) (.+)$)re");
  Suche s(nummer, titel);
  if (!s.finde()) return titel;
  U rest = s.gruppe(2);
  return isUninformative(rest) ? titel : rest;
}

U stripDirectorSuffix(const U& titel) {
  int32_t trenner = titel.lastIndexOf(u" - ");
  if (trenner < 0) return titel;
  U links = getrimmt(U(titel, 0, trenner));
  U rechts = getrimmt(U(titel, trenner + 3, titel.length() - trenner - 3));
  if (links.isEmpty()) return titel;
  if (!siehtAusWiePersonenname(woerter(rechts))) return titel;
  return links;
}

}  // namespace mavo::erfassung::referenz::detail
