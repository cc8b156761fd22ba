// Episode markers in names, season folders, episode numbers of files in season folders, and series areas.
#include <array>
#include <unordered_map>

#include "MavoErfassung/Ausdruck.hpp"
#include "MavoErfassung/Intern.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "MavoModel/Text.hpp"

namespace mavo::erfassung::detail {

using namespace ausdruck;

namespace {

const std::unordered_map<std::string, std::int64_t>& zahlwoerter() {
  static const std::unordered_map<std::string, std::int64_t> tabelle{
      {"one", 1},       {"eins", 1},      {"two", 2},        {"zwei", 2},      {"three", 3},
      {"drei", 3},      {"four", 4},      {"vier", 4},       {"five", 5},      {"funf", 5},
      {"six", 6},       {"sechs", 6},     {"seven", 7},      {"sieben", 7},    {"eight", 8},
      {"acht", 8},      {"nine", 9},      {"neun", 9},       {"ten", 10},      {"zehn", 10},
      {"eleven", 11},   {"elf", 11},      {"twelve", 12},    {"zwolf", 12},    {"thirteen", 13},
      {"dreizehn", 13}, {"fourteen", 14}, {"vierzehn", 14},  {"fifteen", 15},  {"funfzehn", 15},
      {"sixteen", 16},  {"sechzehn", 16}, {"seventeen", 17}, {"siebzehn", 17}, {"eighteen", 18},
      {"achtzehn", 18}, {"nineteen", 19}, {"neunzehn", 19},  {"twenty", 20},   {"zwanzig", 20}};
  return tabelle;
}

const Wortliste& seriesWords() {
  static const Wortliste woerter{"tv",        "serie",     "serien",      "series",    "show",
                                 "shows",     "sendungen", "fernsehen",   "staffeln",  "seriale",
                                 "serial",    "seriali",   "sarjat",      "serier",    "serieklip",
                                 "emissions", "emission",  "feuilletons", "programas", "programa"};
  return woerter;
}

// A converting group, or 0 when its digits are of another script.
std::int64_t oderNull(Sicht gruppe) {
  return wandle(gruppe).value_or(0);
}

constexpr auto nichtAsciiAlnum = [](char32_t c) { return !istAsciiAlnum(c); };
constexpr auto sOhneFall = [](char32_t c) { return gleichOhneFall(c, 's'); };
constexpr auto buchstabeOderZiffer = [](char32_t c) { return istBuchstabeOderZifferOhneFall(c); };

// Cheap necessary conditions of the marker patterns, so that most names try only one of them: which bytes
// occur at all, gathered without a branch per byte.
struct Hinweise {
  bool staffelFolge = false, ep = false, von = false, spanne = false;
};

enum : std::uint8_t { bS = 1, bX = 2, bE = 4, bO = 8, bF = 16, bStrich = 32, bZiffer = 64, bWeiter = 128 };

constexpr std::array<std::uint8_t, 256> hinweisbytes() {
  std::array<std::uint8_t, 256> t{};
  t['S'] = t['s'] = bS;
  t['X'] = t['x'] = bX;
  t['E'] = t['e'] = bE;
  t['O'] = t['o'] = bO;
  t['F'] = t['f'] = static_cast<std::uint8_t>(bE | bF);
  t['-'] = bStrich;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = bZiffer;
  for (int c = 0x80; c < 256; ++c) t[static_cast<std::size_t>(c)] = bWeiter;
  return t;
}
constexpr auto hinweisbyte = hinweisbytes();

Hinweise hinweise(Sicht n) {
  std::uint8_t alle = 0;
  for (char c : n) alle |= hinweisbyte[static_cast<unsigned char>(c)];
  bool ziffer = alle & (bZiffer | bWeiter);
  Hinweise h;
  h.staffelFolge = (alle & (bS | bX)) && ziffer;
  h.ep = alle & bE;
  h.von = (alle & bO) && (alle & bF);
  h.spanne = (alle & bStrich) && (alle & bZiffer);
  return h;
}

// Part, Teil, Episode, Folge or Ep right before a marker belongs to it ("Planet Earth Part 03 of 11"): the
// byte where the marker then begins.
std::size_t mitWortDavor(Sicht n, std::size_t anfang) {
  std::size_t k = anfang;
  while (k > 0 && (n[k - 1] == ' ' || n[k - 1] == '-')) --k;
  std::size_t l = k;
  while (l > 0 && istAsciiBuchstabe(static_cast<unsigned char>(n[l - 1]))) --l;
  if (l == k || (l > 0 && istBuchstabeOderZahl(cpAn(n, cpVor(n, l))))) return anfang;
  std::string wort = klein(n.substr(l, k - l));
  for (Sicht w : {"part", "teil", "episode", "folge", "ep"})
    if (wort == w) return l;
  return anfang;
}

Episodenfund fund(Sicht n, std::int64_t staffel, std::int64_t folge, std::size_t anfang, std::size_t ende,
                  bool ohneStaffel) {
  Episodenfund f;
  f.treffer = EpisodeMatch{staffel, folge, zeichenVor(n, mitWortDavor(n, anfang))};
  f.markerEnde = zeichenVor(n, ende);
  f.ohneStaffel = ohneStaffel;
  return f;
}

}  // namespace

// The first bytes of a digit.
constexpr auto ziffernbytes = bytetafel([](unsigned char b) { return istAsciiZiffer(b) || b >= 0x80; });

std::optional<Episodenfund> episodenfundInNormalform(Sicht n) {
  Hinweise h = hinweise(n);

  // S01E02, s1 e2, S01-E002, 1x02
  static constexpr auto staffelFolge =
      oder(folge(klasse(eines<'S', 's'>), gruppe<1>(mal(ziffer, 1, 2)), vielleicht(klasse(trenner)),
                 klasse(eines<'E', 'e'>), gruppe<2>(mal(ziffer, 1, 3))),
           folge(grenze, gruppe<3>(mal(ziffer, 1, 2)), klasse(eines<'x', 'X'>), gruppe<4>(mal(ziffer, 2, 2)),
                 grenze));
  if (h.staffelFolge) {
    Treffer t(n);
    // An S before a digit, or a digit where a word may begin.
    static constexpr auto bytes =
        bytetafel([](unsigned char b) { return b == 'S' || b == 's' || istAsciiZiffer(b) || b >= 0x80; });
    auto start = [](Sicht s, std::size_t i) {
      auto b = static_cast<unsigned char>(s[i]);
      if (b == 'S' || b == 's') {
        auto d = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
        return istAsciiZiffer(d) || d >= 0x80;
      }
      return wortanfang(s, i);
    };
    if (suche(staffelFolge, t, 0, bytes, start)) {
      bool erste = t.beteiligt(1);
      return fund(n, oderNull(t.gruppe(erste ? 1 : 3)), oderNull(t.gruppe(erste ? 2 : 4)), t.anfang, t.ende,
                  false);
    }
  }

  // Episode numbers without a season: EP05, Episode 3, Folge 1000 (four digits that are no year), E03.
  static constexpr auto jahr = folge(oder(folge(wort("19"), mal(asciiZiffer, 2, 2)),
                                          folge(wort("20"), mal(asciiZiffer, 2, 2)), wort("2100")),
                                     grenze);
  static constexpr auto ep =
      folge(grenze,
            oder(folge(klasse(eines<'E', 'e'>), klasse(eines<'P', 'p'>), vielleicht(klasse(trenner)),
                       gruppe<1>(mal(ziffer, 1, 3))),
                 folge(oder(wortOhneFall("episode"), wortOhneFall("folge")), vielleicht(klasse(trenner)),
                       gruppe<2>(oder(mal(ziffer, 1, 3), folge(nichtDavor(jahr), mal(ziffer, 4, 4))))),
                 folge(klasse(eines<'E', 'e'>), vielleicht(klasse(trenner)), gruppe<3>(mal(ziffer, 1, 3)))),
            grenze);
  if (h.ep) {
    Treffer t(n);
    static constexpr auto bytes =
        bytetafel([](unsigned char b) { return b == 'E' || b == 'e' || b == 'F' || b == 'f'; });
    if (suche(ep, t, 0, bytes, wortanfang)) {
      int g = t.beteiligt(1) ? 1 : t.beteiligt(2) ? 2 : 3;
      if (auto folge = wandle(t.gruppe(g))) return fund(n, 1, *folge, t.anfang, t.ende, true);
    }
  }

  // 3 of 6, 2of3
  static constexpr auto vonTeilen =
      folge(oder(anfang, klasse(nichtAsciiAlnum)), gruppe<2>(mal(ziffer, 1, 2)), mal(trenner, 0, -1),
            klasse(eines<'O', 'o'>), klasse(eines<'F', 'f'>), mal(trenner, 0, -1),
            gruppe<3>(mal(ziffer, 1, 2)), nichtDavor(klasse(asciiZiffer)));
  if (h.von) {
    Treffer t(n);
    if (suche(vonTeilen, t)) {
      auto teil = wandle(t.gruppe(2));
      auto teile = wandle(t.gruppe(3));
      if (teil && teile && 1 <= *teil && *teil <= *teile && *teile >= 2)
        return fund(n, 1, *teil, t.anfangVon(2), t.endeVon(3), false);
    }
  }

  // Kill Bill 1-2
  static constexpr auto spanne =
      folge(oder(anfang, klasse(nichtAsciiAlnum)),
            gruppe<2>(klasse(eines<'1', '2', '3', '4', '5', '6', '7', '8', '9'>)), klasse(eines<'-'>),
            gruppe<3>(klasse(eines<'2', '3', '4', '5', '6', '7', '8', '9'>)),
            davor(oder(klasse([](char32_t c) { return c == ',' || istLeerraum(c); }), ende)));
  if (h.spanne) {
    Treffer t(n);
    if (suche(spanne, t)) {
      auto a = wandle(t.gruppe(2));
      auto b = wandle(t.gruppe(3));
      if (a && b && *a <= *b) return fund(n, 1, *a, t.anfangVon(2), t.endeVon(3), false);
    }
  }
  return std::nullopt;
}

std::optional<Episodenfund> episodenfund(Sicht name) {
  thread_local std::string n;
  normalisiere(name, n, nullptr);
  return episodenfundInNormalform(n);
}

std::optional<EpisodeMatch> findEpisode(Sicht name) {
  auto f = episodenfund(name);
  if (!f) return std::nullopt;
  return f->treffer;
}

std::optional<std::int64_t> zahl(Sicht text) {
  std::string gefaltet = ohneDiakritika(klein(text));
  if (auto w = wandle(gefaltet); w && *w >= 1 && *w <= 99) return w;
  auto& tabelle = zahlwoerter();
  auto it = tabelle.find(gefaltet);
  if (it == tabelle.end()) return std::nullopt;
  return it->second;
}

std::optional<std::int64_t> seasonNumberInFolder(Sicht ordner) {
  static constexpr auto staffel = folge(anfang, oder(staffelwort, klasse(sOhneFall)), mal(trenner, 0, -1),
                                        gruppe<1>(mal(buchstabeOderZiffer, 1, 9)), ende);
  Sicht t = getrimmt(ordner);
  // Every alternative begins with s; the long s folds to it.
  if (t.empty()) return std::nullopt;
  char32_t erstes = cpAn(t, 0);
  if (erstes != 's' && erstes != 'S' && erstes != 0x17F) return std::nullopt;
  Treffer m(t);
  if (!passtAmAnfang(staffel, m)) return std::nullopt;
  return zahl(m.gruppe(1));
}

namespace {

enum class Schluesselart { fertig, leer, unbekannt };

// The series key without the model's folding: the ASCII letters and digits of the folded name are those each
// character leaves when lower-cased, decomposed and stripped of its marks, one after the other (the test
// suite checks this against the model). A name that leaves none is keyed by the model with a hash ("u" and 16
// hex digits, or nothing for a blank name).
Schluesselart schnellerSchluessel(Sicht name, std::string& key) {
  key.clear();
  for (std::size_t i = 0; i < name.size();) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z')
        key.push_back(static_cast<char>(c + 32));
      else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        key.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (!unicode::schluesselbeitrag(cpAn(name, i, i), key)) return Schluesselart::unbekannt;
  }
  return key.empty() ? Schluesselart::leer : Schluesselart::fertig;
}

}  // namespace

