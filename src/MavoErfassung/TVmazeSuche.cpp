// TVmaze lookup by a series title from file names: search texts tried one after the other, article-free keys,
// the word test, and the choice among the hits of one search by weight and year.
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "MavoErfassung/Regex.hpp"
#include "MavoErfassung/TVmazeProvider.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "MavoModel/Text.hpp"
#include "MavoPlattform/Prozentkodierung.hpp"

namespace mavo::erfassung {

namespace {

// A letter or a number, judged by the first code point of a user-perceived character.
bool istWortzeichen(std::string_view zeichen) {
  auto cp = model::text::codepunkte(zeichen);
  if (cp.empty()) return false;
  auto c = static_cast<UChar32>(cp.front());
  // The numeric type covers more than the digits 0 to 9, for example superscripts and fractions,
  // so "½" counts as part of a word.
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
         u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Lower case and removal of diacritics come first, so that the stop words and the later comparison
// see one spelling. "The Lord of the Rings" yields "lord" and "rings".
std::vector<std::string> woerter(const std::string& text) {
  static constexpr std::array<std::string_view, 8> stoppwoerter{"the", "a",   "an",  "der",
                                                                "die", "das", "and", "of"};
  std::string gefaltet = model::text::ohneDiakritika(model::text::klein(text));
  std::vector<std::string> r;
  std::string wort;
  auto abschliessen = [&] {
    if (!wort.empty() && std::find(stoppwoerter.begin(), stoppwoerter.end(), wort) == stoppwoerter.end())
      r.push_back(wort);
    // Cleared for stop words too; otherwise the next word would be glued to them.
    wort.clear();
  };
  for (auto z : model::text::zeichen(gefaltet)) {
    if (istWortzeichen(z))
      wort += z;
    else
      abschliessen();
  }
  // The last word has no separator behind it, so it is closed here.
  abschliessen();
  return r;
}

// |a − b| without overflow.
std::uint64_t abstand(std::int64_t a, std::int64_t b) {
  // The subtraction is done unsigned, where wrapping is defined: for 5 and −3 the second value
  // wraps to 2^64 − 3 and the difference comes out as 8.
  return a > b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
               : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

}  // namespace

// Puts the full title first and then shortened forms, in the order in which lookup tries them.
// "Sherlock (2010)" gives itself and "Sherlock"; the other variants repeat one of these and are
// dropped.
std::vector<std::string> TVmazeProvider::suchbegriffe(const std::string& title) {
  // The space in front is required, so a title that merely ends in these letters, such as
  // "Campus", keeps them.
  static const anbieter::Muster land(R"(\s+\(?(us|uk|au|ca|nz|de)\)?\s*$)", true);
  static const anbieter::Muster jahreszahl(R"(\s+\(?(19|20)\d{2}\)?\s*$)");
  // Drops the number range and everything behind it: "Show 1-10 Extras" becomes "Show".
  static const anbieter::Muster bereich(R"(\s+\d{1,2}\s*-\s*\d{1,2}\b.*$)");
  static const anbieter::Muster klammer(R"(\s*\([^)]*\)\s*$)");
  // A separator must follow the prefix, which keeps "Artemis" whole although it begins with
  // "arte".
  static const anbieter::Muster sender(R"(^(bbc\d?|itv\d?|channel ?4|hbo|pbs|arte|zdf|ard)[\s._-]+)", true);

  std::vector<std::string> liste{title};
  const std::string ohneJahr = jahreszahl.ersetzeAlle(title);
  // Range and prefix are removed from the title without its year, so one variant can lose two
  // additions: "Show 1-3 (2010)" ends as "Show".
  for (const auto& kandidat : {land.ersetzeAlle(title), ohneJahr, bereich.ersetzeAlle(ohneJahr),
                               klammer.ersetzeAlle(title), sender.ersetzeAlle(ohneJahr)}) {
    std::string t = model::text::ohneRandLeerzeichen(kandidat);
    // Counts user-perceived characters, not bytes. Skipping known texts saves a repeated request.
    if (model::text::zeichen(t).size() >= 2 && std::find(liste.begin(), liste.end(), t) == liste.end())
      liste.push_back(std::move(t));
  }
  return liste;
}

std::string TVmazeProvider::ohneArtikel(const std::string& text) {
  static constexpr std::array<std::string_view, 10> artikel{"the", "der", "die", "das", "les",
                                                            "le",  "la",  "el",  "los", "il"};
  std::string key = model::SeriesKey::make(text);
  for (auto a : artikel)
    if (key.starts_with(a) && key.size() > a.size() + 2) return key.substr(a.size());
  return key;
}

bool TVmazeProvider::enthaeltAlleWoerter(const std::string& von, const std::string& in) {
  auto gesucht = woerter(von);
  // all_of is true for an empty range, so a text made of stop words alone would otherwise match
  // the first show.
  if (gesucht.empty()) return false;
  auto vorhanden = woerter(in);
  std::set<std::string> menge(vorhanden.begin(), vorhanden.end());
  return std::all_of(gesucht.begin(), gesucht.end(), [&](const std::string& w) { return menge.contains(w); });
}

// Equal keys come first, narrowed by year and then by weight. Only when no key is equal does the
// word test decide.
std::optional<TVmazeProvider::TVmazeShow> TVmazeProvider::bestMatch(const std::string& suchtext,
                                                                    std::optional<std::int64_t> year,
                                                                    const std::vector<TVmazeShow>& shows) {
  const std::string gesucht = ohneArtikel(suchtext);
  // Pointers into shows, so the list must not change while they are in use.
  std::vector<const TVmazeShow*> treffer;
  for (const auto& s : shows)
    if (ohneArtikel(s.name) == gesucht) treffer.push_back(&s);

  auto schwerste = [](const std::vector<const TVmazeShow*>& auswahl) {
    // Needs a non-empty selection; both calls below make sure of it. The strict comparison keeps
    // the earlier show on equal weight, and so the service's order.
    const TVmazeShow* beste = auswahl.front();
    for (const auto* s : auswahl)
      if (s->weight.value_or(0) > beste->weight.value_or(0)) beste = s;
    return *beste;
  };

  if (!treffer.empty()) {
    if (year) {
      std::vector<const TVmazeShow*> nahe;
      for (const auto* s : treffer) {
        auto j = anbieter::jahr(s->premiered);
        // One year of difference is allowed: for 2010 a premiere in 2009 or 2011 still fits. A
        // show without a readable premiere year drops out of this narrower selection.
        if (j && abstand(*j, *year) <= 1) nahe.push_back(s);
      }
      if (!nahe.empty()) return schwerste(nahe);
    }
    // Reached without a year or when no premiere is near it; a wrong year thus does not discard an
    // equal name.
    return schwerste(treffer);
  }
  // Here the service's order alone decides; year and weight play no part.
  for (const auto& s : shows)
    if (enthaeltAlleWoerter(suchtext, s.name)) return s;
  return std::nullopt;
}

std::optional<SeriesMetadata> TVmazeProvider::lookup(const std::string& series, std::stop_token halt) const {
  return lookup(series, std::nullopt, std::move(halt));
}

std::optional<SeriesMetadata> TVmazeProvider::lookup(const std::string& series,
                                                     std::optional<std::int64_t> year,
                                                     std::stop_token halt) const {
  // A failed search ends the lookup; only a search without a fitting hit moves on to the next text.
  for (const auto& suchtext : suchbegriffe(series))
    if (auto r = frage(suchtext, year, halt)) return r;
  return std::nullopt;
}

std::optional<SeriesMetadata> TVmazeProvider::frage(const std::string& suchtext,
                                                    std::optional<std::int64_t> jahr,
                                                    std::stop_token halt) const {
  auto treffer = ProviderRequest::hole<std::vector<TVmazeSearchResult>>(
      adresse("/search/shows") + "?q=" + plattform::prozentkodiert(suchtext), *session_, 15, kopf(), halt,
      einstellungen_.warten);
  if (!treffer) return std::nullopt;
  std::vector<TVmazeShow> shows;
  shows.reserve(treffer->size());
  // The shows are moved out of the answer, which must not be read after this loop.
  for (auto& t : *treffer) shows.push_back(std::move(t.show));
  // Compares with the text just searched, not with the original title; a shortened text could
  // otherwise fail the name comparison against its own hit.
  auto gewaehlt = bestMatch(suchtext, jahr, shows);
  if (!gewaehlt) return std::nullopt;
  auto m = angaben(*gewaehlt, halt);
  // Images and cast swallow their failures; a cancelled lookup must not pass for a complete record.
  plattform::pruefeAbbruch(halt);
  return m;
}

}  // namespace mavo::erfassung
