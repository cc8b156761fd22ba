// Shared provider helpers; redirects of image downloads are resolved here so that each hop is checked first.
#include "MavoErfassung/Anbieterhilfen.hpp"

#include "MavoErfassung/ProviderRequest.hpp"
#include "MavoModel/Text.hpp"
#include "MavoPlattform/Adressteile.hpp"
#include "MavoPlattform/Zeichenkette.hpp"

namespace mavo::erfassung::anbieter {

namespace {

using plattform::istAsciiBuchstabe;
using plattform::istHexZiffer;
using plattform::istZiffer;

// Reads years and identifiers from provider texts, builds and checks addresses, and downloads
// images under the rules in Bildregeln. The download turns the client's own redirect handling off
// and loops instead: erlaubt tests the address, one request goes out, and a redirect's target
// becomes the next address to test. Only the five statuses listed here count as redirects; another
// 3xx such as 304 ends the download with an error.
bool istUmleitung(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::optional<std::int64_t> jahr(const std::optional<std::string>& datum) {
  if (!datum || datum->empty()) return std::nullopt;
  std::string anfang;
  // Cut by characters rather than bytes, so a multi-byte character is not split. A shorter text is
  // read whole: "99" gives 99.
  auto zeichen = model::text::zeichen(*datum);
  for (std::size_t i = 0; i < zeichen.size() && i < 4; ++i) anfang += zeichen[i];
  return model::text::ganzzahl(anfang);
}

std::optional<std::int64_t> dezimalID(std::string_view text) {
  return model::text::ganzzahl(text);
}

bool istAbsoluteUrl(std::string_view text) {
  auto doppelpunkt = text.find(':');
  // A colon found beyond index 0 also proves that the text is not empty, so text[0] may be read.
  if (doppelpunkt == 0 || doppelpunkt == std::string_view::npos || !istAsciiBuchstabe(text[0])) return false;
  for (std::size_t i = 1; i < doppelpunkt; ++i) {
    char c = text[i];
    if (!istAsciiBuchstabe(c) && !istZiffer(c) && c != '+' && c != '-' && c != '.') return false;
  }
  constexpr std::string_view erlaubteZeichen = "-._~:/?#[]@!$&'()*+,;=";
  bool fragment = false;
  for (std::size_t i = doppelpunkt + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "a:%41" passes, "a:%4" ends too early and is
      // refused.
      if (i + 2 >= text.size() || !istHexZiffer(text[i + 1]) || !istHexZiffer(text[i + 2])) return false;
      i += 2;
      continue;
    }
    // Handled before the list of permitted characters, which also holds '#', so that a second one
    // is refused.
    if (c == '#') {
      if (fragment) return false;
      fragment = true;
      continue;
    }
    if (!istAsciiBuchstabe(c) && !istZiffer(c) && erlaubteZeichen.find(c) == std::string_view::npos)
      return false;
  }
  return true;
}

std::string verbinde(std::string_view basis, std::string_view pfad) {
  while (!basis.empty() && basis.back() == '/') basis.remove_suffix(1);
  std::string r(basis);
  if (pfad.empty() || pfad.front() != '/') r += '/';
  r += pfad;
  return r;
}

bool erlaubt(std::string_view url, const Bildregeln& regeln) {
  if (!istAbsoluteUrl(url)) return false;
  const auto teile = plattform::adressteile(url);
  if (!teile) return false;
  if (teile->schema == "https") return true;
  // Without a configured host, plain http is refused altogether. The host's case does not matter.
  return teile->schema == "http" && regeln.httpHost &&
         plattform::asciiKlein(*regeln.httpHost) == plattform::asciiKlein(teile->host);
}

std::string holeBild(plattform::HttpClient& session, const std::string& url,
                     const plattform::Kopfzeilen& kopf, const Bildregeln& regeln, std::stop_token halt) {
  using namespace std::chrono_literals;
  constexpr int hoechstensUmleitungen = 10;
  std::string adresse = url;
  for (int umleitungen = 0;; ++umleitungen) {
    // Stands at the loop's head so that one test covers both the first address and each redirect
    // target. The error names the address first asked for, not the hop that failed.
    if (!erlaubt(adresse, regeln)) throw MetadataError::imageUnavailable(url);
    plattform::HttpAnfrage anfrage;
    anfrage.url = adresse;
    anfrage.kopfzeilen = kopf;
    anfrage.verbindungsfrist = 30s;
    anfrage.leerlauffrist = 30s;
    anfrage.hoechstgroesse = regeln.hoechstgroesse;
    // Each hop is checked above before anything is sent to it.
    anfrage.umleitungenFolgen = false;
    plattform::HttpAntwort antwort;
    try {
      antwort = session.sende(anfrage, halt);
    } catch (const plattform::HttpFehler& f) {
      // These three kinds count as an unavailable image, like a refused address; the rest reach
      // the caller unchanged.
      if (f.art() == plattform::HttpFehlerArt::zuGross ||
          f.art() == plattform::HttpFehlerArt::protokollNichtErlaubt ||
          f.art() == plattform::HttpFehlerArt::keinHttp)
        throw MetadataError::imageUnavailable(url);
      throw;
    }
    if (antwort.status == 200) return std::move(antwort.koerper);
    auto ort = antwort.kopfzeile("Location");
    // The counter holds the redirects already followed: ten are followed, so at most eleven
    // requests go out, and a redirect in the eleventh answer throws.
    if (!istUmleitung(antwort.status) || !ort || umleitungen >= hoechstensUmleitungen)
      throw MetadataError::imageUnavailable(url);
    // A Location field resolved against the address that sent it.
    auto naechste = plattform::aufgeloesteAdresse(adresse, *ort);
    if (!naechste) throw MetadataError::imageUnavailable(url);
    adresse = std::move(*naechste);
  }
}

}  // namespace mavo::erfassung::anbieter
