// The canonical form of a name, presentable titles, and titles that say nothing.
#include <unicode/locid.h>
#include <unicode/ucasemap.h>
#include <unicode/unistr.h>

#include <array>

#include "MavoErfassung/Ausdruck.hpp"
#include "MavoErfassung/Intern.hpp"

namespace mavo::erfassung::detail {

using namespace ausdruck;

std::string leerraumVereint(Sicht s) {
  std::string r;
  r.reserve(s.size());
  bool imLeerraum = false;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t w;
    char32_t c = cpAn(s, i, w);
    if (istLeerraum(c)) {
      if (!imLeerraum) r.push_back(' ');
      imLeerraum = true;
    } else {
      r.append(s, i, w - i);
      imLeerraum = false;
    }
    i = w;
  }
  return r;
}

std::string ohneStrichTrenner(Sicht s) {
  if (s.find('-') == Sicht::npos) return std::string(s);
  static constexpr auto trenner = folge(mal(leerraum, 1, -1), klasse(eines<'-'>), mal(leerraum, 1, -1));
  std::string r;
  Treffer t(s);
  std::size_t bisher = 0;
  while (naechster(trenner, t)) {
    r.append(s, bisher, t.anfang - bisher);
    r.push_back(' ');
    bisher = t.ende;
  }
  r.append(s, bisher);
  return r;
}

std::string cleanupOhneStrichTrenner(Sicht s) {
  if (s.find('-') == Sicht::npos) return cleanup(s);
  return cleanup(ohneStrichTrenner(s));
}

namespace {

// A square-bracketed group goes unless it is a year such as [1954] or holds an episode marker such as [1x05]
// (a kept group loses only its brackets).
std::string ohneEckigeGruppen(Sicht s) {
  static constexpr auto nichtZu = mal(keines<']'>, 0, -1);
  static constexpr auto gruppe =
      folge(klasse(eines<'['>), nichtDavor(folge(mal(ziffer, 4, 4), klasse(eines<']'>))),
            nichtDavor(folge(nichtZu, grenze, mal(ziffer, 1, 2), klasse(eines<'x', 'X'>), mal(ziffer, 2, 2),
                             grenze)),
            nichtZu, klasse(eines<']'>));
  std::string r;
  Treffer t(s);
  std::size_t bisher = 0;
  while (naechster(gruppe, t)) {
    r.append(s, bisher, t.anfang - bisher);
    r.push_back(' ');
    bisher = t.ende;
  }
  r.append(s, bisher);
  return r;
}

// "(1999)" or "[1999]" at byte i: four decimal digits between brackets of one kind.
bool klammerJahrAn(Sicht s, std::size_t i) {
  char zu = s[i] == '(' ? ')' : ']';
  std::size_t j = i + 1;
  for (int n = 0; n < 4; ++n) {
    if (j >= s.size()) return false;
    std::size_t w;
    if (!istZiffer(cpAn(s, j, w))) return false;
    j = w;
  }
  return j < s.size() && s[j] == zu;
}

enum class Bytart : unsigned char { gewoehnlich, luecke, klammerAuf, strich, mehrbytig };

// What normalisation does with each byte: brackets, braces, dots, underscores and ASCII white space become
// blanks, an opening bracket may begin a year, dashes pair up, bytes beyond ASCII need their code point.
constexpr std::array<Bytart, 256> bytarten() {
  std::array<Bytart, 256> a{};
  for (int b = 0x80; b < 256; ++b) a[static_cast<std::size_t>(b)] = Bytart::mehrbytig;
  for (unsigned char b : {')', ']', '{', '}', '.', '_', ' ', '\t', '\n', '\v', '\f', '\r'})
    a[b] = Bytart::luecke;
  a['('] = a['['] = Bytart::klammerAuf;
  a['-'] = Bytart::strich;
  return a;
}
constexpr auto bytart = bytarten();

}  // namespace

void normalisiere(Sicht roh, std::string& ziel, std::vector<std::size_t>* klammerJahre) {
  std::string ohneGruppen;
  Sicht s = roh;
  if (roh.find('[') != Sicht::npos) {
    ohneGruppen = ohneEckigeGruppen(roh);
    s = ohneGruppen;
  }
  if (klammerJahre) klammerJahre->clear();
  // One pass: brackets, braces, dots and underscores become blanks, a double dash becomes one, every run of
  // white space one space (which also gives a dash between blanks one space on each side), no blank at either
  // end. A year in brackets becomes a word of its own. No byte gives more than one, so the result is written
  // straight into room for the whole input.
  ziel.resize(s.size());
  char* const anfang = ziel.data();
  char* o = anfang;
  bool luecke = false;
  std::size_t woerterBisher = 0;
  auto wortanfang = [&]() __attribute__((always_inline)) {
    if (o == anfang) {
      ++woerterBisher;
    } else if (luecke) {
      *o++ = ' ';
      ++woerterBisher;
    }
    luecke = false;
  };
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    switch (bytart[b]) {
      case Bytart::gewoehnlich:
        wortanfang();
        do *o++ = s[i++];
        while (i < s.size() && bytart[static_cast<unsigned char>(s[i])] == Bytart::gewoehnlich);
        break;
      case Bytart::klammerAuf:
        if (klammerJahre && klammerJahrAn(s, i)) klammerJahre->push_back(woerterBisher);
        luecke = true;
        ++i;
        break;
      case Bytart::luecke:
        luecke = true;
        ++i;
        break;
      case Bytart::strich: {
        std::size_t k = 0;
        while (i + k < s.size() && s[i + k] == '-') ++k;
        if (k >= 2) luecke = true;
        if (k % 2 == 1) {
          wortanfang();
          *o++ = '-';
        }
        i += k;
        break;
      }
      case Bytart::mehrbytig: {
        std::size_t w;
        if (istLeerraum(cpAn(s, i, w))) {
          luecke = true;
        } else {
          wortanfang();
          while (i < w) *o++ = s[i++];
        }
        i = w;
        break;
      }
    }
  }
  ziel.resize(static_cast<std::size_t>(o - anfang));
}

