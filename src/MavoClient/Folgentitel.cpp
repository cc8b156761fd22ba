// Episode titles from file names: markers, the series name, a leading episode number and separators are
// removed with ICU regular expressions (Unicode-aware \d, \s and \b), one compiled matcher per thread.
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

#include "MavoClient/SeriesGrouping.hpp"
#include "MavoClient/Texte.hpp"
#include "MavoModel/Text.hpp"

namespace mavo::client::SeriesGrouping {

namespace {

struct Muster {
  std::unique_ptr<icu::RegexMatcher> staffelmarke;  // S01E02, s1 e2, S01.E02
  std::unique_ptr<icu::RegexMatcher> kreuzmarke;    // 1x02
  std::unique_ptr<icu::RegexMatcher> nummeriert;    // " - 09 & 10 - "
  std::unique_ptr<icu::RegexMatcher> nummer;        // "05 "
  std::unique_ptr<icu::RegexMatcher> punkte;
  std::unique_ptr<icu::RegexMatcher> leerraum;

  static std::unique_ptr<icu::RegexMatcher> baue(const char* muster) {
    UErrorCode status = U_ZERO_ERROR;
    auto m = std::make_unique<icu::RegexMatcher>(icu::UnicodeString::fromUTF8(muster), 0, status);
    if (U_FAILURE(status)) throw std::runtime_error("Folgentitel: Muster nicht übersetzbar");
    return m;
  }

  Muster()
      : staffelmarke(baue(R"([Ss]\d{1,2}[\s._-]?[Ee]\d{1,3})")),
        kreuzmarke(baue(R"(\b\d{1,2}[xX]\d{2}\b)")),
        nummeriert(baue(R"(^[\s._-]*(\d{1,3})(?:\s*&\s*\d{1,3})?\s*([.\-_])\s*)")),
        nummer(baue(R"(^\s*(\d{1,3})\s+)")),
        punkte(baue(R"([._]+)")),
        leerraum(baue(R"(\s+)")) {}
};

// Matchers hold their input and are not to be shared between threads.
Muster& muster() {
  thread_local Muster m;
  return m;
}

icu::UnicodeString ersetzeAlle(icu::RegexMatcher& m, const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  m.reset(text);
  auto aus = m.replaceAll(icu::UnicodeString(u' '), status);
  m.reset(icu::UnicodeString());
  return U_SUCCESS(status) ? aus : text;
}

// The end of a match at the start of the text, or -1; the first capture's text in `gruppe`.
int32_t amAnfang(icu::RegexMatcher& m, const icu::UnicodeString& text, icu::UnicodeString* gruppe = nullptr) {
  UErrorCode status = U_ZERO_ERROR;
  m.reset(text);
  int32_t ende = -1;
  if (m.lookingAt(status) && U_SUCCESS(status)) {
    ende = m.end(status);
    if (gruppe) *gruppe = m.group(1, status);
    if (U_FAILURE(status)) ende = -1;
  }
  m.reset(icu::UnicodeString());
  return ende;
}

std::string utf8(const icu::UnicodeString& u) {
  std::string s;
  u.toUTF8String(s);
  return s;
}

// What the series key keeps of a text: lower case, diacritics folded, only a-z and 0-9, no hash.
void falteAn(std::string& ziel, std::string_view zeichen) {
  if (zeichen.size() == 1 && static_cast<unsigned char>(zeichen[0]) < 0x80) {
    char c = zeichen[0];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) ziel.push_back(c);
    return;
  }
  for (char c : model::text::ohneDiakritika(model::text::klein(zeichen)))
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) ziel.push_back(c);
}

std::string faltung(std::string_view text) {
  std::string aus;
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    for (std::size_t i = 0; i < text.size(); ++i) falteAn(aus, text.substr(i, 1));
    return aus;
  }
  falteAn(aus, text);
  return aus;
}

// The user-perceived characters of a text; bytes for plain ASCII, which needs no break iterator.
std::vector<std::string_view> zeichenVon(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return model::text::zeichen(text);
  std::vector<std::string_view> aus;
  aus.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) aus.push_back(text.substr(i, 1));
  return aus;
}

// Step 4: the series name at the front, compared by its fold, separators before and inside it included.
std::string ohneSerienname(const std::string& name, const std::string& serienfaltung) {
  std::string prefixfaltung;
  std::size_t laenge = 0;  // bytes of the name in the prefix
  for (auto z : zeichenVon(name)) {
    if (prefixfaltung.size() >= serienfaltung.size()) break;
    falteAn(prefixfaltung, z);
    laenge += z.size();
  }
  if (prefixfaltung != serienfaltung) return name;
  return name.substr(laenge);
}

bool istRandzeichen(UChar c) {
  return c == u' ' || c == u'-' || c == u'\u2013' || c == u'\u2014' || c == u':' || c == u',' || c == u';' ||
         c == u'.' || c == u'_';
}

}  // namespace

std::string episodeTitle(const model::MediaItem& item) {
  auto& m = muster();
  const std::string dateiname = item.fileName();
  const auto* folge = item.kind.episodeInfo ? &*item.kind.episodeInfo : nullptr;

  // 1. Without the extension; a name whose only full stop leads it keeps it.
  std::string_view ohneEndung = dateiname;
  if (auto punkt = ohneEndung.rfind('.'); punkt != std::string_view::npos && punkt > 0)
    ohneEndung = ohneEndung.substr(0, punkt);

  // 2., 3. The season and cross markers become blanks.
  auto arbeit = icu::UnicodeString::fromUTF8(
      icu::StringPiece(ohneEndung.data(), static_cast<int32_t>(ohneEndung.size())));
  arbeit = ersetzeAlle(*m.staffelmarke, arbeit);
  arbeit = ersetzeAlle(*m.kreuzmarke, arbeit);

  // 4. The series name at the front; a name without any a-z or 0-9 (its key is a hash) is not looked for.
  if (folge) {
    auto serienfaltung = faltung(folge->series);
    if (!serienfaltung.empty())
      arbeit = icu::UnicodeString::fromUTF8(ohneSerienname(utf8(arbeit), serienfaltung));
  }

  // 5. A numbered prefix ("04 - ", "09 & 10 - "), whatever the number.
  if (auto ende = amAnfang(*m.nummeriert, arbeit); ende >= 0) {
    arbeit.remove(0, ende);
  } else {
    // 6. A bare number that is the episode's own.
    icu::UnicodeString zahl;
    if (auto ende2 = amAnfang(*m.nummer, arbeit, &zahl); ende2 >= 0 && folge) {
      if (auto n = model::text::ganzzahl(utf8(zahl)); n && *n == folge->episode) arbeit.remove(0, ende2);
    }
  }

  // 7.-9. Full stops and low lines to blanks, blanks collapsed, separators trimmed.
  arbeit = ersetzeAlle(*m.punkte, arbeit);
  arbeit = ersetzeAlle(*m.leerraum, arbeit);
  int32_t a = 0, e = arbeit.length();
  while (a < e && istRandzeichen(arbeit.charAt(a))) ++a;
  while (e > a && istRandzeichen(arbeit.charAt(e - 1))) --e;
  std::string titel = utf8(arbeit.tempSubString(a, e - a));

  if (!folge) return titel.empty() ? dateiname : titel;
  if (titel.empty()) return texte().formatiert("episode.unnamed", {folge->episode});
  if (auto n = model::text::ganzzahl(titel); n && *n == folge->episode)
    return texte().formatiert("episode.unnamed", {folge->episode});
  return titel;
}

}  // namespace mavo::client::SeriesGrouping
