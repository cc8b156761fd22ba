// Subtitle options and the language table.
#include "MavoModel/Subtitles.hpp"

#include <unicode/uchar.h>

#include <unordered_map>

#include "MavoModel/Text.hpp"

namespace mavo::model {

namespace {

// Resolves written language forms and picks subtitle options. A form such as "[Deu]" is reduced to
// a key by schluessel, finde looks that key up in a map built once from the fixed table, and
// normalize, bcp47, name and isLanguage each return one aspect of the entry found. displayName
// uses the same lookup, whereas passend and zurSprache compare the language texts directly and do
// not consult the table. The table's views point at string literals, so they stay valid for the
// whole run.
struct Sprache {
  std::string_view code;
  std::string_view kurz;
  std::string_view name;
  std::vector<std::string_view> aliase;
};

// Owning copy of a row's three texts, stored once per alias in the lookup map.
struct Eintrag {
  std::string code;
  std::string kurz;
  std::string name;
};

// All texts in NFC.
const std::vector<Sprache>& tabelle() {
  // The first column holds the bibliographic three-letter codes (ger, fre, dut); the other forms
  // (deu, fra, nld) are aliases. Aliases must be lower-case and free of outer punctuation, since
  // that is the form schluessel produces. The two-letter code and the native name are not entered
  // by themselves and are found only if they are also listed as an alias, as "de" and "deutsch"
  // are.
  static const std::vector<Sprache> t{
      {"eng", "en", "English", {"en", "english", "englisch", "eng", "en-us", "en-gb", "gb", "us"}},
      {"ger", "de", "Deutsch", {"de", "deu", "german", "deutsch", "ger", "at", "ch"}},
      {"fre", "fr", "Français", {"fr", "fra", "french", "français", "francais", "fre"}},
      {"spa", "es", "Español", {"es", "spa", "spanish", "español", "espanol", "esp"}},
      {"ita", "it", "Italiano", {"it", "ita", "italian", "italiano"}},
      {"por", "pt", "Português", {"pt", "por", "portuguese", "português", "portugues", "br", "pt-br"}},
      {"dut", "nl", "Nederlands", {"nl", "nld", "dut", "dutch", "nederlands"}},
      {"swe", "sv", "Svenska", {"sv", "swe", "swedish", "svenska", "se"}},
      {"dan", "da", "Dansk", {"da", "dan", "danish", "dansk", "dk"}},
      {"nor", "no", "Norsk", {"no", "nor", "norwegian", "norsk"}},
      {"fin", "fi", "Suomi", {"fi", "fin", "finnish", "suomi", "fn"}},
      {"pol", "pl", "Polski", {"pl", "pol", "polish", "polski"}},
      {"cze", "cs", "Čeština", {"cs", "ces", "cze", "czech", "cestina", "čeština", "cz"}},
      {"hun", "hu", "Magyar", {"hu", "hun", "hungarian", "magyar"}},
      {"rum", "ro", "Română", {"ro", "ron", "rum", "romanian", "romana", "română"}},
      {"gre", "el", "Ελληνικά", {"el", "ell", "gre", "greek", "gr"}},
      {"tur", "tr", "Türkçe", {"tr", "tur", "turkish", "türkçe", "turkce"}},
      {"rus", "ru", "Русский", {"ru", "rus", "russian"}},
      {"ukr", "uk", "Українська", {"uk", "ukr", "ukrainian"}},
      {"ara", "ar", "العربية", {"ar", "ara", "arabic"}},
      {"heb", "he", "עברית", {"he", "heb", "hebrew", "iw"}},
      {"chi", "zh", "中文", {"zh", "zho", "chi", "chinese", "cn", "cmn"}},
      {"jpn", "ja", "日本語", {"ja", "jpn", "japanese", "jp"}},
      {"kor", "ko", "한국어", {"ko", "kor", "korean", "kr"}},
      {"hin", "hi", "हिन्दी", {"hi", "hin", "hindi"}},
      {"tha", "th", "ไทย", {"th", "tha", "thai"}},
      {"vie", "vi", "Tiếng Việt", {"vi", "vie", "vietnamese"}},
      {"ind", "id", "Bahasa Indonesia", {"id", "ind", "indonesian"}},
  };
  return t;
}

// Built once, safely under concurrent first use (a function-local static).
const std::unordered_map<std::string, Eintrag>& nachAlias() {
  static const std::unordered_map<std::string, Eintrag> m = [] {
    std::unordered_map<std::string, Eintrag> r;
    for (const auto& s : tabelle()) {
      Eintrag e{std::string(s.code), std::string(s.kurz), std::string(s.name)};
      // Keys are composed in the same way as in schluessel, otherwise an accented alias might
      // miss. If two rows shared an alias, the later row would win.
      r.insert_or_assign(text::nfc(s.code), e);
      for (auto a : s.aliase) r.insert_or_assign(text::nfc(a), e);
    }
    return r;
  }();
  return m;
}

// Marks count too, so a combining accent or a vowel sign at the end of a word is not cut off as
// punctuation.
bool alphanumerisch(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Surrounding non-alphanumerics removed, lower-cased, composed.
std::string schluessel(std::string_view sprache) {
  // Works on code points so that trimming cannot split a multi-byte character. "(EN-US)" becomes
  // "en-us": the inner hyphen stays, only the ends are trimmed. Input made of punctuation alone
  // gives an empty key.
  auto cp = text::codepunkte(sprache);
  std::size_t a = 0, e = cp.size();
  while (a < e && !alphanumerisch(cp[a])) ++a;
  while (e > a && !alphanumerisch(cp[e - 1])) --e;
  return text::nfc(text::klein(text::utf8(std::u32string_view(cp).substr(a, e - a))));
}

// The pointer leads into the static map, which is not changed after it is built, so it stays
// valid; null means no such language.
const Eintrag* finde(std::string_view sprache) {
  auto k = schluessel(sprache);
  if (k.empty()) return nullptr;
  const auto& m = nachAlias();
  auto it = m.find(k);
  return it == m.end() ? nullptr : &it->second;
}

// Two absent texts are equal, but an absent one and an empty one are not.
bool gleicheTexte(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return !a && !b;
  return text::gleich(*a, *b);
}

}  // namespace

// Written out because a defaulted comparison would compare the texts byte by byte.
bool SubtitleOption::operator==(const SubtitleOption& b) const {
  return text::gleich(id, b.id) && gleicheTexte(language, b.language) &&
         gleicheTexte(qualifier, b.qualifier) && isForced == b.isForced && format == b.format &&
         isExternal == b.isExternal && gleicheTexte(playlistName, b.playlistName);
}

// "ger" with qualifier "SDH" gives "Deutsch · SDH". A language missing from the table is shown in
// capitals, so "xyz" gives "XYZ".
std::optional<std::string> SubtitleOption::displayName() const {
  if (!language) return qualifier;
  const Eintrag* e = finde(*language);
  std::string teil = e ? e->name : text::gross(*language);
  if (qualifier) return teil + " \u00B7 " + *qualifier;
  return teil;
}

// Returns a copy of the chosen element, or nothing if there was no earlier choice or no option
// fits.
std::optional<SubtitleOption> SubtitleOption::passend(const std::optional<SubtitleOption>& zu,
                                                      const std::vector<SubtitleOption>& in) {
  if (!zu) return std::nullopt;
  // Without a language the id is the only criterion; with one, the id is ignored.
  if (!zu->language) {
    for (const auto& o : in)
      if (text::gleich(o.id, zu->id)) return o;
    return std::nullopt;
  }
  // Three passes, from the closest match to the language alone.
  for (int durchgang = 1; durchgang <= 3; ++durchgang) {
    // Pass 1 wants language, forced and external to agree, pass 2 drops external, pass 3 also
    // drops forced. For a forced external German choice and a list of German unforced external,
    // then German forced internal, pass 1 finds nothing and pass 2 returns the second option.
    // Within a pass the list order decides.
    for (const auto& o : in) {
      // Compares the texts, not the languages: "ger" and "de" do not match here.
      if (!o.language || !text::gleich(*o.language, *zu->language)) continue;
      if (durchgang <= 2 && o.isForced != zu->isForced) continue;
      if (durchgang == 1 && o.isExternal != zu->isExternal) continue;
      return o;
    }
  }
  return std::nullopt;
}

// The language has to be written as in the options, letter case included, because no table lookup
// takes place.
std::optional<SubtitleOption> SubtitleOption::zurSprache(std::string_view sprache,
                                                         const std::vector<SubtitleOption>& in) {
  if (sprache.empty() || in.empty()) return std::nullopt;
  for (const auto& o : in)
    if (o.language && text::gleich(*o.language, sprache) && !o.isForced) return o;
  // Only forced options can still match here, so one is returned only when the language has no
  // unforced option.
  for (const auto& o : in)
    if (o.language && text::gleich(*o.language, sprache)) return o;
  return std::nullopt;
}

SubtitleOption SubtitleOption::ausJson(const Json& j) {
  objekt(j);
  SubtitleOption o;
  o.id = pflicht<std::string>(j, "id");
  o.language = wahlweise<std::string>(j, "language");
  o.qualifier = wahlweise<std::string>(j, "qualifier");
  o.isForced = pflicht<bool>(j, "isForced");
  o.format = pflicht<SubtitleFormat>(j, "format");
  o.isExternal = pflicht<bool>(j, "isExternal");
  o.playlistName = wahlweise<std::string>(j, "playlistName");
  return o;
}

Json SubtitleOption::alsJson() const {
  Json j = Json::object();
  setze(j, "id", id);
  setze(j, "language", language);
  setze(j, "qualifier", qualifier);
  setze(j, "isForced", isForced);
  setze(j, "format", format);
  setze(j, "isExternal", isExternal);
  setze(j, "playlistName", playlistName);
  return j;
}

namespace SubtitleLanguage {

// "Deu" and "german" both give "ger"; an unknown language gives nothing instead of the input.
std::optional<std::string> normalize(const std::optional<std::string>& sprache) {
  if (!sprache) return std::nullopt;
  if (const Eintrag* e = finde(*sprache)) return e->code;
  return std::nullopt;
}

// Same lookup, other column: "ger" gives "de".
std::optional<std::string> bcp47(const std::optional<std::string>& sprache) {
  if (!sprache) return std::nullopt;
  if (const Eintrag* e = finde(*sprache)) return e->kurz;
  return std::nullopt;
}

std::optional<std::string> name(const std::optional<std::string>& sprache) {
  if (!sprache) return std::nullopt;
  if (const Eintrag* e = finde(*sprache)) return e->name;
  return std::nullopt;
}

// False for an empty text and for punctuation alone, since both give an empty key.
bool isLanguage(std::string_view sprache) {
  return finde(sprache) != nullptr;
}

}  // namespace SubtitleLanguage

}  // namespace mavo::model