std::string normalize(Sicht s) {
  std::string r;
  normalisiere(s, r, nullptr);
  return r;
}

NormalForm normalisiertMitJahren(Sicht s) {
  NormalForm r;
  normalisiere(s, r.text, &r.klammerJahre);
  return r;
}

namespace {

// A word capitalised: the first letter, number or symbol upper-cased if it is a letter, the rest as it is.
std::string grossGeschrieben(Sicht wort) {
  if (istAscii(wort)) {
    std::string r = klein(wort);
    for (char& c : r) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (istAsciiAlnum(static_cast<unsigned char>(c)) || Sicht("$+<=>^`|~").find(c) != Sicht::npos) break;
    }
    return r;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(klein(wort));
  u.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_LOWERCASE);
  std::string r;
  u.toUTF8String(r);
  return r;
}

}  // namespace

namespace {

// Holds white space other than single spaces.
bool mitLeerraum(Sicht s) {
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b > ' ' && b < 0x80) {
      ++i;
      continue;
    }
    std::size_t w;
    char32_t c = cpAn(s, i, w);
    if (c == ' ') {
      if (w < s.size() && istLeerraum(cpAn(s, w))) return true;
    } else if (istLeerraum(c)) {
      return true;
    }
    i = w;
  }
  return false;
}

}  // namespace

namespace {

// Trims space, hyphen-minus, en and em dash, colon, full stop, underscore, comma and semicolon.
Sicht ohneRandzeichen(Sicht s) {
  auto ascii = [](unsigned char b) {
    return b == ' ' || b == '-' || b == ':' || b == '.' || b == '_' || b == ',' || b == ';';
  };
  // U+2013 and U+2014 are E2 80 93 and E2 80 94.
  auto strich = [&](std::size_t i) {
    return i + 3 <= s.size() && s[i] == '\xE2' && s[i + 1] == '\x80' &&
           (s[i + 2] == '\x93' || s[i + 2] == '\x94');
  };
  std::size_t a = 0, e = s.size();
  while (a < e) {
    if (ascii(static_cast<unsigned char>(s[a])))
      ++a;
    else if (strich(a))
      a += 3;
    else
      break;
  }
  while (e > a) {
    if (ascii(static_cast<unsigned char>(s[e - 1])))
      --e;
    else if (e - a >= 3 && strich(e - 3))
      e -= 3;
    else
      break;
  }
  return s.substr(a, e - a);
}

}  // namespace

std::string cleanup(Sicht ein) {
  Sicht s = ohneRandzeichen(ein);
  std::string vereint;
  if (mitLeerraum(s)) {
    vereint = leerraumVereint(s);
    s = vereint;
  }
  // A title written in capitals only, of two words or more, gets each word capitalised (nothing changes in a
  // title without case, such as one in Chinese).
  if (ohneKleinbuchstaben(s) && !ohneFall(s)) {
    auto w = woerter(s);
    if (w.size() >= 2) {
      std::string r;
      for (std::size_t i = 0; i < w.size(); ++i) {
        if (i > 0) r.push_back(' ');
        r += grossGeschrieben(w[i]);
      }
      return std::string(getrimmt(r));
    }
  }
  return std::string(getrimmt(s));
}

bool isUninformative(Sicht ein) {
  Sicht s = getrimmt(ein);
  // Most titles fail on their first character.
  if (!s.empty() && !istZahlzeichen(cpAn(s, 0))) return false;
  if (istAscii(s)) {
    for (char c : s)
      if (c < '0' || c > '9') return false;
    return true;
  }
  auto g = zeichengrenzen(s);
  for (std::size_t i = 0; i + 1 < g.size(); ++i)
    if (!istZahlzeichen(cpAn(s, g[i]))) return false;
  return true;
}

Eingaben::Eingaben(const std::vector<std::string>& texte) {
  eingaben_.reserve(texte.size());
  sichten_.reserve(texte.size());
  for (const auto& t : texte) eingaben_.emplace_back(t);
  for (const auto& e : eingaben_) sichten_.push_back(e.sicht());
}

}  // namespace mavo::erfassung::detail
