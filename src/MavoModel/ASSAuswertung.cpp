// One ASS dialogue text into WebVTT cue text and cue settings: override blocks, escapes, colour classes,
// alignment and position.
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "MavoModel/ASSWebVTT.hpp"
#include "MavoModel/Text.hpp"

namespace mavo::model::ASSWebVTT {

namespace {

struct Klasse {
  std::string_view name;
  int rot, gruen, blau;
};

// farbklasse keeps the first entry on equal distance, so the order of this table decides ties.
constexpr std::array<Klasse, 8> klassen{{{"white", 255, 255, 255},
                                         {"lime", 0, 255, 0},
                                         {"cyan", 0, 255, 255},
                                         {"red", 255, 0, 0},
                                         {"yellow", 255, 255, 0},
                                         {"magenta", 255, 0, 255},
                                         {"blue", 0, 0, 255},
                                         {"black", 0, 0, 0}}};

// The text without its first n characters (grapheme clusters).
std::string_view ohneErste(std::string_view s, std::size_t n) {
  // The cluster views point into s, so the pointer difference is the byte offset of cluster n. The
  // result is a view into s as well.
  auto zs = text::zeichen(s);
  if (n >= zs.size()) return {};
  return s.substr(static_cast<std::size_t>(zs[n].data() - s.data()));
}

// The text without its last character.
std::string_view ohneLetztes(std::string_view s) {
  auto zs = text::zeichen(s);
  if (zs.empty()) return {};
  return s.substr(0, static_cast<std::size_t>(zs.back().data() - s.data()));
}

// For every index the index of the next cluster equal to `ziel` at or after it; zs.size() when none.
std::vector<std::size_t> naechste(const std::vector<std::string_view>& zs, std::string_view ziel) {
  // Filled from the back, so one pass answers each later search for a closing character. For the
  // clusters a } b and the target "}" the result is 1, 1, 3, 3. The extra last entry lets callers
  // ask at i + 1 even from the last cluster.
  std::vector<std::size_t> r(zs.size() + 1, zs.size());
  for (std::size_t i = zs.size(); i-- > 0;) r[i] = zs[i] == ziel ? i : r[i + 1];
  return r;
}

// Compares exactly, so innen must already be lower-case, as geschuetzt passes it.
bool erlaubterTag(std::string_view innen) {
  static constexpr std::array<std::string_view, 7> feste{"i", "b", "u", "/i", "/b", "/u", "/c"};
  for (auto t : feste)
    if (innen == t) return true;
  // A class tag ending in "--" would write "-->", which ends a cue in every WebVTT reader.
  return innen.starts_with("c.") && !innen.ends_with("--");
}

// Limits to [unten, oben]; NaN becomes the bound it is compared with first (the upper one).
double begrenzt(double v, double unten, double oben) {
  v = (v <= oben) ? v : oben;
  v = (v >= unten) ? v : unten;
  return v;
}

std::string prozent(double v) {
  char puffer[64];
  std::snprintf(puffer, sizeof puffer, "%.0f%%", v);
  return puffer;
}

// The search goes on behind each match in the old text, so inserted text is not searched again.
// was must not be empty, or i would never advance.
std::string ersetzt(std::string s, std::string_view was, std::string_view durch) {
  std::string r;
  std::size_t i = 0;
  for (std::size_t p; (p = s.find(was, i)) != std::string::npos; i = p + was.size()) {
    r.append(s, i, p - i);
    r.append(durch);
  }
  r.append(s, i);
  return r;
}

}  // namespace

// SSA numbers the bottom row 1 to 3, the top row 5 to 7 and the middle row 9 to 11; the result
// follows the numeric keypad, with 7 to 9 on top. Any other number falls back to 2, bottom centre.
std::int64_t ausSSA(std::int64_t ssa) {
  switch (ssa) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 3;
    case 5:
      return 7;
    case 6:
      return 8;
    case 7:
      return 9;
    case 9:
      return 4;
    case 10:
      return 5;
    case 11:
      return 6;
    default:
      return 2;
  }
}

// Takes the whole command, not just the number. "c&H0000FF&" leaves the digits C0000FF, the "C"
// coming from the command name; the last six, 0000FF, are turned round to FF0000, red. With fewer
// than six digits there is no colour.
std::optional<std::string> farbwert(std::string_view farbe) {
  std::string ziffern;
  for (char c : text::gross(farbe))
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) ziffern.push_back(c);
  if (ziffern.size() < 6) return std::nullopt;
  // The last six are BBGGRR; an alpha pair or prefix digits before them fall away.
  std::string_view bgr = std::string_view(ziffern).substr(ziffern.size() - 6);
  std::string r;
  r.append(bgr.substr(4, 2)).append(bgr.substr(2, 2)).append(bgr.substr(0, 2));
  return r;
}

