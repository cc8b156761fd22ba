// The ASS/SSA script reader (play resolution, styles, dialogue lines), the WebVTT writer and its timestamps.
#include "MavoModel/ASSWebVTT.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "MavoModel/Text.hpp"
#include "MavoModel/Zahlen.hpp"

namespace mavo::model::ASSWebVTT {

namespace {

// Turns an ASS or SSA script into cues, and cues into a WebVTT document. zeilen walks the script
// once, line by line, carrying the current section, the play resolution, the column formats and
// the styles read so far. A row is split by felder or dialogfelder, wert picks a column by its
// name in the format in force, and auswerten turns the dialogue text into cue text and settings.
// Since that state fills in reading order, a style, format or resolution line affects only
// dialogue lines below it. Times are nanoseconds from zeitwert through to zeit.
const std::vector<std::string>& standardEreignisformat() {
  static const std::vector<std::string> f{"Layer",   "Start",   "End",     "Style",  "Name",
                                          "MarginL", "MarginR", "MarginV", "Effect", "Text"};
  return f;
}

// Pieces between `trenner`, empty ones dropped.
std::vector<std::string_view> nichtLeereStuecke(std::string_view s, char trenner) {
  // The pieces are views into `s`, so its characters must outlive the result.
  std::vector<std::string_view> r;
  std::size_t i = 0;
  while (i <= s.size()) {
    std::size_t e = s.find(trenner, i);
    if (e == std::string_view::npos) e = s.size();
    if (e > i) r.push_back(s.substr(i, e - i));
    i = e + 1;
  }
  return r;
}

// Splits at "," into at most `hoechstens` pieces; the last keeps the rest with its commas.
std::vector<std::string> dialogfelder(std::string_view s, std::size_t hoechstens) {
  std::vector<std::string> r;
  std::size_t i = 0;
  // The format's column count is the limit: with 3, "a, b, c, d" gives "a", "b" and "c, d". A
  // limit of 0 or 1 gives one piece.
  while (r.size() + 1 < hoechstens) {
    std::size_t e = s.find(',', i);
    if (e == std::string_view::npos) break;
    r.push_back(text::ohneRandLeerzeichen(s.substr(i, e - i)));
    i = e + 1;
  }
  r.push_back(text::ohneRandLeerzeichen(s.substr(i)));
  return r;
}

// A play-resolution value; a value that does not read clears an earlier one.
std::optional<double> aufloesung(std::string_view rest) {
  return text::kommazahl(text::ohneRandLeerzeichen(rest));
}

}  // namespace

// Empty fields are kept, because wert matches a value to its column by position alone. An empty
// list gives one empty field.
std::vector<std::string> felder(std::string_view liste) {
  std::vector<std::string> r;
  std::size_t i = 0;
  while (true) {
    std::size_t e = liste.find(',', i);
    if (e == std::string_view::npos) {
      r.push_back(text::ohneRandLeerzeichen(liste.substr(i)));
      return r;
    }
    r.push_back(text::ohneRandLeerzeichen(liste.substr(i, e - i)));
    i = e + 1;
  }
}

// Column names match without regard to case, and the first match decides. A row too short to reach
// that column counts as having no value.
std::optional<std::string> wert(std::string_view feld, const std::vector<std::string>& in,
                                const std::vector<std::string>& format) {
  const std::string gesucht = text::klein(feld);
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (text::klein(format[i]) != gesucht) continue;
    if (i >= in.size()) return std::nullopt;
    return in[i];
  }
  return std::nullopt;
}