std::optional<std::int64_t> seasonNumberInFolder(Sicht ordner, Sicht eltern) {
  // A folder name with an ASCII letter has a key of letters and digits, its digits only from ASCII digits:
  // without one, no number can follow the parent's key. This spares the folding of most names.
  bool buchstabe = false, ziffer = false;
  for (char c : ordner) {
    buchstabe = buchstabe || istAsciiBuchstabe(static_cast<unsigned char>(c));
    ziffer = ziffer || istAsciiZiffer(static_cast<unsigned char>(c));
  }
  if (buchstabe && !ziffer) return std::nullopt;
  thread_local std::string elternKey, key;
  Schluesselart elternArt = schnellerSchluessel(eltern, elternKey);
  Schluesselart art = schnellerSchluessel(ordner, key);
  // A hash key begins with u and has 17 characters: a key of letters and digits that cannot meet one needs no
  // hash worked out.
  auto keinHash = [](const std::string& k) { return k.size() < 17 || k[0] != 'u'; };
  if (elternArt == Schluesselart::leer &&
      (art == Schluesselart::leer || (art == Schluesselart::fertig && keinHash(key))))
    return std::nullopt;
  if (art == Schluesselart::leer && elternArt == Schluesselart::fertig && elternKey[0] != 'u')
    return std::nullopt;
  if (elternArt != Schluesselart::fertig) elternKey = model::SeriesKey::make(eltern);
  if (art != Schluesselart::fertig) key = model::SeriesKey::make(ordner);
  if (elternKey.empty()) return std::nullopt;
  if (key.compare(0, elternKey.size(), elternKey) != 0 || key.size() < elternKey.size()) return std::nullopt;
  Sicht rest = Sicht(key).substr(elternKey.size());
  if (rest.empty() || rest.size() > 2) return std::nullopt;
  for (char c : rest)
    if (c < '0' || c > '9') return std::nullopt;
  return model::text::ganzzahl(rest);
}

