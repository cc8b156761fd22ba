// Library addresses: their JSON forms, the safe base URL, and the rules for remembering and ordering them.
#include "MavoModel/Endpoints.hpp"

#include <arpa/inet.h>

#include <algorithm>

#include "MavoModel/Text.hpp"
#include "MavoPlattform/Zeichenkette.hpp"

namespace mavo::model {

namespace {

using plattform::istAsciiBuchstabe;
using plattform::istZiffer;

bool istIPv4(const std::string& s) {
  in_addr a{};
  return inet_pton(AF_INET, s.c_str(), &a) == 1;
}

bool istIPv6(const std::string& s) {
  in6_addr a{};
  return inet_pton(AF_INET6, s.c_str(), &a) == 1;
}

// Letters, digits, "-" and "_" in dot-separated labels of 1 to 63 characters; one trailing dot allowed.
bool istDnsName(std::string_view s) {
  if (!s.empty() && s.back() == '.') s.remove_suffix(1);
  if (s.empty() || s.size() > 253) return false;
  std::string_view letztes;
  while (true) {
    auto punkt = s.find('.');
    auto label = s.substr(0, punkt);
    if (label.empty() || label.size() > 63) return false;
    for (char c : label)
      if (!istAsciiBuchstabe(c) && !istZiffer(c) && c != '-' && c != '_') return false;
    letztes = label;
    if (punkt == std::string_view::npos) break;
    s.remove_prefix(punkt + 1);
  }
  // A numeric last label makes URL parsers read the whole host as an IPv4 number ("10.1" is 10.0.0.1);
  // such a host is only taken when it is a proper dotted quad, which the caller checks first.
  return !std::all_of(letztes.begin(), letztes.end(), istZiffer);
}

// A zone id inside a URL may hold only unreserved characters.
bool istZone(std::string_view z) {
  if (z.empty()) return false;
  for (char c : z)
    if (!istAsciiBuchstabe(c) && !istZiffer(c) && c != '-' && c != '.' && c != '_' && c != '~') return false;
  return true;
}

// The host part of the URL, or nothing when the host is neither a DNS name nor an IP literal.
std::optional<std::string> urlHost(const std::string& host) {
  if (host.empty()) return std::nullopt;
  const bool inKlammern = host.front() == '[';
  if (!inKlammern && host.find(':') == std::string::npos) {
    if (istIPv4(host) || istDnsName(host)) return host;
    return std::nullopt;
  }
  std::string innen = host;
  if (inKlammern) {
    if (host.size() < 2 || host.back() != ']') return std::nullopt;
    innen = host.substr(1, host.size() - 2);
  }
  std::string adresse = innen, zone;
  if (auto p = innen.find('%'); p != std::string::npos) {
    adresse = innen.substr(0, p);
    zone = innen.substr(p + 1);
    // Inside brackets the host is already in URL form, where the zone follows "%25".
    if (inKlammern && zone.size() > 2 && zone.compare(0, 2, "25") == 0) zone.erase(0, 2);
    if (!istZone(zone)) return std::nullopt;
  }
  if (!istIPv6(adresse)) return std::nullopt;
  return "[" + adresse + (zone.empty() ? "" : "%25" + zone) + "]";
}

bool passt(const ServerAddress& a, const std::optional<std::string>& netz) {
  return netz && a.networkFingerprint && *a.networkFingerprint == *netz;
}

}  // namespace

std::string ServerAddress::id() const {
  return host + ":" + std::to_string(port);
}

bool ServerAddress::isIPv6() const {
  return host.find(':') != std::string::npos;
}

std::optional<std::string> ServerAddress::baseURL() const {
  if (port < 0 || port > 65535) return std::nullopt;
  auto h = urlHost(host);
  if (!h) return std::nullopt;
  return "http://" + *h + ":" + std::to_string(port);
}

ServerAddress ServerAddress::ausJson(const Json& j) {
  objekt(j);
  ServerAddress a;
  a.host = pflicht<std::string>(j, "host");
  a.port = pflicht<std::int64_t>(j, "port");
  a.origin = pflicht<Origin>(j, "origin");
  a.lastSucceededAt = wahlweise<Date>(j, "lastSucceededAt");
  a.networkFingerprint = wahlweise<std::string>(j, "networkFingerprint");
  return a;
}

Json ServerAddress::alsJson() const {
  Json j = Json::object();
  setze(j, "host", host);
  setze(j, "port", port);
  setze(j, "origin", origin);
  setze(j, "lastSucceededAt", lastSucceededAt);
  setze(j, "networkFingerprint", networkFingerprint);
  return j;
}

void KnownLibrary::remember(const ServerAddress& address) {
  const std::string neu = address.id();
  auto it =
      std::find_if(addresses.begin(), addresses.end(), [&](const ServerAddress& a) { return a.id() == neu; });
  if (it == addresses.end()) {
    addresses.push_back(address);
    while (addresses.size() > hoechstensAdressen) {
      // The first of the least valued: not typed by the user, then the oldest success (none is oldest).
      auto weg = std::min_element(addresses.begin(), addresses.end() - 1, [](const auto& a, const auto& b) {
        const bool ma = a.origin == ServerAddress::Origin::manual,
                   mb = b.origin == ServerAddress::Origin::manual;
        if (ma != mb) return mb;
        return a.lastSucceededAt < b.lastSucceededAt;
      });
      addresses.erase(weg);
    }
    return;
  }
  if (address.lastSucceededAt) it->lastSucceededAt = address.lastSucceededAt;
  if (address.networkFingerprint) it->networkFingerprint = address.networkFingerprint;
  // An address the user typed stays the user's.
  if (it->origin != ServerAddress::Origin::manual) it->origin = address.origin;
}

std::vector<ServerAddress> KnownLibrary::addressesToTry(const std::optional<std::string>& inNetwork) const {
  std::vector<ServerAddress> r = addresses;
  std::stable_sort(r.begin(), r.end(), [&](const ServerAddress& a, const ServerAddress& b) {
    const bool pa = passt(a, inNetwork), pb = passt(b, inNetwork);
    if (pa != pb) return pa;
    // An absent date is the earliest of all.
    return a.lastSucceededAt > b.lastSucceededAt;
  });
  return r;
}

KnownLibrary KnownLibrary::ausJson(const Json& j) {
  objekt(j);
  KnownLibrary k;
  k.id = pflicht<LibraryID>(j, "id");
  k.displayName = pflicht<std::string>(j, "displayName");
  k.addresses = pflicht<std::vector<ServerAddress>>(j, "addresses");
  k.lastSeenAt = wahlweise<Date>(j, "lastSeenAt");
  return k;
}

Json KnownLibrary::alsJson() const {
  Json j = Json::object();
  setze(j, "id", id);
  setze(j, "displayName", displayName);
  setze(j, "addresses", addresses);
  setze(j, "lastSeenAt", lastSeenAt);
  return j;
}

bool ServiceAnnouncement::istVollstaendig(std::string_view fullWert) {
  return fullWert != "0";
}

std::vector<ServerAddress> ServiceAnnouncement::adressen(std::string_view addrWert) {
  std::vector<ServerAddress> r;
  while (true) {
    auto komma = addrWert.find(',');
    auto stueck = addrWert.substr(0, komma);
    // Blanks only: a line break inside the value is no separator and stays part of the (unusable) host.
    auto cp = text::codepunkte(stueck);
    std::size_t a = 0, e = cp.size();
    while (a < e && text::istLeerzeichen(cp[a])) ++a;
    while (e > a && text::istLeerzeichen(cp[e - 1])) --e;
    if (e > a)
      r.push_back(ServerAddress{text::utf8(std::u32string_view(cp).substr(a, e - a)), adressPort,
                                ServerAddress::Origin::discovered, std::nullopt, std::nullopt});
    if (komma == std::string_view::npos) break;
    addrWert.remove_prefix(komma + 1);
  }
  return r;
}

ServiceAnnouncement ServiceAnnouncement::ausJson(const Json& j) {
  objekt(j);
  ServiceAnnouncement s;
  s.libraryID = pflicht<LibraryID>(j, "libraryID");
  s.displayName = pflicht<std::string>(j, "displayName");
  // Same text form and error as a library id.
  s.instanceID = pflicht<LibraryID>(j, "instanceID").rawValue;
  s.isComplete = pflicht<bool>(j, "isComplete");
  s.version = pflicht<std::string>(j, "version");
  return s;
}

Json ServiceAnnouncement::alsJson() const {
  Json j = Json::object();
  setze(j, "libraryID", libraryID);
  setze(j, "displayName", displayName);
  setze(j, "instanceID", instanceID.text());
  setze(j, "isComplete", isComplete);
  setze(j, "version", version);
  return j;
}

}  // namespace mavo::model

std::size_t std::hash<mavo::model::ServerAddress>::operator()(
    const mavo::model::ServerAddress& a) const noexcept {
  std::size_t h = std::hash<std::string>()(a.host);
  auto mische = [&h](std::size_t w) { h ^= w + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mische(std::hash<std::int64_t>()(a.port));
  mische(static_cast<std::size_t>(a.origin));
  mische(a.lastSucceededAt ? std::hash<std::int64_t>()(a.lastSucceededAt->time_since_epoch().count()) : 0);
  mische(a.networkFingerprint ? std::hash<std::string>()(*a.networkFingerprint) : 1);
  return h;
}
