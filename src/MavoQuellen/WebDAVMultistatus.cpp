// The multistatus reader of the WebDAV source on expat, and the HTTP date form of its modification times.
#include <expat.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <type_traits>

#include "MavoModel/Text.hpp"
#include "MavoQuellen/WebDAVQuelle.hpp"

namespace mavo::quellen {

namespace {

using Leser = WebDAVQuelle::MultistatusLeser;

// "d:response" and "D:response" both give "response": servers choose their own prefixes, and
// elements are matched without looking at the namespace.
std::string_view lokalerName(std::string_view name) {
  auto p = name.rfind(':');
  return p == std::string_view::npos ? name : name.substr(p + 1);
}

// The parser is every handler's argument (XML_UseParserAsHandlerArg); the reader is its user data.
Leser& leser(void* parser) {
  return *static_cast<Leser*>(XML_GetUserData(static_cast<XML_Parser>(parser)));
}

void XMLCALL beiBeginn(void* p, const XML_Char* name, const XML_Char**) {
  auto& l = leser(p);
  l.elementBeginn(name);
  // Stopped for good (XML_FALSE: not resumable), which makes XML_Parse report an error and lies()
  // return.
  if (l.zuTief) XML_StopParser(static_cast<XML_Parser>(p), XML_FALSE);
}
void XMLCALL beiEnde(void* p, const XML_Char* name) {
  leser(p).elementEnde(name);
}
void XMLCALL beiZeichen(void* p, const XML_Char* text, int laenge) {
  // Text inside a CDATA section is not collected; the two handlers below switch the flag.
  if (!leser(p).inCdata) leser(p).zeichen(std::string_view(text, static_cast<std::size_t>(laenge)));
}
void XMLCALL beiCdataBeginn(void* p) {
  leser(p).inCdata = true;
}
void XMLCALL beiCdataEnde(void* p) {
  leser(p).inCdata = false;
}

// A listing has no business declaring entities: such a document is read no further (no entity expansion
// bombs, no references to files or addresses).
void XMLCALL beiEntitaet(void* p, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                         const XML_Char*, const XML_Char*, const XML_Char*) {
  XML_StopParser(static_cast<XML_Parser>(p), XML_FALSE);
}
int XMLCALL beiExternerEntitaet(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                const XML_Char*) {
  // An error status from this handler makes expat abort the parse, so nothing outside the document
  // is fetched.
  return XML_STATUS_ERROR;
}

// Takes a whole decimal number with an optional "+": "+1024" gives 1024. Empty text, "-5", "12 KB"
// and a number too large for 64 bits all give 0.
std::uint64_t leseLaenge(std::string_view text) {
  // std::from_chars does not accept a leading plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return 0;
  std::uint64_t wert = 0;
  auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
  if (fehler != std::errc() || ende != text.data() + text.size()) return 0;
  return wert;
}

}  // namespace

// Runs the reply through expat, whose handlers fill this reader. A malformed or stopped document
// ends the reading without an exception; responses closed by then stay in `antworten`, and the one
// still open is not added. The caller tells excessive nesting apart by `zuTief`.
void WebDAVQuelle::MultistatusLeser::lies(std::string_view xml) {
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
      XML_ParserCreate(nullptr), &XML_ParserFree);
  if (!parser) return;
  XML_Parser p = parser.get();
  XML_SetUserData(p, this);
  XML_SetElementHandler(p, beiBeginn, beiEnde);
  XML_SetCharacterDataHandler(p, beiZeichen);
  XML_SetCdataSectionHandler(p, beiCdataBeginn, beiCdataEnde);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetExternalEntityRefHandler(p, beiExternerEntitaet);
  XML_SetEntityDeclHandler(p, beiEntitaet);
  XML_UseParserAsHandlerArg(p);
  // In pieces, so that a reply larger than an int can hold is read as well.
  constexpr std::size_t stueck = 1 << 20;
  do {
    auto jetzt = xml.substr(0, stueck);
    // Must come before the call below, where an empty rest marks the final piece. A reply of 2.5
    // MiB goes in as pieces of 1, 1 and 0.5 MiB, and the third is flagged as final.
    xml.remove_prefix(jetzt.size());
    if (XML_Parse(p, jetzt.data(), static_cast<int>(jetzt.size()), xml.empty() ? XML_TRUE : XML_FALSE) !=
        XML_STATUS_OK)
      return;
  } while (!xml.empty());
}