std::optional<std::int64_t> seasonNumberAtEndOfFolder(Sicht ordner) {
  static constexpr auto staffel =
      folge(klasse(leerraum), staffelwort, mal(trenner, 0, -1), gruppe<1>(mal(buchstabeOderZiffer, 1, 9)),
            mal(leerraum, 0, -1), ende);
  bool moeglich = false;
  for (std::size_t i = 1; i < ordner.size() && !moeglich; ++i) {
    auto b = static_cast<unsigned char>(ordner[i]);
    // s, S, or the long s (C5 BF), after white space.
    bool s = b == 's' || b == 'S' ||
             (b == 0xC5 && i + 1 < ordner.size() && static_cast<unsigned char>(ordner[i + 1]) == 0xBF);
    moeglich = s && istLeerraum(cpAn(ordner, cpVor(ordner, i)));
  }
  if (!moeglich) return std::nullopt;
  Treffer t(ordner);
  if (!suche(staffel, t)) return std::nullopt;
  return zahl(t.gruppe(1));
}

std::optional<std::int64_t> episodeNumber(Sicht dateiname, std::int64_t staffel) {
  std::string name(dateiname);
  for (char& c : name)
    if (c == '_') c = '.';

  static constexpr auto staffelUndFolge =
      folge(wortOhneFall("season"), mal(trenner, 0, -1), mal(ziffer, 1, 2), mal(trenner, 0, -1),
            wortOhneFall("episode"), mal(trenner, 0, -1), gruppe<1>(mal(ziffer, 1, 3)));
  static constexpr auto folgeWort =
      folge(grenze, wortOhneFall("episode"), mal(trenner, 0, -1), gruppe<1>(mal(ziffer, 1, 3)), grenze);
  {
    Treffer t(name);
    // s, S, or a character beyond ASCII that folds to one.
    static constexpr auto bytes =
        bytetafel([](unsigned char b) { return b == 's' || b == 'S' || b >= 0x80; });
    if (suche(staffelUndFolge, t, 0, bytes)) return wandle(t.gruppe(1));
  }
  {
    Treffer t(name);
    static constexpr auto bytes = bytetafel([](unsigned char b) { return b == 'e' || b == 'E'; });
    if (suche(folgeWort, t, 0, bytes, wortanfang)) return wandle(t.gruppe(1));
  }

  static constexpr auto kreuz =
      folge(grenze, gruppe<1>(mal(ziffer, 1, 2)), klasse(eines<'x', 'X'>), gruppe<2>(mal(ziffer, 2, 2)));
  {
    Treffer t(name);
    if (suche(kreuz, t, 0, ziffernbytes, wortanfang) && wandle(t.gruppe(1)) == staffel)
      return wandle(t.gruppe(2));
  }

  constexpr auto punkt = klasse(eines<'.', '-', '_', ' '>);
  // "1003 - Titel" in season 10 is episode 3: the season's digits, then two of the episode.
  if (staffel >= 10 && staffel <= 99) {
    static constexpr auto vierstellig = folge(
        anfang, mal(leerraum, 0, -1), gruppe<1>(mal(ziffer, 4, 4)),
        vielleicht(folge(mal(leerraum, 0, -1), klasse(eines<'&'>), mal(leerraum, 0, -1), mal(ziffer, 1, 4))),
        mal(leerraum, 0, -1), punkt);
    Treffer t(name);
    if (passtAmAnfang(vierstellig, t))
      if (auto n = wandle(t.gruppe(1)); n && *n / 100 == staffel) return *n % 100;
  }

  static constexpr auto vorne = folge(
      anfang, mal(leerraum, 0, -1), gruppe<1>(mal(ziffer, 1, 3)),
      vielleicht(folge(mal(leerraum, 0, -1), klasse(eines<'&'>), mal(leerraum, 0, -1), mal(ziffer, 1, 3))),
      mal(leerraum, 0, -1), punkt);
  {
    Treffer t(name);
    if (passtAmAnfang(vorne, t)) {
      Sicht gruppe = t.gruppe(1);
      std::int64_t n = oderNull(gruppe);
      std::size_t stellen = 0;
      for (char c : gruppe) stellen += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      // "105 Title" in season 1 is episode 5; in season 2 it is episode 105.
      if (stellen == 3 && staffel < 10 && n / 100 == staffel) return n % 100;
      return n;
    }
  }

  if (staffel < 10) {
    static constexpr auto dreistellig = folge(grenze, gruppe<1>(mal(ziffer, 3, 3)), grenze);
    Treffer t(name);
    while (suche(dreistellig, t, t.ende == keine ? 0 : t.ende, ziffernbytes, wortanfang)) {
      std::int64_t n = oderNull(t.gruppe(1));
      if (n / 100 == staffel) return n % 100;
    }
  }

  static constexpr auto hinten = folge(oder(anfang, klasse([](char32_t c) { return !istAsciiZiffer(c); })),
                                       gruppe<1>(mal(ziffer, 1, 2)), mal(leerraum, 0, -1), ende);
  // Only white space may follow the number: the last other character must be a digit.
  if (!endetMitZiffer(name)) return std::nullopt;
  Treffer t(name);
  if (suche(hinten, t)) return wandle(t.gruppe(1));
  return std::nullopt;
}

