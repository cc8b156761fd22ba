// HTTP to the local service, decoding of its replies, and the owner of its listening socket.
#include "MavoEinrichtung/Dienstanfragen.hpp"

#include "MavoModel/Json.hpp"
#include "MavoPlattform/Http.hpp"

namespace mavo::einrichtung {

namespace {

template <class F>
auto decodiert(const Dienstantwort& antwort, F lies) -> std::optional<decltype(lies(model::Json()))> {
  if (antwort.status != 200) return std::nullopt;
  try {
    model::DatumsformWahl wahl(model::Datumsform::iso8601);
    return lies(model::parse(antwort.koerper));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

Dienstergebnis frage(std::string_view methode, const std::string& ziel, std::chrono::milliseconds frist,
                     std::optional<std::string> koerper, std::stop_token halt) {
  plattform::HttpAnfrage anfrage;
  anfrage.methode = std::string(methode);
  anfrage.url = "http://127.0.0.1:" + std::to_string(dienstPort) + ziel;
  anfrage.koerper = std::move(koerper);
  anfrage.verbindungsfrist = frist;
  anfrage.leerlauffrist = frist;
  anfrage.gesamtfrist = frist;
  anfrage.umleitungenFolgen = false;
  // A request libcurl resends on a dead reused connection would reach the service twice.
  anfrage.eigeneVerbindung = true;
  anfrage.hoechstgroesse = dienstAntwortGrenze;
  // Folder names, keys and what the pane shows as this user's service: none of it goes to, or comes from,
  // another user's program on the port; each socket is checked before it connects.
  anfrage.nurEigeneLauscher = true;
  try {
    auto antwort = plattform::HttpClient::geteilt().sende(anfrage, halt);
    return {Dienstantwort{antwort.status, std::move(antwort.koerper)}};
  } catch (const plattform::HttpFehler& f) {
    if (f.art() == plattform::HttpFehlerArt::fremderLauscher) return {std::nullopt, true};
    return {};
  } catch (...) {
    return {};
  }
}

std::optional<Uebersicht> alsUebersicht(const Dienstantwort& antwort) {
  return decodiert(antwort, [](const model::Json& j) {
    model::objekt(j);
    return Uebersicht{model::pflicht<std::int64_t>(j, "itemCount"),
                      model::pflicht<std::vector<std::string>>(j, "volumes")};
  });
}

std::optional<NurGebrauchtes> alsEinstellungen(const Dienstantwort& antwort) {
  return decodiert(antwort, [](const model::Json& j) {
    model::objekt(j);
    NurGebrauchtes n;
    n.fundorte = model::wahlweise<std::vector<model::FundortSetting>>(j, "fundorte");
    n.folders = model::wahlweise<std::vector<model::FolderSetting>>(j, "folders");
    n.hasTMDbToken = model::wahlweise<bool>(j, "hasTMDbToken");
    n.hasOpenSubtitlesKey = model::wahlweise<bool>(j, "hasOpenSubtitlesKey");
    n.hasSubDLKey = model::wahlweise<bool>(j, "hasSubDLKey");
    return n;
  });
}

std::optional<std::vector<model::FreigabeInfo>> alsFreigaben(const Dienstantwort& antwort) {
  return decodiert(
      antwort, [](const model::Json& j) { return model::decodiere<std::vector<model::FreigabeInfo>>(j); });
}

namespace {

// Where the service listens: 127.0.0.1 on its port.
plattform::Tcpziel dienstziel() {
  return *plattform::Tcpziel::aus("127.0.0.1", dienstPort);
}

}  // namespace

Lauscher lauscher(uid_t uid) {
  return plattform::lauscher(dienstziel(), uid);
}

Lauscher lauscher(uid_t uid, const std::filesystem::path& tcp, const std::filesystem::path& tcp6) {
  return plattform::lauscherNachTabellen(dienstziel(), uid, tcp, tcp6);
}

}  // namespace mavo::einrichtung
