// Episode markers in names, season folders, episode numbers of files in season folders, and series areas.
#include <unicode/uchar.h>

#include <unordered_map>
#include <unordered_set>

#include "Intern.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "MavoModel/Text.hpp"

namespace mavo::erfassung::referenz::detail {

namespace {

constexpr std::uint32_t ohneGross = UREGEX_CASE_INSENSITIVE;

const std::unordered_map<std::u16string, std::int64_t>& zahlwoerter() {
  static const std::unordered_map<std::u16string, std::int64_t> tabelle{
      {u"one", 1},       {u"eins", 1},      {u"two", 2},        {u"zwei", 2},      {u"three", 3},
      {u"drei", 3},      {u"four", 4},      {u"vier", 4},       {u"five", 5},      {u"funf", 5},
      {u"six", 6},       {u"sechs", 6},     {u"seven", 7},      {u"sieben", 7},    {u"eight", 8},
      {u"acht", 8},      {u"nine", 9},      {u"neun", 9},       {u"ten", 10},      {u"zehn", 10},
      {u"eleven", 11},   {u"elf", 11},      {u"twelve", 12},    {u"zwolf", 12},    {u"thirteen", 13},
      {u"dreizehn", 13}, {u"fourteen", 14}, {u"vierzehn", 14},  {u"fifteen", 15},  {u"funfzehn", 15},
      {u"sixteen", 16},  {u"sechzehn", 16}, {u"seventeen", 17}, {u"siebzehn", 17}, {u"eighteen", 18},
      {u"achtzehn", 18}, {u"nineteen", 19}, {u"neunzehn", 19},  {u"twenty", 20},   {u"zwanzig", 20}};
  return tabelle;
}

const std::unordered_set<std::u16string>& seriesWords() {
  static const std::unordered_set<std::u16string> woerter{
      u"tv",        u"serie",     u"serien",   u"series",      u"show",      u"shows",   u"sendungen",
      u"fernsehen", u"staffeln",  u"seriale",  u"serial",      u"seriali",   u"sarjat",  u"serier",
      u"serieklip", u"emissions", u"emission", u"feuilletons", u"programas", u"programa"};
  return woerter;
}

std::u16string std16(const U& s) {
  return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

// A converting group, or 0 when its digits are of another script.
std::int64_t oderNull(const U& gruppe) {
  return wandle(gruppe).value_or(0);
}

}  // namespace

namespace {

bool istZiffer(const U& s, int32_t i) {
  if (i < 0 || i >= s.length()) return false;
  char16_t c = s[i];
  if (c < 0x80) return c >= u'0' && c <= u'9';
  return u_isdigit(s.char32At(i));
}

bool istZifferDavor(const U& s, int32_t i) {
  if (i <= 0) return false;
  return istZiffer(s, s.moveIndex32(i, -1));
}

// Cheap necessary conditions of the four marker patterns, so that most names never reach the regex engine.
struct Hinweise {
  bool staffelFolge = false, ep = false, von = false, spanne = false;
};

Hinweise hinweise(const U& n) {
  Hinweise h;
  for (int32_t i = 0; i < n.length(); ++i) {
    char16_t c = n[i];
    char16_t d = i + 1 < n.length() ? n[i + 1] : 0;
    switch (c) {
      case u'S':
      case u's':
        h.staffelFolge = h.staffelFolge || istZiffer(n, i + 1);
        break;
      case u'X':
      case u'x':
        h.staffelFolge = h.staffelFolge || istZifferDavor(n, i);
        break;
      case u'E':
      case u'e':
      case u'F':
      case u'f':
        h.ep = true;
        break;
      case u'O':
      case u'o':
        h.von = h.von || d == u'F' || d == u'f';
        break;
      case u'-':
        h.spanne = h.spanne || (i > 0 && n[i - 1] >= u'1' && n[i - 1] <= u'9' && d >= u'2' && d <= u'9');
        break;
      default:
        break;
    }
  }
  return h;
}

// Part, Teil, Episode, Folge or Ep right before a marker belongs to it ("Planet Earth Part 03 of 11"): the
// UTF-16 offset where the marker then begins.
int32_t mitWortDavor(const U& n, int32_t anfang) {
  int32_t k = anfang;
  while (k > 0 && (n[k - 1] == u' ' || n[k - 1] == u'-')) --k;
  int32_t l = k;
  while (l > 0 && ((n[l - 1] >= u'a' && n[l - 1] <= u'z') || (n[l - 1] >= u'A' && n[l - 1] <= u'Z'))) --l;
  if (l == k || (l > 0 && istBuchstabeOderZahl(n.char32At(n.moveIndex32(l, -1))))) return anfang;
  U wort = klein(U(n, l, k - l));
  for (const char16_t* w : {u"part", u"teil", u"episode", u"folge", u"ep"})
    if (wort == U(w)) return l;
  return anfang;
}

Episodenfund fund(const U& n, std::int64_t staffel, std::int64_t folge, int32_t anfang, int32_t ende,
                  bool ohneStaffel) {
  Episodenfund f;
  f.treffer = EpisodeMatch{staffel, folge, zeichenVor(n, mitWortDavor(n, anfang))};
  f.markerEnde = zeichenVor(n, ende);
  f.ohneStaffel = ohneStaffel;
  return f;
}

std::optional<Episodenfund> findeEpisode(const U& name) {
  U n = normalize(name);
  Hinweise h = hinweise(n);

  static const Muster staffelFolge(uR"re([Ss](\d{1,2})[\s._-]?[Ee](\d{1,3})|\b(\d{1,2})[xX](\d{2})\b)re");
  if (h.staffelFolge) {
    Suche s(staffelFolge, n);
    if (s.finde()) {
      std::int64_t staffel, folge;
      if (s.beteiligt(1)) {
        staffel = oderNull(s.gruppe(1));
        folge = oderNull(s.gruppe(2));
      } else {
        staffel = oderNull(s.gruppe(3));
        folge = oderNull(s.gruppe(4));
      }
      return fund(n, staffel, folge, s.anfang(), s.ende(), false);
    }
  }

  // Episode numbers without a season: EP05, Episode 3, Folge 1000 (four digits that are no year), E03.
  static const Muster ep(
      uR"re(\b(?:[Ee][Pp][\s._-]?(\d{1,3})|(?i:episode|folge)[\s._-]?(\d{1,3}|(?!(?:19[0-9]{2}|20[0-9]{2}|2100)\b)\d{4})|[Ee][\s._-]?(\d{1,3}))\b)re");
  if (h.ep) {
    Suche s(ep, n);
    if (s.finde()) {
      int g = s.beteiligt(1) ? 1 : s.beteiligt(2) ? 2 : 3;
      if (auto folge = wandle(s.gruppe(g))) return fund(n, 1, *folge, s.anfang(), s.ende(), true);
    }
  }

  static const Muster vonTeilen(
      uR"re((^|[^0-9a-zA-Z])(\d{1,2})[\s._-]*[Oo][Ff][\s._-]*(\d{1,2})(?![0-9]))re");
  if (h.von) {
    Suche s(vonTeilen, n);
    if (s.finde()) {
      auto teil = wandle(s.gruppe(2));
      auto teile = wandle(s.gruppe(3));
      if (teil && teile && 1 <= *teil && *teil <= *teile && *teile >= 2)
        return fund(n, 1, *teil, s.anfang(2), s.ende(3), false);
    }
  }

  static const Muster spanne(uR"re((^|[^0-9a-zA-Z])([1-9])-([2-9])(?=[,\s]|$))re");
  if (h.spanne) {
    Suche s(spanne, n);
    if (s.finde()) {
      auto a = wandle(s.gruppe(2));
      auto b = wandle(s.gruppe(3));
      if (a && b && *a <= *b) return fund(n, 1, *a, s.anfang(2), s.ende(3), false);
    }
  }
  return std::nullopt;
}

// The series key; names of ASCII letters and digits are keyed here without the model's folding.
std::string serienschluessel(const U& name) {
  std::string key;
  for (int32_t i = 0; i < name.length(); ++i) {
    char16_t c = name[i];
    if (c >= 0x80) return model::SeriesKey::make(utf8(name));
    if (c >= u'A' && c <= u'Z')
      key.push_back(static_cast<char>(c + 32));
    else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
      key.push_back(static_cast<char>(c));
  }
  return key.empty() ? model::SeriesKey::make(utf8(name)) : key;
}

}  // namespace

std::optional<Episodenfund> episodenfund(const U& name) {
  thread_local Merker<std::optional<Episodenfund>> merker;
  return merker.hole(name, findeEpisode);
}

std::optional<EpisodeMatch> findEpisode(const U& name) {
  auto f = episodenfund(name);
  if (!f) return std::nullopt;
  return f->treffer;
}

std::optional<std::int64_t> zahl(const U& text) {
  U gefaltet = ohneDiakritika(klein(text));
  if (auto w = wandle(gefaltet); w && *w >= 1 && *w <= 99) return w;
  auto& tabelle = zahlwoerter();
  auto it = tabelle.find(std16(gefaltet));
  if (it == tabelle.end()) return std::nullopt;
  return it->second;
}

std::optional<std::int64_t> seasonNumberInFolder(const U& ordner) {
  static const Muster staffel(uR"re(^(?:season|staffel|series|serie|s)[\s._-]*([\p{L}\d]{1,9})$)re",
                              ohneGross);
  U t = getrimmt(ordner);
  // Every alternative begins with s; case-insensitive s also matches the long s.
  if (t.isEmpty() || (t[0] != u's' && t[0] != u'S' && t[0] != u'\u017f')) return std::nullopt;
  Suche s(staffel, t);
  if (!s.finde()) return std::nullopt;
  return zahl(s.gruppe(1));
}

std::optional<std::int64_t> seasonNumberInFolder(const U& ordner, const U& eltern) {
  // A folder name with an ASCII letter has a key of letters and digits, its digits only from ASCII digits:
  // without one, no number can follow the parent's key. This spares the folding of most names.
  bool buchstabe = false, ziffer = false;
  for (int32_t i = 0; i < ordner.length(); ++i) {
    char16_t c = ordner[i];
    buchstabe = buchstabe || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    ziffer = ziffer || (c >= u'0' && c <= u'9');
  }
  if (buchstabe && !ziffer) return std::nullopt;
  std::string elternKey = serienschluessel(eltern);
  if (elternKey.empty()) return std::nullopt;
  std::string key = serienschluessel(ordner);
  if (key.compare(0, elternKey.size(), elternKey) != 0 || key.size() < elternKey.size()) return std::nullopt;
  std::string rest = key.substr(elternKey.size());
  if (rest.empty() || rest.size() > 2) return std::nullopt;
  for (char c : rest)
    if (c < '0' || c > '9') return std::nullopt;
  return model::text::ganzzahl(rest);
}

std::optional<std::int64_t> seasonNumberAtEndOfFolder(const U& ordner) {
  static const Muster staffel(uR"re(\s(?:season|staffel|series|serie)[\s._-]*([\p{L}\d]{1,9})\s*$)re",
                              ohneGross);
  bool moeglich = false;
  for (int32_t i = 1; i < ordner.length() && !moeglich; ++i) {
    char16_t c = ordner[i];
    moeglich = (c == u's' || c == u'S' || c == u'\u017f') &&
               istRegexLeerraum(ordner.char32At(ordner.moveIndex32(i, -1)));
  }
  if (!moeglich) return std::nullopt;
  Suche s(staffel, ordner);
  if (!s.finde()) return std::nullopt;
  return zahl(s.gruppe(1));
}

std::optional<std::int64_t> episodeNumber(const U& dateiname, std::int64_t staffel) {
  U name = dateiname;
  name.findAndReplace(u"_", u".");

  static const Muster staffelUndFolge(uR"re(season[\s._-]*\d{1,2}[\s._-]*episode[\s._-]*(\d{1,3}))re",
                                      ohneGross);
  static const Muster folge(uR"re(\bepisode[\s._-]*(\d{1,3})\b)re", ohneGross);
  {
    Suche s(staffelUndFolge, name);
    if (s.finde()) return wandle(s.gruppe(1));
  }
  {
    Suche s(folge, name);
    if (s.finde()) return wandle(s.gruppe(1));
  }

  static const Muster kreuz(uR"re(\b(\d{1,2})[xX](\d{2}))re");
  {
    Suche s(kreuz, name);
    if (s.finde() && wandle(s.gruppe(1)) == staffel) return wandle(s.gruppe(2));
  }

  // "1003 - Titel" in season 10 is episode 3: the season's digits, then two of the episode.
  if (staffel >= 10 && staffel <= 99) {
    static const Muster vierstellig(uR"re(^\s*(\d{4})(?:\s*&\s*\d{1,4})?\s*[.\-_ ])re");
    Suche s(vierstellig, name);
    if (s.finde())
      if (auto n = wandle(s.gruppe(1)); n && *n / 100 == staffel) return *n % 100;
  }

  static const Muster vorne(uR"re(^\s*(\d{1,3})(?:\s*&\s*\d{1,3})?\s*[.\-_ ])re");
  {
    Suche s(vorne, name);
    if (s.finde()) {
      U gruppe = s.gruppe(1);
      std::int64_t n = oderNull(gruppe);
      // "105 Title" in season 1 is episode 5; in season 2 it is episode 105.
      if (gruppe.countChar32() == 3 && staffel < 10 && n / 100 == staffel) return n % 100;
      return n;
    }
  }

  if (staffel < 10) {
    static const Muster dreistellig(uR"re(\b(\d{3})\b)re");
    Suche s(dreistellig, name);
    while (s.finde()) {
      std::int64_t n = oderNull(s.gruppe(1));
      if (n / 100 == staffel) return n % 100;
    }
  }

  static const Muster hinten(uR"re((?:^|[^0-9])(\d{1,2})\s*$)re");
  Suche s(hinten, name);
  if (s.finde()) return wandle(s.gruppe(1));
  return std::nullopt;
}

bool marksSeriesArea(const U& name) {
  auto& woerter = seriesWords();
  for (const auto& teil : alphanumerischeTeile(ohneDiakritika(klein(name))))
    if (woerter.count(std16(teil))) return true;
  return false;
}

bool istSerienbereich(const std::vector<U>& teile, FolderRole role) {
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

std::optional<SeriesAndSeason> seriesAndSeasonFromFolder(const U& pfad, FolderRole role) {
  auto teile = komponenten(pfad);
  if (teile.size() < 2 || !hatZiffer(teile.back()) || !istSerienbereich(teile, role)) return std::nullopt;
  static const Muster nameUndZahl(uR"re(^(.*?)[\s._-]+(\d{1,2})\s*$)re");
  Suche s(nameUndZahl, teile.back());
  if (!s.finde()) return std::nullopt;
  auto staffel = wandle(s.gruppe(2));
  if (!staffel) return std::nullopt;
  U serie = cleanup(normalize(s.gruppe(1)));
  if (isUninformative(serie) || zeichenAnzahl(serie) <= 2) return std::nullopt;
  return SeriesAndSeason{utf8(serie), *staffel};
}

std::optional<model::MediaKind> episodeFromSeasonFolder(const U& pfad, FolderRole role) {
  auto teile = komponenten(pfad);
  if (teile.size() < 3) return std::nullopt;
  U datei = ohneEndung(teile[teile.size() - 1]);
  const U& ordner = teile[teile.size() - 2];
  const U& eltern = teile[teile.size() - 3];

  auto staffel = seasonNumberInFolder(ordner);
  if (!staffel) staffel = seasonNumberInFolder(ordner, eltern);
  if (!staffel) staffel = seasonNumberAtEndOfFolder(ordner);
  if (staffel) {
    U serie = cleanup(normalize(eltern));
    if (isUninformative(serie)) return std::nullopt;
    return model::MediaKind::episode(utf8(serie), *staffel, episodeNumber(datei, *staffel).value_or(0));
  }

  teile.pop_back();
  if (auto ss = seriesAndSeasonFromFolder(verbundenMit(teile, u'/'), role))
    return model::MediaKind::episode(ss->series, ss->season, episodeNumber(datei, ss->season).value_or(0));
  return std::nullopt;
}

}  // namespace mavo::erfassung::referenz::detail