bool marksSeriesArea(Sicht name) {
  auto& woerter = seriesWords();
  if (istAscii(name)) {
    std::size_t anfang = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
      if (i == name.size() || !istAsciiAlnum(static_cast<unsigned char>(name[i]))) {
        if (i > anfang && woerter.enthaeltKlein(name.substr(anfang, i - anfang))) return true;
        anfang = i + 1;
      }
    }
    return false;
  }
  std::string gefaltet = ohneDiakritika(klein(name));
  for (Sicht teil : alphanumerischeTeile(gefaltet))
    if (woerter.enthaelt(teil)) return true;
  return false;
}

bool istSerienbereich(std::span<const Sicht> teile, FolderRole role) {
  switch (role) {
    case FolderRole::series:
      return true;
    case FolderRole::movies:
      return false;
    case FolderRole::unknown:
      break;
  }
  // The last component is the file or folder the path leads to, not an area around it.
  for (std::size_t i = 0; i + 1 < teile.size(); ++i)
    if (marksSeriesArea(teile[i])) return true;
  return false;
}

std::optional<SeriesAndSeason> seriesAndSeasonFromFolder(Sicht pfad, FolderRole role) {
  return seriesAndSeasonFromFolder(komponenten(pfad), role);
}

std::optional<SeriesAndSeason> seriesAndSeasonFromFolder(std::span<const Sicht> teile, FolderRole role) {
  if (teile.size() < 2 || !endetMitZiffer(teile.back()) || !istSerienbereich(teile, role))
    return std::nullopt;
  static constexpr auto nameUndZahl = folge(anfang, gruppe<1>(malFaul(beliebig, 0, -1)), mal(trenner, 1, -1),
                                            gruppe<2>(mal(ziffer, 1, 2)), mal(leerraum, 0, -1), ende);
  Treffer t(teile.back());
  if (!passtAmAnfang(nameUndZahl, t)) return std::nullopt;
  auto staffel = wandle(t.gruppe(2));
  if (!staffel) return std::nullopt;
  std::string serie = cleanup(normalize(t.gruppe(1)));
  if (isUninformative(serie) || zeichenAnzahl(serie) <= 2) return std::nullopt;
  return SeriesAndSeason{serie, *staffel};
}