void WebDAVQuelle::MultistatusLeser::elementBeginn(std::string_view name) {
  // An element exactly at hoechsteXmlTiefe is still taken, the next level is not. Once set, the
  // flag stays set and later elements are ignored.
  if (zuTief || ++tiefe_ > hoechsteXmlTiefe) {
    zuTief = true;
    return;
  }
  const auto lokal = lokalerName(name);
  if (lokal == "response") {
    aktuell_ = Antwort{};
  } else if (lokal == "resourcetype") {
    inResourcetype_ = true;
  } else if (lokal == "collection") {
    // A "collection" counts as a folder mark just inside a resourcetype of an open response, not
    // elsewhere in the reply.
    if (inResourcetype_ && aktuell_) aktuell_->ordner = true;
  }
  // Each start tag begins the text anew, so the white space between elements does not run into the
  // next value.
  text_.clear();
}

void WebDAVQuelle::MultistatusLeser::zeichen(std::string_view text) {
  // Appends because expat may deliver one text in several calls, for instance around an escape or
  // at the border of two pieces.
  text_.append(text);
}

void WebDAVQuelle::MultistatusLeser::elementEnde(std::string_view name) {
  // expat can still report the end of an empty element after it was stopped at its start; the
  // depth is no longer kept then.
  if (zuTief) return;
  --tiefe_;
  const auto lokal = lokalerName(name);
  const std::string text = model::text::getrimmt(text_);
  if (lokal == "href") {
    if (aktuell_) aktuell_->href = text;
  } else if (lokal == "getcontentlength") {
    if (aktuell_) aktuell_->groesse = leseLaenge(text);
  } else if (lokal == "getlastmodified") {
    if (aktuell_) aktuell_->geaendert = leseDatum(text);
  } else if (lokal == "displayname") {
    // An empty display name counts as none, so that parse() falls back to the last path segment.
    if (aktuell_ && !text.empty()) aktuell_->anzeigename = text;
  } else if (lokal == "resourcetype") {
    inResourcetype_ = false;
  } else if (lokal == "response") {
    // The response is complete only here, whatever the order of its properties was.
    if (aktuell_) antworten.push_back(std::move(*aktuell_));
    aktuell_.reset();
  }
}

std::optional<WebDAVQuelle::Zeitpunkt> WebDAVQuelle::leseDatum(std::string_view text) {
  // The formatter is not safe to share while it parses: one per thread.
  thread_local std::unique_ptr<icu::SimpleDateFormat> format = [] {
    UErrorCode status = U_ZERO_ERROR;
    // The fixed locale reads English day and month names, as HTTP dates use them, whatever the
    // user's language is.
    auto f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString("EEE, dd MMM yyyy HH:mm:ss zzz"),
                                                     icu::Locale("en_US_POSIX"), status);
    // The empty pointer stays for the life of the thread: each later call then returns no date.
    if (U_FAILURE(status)) return std::unique_ptr<icu::SimpleDateFormat>();
    // Without this, a day such as 32 Jan would roll over into the next month.
    f->setLenient(false);
    return f;
  }();
  if (!format || text.empty()) return std::nullopt;
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::ParsePosition position(0);
  UDate ms = format->parse(u, position);
  // The whole text must be used up: a date followed by anything else is refused.
  if (position.getErrorIndex() >= 0 || position.getIndex() != u.length()) return std::nullopt;
  // A year far outside the clock's range (about 1678 to 2262) is no date we can hold.
  if (!std::isfinite(ms) || std::abs(ms) > 9.0e12) return std::nullopt;
  return Zeitpunkt(
      std::chrono::duration_cast<Zeitpunkt::duration>(std::chrono::duration<double, std::milli>(ms)));
}

}  // namespace mavo::quellen
