// WebVTT blocks and time stamps as far as joining segments needs them.
#include "MavoPlattform/VttSammler.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "MavoPlattform/TsKopf.hpp"

namespace mavo::plattform::vtt {

namespace {

// Strips only spaces and tabs, the blanks that may stand around a cue's times; the result is a
// view into the caller's text and owns nothing.
std::string_view ohneRaender(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

template <typename T>
std::optional<T> zahl(std::string_view text) {
  T wert{};
  const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
  // The whole text must be the number: "12a" stops before its end and an empty text has no digits,
  // so both give nothing, as does a value too large for T.
  if (fehler != std::errc() || ende != text.data() + text.size()) return std::nullopt;
  return wert;
}

// The lines of a text; a line ends at CR LF, LF or CR.
std::vector<std::string_view> zeilen(std::string_view text) {
  std::vector<std::string_view> r;
  std::size_t p = 0;
  while (p < text.size()) {
    auto e = text.find_first_of("\r\n", p);
    if (e == std::string_view::npos) e = text.size();
    r.push_back(text.substr(p, e - p));
    // CR LF counts as one line end, or every such line would be followed by an empty one and end
    // its block early. In "a\r\nb" e is 1 and the next line starts at 3.
    p = e + (e + 1 < text.size() && text[e] == '\r' && text[e + 1] == '\n' ? 2 : 1);
  }
  return r;
}

// "X-TIMESTAMP-MAP=MPEGTS:<ticks>,LOCAL:<time>" (either order): how far the clock's seconds, as the player
// reads that clock, lie from the cue times. The ticks count modulo the clock's 33 bits, as its time stamps
// do.
std::optional<double> zeitkarte(std::string_view zeile, const ts::Umstellung& uhr) {
  constexpr std::string_view name = "X-TIMESTAMP-MAP=";
  if (!zeile.starts_with(name)) return std::nullopt;
  zeile.remove_prefix(name.size());
  std::optional<std::int64_t> takte;
  std::optional<double> lokal;
  while (!zeile.empty()) {
    const auto komma = zeile.find(',');
    const auto teil = zeile.substr(0, komma);
    zeile = komma == std::string_view::npos ? std::string_view() : zeile.substr(komma + 1);
    // The first colon splits name from value, so the colons inside a LOCAL time stay in the value.
    const auto doppelpunkt = teil.find(':');
    if (doppelpunkt == std::string_view::npos) return std::nullopt;
    const auto wert = teil.substr(doppelpunkt + 1);
    if (teil.starts_with("MPEGTS:")) takte = zahl<std::int64_t>(wert);
    if (teil.starts_with("LOCAL:")) lokal = zeit(wert);
  }
  if (!takte || !lokal) return std::nullopt;
  const auto bereich = static_cast<std::int64_t>(ts::uhrTakte);
  // The second modulo lifts a negative count into the range: -1 becomes the last tick before the
  // wrap. At 90000 ticks a second, 900000 ticks are 10 s, which uhr.zeit turns into the player's
  // reading before LOCAL is taken off.
  return uhr.zeit(static_cast<double>((*takte % bereich + bereich) % bereich) / 90000.0) - *lokal;
}

}  // namespace

std::optional<double> zeit(std::string_view text) {
  const auto punkt = text.rfind('.');
  // The dot and exactly three digits make 4 characters; ".5" or ".5000" is refused, so the digits
  // can be read as thousandths.
  if (punkt == std::string_view::npos || text.size() - punkt != 4) return std::nullopt;
  const auto tausendstel = zahl<unsigned>(text.substr(punkt + 1));
  std::vector<unsigned> teile;
  for (auto rest = text.substr(0, punkt);;) {
    const auto doppelpunkt = rest.find(':');
    const auto teil = zahl<unsigned>(rest.substr(0, doppelpunkt));
    if (!teil) return std::nullopt;
    teile.push_back(*teil);
    if (doppelpunkt == std::string_view::npos) break;
    rest.remove_prefix(doppelpunkt + 1);
  }
  // Two parts are minutes and seconds, three put hours in front. Only the last two are held to 59;
  // hours may be larger.
  if (!tausendstel || teile.size() < 2 || teile.size() > 3 || teile.back() > 59 ||
      teile[teile.size() - 2] > 59)
    return std::nullopt;
  double s = 0;
  // Each step moves the sum up one unit: "01:02:03.500" runs 1, 62, 3723 and ends as 3723.5.
  for (const auto t : teile) s = s * 60 + t;
  return s + *tausendstel / 1000.0;
}

std::string zeitText(double sekunden) {
  const auto ms =
      static_cast<long long>(std::llround(std::isfinite(sekunden) && sekunden > 0 ? sekunden * 1000 : 0));
  char puffer[48];
  std::snprintf(puffer, sizeof puffer, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  return puffer;
}

bool Sammler::fuegeHinzu(std::string_view segment) {
  if (segment.starts_with("\xef\xbb\xbf")) segment.remove_prefix(3);
  if (segment.find('\0') != std::string_view::npos) return false;
  const auto z = zeilen(segment);
  // After "WEBVTT" the line must end or go on with a space or tab, so "WEBVTTX" is refused. These
  // checks all come before text_ is touched.
  if (z.empty() || !z[0].starts_with("WEBVTT") || (z[0].size() > 6 && z[0][6] != ' ' && z[0][6] != '\t'))
    return false;
  // The header up to the first blank line.
  std::size_t i = 1;
  double verschiebung = versatz_;
  // A map replaces versatz_ instead of adding to it, since its result already lies on the player's
  // clock; of several maps the last valid one counts.
  for (; i < z.size() && !z[i].empty(); ++i)
    if (const auto karte = zeitkarte(z[i], ts::Umstellung{uhrAb_})) verschiebung = *karte;
  // Blocks: a cue has its timing line first or after its identifier; notes, styles and regions go.
  while (i < z.size()) {
    for (; i < z.size() && z[i].empty(); ++i) {
    }
    const auto anfang = i;
    for (; i < z.size() && !z[i].empty(); ++i) {
    }
    std::size_t zeitzeile = anfang;
    if (zeitzeile < i && z[zeitzeile].find("-->") == std::string_view::npos) ++zeitzeile;
    // Nothing is left after trailing blank lines, or the block is a single line without an arrow.
    // i already stands behind the block, so continuing moves on.
    if (zeitzeile >= i) continue;
    const auto zeile = z[zeitzeile];
    const auto pfeil = zeile.find("-->");
    if (pfeil == std::string_view::npos) continue;
    const auto rechts = ohneRaender(zeile.substr(pfeil + 3));
    const auto leer = rechts.find_first_of(" \t");
    const auto von = zeit(ohneRaender(zeile.substr(0, pfeil)));
    const auto bis = zeit(rechts.substr(0, leer));
    if (!von || !bis) continue;
    std::string block = zeitText(*von + verschiebung) + " --> " + zeitText(*bis + verschiebung);
    // Cue settings such as "align:start" are kept together with the blank before them.
    if (leer != std::string_view::npos) block += std::string(rechts.substr(leer));
    block += '\n';
    for (auto k = zeitzeile + 1; k < i; ++k) {
      block += z[k];
      block += '\n';
    }
    // Compared after the shift and without the identifier: a cue repeated in the next segment
    // matches even if its number or the segment's map differs, as long as shifted times, settings
    // and text are the same.
    if (!gesehen_.insert(block).second) continue;
    text_ += block;
    text_ += '\n';
  }
  return true;
}

}  // namespace mavo::plattform::vtt
