// The canonical form of a name, presentable titles, and titles that say nothing.
#include <unicode/locid.h>

#include "Intern.hpp"

namespace mavo::erfassung::referenz::detail {

U leerraumVereint(const U& s) {
  // Most names need nothing: every blank already a single space.
  bool noetig = false;
  for (int32_t i = 0; i < s.length() && !noetig; ++i) {
    char16_t c = s[i];
    if (c == u' ')
      noetig = i + 1 < s.length() && istRegexLeerraum(s.char32At(i + 1));
    else
      noetig = istRegexLeerraum(s.char32At(i));
  }
  if (!noetig) return s;
  std::u16string r;
  r.reserve(static_cast<std::size_t>(s.length()));
  bool imLeerraum = false;
  for (int32_t i = 0; i < s.length(); ++i) {
    char16_t c = s[i];
    if (istRegexLeerraum(s.char32At(i))) {
      if (!imLeerraum) r.push_back(u' ');
      imLeerraum = true;
    } else {
      r.push_back(c);
      imLeerraum = false;
    }
  }
  return U(r.data(), static_cast<int32_t>(r.size()));
}

U ohneStrichTrenner(const U& s) {
  if (!enthaelt(s, u'-')) return s;
  static const Muster trenner(uR"re(\s+-\s+)re");
  return ersetzeAlle(trenner, s, u" ");
}

namespace {

// A bracketed group goes unless it holds an episode marker such as [1x05] or is a year such as [1954]; a kept
// group loses its brackets later.
U ohneEckigeGruppen(const U& ein) {
  if (!enthaelt(ein, u'[')) return ein;
  static const Muster gruppe(uR"re(\[(?!\d{4}\])(?![^\]]*\b\d{1,2}[xX]\d{2}\b)[^\]]*\])re");
  return ersetzeAlle(gruppe, ein, u" ");
}

// Everything after the bracketed groups.
U restlicheSchritte(const U& ein) {
  U s = ein;
  // A year in parentheses keeps its digits.
  if (enthaelt(s, u'(')) {
    static const Muster jahr(uR"re(\((\d{4})\))re");
    s = ersetzeAlle(jahr, s, u" $1 ");
  }
  // The plain replacements of brackets, braces, parentheses, dots and underscores do not interact with the
  // double dash, so one pass does them all.
  for (int32_t i = 0; i < s.length(); ++i) {
    switch (s[i]) {
      case u'[':
      case u']':
      case u'(':
      case u')':
      case u'{':
      case u'}':
      case u'.':
      case u'_':
        s.setCharAt(i, u' ');
        break;
      default:
        break;
    }
  }
  s = ersetzeText(s, u"--", u" ");
  // Collapsing every run of white space also gives a dash between blanks exactly one space on each side.
  s = leerraumVereint(s);
  return getrimmt(s);
}

U normalisiert(const U& ein) {
  return restlicheSchritte(ohneEckigeGruppen(ein));
}

}  // namespace

U normalize(const U& ein) {
  thread_local Merker<U, 8> merker;
  return merker.hole(ein, normalisiert);
}

NormalForm normalisiertMitJahren(const U& ein) {
  U ohneGruppen = ohneEckigeGruppen(ein);
  NormalForm r{restlicheSchritte(ohneGruppen), {}};
  if (!enthaelt(ohneGruppen, u'(') && !enthaelt(ohneGruppen, u'[')) return r;
  // Each bracketed year becomes a word of its own; the steps after the groups keep the words before it.
  static const Muster jahr(uR"re(\((\d{4})\)|\[(\d{4})\])re");
  Suche s(jahr, ohneGruppen);
  while (s.finde())
    r.klammerJahre.push_back(woerter(restlicheSchritte(U(ohneGruppen, 0, s.anfang()))).size());
  return r;
}

U cleanup(const U& ein) {
  U s = getrimmt(ein, u" -\u2013\u2014:._,;");
  s = leerraumVereint(s);
  bool ohneKleinbuchstaben = true;
  bool nurAscii = true;
  for (int32_t i = 0; i < s.length() && ohneKleinbuchstaben; ++i) {
    ohneKleinbuchstaben = !(s[i] >= u'a' && s[i] <= u'z');
    nurAscii = nurAscii && s[i] < 0x80;
  }
  if (ohneKleinbuchstaben && !nurAscii) ohneKleinbuchstaben = gross(s) == s;
  std::vector<U> w;
  if (ohneKleinbuchstaben) w = woerter(s);
  if (ohneKleinbuchstaben && w.size() >= 2) {
    for (auto& wort : w) {
      wort = klein(wort);
      wort.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_LOWERCASE);
    }
    s = verbunden(w, 0, w.size());
  }
  return getrimmt(s);
}

bool isUninformative(const U& ein) {
  U s = getrimmt(ein);
  bool ascii = true;
  for (int32_t i = 0; i < s.length() && ascii; ++i) ascii = s[i] < 0x80;
  if (ascii) {
    for (int32_t i = 0; i < s.length(); ++i)
      if (s[i] < u'0' || s[i] > u'9') return false;
    return true;
  }
  auto g = zeichengrenzen(s);
  for (std::size_t i = 0; i + 1 < g.size(); ++i)
    if (!istZahlzeichen(s.char32At(g[i]))) return false;
  return true;
}

std::vector<U> alleUni(const std::vector<std::string>& texte) {
  std::vector<U> r;
  r.reserve(texte.size());
  for (const auto& t : texte) r.push_back(uni(t));
  return r;
}

}  // namespace mavo::erfassung::referenz::detail