// Minutes and seconds must be readable, while an unreadable hour or fraction counts as 0.
// "0:01:02.5" is 62 s and 500 ms, so 62500000000. Values above 59 are carried along: "0:90:00" is
// 5400 s.
std::optional<std::uint64_t> zeitwert(std::string_view zeit) {
  auto teile = nichtLeereStuecke(zeit, ':');
  if (teile.size() != 2 && teile.size() != 3) return std::nullopt;
  auto sekundenTeile = nichtLeereStuecke(teile.back(), '.');
  if (sekundenTeile.empty()) return std::nullopt;
  auto sekunden = vorzeichenlos(sekundenTeile[0]);
  if (!sekunden) return std::nullopt;
  std::uint64_t millis = 0;
  if (sekundenTeile.size() > 1) {
    // Cut or padded on the right to three characters: "5" is 500 ms, "05" 50 ms.
    auto zs = text::zeichen(sekundenTeile[1]);
    std::string drei;
    for (std::size_t i = 0; i < 3; ++i) drei.append(i < zs.size() ? std::string(zs[i]) : std::string("0"));
    millis = vorzeichenlos(drei).value_or(0);
  }
  auto minuten = vorzeichenlos(teile[teile.size() - 2]);
  if (!minuten) return std::nullopt;
  std::uint64_t stunden = teile.size() == 3 ? vorzeichenlos(teile[0]).value_or(0) : 0;
  std::uint64_t s = 0, t = 0;
  // Each step is checked, since nanoseconds fill 64 bits at about 5.12 million hours; a larger
  // time is rejected instead of wrapping to a small one.
  if (__builtin_mul_overflow(stunden, 3600u, &s) || __builtin_mul_overflow(*minuten, 60u, &t) ||
      __builtin_add_overflow(s, t, &s) || __builtin_add_overflow(s, *sekunden, &s) ||
      __builtin_mul_overflow(s, 1000u, &s) || __builtin_add_overflow(s, millis, &s) ||
      __builtin_mul_overflow(s, 1000000u, &s))
    return std::nullopt;
  return s;
}

// Anything below a millisecond is cut off, not rounded: 1999999 ns prints as 00:00:00.001.
std::string zeit(std::uint64_t ns) {
  char puffer[64];
  std::snprintf(puffer, sizeof puffer, "%02llu:%02llu:%02llu.%03llu",
                static_cast<unsigned long long>(ns / 3600000000000ull),
                static_cast<unsigned long long>((ns / 60000000000ull) % 60),
                static_cast<unsigned long long>((ns / 1000000000ull) % 60),
                static_cast<unsigned long long>((ns / 1000000ull) % 1000));
  return puffer;
}

