// Shared provider helpers; redirects of image downloads are resolved here so that each hop is checked first.
#include "MavoErfassung/Anbieterhilfen.hpp"

#include <curl/curl.h>

#include <memory>

#include "MavoErfassung/ProviderRequest.hpp"
#include "MavoModel/Text.hpp"

namespace mavo::erfassung::anbieter {

namespace {

bool istAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool istZiffer(char c) {
  return c >= '0' && c <= '9';
}
bool istHex(char c) {
  return istZiffer(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string klein(std::string_view s) {
  std::string r(s);
  for (auto& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

struct UrlLoescher {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlLoescher>;

std::optional<std::string> teil(CURLU* u, CURLUPart welcher) {
  char* wert = nullptr;
  if (curl_url_get(u, welcher, &wert, 0) != CURLUE_OK || !wert) return std::nullopt;
  std::string text(wert);
  curl_free(wert);
  return text;
}

// Scheme and host of an absolute address, lower-cased; nothing when it does not parse.
std::optional<std::pair<std::string, std::string>> schemaUndHost(const std::string& url) {
  Url u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  auto schema = teil(u.get(), CURLUPART_SCHEME);
  auto host = teil(u.get(), CURLUPART_HOST);
  if (!schema || !host || host->empty()) return std::nullopt;
  return std::pair{klein(*schema), klein(*host)};
}

// A Location field resolved against the address that sent it.
std::optional<std::string> aufgeloest(const std::string& basis, const std::string& ziel) {
  Url u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, basis.c_str(), 0) != CURLUE_OK) return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, ziel.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  return teil(u.get(), CURLUPART_URL);
}

bool istUmleitung(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::optional<std::int64_t> jahr(const std::optional<std::string>& datum) {
  if (!datum || datum->empty()) return std::nullopt;
  std::string anfang;
  auto zeichen = model::text::zeichen(*datum);
  for (std::size_t i = 0; i < zeichen.size() && i < 4; ++i) anfang += zeichen[i];
  return model::text::ganzzahl(anfang);
}

std::optional<std::int64_t> dezimalID(std::string_view text) {
  return model::text::ganzzahl(text);
}

bool istAbsoluteUrl(std::string_view text) {
  auto doppelpunkt = text.find(':');
  if (doppelpunkt == 0 || doppelpunkt == std::string_view::npos || !istAlpha(text[0])) return false;
  for (std::size_t i = 1; i < doppelpunkt; ++i) {
    char c = text[i];
    if (!istAlpha(c) && !istZiffer(c) && c != '+' && c != '-' && c != '.') return false;
  }
  constexpr std::string_view erlaubteZeichen = "-._~:/?#[]@!$&'()*+,;=";
  bool fragment = false;
  for (std::size_t i = doppelpunkt + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size() || !istHex(text[i + 1]) || !istHex(text[i + 2])) return false;
      i += 2;
      continue;
    }
    if (c == '#') {
      if (fragment) return false;
      fragment = true;
      continue;
    }
    if (!istAlpha(c) && !istZiffer(c) && erlaubteZeichen.find(c) == std::string_view::npos) return false;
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
  auto teile = schemaUndHost(std::string(url));
  if (!teile) return false;
  const auto& [schema, host] = *teile;
  if (schema == "https") return true;
  return schema == "http" && regeln.httpHost && klein(*regeln.httpHost) == host;
}

std::string holeBild(plattform::HttpClient& session, const std::string& url,
                     const plattform::Kopfzeilen& kopf, const Bildregeln& regeln, std::stop_token halt) {
  using namespace std::chrono_literals;
  constexpr int hoechstensUmleitungen = 10;
  std::string adresse = url;
  for (int umleitungen = 0;; ++umleitungen) {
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
      if (f.art() == plattform::HttpFehlerArt::zuGross ||
          f.art() == plattform::HttpFehlerArt::protokollNichtErlaubt)
        throw MetadataError::imageUnavailable(url);
      throw;
    }
    if (antwort.status == 200) return std::move(antwort.koerper);
    auto ort = antwort.kopfzeile("Location");
    if (!istUmleitung(antwort.status) || !ort || umleitungen >= hoechstensUmleitungen)
      throw MetadataError::imageUnavailable(url);
    auto naechste = aufgeloest(adresse, *ort);
    if (!naechste) throw MetadataError::imageUnavailable(url);
    adresse = std::move(*naechste);
  }
}

}  // namespace mavo::erfassung::anbieter