// Expects six digits in the order RRGGBB, as farbwert returns them, and picks the class at the
// smallest squared distance. FF8000 lies 127² from yellow and 128² from red, so it becomes yellow.
std::optional<std::string> farbklasse(const std::optional<std::string>& farbe) {
  if (!farbe || farbe->size() != 6) return std::nullopt;
  int wert = 0;
  for (char c : *farbe) {
    int z;
    if (c >= '0' && c <= '9')
      z = c - '0';
    else if (c >= 'A' && c <= 'F')
      z = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      z = c - 'a' + 10;
    else
      return std::nullopt;
    wert = wert * 16 + z;
  }
  int r = (wert >> 16) & 0xFF, g = (wert >> 8) & 0xFF, b = wert & 0xFF;
  const Klasse* beste = nullptr;
  int besteDistanz = 0;
  for (const auto& k : klassen) {
    int d = (r - k.rot) * (r - k.rot) + (g - k.gruen) * (g - k.gruen) + (b - k.blau) * (b - k.blau);
    if (!beste || d < besteDistanz) {
      beste = &k;
      besteDistanz = d;
    }
  }
  // White is the default colour of cue text, so it needs no class.
  if (beste->name == "white") return std::nullopt;
  return std::string(beste->name);
}

std::vector<std::string> anweisungen(std::string_view block) {
  std::vector<std::string> r;
  std::size_t i = 0;
  while (i <= block.size()) {
    std::size_t e = block.find('\\', i);
    if (e == std::string_view::npos) e = block.size();
    auto stueck = text::ohneRandLeerzeichen(block.substr(i, e - i));
    if (!stueck.empty()) r.push_back(std::move(stueck));
    i = e + 1;
  }
  return r;
}

// Works on one line at a time and does not pair tags, so "<i>" may open on one line and close on a
// later one. "<I>a & b" becomes "<i>a &amp; b". A tag that is not allowed vanishes with its
// brackets, while the text around it stays.
std::string geschuetzt(std::string_view zeile) {
  auto zs = text::zeichen(zeile);
  auto schliessend = naechste(zs, ">");
  std::string neu;
  for (std::size_t i = 0; i < zs.size(); ++i) {
    const auto z = zs[i];
    // Like a markup reader, only "<" before a letter or "/" opens a tag: "1 < 2 > 0" is text, not a tag.
    const bool tagAnfang = i + 1 < zs.size() && zs[i + 1].size() == 1 &&
                           (std::isalpha(static_cast<unsigned char>(zs[i + 1][0])) || zs[i + 1] == "/");
    // A "<" with no ">" after it falls through to the escaping below, as does one that carries a
    // combining mark, since its cluster then differs from "<".
    if (z == "<" && tagAnfang && schliessend[i + 1] < zs.size()) {
      std::size_t j = schliessend[i + 1];
      const char* von = zs[i].data() + 1;
      auto innen = text::klein(std::string_view(von, static_cast<std::size_t>(zs[j].data() - von)));
      if (erlaubterTag(innen)) neu.append("<").append(innen).append(">");
      i = j;
    } else {
      // Escaped whether alone or carrying a combining mark: a bare "<" would open a tag in the reader and
      // swallow the rest of the line, "&" could start an entity, "-->" ends the cue, and some readers
      // (ffmpeg's among them) drop any bare ">".
      std::string_view ersatz;
      switch (z.front()) {
        case '<':
          ersatz = "&lt;";
          break;
        case '&':
          ersatz = "&amp;";
          break;
        case '>':
          ersatz = "&gt;";
          break;
        default:
          break;
      }
      if (ersatz.empty()) {
        neu.append(z);
      } else {
        // The replaced character is one ASCII byte, so substr(1) keeps the combining marks that
        // follow it in the cluster.
        neu.append(ersatz).append(z.substr(1));
      }
    }
  }
  return text::ohneRandLeerzeichen(neu);
}

std::optional<std::string> einstellungen(std::int64_t ausrichtung,
                                         const std::optional<std::pair<double, double>>& stelle,
                                         std::optional<double> hoehe, std::optional<double> breite) {
  std::vector<std::string> teile;
  // A usable position decides the line and the row of the alignment is then ignored. A y of 540 in
  // a height of 1080 gives line:50%, and a y of 1080 is limited to line:92%. The height must be
  // above zero, as it is the divisor.
  if (stelle && hoehe && *hoehe > 0) {
    teile.push_back("line:" + prozent(begrenzt(stelle->second / *hoehe * 100, 5, 92)));
    if (breite && *breite > 0)
      teile.push_back("position:" + prozent(begrenzt(stelle->first / *breite * 100, 5, 95)));
  } else if (ausrichtung >= 4 && ausrichtung <= 6) {
    teile.push_back("line:50%");
  } else if (ausrichtung >= 7 && ausrichtung <= 9) {
    teile.push_back("line:5%");
  }
  if (ausrichtung == 1 || ausrichtung == 4 || ausrichtung == 7) {
    teile.push_back("position:10%");
    teile.push_back("align:start");
  } else if (ausrichtung == 3 || ausrichtung == 6 || ausrichtung == 9) {
    teile.push_back("position:90%");
    teile.push_back("align:end");
  }
  // Bottom centre without a position adds nothing, and the cue then carries no settings.
  if (teile.empty()) return std::nullopt;
  std::string r = teile.front();
  for (std::size_t i = 1; i < teile.size(); ++i) r.append(" ").append(teile[i]);
  return r;
}