std::vector<Zeile> zeilen(std::string_view aus) {
  std::string abschnitt;
  std::optional<double> breite, hoehe;
  std::vector<std::string> stilformat;
  std::vector<std::string> ereignisformat = standardEreignisformat();
  std::map<std::string, Stil> stile;  // keys in NFC: names compare by canonical equivalence
  std::vector<Zeile> r;

  auto cp = text::codepunkte(aus);
  std::size_t a = 0;
  // "<=" also lets the last line through without a line break after it; the empty line this can
  // add at the end is skipped below.
  while (a <= cp.size()) {
    std::size_t e = a;
    while (e < cp.size() && !text::istZeilenumbruch(cp[e])) ++e;
    const std::string zeile = text::ohneRandLeerzeichen(text::utf8(std::u32string_view(cp).substr(a, e - a)));
    a = e + 1;
    if (zeile.empty()) continue;
    // Lower-cased for comparing only; values are cut from `zeile`, which keeps its case.
    const std::string schluessel = text::klein(zeile);

    if (zeile.front() == '[') {
      // The brackets stay in the name, which is why the events section is compared as "[events]"
      // while the others are searched for a part of their name.
      abschnitt = schluessel;
    } else if (abschnitt.find("script info") != std::string::npos) {
      if (schluessel.starts_with("playresy:")) hoehe = aufloesung(std::string_view(zeile).substr(9));
      if (schluessel.starts_with("playresx:")) breite = aufloesung(std::string_view(zeile).substr(9));
    } else if (abschnitt.find("styles") != std::string::npos) {
      if (schluessel.starts_with("format:")) {
        stilformat = felder(std::string_view(zeile).substr(7));
      } else if (schluessel.starts_with("style:")) {
        auto f = felder(std::string_view(zeile).substr(6));
        auto name = wert("Name", f, stilformat);
        // There is no default style format, so a style line ahead of its format line finds no name
        // and is skipped.
        if (!name) continue;
        Stil stil;
        auto ausrichtung = wert("Alignment", f, stilformat);
        auto zahl = ausrichtung ? text::ganzzahl(*ausrichtung) : std::nullopt;
        // Only v4+ sections already use keypad numbering. An SSA value is converted: 6, which is 2
        // + 4 for the top, becomes 8. An unreadable value leaves the default 2.
        if (zahl) stil.ausrichtung = abschnitt.find("v4+") != std::string::npos ? *zahl : ausSSA(*zahl);
        if (auto farbe = wert("PrimaryColour", f, stilformat)) stil.farbe = farbwert(*farbe);
        // A later style of the same name replaces the earlier one for the dialogue lines that
        // follow.
        stile.insert_or_assign(text::nfc(*name), std::move(stil));
      }
    } else if (abschnitt == "[events]") {
      if (schluessel.starts_with("format:")) {
        ereignisformat = felder(std::string_view(zeile).substr(7));
      } else if (schluessel.starts_with("dialogue:")) {
        // Limiting the split to the column count keeps commas in the dialogue, provided Text is
        // the last column.
        auto f = dialogfelder(std::string_view(zeile).substr(9), ereignisformat.size());
        auto start = wert("Start", f, ereignisformat);
        auto ende = wert("End", f, ereignisformat);
        auto text = wert("Text", f, ereignisformat);
        if (!start || !ende || !text) continue;
        auto von = zeitwert(*start), bis = zeitwert(*ende);
        if (!von || !bis) continue;
        // An unknown or absent style name leaves the defaults: alignment 2 and no colour.
        Stil stil;
        if (auto name = wert("Style", f, ereignisformat))
          if (auto it = stile.find(text::nfc(*name)); it != stile.end()) stil = it->second;
        auto g = auswerten(*text, stil, hoehe, breite);
        if (g.text.empty()) continue;
        r.push_back(Zeile{*von, *bis, std::move(g.text), std::move(g.einstellungen)});
      }
    }
  }
  std::stable_sort(r.begin(), r.end(), [](const Zeile& x, const Zeile& y) { return x.start < y.start; });
  return r;
}

std::string webVTT(const std::vector<Zeile>& zeilen, bool zeitbezug) {
  std::string r = "WEBVTT\n";
  if (zeitbezug) r.append("X-TIMESTAMP-MAP=MPEGTS:0,LOCAL:00:00:00.000\n");
  r.append("\n");
  for (const auto& z : zeilen) {
    // The reader does not compare start with end, so cues of zero or negative length are dropped
    // here.
    if (z.start >= z.ende) continue;
    // Cue text must hold neither a blank line nor "-->": either ends the cue in a reader. Text from the
    // reader above is already clean; cues made elsewhere are cleaned here.
    std::string text;
    std::size_t i = 0;
    while (i < z.text.size()) {
      std::size_t e = z.text.find_first_of("\r\n", i);
      if (e == std::string::npos) e = z.text.size();
      // Splitting at both CR and LF and skipping empty pieces removes blank lines: "a\r\n\r\nb"
      // becomes "a\nb".
      if (e > i) {
        std::string zeile = z.text.substr(i, e - i);
        // Only the ">" is replaced, so "a-->b" becomes "a--&gt;b". Each pass removes one ">",
        // which is why the loop ends.
        for (std::size_t p; (p = zeile.find("-->")) != std::string::npos;) zeile.replace(p + 2, 1, "&gt;");
        if (!text.empty()) text.push_back('\n');
        text.append(zeile);
      }
      i = e + 1;
    }
    if (text.empty()) continue;
    r.append(zeit(z.start)).append(" --> ").append(zeit(z.ende));
    // Settings share the timing line and are written unchanged, so they must not contain a line
    // break.
    if (z.einstellungen) r.append(" ").append(*z.einstellungen);
    r.append("\n").append(text).append("\n\n");
  }
  return r;
}

}  // namespace mavo::model::ASSWebVTT
