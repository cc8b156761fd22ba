// A library added by host and port: the address is asked for its announcement, and a library that answers
// is remembered with that address and selected.
#include <array>
#include <chrono>
#include <string_view>

#include "MavoClient/AppModel.hpp"
#include "MavoClient/Texte.hpp"
#include "MavoPlattform/Http.hpp"
#include "MavoTransport/LibraryConnection.hpp"

namespace mavo::client {

namespace {

// The tab and the space characters of Unicode category Zs, as UTF-8; line breaks are not among them.
constexpr std::array<std::string_view, 18> leerzeichen{
    "\t",     " ",      "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
    "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000"};

std::string getrimmt(std::string_view s) {
  for (bool weiter = true; weiter;) {
    weiter = false;
    for (auto z : leerzeichen) {
      if (s.starts_with(z)) {
        s.remove_prefix(z.size());
        weiter = true;
      }
      if (s.ends_with(z)) {
        s.remove_suffix(z.size());
        weiter = true;
      }
    }
  }
  return std::string(s);
}

// The host as discovery writes it: an IPv6 literal without brackets, its zone after a plain "%".
std::string ohneKlammern(const std::string& host) {
  if (host.size() < 2 || host.front() != '[' || host.back() != ']') return host;
  auto innen = host.substr(1, host.size() - 2);
  if (auto p = innen.find("%25"); p != std::string::npos) innen.erase(p + 1, 2);
  return innen;
}

}  // namespace

std::optional<model::ServiceAnnouncement> AppModel::identify(std::string host, std::int64_t port) {
  model::ServerAddress adresse;
  adresse.host = getrimmt(host);
  adresse.port = port;
  // Only a DNS name or an IP literal makes an address; anything else could steer the request elsewhere.
  const auto basis = adresse.baseURL();
  if (!basis) return std::nullopt;
  plattform::HttpAnfrage anfrage;
  anfrage.url = *basis + "/api/hello";
  anfrage.verbindungsfrist = std::chrono::seconds(5);
  anfrage.gesamtfrist = std::chrono::seconds(5);
  // A one-off question: no connection is kept open to whatever answered.
  anfrage.eigeneVerbindung = true;
  anfrage.nurEigeneLauscher = true;
  // Whatever answers there is not trusted yet: a longer answer is cut off before it is held or parsed.
  anfrage.hoechstgroesse = transport::LibraryConnection::halloGrenze;
  try {
    // Whatever the status: a body that is an announcement counts as an answer.
    const auto antwort = plattform::HttpClient::geteilt().sende(anfrage);
    return model::ausJsonText<model::ServiceAnnouncement>(antwort.koerper);
  } catch (const plattform::HttpFehler& f) {
    // Another user's program on this computer's port is named, not taken for silence.
    if (f.art() == plattform::HttpFehlerArt::fremderLauscher) throw;
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

plattform::Aufgabe<std::variant<model::ServiceAnnouncement, std::string>> AppModel::frageAdresse(
    std::string host, std::int64_t port) {
  struct Befund {
    std::optional<model::ServiceAnnouncement> ansage;
    bool fremd = false;
  };
  auto befund = co_await bank_.imPool([host, port] {
    Befund b;
    try {
      b.ansage = identify(host, port);
    } catch (const plattform::HttpFehler&) {
      b.fremd = true;
    }
    return b;
  });
  if (befund.ansage) co_return std::move(*befund.ansage);
  if (befund.fremd) co_return texte().formatiert("adresse.fremderLauscher", {port});
  co_return "Unter " + host + ":" + std::to_string(port) + " antwortet keine Bibliothek.";
}

void AppModel::merkeAdresse(const std::string& host, std::int64_t port,
                            const model::ServiceAnnouncement& ansage) {
  model::ServerAddress adresse;
  adresse.host = ohneKlammern(host);
  adresse.port = port;
  adresse.origin = model::ServerAddress::Origin::manual;
  auto liste = libraries.get();
  merger_.merge(discovery::DiscoveredService{ansage, {adresse}, std::nullopt}, liste);
  libraries.set(std::move(liste));
  persist();
}

plattform::Aufgabe<void> AppModel::addManualAddress(std::string host, std::int64_t port) {
  const auto h = getrimmt(host);
  auto befund = co_await frageAdresse(h, port);
  if (const auto* text = std::get_if<std::string>(&befund)) {
    status.set(Status::failed(*text));
    co_return;
  }
  const auto ansage = std::get<model::ServiceAnnouncement>(std::move(befund));
  merkeAdresse(h, port, ansage);
  // Selected whatever was selected meanwhile, device mode included.
  co_await select(ansage.libraryID);
}

plattform::Aufgabe<std::optional<AppModel::Status>> AppModel::versucheDiesenRechner() {
  // Only while nothing is known and no device source is shown or being entered (a remembered one at start).
  if (!libraries.get().empty() || geraetbetriebKommt()) co_return std::nullopt;
  const auto versuch = laufenderVersuch_.get();
  auto befund = co_await frageAdresse(diesesRechnersHost, diesesRechnersPort);
  // Nothing came in between: no attempt, no device source, no library chosen or found.
  const bool ungestoert = istAktuell(versuch) && !geraetbetriebKommt() && !selected.get();
  if (const auto* text = std::get_if<std::string>(&befund)) {
    // A failure never replaces what came meanwhile.
    if (!ungestoert || !libraries.get().empty()) co_return std::nullopt;
    auto fehler = Status::failed(*text);
    status.set(fehler);
    co_return fehler;
  }
  // This user's own service: remembered in any case, shown only where it replaces nothing.
  const auto ansage = std::get<model::ServiceAnnouncement>(std::move(befund));
  merkeAdresse(diesesRechnersHost, diesesRechnersPort, ansage);
  if (ungestoert) co_await select(ansage.libraryID);
  co_return std::nullopt;
}

}  // namespace mavo::client
