// The library browser on DNS-SD: reading announcements from TXT records, the browse's stream and access
// report, and resolving an endpoint by connecting to it.
#include "MavoDiscovery/LibraryBrowser.hpp"

#include <chrono>
#include <cmath>
#include <utility>

#include "MavoModel/Text.hpp"
#include "MavoModel/Zahlen.hpp"
#include "MavoPlattform/Lokalisierung.hpp"

namespace mavo::discovery {

namespace {

using model::ServerAddress;
using model::ServiceAnnouncement;
using Schluessel = ServiceAnnouncement::TXTKey;

// Translators: fallback name of a library that announces none.
constexpr std::string_view unbenanntSchluessel = "library.unnamed";

// German unless the catalogue holds a translation.
std::string unbenannt() {
  auto text = plattform::lokalisiert(unbenanntSchluessel);
  return text == unbenanntSchluessel ? std::string("Mediathek") : text;
}

// A key without a value and one with the empty value both count as missing.
std::optional<std::string> wert(const plattform::DnsSdTxt& txt, std::string_view schluessel) {
  auto w = txt.wert(schluessel);
  if (!w || w->empty()) return std::nullopt;
  return w;
}

// Texts from the network end up in saved JSON; invalid UTF-8 would make every later save fail.
std::string gueltigesUtf8(const std::string& roh) {
  return model::text::utf8(model::text::codepunkte(roh));
}

}  // namespace

namespace detail {

std::optional<DiscoveredService> makeService(const plattform::DnsSdTxt& txt,
                                             std::optional<plattform::DnsSdEndpunkt> endpoint) {
  auto lid = wert(txt, Schluessel::libraryID);
  if (!lid) return std::nullopt;
  auto libraryID = model::LibraryID::ausText(*lid);
  if (!libraryID) return std::nullopt;
  auto iid = wert(txt, Schluessel::instanceID);
  if (!iid) return std::nullopt;
  auto instanceID = model::Uuid::ausText(*iid);
  if (!instanceID) return std::nullopt;

  auto name = wert(txt, Schluessel::displayName);
  auto full = wert(txt, Schluessel::isComplete);
  auto ver = wert(txt, Schluessel::version);
  ServiceAnnouncement announcement{*libraryID, name ? gueltigesUtf8(*name) : unbenannt(), *instanceID,
                                   full ? ServiceAnnouncement::istVollstaendig(*full) : true,
                                   ver ? gueltigesUtf8(*ver) : std::string("0")};

  std::vector<ServerAddress> addresses;
  if (auto addr = wert(txt, Schluessel::addresses)) {
    addresses = ServiceAnnouncement::adressen(*addr);
    for (auto& a : addresses) a.port = MavoService::defaultPort;
  }
  return DiscoveredService{std::move(announcement), std::move(addresses), std::move(endpoint)};
}

std::string describe(const plattform::DnsSdGegenstelle& host) {
  auto prozent = host.text.find('%');
  return prozent == std::string::npos ? host.text : host.text.substr(0, prozent);
}

}  // namespace detail

LibraryBrowser::~LibraryBrowser() {
  std::shared_ptr<plattform::DnsSdSuche> browser;
  std::shared_ptr<DienstKanal> kanal;
  {
    std::lock_guard lock(sperre_);
    browser = std::move(browser_);
    kanal = std::move(continuation_);
  }
}

DienstStrom LibraryBrowser::services(std::function<void(bool)> zugang) {
  auto kanal = std::make_shared<DienstKanal>();

  // The reports run on the browse's thread; they touch only the stream and the access report.
  plattform::DnsSdSuche::Rueckrufe rueckrufe;
  rueckrufe.ergebnisse = [kanal, zugang](const std::vector<plattform::DnsSdErgebnis>& menge) {
    if (!menge.empty() && zugang) zugang(true);
    for (const auto& ergebnis : menge) {
      if (!ergebnis.txt) continue;
      if (auto dienst = detail::makeService(*ergebnis.txt, ergebnis.endpunkt))
        kanal->liefere(std::move(*dienst));
    }
  };
  rueckrufe.bereit = [zugang] {
    if (zugang) zugang(true);
  };
  rueckrufe.gescheitert = [kanal, zugang](const plattform::DnsSdFehler& fehler) {
    if (fehler.art == plattform::DnsSdFehlerArt::keinZugang && zugang) zugang(false);
    kanal->endeVonQuelle();
  };

  auto browser = std::make_shared<plattform::DnsSdSuche>(std::string(ServiceAnnouncement::bonjourType),
                                                         std::move(rueckrufe));
  // The stream owns its browse: the browse ends with the stream, also after `browser_` moved on.
  kanal->setzeBeiEnde([browser] { browser->abbrechen(); });

  std::shared_ptr<plattform::DnsSdSuche> vorher;
  {
    std::lock_guard lock(sperre_);
    vorher = std::exchange(browser_, browser);
    continuation_ = kanal;
  }
  return DienstStrom(kanal);
}

DiscoveredService LibraryBrowser::resolve(const DiscoveredService& service, double timeout,
                                         std::stop_token halt) {
  if (!service.endpoint) return service;
  auto ms = model::ganzzahlBegrenzt<std::int64_t>(timeout * 1000.0);
  auto gegenstelle =
      plattform::verbindeTcp(*service.endpoint, std::chrono::milliseconds(std::max<std::int64_t>(ms, 0)),
                             std::move(halt));
  if (!gegenstelle) return service;
  auto host = detail::describe(*gegenstelle);
  for (const auto& a : service.addresses) {
    if (a.host == host) return service;
  }
  auto ergebnis = service;
  ergebnis.addresses.push_back(
      ServerAddress{host, gegenstelle->port, ServerAddress::Origin::discovered, std::nullopt, std::nullopt});
  return ergebnis;
}

void LibraryBrowser::stop() {
  std::shared_ptr<plattform::DnsSdSuche> browser;
  std::shared_ptr<DienstKanal> kanal;
  {
    std::lock_guard lock(sperre_);
    browser = std::move(browser_);
    kanal = std::move(continuation_);
  }
  if (browser) browser->abbrechen();
  if (kanal) kanal->beende(true);
}

}  // namespace mavo::discovery