std::optional<model::MediaKind> episodeFromSeasonFolder(Sicht pfad, FolderRole role) {
  return episodeFromSeasonFolder(komponenten(pfad), role);
}

std::optional<model::MediaKind> episodeFromSeasonFolder(std::span<const Sicht> teile, FolderRole role) {
  if (teile.size() < 3) return std::nullopt;
  Sicht datei = ohneEndung(teile[teile.size() - 1]);
  Sicht ordner = teile[teile.size() - 2];
  Sicht eltern = teile[teile.size() - 3];

  auto staffel = seasonNumberInFolder(ordner);
  if (!staffel) staffel = seasonNumberInFolder(ordner, eltern);
  if (!staffel) staffel = seasonNumberAtEndOfFolder(ordner);
  if (staffel) {
    std::string serie = cleanup(normalize(eltern));
    if (isUninformative(serie)) return std::nullopt;
    return model::MediaKind::episode(serie, *staffel, episodeNumber(datei, *staffel).value_or(0));
  }

  // The folder that holds the file.
  if (auto ss = seriesAndSeasonFromFolder(teile.first(teile.size() - 1), role))
    return model::MediaKind::episode(ss->series, ss->season, episodeNumber(datei, ss->season).value_or(0));
  return std::nullopt;
}

}  // namespace mavo::erfassung::detail
