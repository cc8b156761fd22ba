// Tile colours: the genre table, the epoch band, and the hue derived from a name.
#include "MavoModel/TileStyle.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "MavoModel/Text.hpp"
#include "MavoModel/Zahlen.hpp"

namespace mavo::model::TileStyles {

namespace {

// Keys must be lower case, because genre() lower-cases the name before its exact lookup; a key
// with a capital would never be found. The table is built once, on the first call, and lives until
// the program ends.
const std::unordered_map<std::string, TileStyle>& genreTabelle() {
  static const std::unordered_map<std::string, TileStyle> tabelle{
      {"drama", {{0.16, 0.22, 0.45}, {0.07, 0.09, 0.2}, "theatermasks.fill", false}},
      {"comedy", {{0.98, 0.72, 0.2}, {0.85, 0.42, 0.1}, "face.smiling.fill", false}},
      {"thriller", {{0.28, 0.3, 0.36}, {0.08, 0.09, 0.12}, "eye.fill", false}},
      {"action", {{0.92, 0.35, 0.15}, {0.62, 0.1, 0.08}, "flame.fill", false}},
      {"crime", {{0.35, 0.2, 0.22}, {0.12, 0.07, 0.09}, "magnifyingglass", false}},
      {"romance", {{0.95, 0.45, 0.62}, {0.72, 0.2, 0.42}, "heart.fill", false}},
      {"horror", {{0.36, 0.12, 0.42}, {0.05, 0.03, 0.09}, "moon.fill", false}},
      {"science fiction", {{0.2, 0.35, 0.85}, {0.1, 0.62, 0.7}, "sparkles", false}},
      {"adventure", {{0.9, 0.62, 0.25}, {0.45, 0.32, 0.12}, "map.fill", false}},
      {"mystery", {{0.3, 0.26, 0.52}, {0.1, 0.08, 0.22}, "questionmark.circle.fill", false}},
      {"fantasy", {{0.55, 0.32, 0.78}, {0.22, 0.12, 0.42}, "wand.and.stars", false}},
      {"family", {{0.35, 0.72, 0.55}, {0.14, 0.38, 0.32}, "figure.2.and.child.holdinghands", false}},
      {"history", {{0.62, 0.52, 0.36}, {0.3, 0.24, 0.15}, "building.columns.fill", false}},
      {"documentary", {{0.38, 0.48, 0.56}, {0.15, 0.2, 0.26}, "text.book.closed.fill", false}},
      {"animation", {{0.3, 0.68, 0.88}, {0.55, 0.28, 0.72}, "paintpalette.fill", false}},
      {"music", {{0.85, 0.28, 0.55}, {0.35, 0.12, 0.45}, "music.note", false}},
      {"war", {{0.4, 0.42, 0.32}, {0.16, 0.18, 0.13}, "shield.fill", false}},
      {"western", {{0.85, 0.58, 0.28}, {0.45, 0.24, 0.12}, "sun.dust.fill", false}},
      {"nature", {{0.32, 0.7, 0.38}, {0.1, 0.32, 0.2}, "leaf.fill", false}},
      {"tv movie", {{0.42, 0.45, 0.52}, {0.18, 0.2, 0.25}, "tv.fill", false}},
      {"medical", {{0.4, 0.72, 0.78}, {0.14, 0.34, 0.42}, "cross.case.fill", false}},
      {"supernatural", {{0.45, 0.3, 0.68}, {0.14, 0.08, 0.28}, "sparkle", false}},
      {"espionage", {{0.26, 0.32, 0.4}, {0.09, 0.12, 0.16}, "binoculars.fill", false}},
      {"legal", {{0.48, 0.44, 0.6}, {0.2, 0.18, 0.28}, "building.columns.fill", false}},
      {"food", {{0.88, 0.55, 0.3}, {0.48, 0.22, 0.12}, "fork.knife", false}},
      {"sports", {{0.25, 0.62, 0.42}, {0.1, 0.28, 0.2}, "sportscourt.fill", false}}};
  return tabelle;
}

// Nine stops lie one eighth of the band apart. epochenFarbe has the last index, 8, written into
// its scale and its clamps, so a change in the number of stops must be made there too.
constexpr RGB epochenBand[9] = {{0.36, 0.29, 0.2},  {0.62, 0.5, 0.3},  {0.8, 0.45, 0.18},
                                {0.6, 0.26, 0.16},  {0.68, 0.2, 0.5},  {0.4, 0.25, 0.62},
                                {0.18, 0.36, 0.72}, {0.13, 0.5, 0.58}, {0.15, 0.6, 0.42}};

// HSV to RGB with saturation 0.55; the hue is a fraction of a full turn, wrapped into [0, 1).
RGB farbe(double h, double helligkeit) {
  // fmod keeps the sign of its first operand, so 1 is added and the remainder taken again: -0.25
  // becomes 0.75, and 1.02 becomes 0.02. Times 6, the hue lies in [0, 6), and its whole part is
  // the sector chosen below.
  const double t = std::fmod(std::fmod(h, 1.0) + 1.0, 1.0) * 6.0;
  const double c = helligkeit * 0.55;
  // The middle channel rises through even sectors and falls through odd ones: 0 at t = 0, c at t =
  // 1, 0 again at t = 2.
  const double x = c * (1.0 - std::fabs(std::fmod(t, 2.0) - 1.0));
  // Added to all three channels, this lifts the largest to exactly `helligkeit` and the smallest
  // to 0.45 of it.
  const double m = helligkeit - c;
  RGB r;
  switch (ganzzahlAus<int>(t).value_or(0)) {
    case 0:
      r = {c, x, 0};
      break;
    case 1:
      r = {x, c, 0};
      break;
    case 2:
      r = {0, c, x};
      break;
    case 3:
      r = {0, x, c};
      break;
    case 4:
      r = {x, 0, c};
      break;
    default:
      r = {c, 0, x};
      break;
  }
  return {r.r + m, r.g + m, r.b + m};
}

// Lower-casing first gives names that differ only in case the same colours. An empty name has
// nothing to hash and keeps the fixed hue 341.
TileStyle abgeleitet(std::string_view von) {
  const std::string klein = text::klein(von);
  std::uint64_t farbton = 341;
  if (!klein.empty()) {
    std::uint64_t hash = 5381;
    // Hashing code points by hand keeps a name's colour the same in every run, which std::hash
    // does not promise. For "a": 5381 * 33 + 97 = 177670, and modulo 360 that is hue 190.
    for (char32_t c : text::codepunkte(klein)) hash = hash * 33 + c;  // wraps by design
    farbton = hash % 360;
  }
  const double h = static_cast<double>(farbton) / 360.0;
  // The second colour is darker and 0.08 of a turn further on. The sum may pass 1, as for hue 341
  // (0.947 + 0.08), which farbe wraps.
  return {farbe(h, 0.62), farbe(h + 0.08, 0.28), std::string(fallbackSymbol), false};
}

// Blends linearly between the two neighbouring stops. For p = 0.3, x is 2.4, so the result lies
// 0.4 of the way from stop 2 to stop 3, with red 0.8 + 0.4 * (0.6 - 0.8) = 0.72.
RGB epochenFarbe(double p) {
  const double x = p <= 0 ? 0.0 : std::min(p, 1.0) * 8.0;
  const int i = std::clamp(ganzzahlAus<int>(x).value_or(0), 0, 8);
  // At p = 1, i is already 8; without this limit the next stop would be read past the end of the
  // array.
  const int j = std::min(i + 1, 8);
  const double f = x - i;
  const RGB& a = epochenBand[i];
  const RGB& b = epochenBand[j];
  return {a.r + f * (b.r - a.r), a.g + f * (b.g - a.g), a.b + f * (b.b - a.b)};
}

std::string symbolFuerEpoche(std::string_view id) {
  static const std::pair<std::string_view, std::string_view> tabelle[] = {
      {"classics", "movieclapper"},     {"1960s", "peacesign"},     {"1970s", "record.circle"},
      {"1980s", "gamecontroller.fill"}, {"1990s", "recordingtape"}, {"2000s", "opticaldisc.fill"},
      {"2010s", "play.tv.fill"}};
  // Ids are compared exactly, letter case included; an id not listed falls through to the symbol
  // below.
  for (const auto& [e, s] : tabelle)
    if (e == id) return std::string(s);
  return "4k.tv.fill";
}

}  // namespace

TileStyle genre(std::string_view name) {
  const auto& t = genreTabelle();
  if (auto it = t.find(text::klein(name)); it != t.end()) return it->second;
  return abgeleitet(name);
}

TileStyle epoch(std::string_view id, std::int64_t position, std::int64_t count) {
  const double n = count > 1 ? static_cast<double>(count) : 1.0;
  const double p = static_cast<double>(position);
  // A tile ends at the colour where the next position begins, so neighbours join without a step.
  // With count 4, position 1 runs from 0.25 (stop 2) to 0.5 (stop 4). Positions outside the range
  // stop at the band's ends.
  return {epochenFarbe(p / n), epochenFarbe((p + 1.0) / n), symbolFuerEpoche(id), true};
}

TileStyle boxSet(std::string_view kind, std::string_view name) {
  // Hashing kind and name together lets the same name get different colours as a collection and as
  // a director. The fallback symbol set here is replaced in every branch below.
  TileStyle s = abgeleitet(std::string(kind) + std::string(name));
  if (kind == "collection")
    s.symbol = "square.stack.3d.up.fill";
  else if (kind == "director")
    s.symbol = "person.fill.viewfinder";
  else
    s.symbol = "antenna.radiowaves.left.and.right";
  return s;
}

}  // namespace mavo::model::TileStyles
