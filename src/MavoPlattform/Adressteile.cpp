// Reading URLs with curl's parser, and the host as the text writes it.
#include "MavoPlattform/Adressteile.hpp"

#include <curl/curl.h>

#include <memory>

#include "MavoPlattform/Zeichenkette.hpp"

namespace mavo::plattform {

namespace {

// Lets the unique_ptr release the curl handle on every return path, including the early ones.
struct UrlLoescher {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlLoescher>;

// curl allocates the string it hands out, so it is copied and then released with curl_free. A part
// the URL lacks comes back as nothing, like any other error.
std::optional<std::string> teil(CURLU* u, CURLUPart welcher, unsigned flags = 0) {
  char* wert = nullptr;
  if (curl_url_get(u, welcher, &wert, flags) != CURLUE_OK || !wert) return std::nullopt;
  std::string text(wert);
  curl_free(wert);
  return text;
}

// The host between "//" and the path as the text writes it. curl reads "http:///pfad" as the host "pfad",
// so an authority of our own reading is required as well.
std::optional<std::string_view> geschriebenerHost(std::string_view url) {
  const auto doppelpunkt = url.find(':');
  if (doppelpunkt == std::string_view::npos || doppelpunkt == 0 || !istAsciiBuchstabe(url[0]))
    return std::nullopt;
  auto rest = url.substr(doppelpunkt + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  auto autoritaet = rest.substr(0, rest.find_first_of("/?#"));
  // User information must go before the port is cut: in "u:p@nas" the last colon belongs to the
  // user part, and cutting there first would leave "u". The last "@" counts, so "a@b@nas" gives
  // "nas".
  if (const auto at = autoritaet.rfind('@'); at != std::string_view::npos) autoritaet.remove_prefix(at + 1);
  std::string_view host;
  // The colons inside an IPv6 address are no port separators, so the closing bracket ends the
  // host: "[::1]:80" gives "::1".
  if (autoritaet.starts_with('[')) {
    const auto zu = autoritaet.find(']');
    if (zu == std::string_view::npos) return std::nullopt;
    host = autoritaet.substr(1, zu - 1);
  } else {
    host = autoritaet.substr(0, autoritaet.rfind(':'));
  }
  if (host.empty()) return std::nullopt;
  return host;
}

// The URL as curl reads it, any scheme; none where curl reads none.
Url gelesen(std::string_view url) {
  Url u(curl_url());
  // curl needs a terminated string, which a string_view does not guarantee.
  const std::string text(url);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return nullptr;
  return u;
}

}  // namespace

std::optional<Adressteile> adressteile(std::string_view url) {
  // This is a view into `url`, so it is copied into the result below. curl's own host only has to
  // exist; the written one is returned.
  const auto host = geschriebenerHost(url);
  if (!host) return std::nullopt;
  const auto u = gelesen(url);
  if (!u) return std::nullopt;
  auto schema = teil(u.get(), CURLUPART_SCHEME);
  auto curlHost = teil(u.get(), CURLUPART_HOST);
  if (!schema || !curlHost || curlHost->empty()) return std::nullopt;
  return Adressteile{asciiKlein(*schema), std::string(*host),
                     teil(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or(std::string())};
}

// The written host is not asked for here, so URLs without an authority still give their scheme.
std::optional<std::string> schemaDerAdresse(std::string_view url) {
  const auto u = gelesen(url);
  if (!u) return std::nullopt;
  auto schema = teil(u.get(), CURLUPART_SCHEME);
  if (!schema) return std::nullopt;
  return asciiKlein(*schema);
}

std::optional<std::string> hostDerAdresse(std::string_view url) {
  auto teile = adressteile(url);
  if (!teile) return std::nullopt;
  return std::move(teile->host);
}

std::optional<std::string> verbindungshost(std::string_view url) {
  // The written host serves only as a condition; the value returned is the one curl has
  // normalised.
  const auto u = geschriebenerHost(url) ? gelesen(url) : nullptr;
  if (!u) return std::nullopt;
  auto host = teil(u.get(), CURLUPART_HOST);
  if (!host || host->empty()) return std::nullopt;
  return asciiKlein(*host);
}

std::optional<std::string> aufgeloesteAdresse(std::string_view basis, std::string_view ziel) {
  Url u(curl_url());
  const std::string b(basis), z(ziel);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, b.c_str(), 0) != CURLUE_OK) return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, z.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  return teil(u.get(), CURLUPART_URL);
}

}  // namespace mavo::plattform
