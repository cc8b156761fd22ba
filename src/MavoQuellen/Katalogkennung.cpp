// Identities of catalogue items, the paths handed to the file-name parser, artwork file names and the entry
// id as a folder name and URL segment.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cstdio>

#include "MavoModel/Text.hpp"
#include "MavoQuellen/Geraetekatalog.hpp"
#include "MavoQuellen/Pfadendung.hpp"

namespace mavo::quellen {

namespace {

// Length of the run of Unicode decimal digits (the regular expression's \d) at `ab`.
std::size_t ziffernlauf(std::string_view s, std::size_t ab) {
  std::size_t i = ab;
  while (i < s.size()) {
    std::int32_t j = static_cast<std::int32_t>(i);
    UChar32 c = 0;
    U8_NEXT(s.data(), j, static_cast<std::int32_t>(s.size()), c);
    if (c < 0 || u_charType(c) != U_DECIMAL_DIGIT_NUMBER) break;
    i = static_cast<std::size_t>(j);
  }
  return i - ab;
}

// A run of ASCII digits as a signed 64-bit number; nothing for other digits or a value out of range.
std::optional<std::int64_t> alsZahl(std::string_view lauf) {
  std::int64_t wert = 0;
  auto [ende, fehler] = std::from_chars(lauf.data(), lauf.data() + lauf.size(), wert);
  if (fehler != std::errc() || ende != lauf.data() + lauf.size()) return std::nullopt;
  return wert;
}

// The first "S<digits>E<digits>" in the text, as its two numbers when both are plain ASCII numbers in range.
// std::nullopt when there is no such marker or its first one does not read as two numbers.
std::optional<std::pair<std::int64_t, std::int64_t>> staffelFolge(std::string_view b) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (b[i] != 'S') continue;
    std::size_t n1 = ziffernlauf(b, i + 1);
    if (n1 == 0) continue;
    std::size_t e = i + 1 + n1;
    if (e >= b.size() || b[e] != 'E') continue;
    std::size_t n2 = ziffernlauf(b, e + 1);
    if (n2 == 0) continue;
    auto s = alsZahl(b.substr(i + 1, n1));
    auto f = alsZahl(b.substr(e + 1, n2));
    if (!s || !f) return std::nullopt;
    return std::pair{*s, *f};
  }
  return std::nullopt;
}

std::vector<std::string_view> teileBei(std::string_view text, std::string_view trenner) {
  std::vector<std::string_view> teile;
  for (;;) {
    auto p = text.find(trenner);
    if (p == std::string_view::npos) {
      teile.push_back(text);
      return teile;
    }
    teile.push_back(text.substr(0, p));
    text.remove_prefix(p + trenner.size());
  }
}

std::string zweistellig(std::int64_t n) {
  char puffer[32];
  std::snprintf(puffer, sizeof puffer, "%02lld", static_cast<long long>(n));
  return puffer;
}

}  // namespace

model::MediaID Geraetekatalog::kennung(std::string_view eintrag, std::string_view pfad,
                                       std::uint64_t groesse) {
  std::string text;
  text.reserve(eintrag.size() + pfad.size() + 22);
  text.append(eintrag).append("|").append(pfad).append("|").append(std::to_string(groesse));
  return model::MediaID(model::text::sha256Hex(text));
}

std::string Geraetekatalog::pfadFuerParser(const Fund& fund) {
  if (fund.pfad.find('/') != std::string::npos) return fund.pfad;
  if (!pfadendung(fund.name).empty()) return fund.pfad;
  const std::string endung = fund.behaelter.empty() ? "mkv" : fund.behaelter;

  auto teile = teileBei(fund.name, " \u00B7 ");
  if (teile.size() == 3) {
    if (auto sf = staffelFolge(teile[1])) {
      std::string a(teile[0]);
      return a + "/Season " + std::to_string(sf->first) + "/" + a + " S" + zweistellig(sf->first) + "E" +
             zweistellig(sf->second) + " " + std::string(teile[2]) + "." + endung;
    }
  }
  return fund.name + "." + endung;
}

std::string Geraetekatalog::filmplakat(std::string_view mediaID) {
  return "film-" + std::string(mediaID) + ".jpg";
}
std::string Geraetekatalog::filmhintergrund(std::string_view mediaID) {
  return "film-" + std::string(mediaID) + "-hg.jpg";
}
std::string Geraetekatalog::serienplakat(std::string_view key) {
  return "serie-" + std::string(key) + ".jpg";
}
std::string Geraetekatalog::serienhintergrund(std::string_view key) {
  return "serie-" + std::string(key) + "-hg.jpg";
}
std::string Geraetekatalog::folgenbild(std::string_view key, std::int64_t staffel, std::int64_t folge) {
  return "folge-" + std::string(key) + "-s" + zweistellig(staffel) + "e" + zweistellig(folge) + ".jpg";
}

}  // namespace mavo::quellen
