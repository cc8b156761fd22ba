// A film's title and year from its file name, with the naming habits of film collections: a director and
// year before the title, an alternative title in brackets, running numbers and a director after the title.
#include <algorithm>

#include "MavoErfassung/Ausdruck.hpp"
#include "MavoErfassung/Intern.hpp"

namespace mavo::erfassung::detail {

using namespace ausdruck;

namespace {

const Wortliste& qualityMarkers() {
  static const Wortliste marker{
      "480p",   "576p",   "720p",   "1080p",    "1440p",   "2160p",   "4k",        "8k",     "hd",
      "uhd",    "sd",     "bluray", "blu-ray",  "brrip",   "bdrip",   "webrip",    "web-dl", "webdl",
      "web",    "hdtv",   "dvdrip", "dvd",      "hdrip",   "camrip",  "cam",       "ts",     "tc",
      "remux",  "proper", "repack", "extended", "unrated", "uncut",   "directors", "imax",   "x264",
      "x265",   "h264",   "h265",   "hevc",     "avc",     "xvid",    "divx",      "av1",    "vp9",
      "aac",    "aac2",   "ac3",    "eac3",     "dts",     "truehd",  "atmos",     "flac",   "mp3",
      "dd5",    "ddp5",   "hdr",    "hdr10",    "dv",      "dolby",   "vision",    "sdr",    "10bit",
      "8bit",   "nf",     "amzn",   "dsnp",     "hmax",    "atvp",    "pcok",      "ip",     "stan",
      "hulu",   "max",    "multi",  "dual",     "german",  "english", "ger",       "eng",    "dl",
      "subbed", "dubbed"};
  return marker;
}

// Markers that are also ordinary words or names (Mad Max, Tunnel Vision, Charlotte's Web, Johnny English):
// they end a title only where the release structure shows a tag.
const Wortliste& mehrdeutigeMarker() {
  static const Wortliste marker{"max", "dual", "multi",   "vision", "dolby", "hulu", "ts",
                                "cam", "web",  "english", "german", "stan",  "ip",   "proper"};
  return marker;
}

constexpr Sicht sammlungsWoerter[] = {"trilog",    "collection", "sammlung", "box",
                                      "anthology", "saga",       "reihe",    "filmreihe"};

// Two or three words, each beginning with an upper-case letter and holding no numeric character: a name.
bool siehtAusWiePersonenname(const std::vector<Sicht>& woerter) {
  if (woerter.size() < 2 || woerter.size() > 3) return false;
  for (Sicht wort : woerter) {
    if (!istGrossbuchstabe(erstesZeichen(wort))) return false;
    for (std::size_t i = 0; i < wort.size();) {
      std::size_t w;
      if (istZahlzeichen(cpAn(wort, i, w))) return false;
      i = w;
    }
  }
  return true;
}

// A file size such as 700MB or 2gb: digits, then mb or gb in any case.
bool istDateigroesse(Sicht wort) {
  if (wort.size() < 3) return false;
  char a = static_cast<char>(wort[wort.size() - 2] | 0x20),
       b = static_cast<char>(wort[wort.size() - 1] | 0x20);
  if (!((a == 'm' || a == 'g') && b == 'b')) return false;
  Sicht zahl = wort.substr(0, wort.size() - 2);
  for (std::size_t i = 0; i < zahl.size();) {
    std::size_t w;
    if (!istZiffer(cpAn(zahl, i, w))) return false;
    i = w;
  }
  return true;
}

}  // namespace

bool istJahr(std::int64_t wert) {
  return wert >= 1900 && wert <= 2100;
}

std::optional<std::int64_t> year(Sicht text) {
  static constexpr auto jahr = folge(
      grenze, gruppe<1>(oder(folge(wort("19"), mal(ziffer, 2, 2)), folge(wort("20"), mal(ziffer, 2, 2)))),
      grenze);
  if (text.find("19") == Sicht::npos && text.find("20") == Sicht::npos) return std::nullopt;
  Treffer t(text);
  static constexpr auto bytes = bytetafel([](unsigned char b) { return b == '1' || b == '2'; });
  if (!suche(jahr, t, 0, bytes, wortanfang)) return std::nullopt;
  auto w = wandle(t.gruppe(1));
  if (!w || !istJahr(*w)) return std::nullopt;
  return w;
}

TitelJahr filmtitelUndJahr(Sicht name, const std::vector<std::size_t>& klammerJahre) {
  static constexpr auto jahresspanne =
      folge(anfang, mal(ziffer, 4, 4), klasse(eines<'-'>), mal(ziffer, 4, 4), ende);
  auto& marker = qualityMarkers();
  thread_local std::vector<Sicht> woerter;
  detail::woerter(name, woerter);
  auto jahrartig = [&](std::size_t i) -> std::optional<std::int64_t> {
    // A year-like first word is part of the title (a film named by a year), never its year.
    if (i == 0) return std::nullopt;
    char erstes = woerter[i][0];
    if (!istAsciiZiffer(static_cast<unsigned char>(erstes)) && erstes != '+' && erstes != '-')
      return std::nullopt;
    auto w = wandle(woerter[i]);
    if (!w || !istJahr(*w)) return std::nullopt;
    return w;
  };
  auto eingeklammert = [&](std::size_t i) {
    return std::find(klammerJahre.begin(), klammerJahre.end(), i) != klammerJahre.end();
  };
  // A year in brackets still to come says that what stands before it is title.
  auto klammerJahrNach = [&](std::size_t i) {
    for (std::size_t j : klammerJahre)
      if (j > i && j < woerter.size() && jahrartig(j)) return true;
    return false;
  };

  std::size_t ende = 0;
  std::optional<std::size_t> jahrWort;
  bool inKlammern = false;
  for (; ende < woerter.size(); ++ende) {
    Sicht wort = woerter[ende];
    // The year is the first one in brackets, else the last one before the markers; an earlier one is title.
    if (jahrartig(ende)) {
      jahrWort = ende;
      if (eingeklammert(ende)) {
        inKlammern = true;
        break;
      }
      continue;
    }
    if (marker.enthaeltKlein(wort)) {
      if (!mehrdeutigeMarker().enthaeltKlein(wort)) break;
      bool tag = jahrWort || (ende + 1 < woerter.size() && marker.enthaeltKlein(woerter[ende + 1]));
      if (tag && !klammerJahrNach(ende)) break;
      continue;
    }
    if (wort.find('-') != Sicht::npos) {
      Treffer t(wort);
      if (passtAmAnfang(jahresspanne, t)) break;
    }
    if (istDateigroesse(wort)) break;
  }
  std::optional<std::int64_t> jahr;
  if (jahrWort) {
    jahr = jahrartig(*jahrWort);
    ende = *jahrWort;
  }
  thread_local std::string puffer;
  std::string titel = cleanup(verbunden(woerter, 0, ende, puffer));
  if (titel.empty()) titel = cleanup(name);
  return {titel, jahr, inKlammern};
}

TitelJahr movieTitleAndYear(Sicht name) {
  return filmtitelUndJahr(name, {});
}

std::optional<TitelJahr> directorPrefix(Sicht name) {
  if (name.find(" - ") == Sicht::npos) return std::nullopt;
  static constexpr auto vorsatz =
      folge(anfang, gruppe<1>(malFaul(beliebig, 1, -1)), wort(" - "), gruppe<2>(mal(ziffer, 4, 4)), wort(" "),
            gruppe<3>(mal(beliebig, 1, -1)), ende);
  Treffer t(name);
  if (!passtAmAnfang(vorsatz, t)) return std::nullopt;
  auto jahr = wandle(t.gruppe(2));
  if (!jahr || !istJahr(*jahr)) return std::nullopt;
  if (!siehtAusWiePersonenname(woerter(t.gruppe(1)))) return std::nullopt;
  std::string titel = cleanup(t.gruppe(3));
  if (isUninformative(titel)) return std::nullopt;
  return TitelJahr{titel, jahr};
}

std::optional<std::string> akaTitle(Sicht name) {
  constexpr auto luecke = [](char32_t c) { return c == '.' || c == '_' || istLeerraum(c); };
  static constexpr auto aka =
      folge(klasse(eines<'(', '['>), mal(luecke, 0, -1), wortOhneFall("aka"), mal(luecke, 1, -1),
            gruppe<1>(mal(keines<')', ']'>, 1, -1)), klasse(eines<')', ']'>));
  if (name.find('(') == Sicht::npos && name.find('[') == Sicht::npos) return std::nullopt;
  Treffer t(name);
  static constexpr auto bytes = bytetafel([](unsigned char b) { return b == '(' || b == '['; });
  if (!suche(aka, t, 0, bytes)) return std::nullopt;
  std::string titel = cleanup(normalize(t.gruppe(1)));
  if (isUninformative(titel)) return std::nullopt;
  return titel;
}

std::string stripCollectionNumber(Sicht titel, Sicht pfad) {
  auto teile = komponenten(pfad);
  return std::string(ohneSammlungsnummer(titel, teile.size() >= 2 ? teile[teile.size() - 2] : Sicht()));
}

Sicht ohneSammlungsnummer(Sicht titel, Sicht ordnerName) {
  static constexpr auto nummer =
      folge(anfang, mal(ziffer, 1, 2), wort(" "), gruppe<2>(mal(beliebig, 1, -1)), ende);
  // Without a leading digit there is nothing to take off, whatever the folder.
  if (ordnerName.empty() || titel.empty() || !istZiffer(cpAn(titel, 0))) return titel;
  std::string ordner = klein(ordnerName);
  bool sammlung = false;
  for (Sicht wort : sammlungsWoerter) sammlung = sammlung || ordner.find(wort) != std::string::npos;
  if (!sammlung) return titel;
  Treffer t(titel);
  if (!passtAmAnfang(nummer, t)) return titel;
  Sicht rest = t.gruppe(2);
  return isUninformative(rest) ? titel : rest;
}

std::string stripDirectorSuffix(Sicht titel) {
  return std::string(ohneRegisseur(titel));
}

Sicht ohneRegisseur(Sicht titel) {
  std::size_t trenner = titel.rfind(" - ");
  if (trenner == Sicht::npos) return titel;
  Sicht links = getrimmt(titel.substr(0, trenner));
  Sicht rechts = getrimmt(titel.substr(trenner + 3));
  if (links.empty()) return titel;
  if (!siehtAusWiePersonenname(woerter(rechts))) return titel;
  return links;
}

}  // namespace mavo::erfassung::detail