// Alignment, position and colour are single values for the whole cue: the last valid command wins
// wherever it stands, and it also affects text before it. Only italic and bold take effect at
// their place, as tags written into aus.
Gelesen auswerten(std::string_view text, const Stil& stil, std::optional<double> hoehe,
                  std::optional<double> breite) {
  std::string aus;
  std::int64_t ausrichtung = stil.ausrichtung;
  std::optional<std::string> farbe = stil.farbe;
  std::optional<std::pair<double, double>> stelle;
  bool kursiv = false, fett = false;

  auto anwenden = [&](const std::string& befehl) {
    const std::string k = text::klein(befehl);
    // "an" must be tested before "a", or "an8" would land in the branch for the old SSA numbers. A
    // number that is missing or out of range leaves the alignment as it was.
    if (k.starts_with("an")) {
      if (auto n = text::ganzzahl(ohneErste(befehl, 2)); n && *n >= 1 && *n <= 9) ausrichtung = *n;
    } else if (k.starts_with("a")) {
      if (auto n = text::ganzzahl(ohneErste(befehl, 1)); n && *n >= 1 && *n <= 11) ausrichtung = ausSSA(*n);
    } else if (k.starts_with("pos(")) {
      // "pos(960,540)" loses its first four characters and its last one, leaving "960,540". Unless
      // exactly two numbers can be read, the earlier position stays.
      auto rest = ohneLetztes(ohneErste(befehl, 4));
      std::vector<double> zahlen;
      std::size_t i = 0;
      while (i <= rest.size()) {
        std::size_t e = rest.find(',', i);
        if (e == std::string_view::npos) e = rest.size();
        if (e > i)
          if (auto z = text::kommazahl(text::ohneRandLeerzeichen(rest.substr(i, e - i))))
            zahlen.push_back(*z);
        i = e + 1;
      }
      if (zahlen.size() == 2) stelle = std::pair{zahlen[0], zahlen[1]};
    } else if (k.starts_with("c&h") || k.starts_with("1c&h")) {
      farbe = farbwert(befehl);
    } else if (k == "i1") {
      // The flag keeps a repeated "i1" from opening a second tag, and an "i0" without an open one
      // from writing a stray closing tag.
      if (!kursiv) aus.append("<i>");
      kursiv = true;
    } else if (k == "i0") {
      if (kursiv) aus.append("</i>");
      kursiv = false;
    } else if (k == "b1") {
      if (!fett) aus.append("<b>");
      fett = true;
    } else if (k == "b0") {
      if (fett) aus.append("</b>");
      fett = false;
    }
    // Everything else (fonts, borders, karaoke, animation, drawing ...) has no WebVTT counterpart.
  };

  auto zs = text::zeichen(text);
  auto schliessend = naechste(zs, "}");
  for (std::size_t i = 0; i < zs.size(); ++i) {
    // A "{" that no "}" follows is ordinary text and is copied like any other character.
    if (zs[i] == "{" && schliessend[i + 1] < zs.size()) {
      std::size_t j = schliessend[i + 1];
      const char* von = zs[i].data() + 1;
      for (const auto& b : anweisungen(std::string_view(von, static_cast<std::size_t>(zs[j].data() - von))))
        anwenden(b);
      i = j;
    } else {
      aus.append(zs[i]);
    }
  }
  if (kursiv) aus.append("</i>");
  if (fett) aus.append("</b>");

  // Replaced only after the override blocks are gone, and before the text is split into lines,
  // because the loop below cuts at the line feeds made here.
  aus = ersetzt(std::move(aus), "\\N", "\n");
  aus = ersetzt(std::move(aus), "\\n", "\n");
  aus = ersetzt(std::move(aus), "\\h", " ");

  // A blank line would end the cue, so empty lines ("\N\N") are left out.
  std::string zusammen;
  std::size_t i = 0;
  while (i <= aus.size()) {
    std::size_t e = aus.find('\n', i);
    if (e == std::string::npos) e = aus.size();
    // This also passes over the tags written by anwenden, which survive because erlaubterTag lists
    // them.
    auto zeile = geschuetzt(std::string_view(aus).substr(i, e - i));
    if (!zeile.empty()) {
      if (!zusammen.empty()) zusammen.push_back('\n');
      zusammen.append(zeile);
    }
    i = e + 1;
  }
  Gelesen g;
  g.text = text::getrimmt(zusammen);
  // The class tag is added after escaping, so its brackets stay intact. An empty text gets none
  // and stays empty.
  if (auto klasse = farbklasse(farbe); klasse && !g.text.empty())
    g.text = "<c." + *klasse + ">" + g.text + "</c>";
  g.einstellungen = einstellungen(ausrichtung, stelle, hoehe, breite);
  return g;
}

}  // namespace mavo::model::ASSWebVTT
