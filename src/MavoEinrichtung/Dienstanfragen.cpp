// HTTP to the local service, decoding of its replies, and the owner of its listening socket.
#include "MavoEinrichtung/Dienstanfragen.hpp"

#include <unistd.h>

#include <sstream>

#include "MavoModel/Json.hpp"
#include "MavoPlattform/Http.hpp"
#include "MavoPlattform/Orte.hpp"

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

// The port as the kernel's tables write it.
constexpr std::string_view portHex = ":1EA7";
static_assert(dienstPort == 0x1EA7);

}  // namespace

Dienstergebnis frage(std::string_view methode, const std::string& ziel, std::chrono::milliseconds frist,
                     std::optional<std::string> koerper, std::stop_token halt) {
  // Folder names, keys and what the pane shows as this user's service: none of it goes to, or comes from,
  // another user's program on the port.
  switch (lauscher(::geteuid())) {
    case Lauscher::keiner:
      return {};
    case Lauscher::fremder:
      return {std::nullopt, true};
    case Lauscher::eigener:
      break;
  }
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
  try {
    auto antwort = plattform::HttpClient::geteilt().sende(anfrage, halt);
    return {Dienstantwort{antwort.status, std::move(antwort.koerper)}};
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

Lauscher lauscher(uid_t uid, const std::filesystem::path& tcp, const std::filesystem::path& tcp6) {
  // Addresses that take connections to 127.0.0.1: itself and the wildcard; in the IPv6 table the wildcard
  // (a dual-stack socket) and the mapped form.
  const std::string_view v4[] = {"0100007F", "00000000"};
  const std::string_view v6[] = {"00000000000000000000000000000000", "0000000000000000FFFF00000100007F"};
  bool gefunden = false;
  for (const auto& [tabelle, adressen] :
       {std::pair{tcp, std::vector<std::string_view>(std::begin(v4), std::end(v4))},
        std::pair{tcp6, std::vector<std::string_view>(std::begin(v6), std::end(v6))}}) {
    const auto text = plattform::liesGanz(tabelle);
    if (!text) continue;
    std::istringstream zeilen(*text);
    std::string zeile;
    std::getline(zeilen, zeile);  // the heading
    while (std::getline(zeilen, zeile)) {
      // sl local rem st tx:rx tr:when retrnsmt uid ...
      std::istringstream felder(zeile);
      std::string sl, lokal, gegen, zustand, warteschlangen, zeitgeber, wiederholt, besitzer;
      if (!(felder >> sl >> lokal >> gegen >> zustand >> warteschlangen >> zeitgeber >> wiederholt >>
            besitzer))
        continue;
      if (zustand != "0A") continue;  // listening
      auto doppelpunkt = lokal.find(':');
      if (doppelpunkt == std::string::npos || std::string_view(lokal).substr(doppelpunkt) != portHex)
        continue;
      const std::string_view adresse = std::string_view(lokal).substr(0, doppelpunkt);
      bool nimmtAn = false;
      for (auto a : adressen) nimmtAn = nimmtAn || adresse == a;
      if (!nimmtAn) continue;
      if (besitzer != std::to_string(uid)) return Lauscher::fremder;
      gefunden = true;
    }
  }
  return gefunden ? Lauscher::eigener : Lauscher::keiner;
}

}  // namespace mavo::einrichtung
