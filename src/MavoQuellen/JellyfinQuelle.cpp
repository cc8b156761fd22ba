// The Jellyfin source's requests: login, the item listing and ranged reads of the static stream.
#include "MavoQuellen/JellyfinQuelle.hpp"

#include <memory>
#include <optional>

#include "MavoModel/Json.hpp"
#include "MavoPlattform/Adressteile.hpp"
#include "MavoPlattform/Prozentkodierung.hpp"

namespace mavo::quellen {

namespace {

// An id from the server as one path segment. "." and ".." would climb out of the path the request means
// (percent-encoding does not keep them from that), and an empty one would name another path.
std::string segment(const std::string& id) {
  if (id.empty() || id == "." || id == "..") throw URLFehler(URLFehlerArt::badURL);
  return plattform::prozentkodiert(id);
}

// The login answer; other members are ignored.
struct Anmeldung {
  struct Benutzer {
    std::string Id;
    static Benutzer ausJson(const model::Json& j) {
      return {model::pflicht<std::string>(model::objekt(j), "Id")};
    }
  };
  std::string AccessToken;
  Benutzer User;

  static Anmeldung ausJson(const model::Json& j) {
    const auto& o = model::objekt(j);
    return {model::pflicht<std::string>(o, "AccessToken"), model::pflicht<Benutzer>(o, "User")};
  }
};

// The listing holds the whole library in one answer.
constexpr std::size_t listenGrenze = std::size_t{512} << 20;
// The login answer: the token with the user's record and session, a few kilobytes.
constexpr std::size_t anmeldeGrenze = std::size_t{1} << 20;

}  // namespace

JellyfinQuelle::JellyfinQuelle(std::string adresse, std::string benutzer, std::string kennwort,
                               std::string schluessel, std::string name)
    : name_(!name.empty() ? std::move(name) : plattform::hostDerAdresse(adresse).value_or(adresse)),
      basis_(std::move(adresse)),
      benutzer_(std::move(benutzer)),
      kennwort_(std::move(kennwort)),
      schluessel_(std::move(schluessel)) {}

std::string JellyfinQuelle::zugangsschluessel() const {
  std::lock_guard lock(sperre_);
  return schluessel_;
}

HTTPZugriff JellyfinQuelle::zugriff() const {
  HTTPZugriff z;
  z.kopfzeilen["Authorization"] = autorisierung(zugangsschluessel());
  return z;
}

std::string JellyfinQuelle::url(const std::string& pfad, const std::string& abfrage) const {
  if (!plattform::hostDerAdresse(basis_)) throw URLFehler(URLFehlerArt::badURL);
  // Query and fragment of the base give way to the request's own; its path stays in front.
  std::string weg = basis_.substr(0, basis_.find_first_of("?#"));
  while (!weg.empty() && weg.back() == '/') weg.pop_back();
  weg += "/" + pfad;
  if (!abfrage.empty()) weg += "?" + abfrage;
  return weg;
}

void JellyfinQuelle::oeffne(std::stop_token halt) {
  {
    std::lock_guard lock(sperre_);
    if (!schluessel_.empty() && !benutzerID_.empty()) return;
  }
  anmelden(std::move(halt));
}

void JellyfinQuelle::anmelden(std::stop_token halt) {
  const auto z = zugriff();
  auto anfrage = z.anfrage(url("Users/AuthenticateByName", {}), "POST");
  // The password is in the body: a redirect would carry it elsewhere, so none is followed.
  anfrage.umleitungenFolgen = false;
  anfrage.hoechstgroesse = anmeldeGrenze;
  anfrage.setzeKopfzeile("Content-Type", "application/json");
  model::Json koerper = model::Json::object();
  koerper["Username"] = benutzer_;
  koerper["Pw"] = kennwort_;
  // Bytes that are not UTF-8 cannot travel in JSON; they are replaced rather than reported, since the
  // report would quote them.
  anfrage.koerper = koerper.dump(-1, ' ', false, model::Json::error_handler_t::replace);

  const auto antwort = z.sende(anfrage, std::move(halt));
  if (antwort.status == 401) throw URLFehler(URLFehlerArt::userAuthenticationRequired);
  if (antwort.status != 200) throw URLFehler(URLFehlerArt::badServerResponse);

  // A 200 without a token and user is an answer the source cannot use, as any other unexpected one; the
  // decoder's own words are English and name coding paths.
  Anmeldung anmeldung;
  try {
    anmeldung = model::decodiere<Anmeldung>(model::parse(antwort.koerper));
  } catch (const model::DecodingError&) {
    throw URLFehler(URLFehlerArt::badServerResponse);
  }
  std::lock_guard lock(sperre_);
  schluessel_ = std::move(anmeldung.AccessToken);
  benutzerID_ = std::move(anmeldung.User.Id);
}

std::vector<Fund> JellyfinQuelle::filme(const std::string& pfad, std::stop_token halt) {
  std::string benutzerID;
  {
    std::lock_guard lock(sperre_);
    benutzerID = benutzerID_;
  }
  if (benutzerID.empty()) {
    anmelden(halt);
    std::lock_guard lock(sperre_);
    benutzerID = benutzerID_;
  }

  std::string abfrage =
      "IncludeItemTypes=Movie,Episode&Recursive=true&Fields=Path,MediaSources"
      "&SortBy=SeriesSortName,ParentIndexNumber,IndexNumber,SortName";
  if (!pfad.empty()) abfrage += "&ParentId=" + plattform::prozentkodiert(pfad);

  const auto z = zugriff();
  auto anfrage = z.anfrage(url("Users/" + segment(benutzerID) + "/Items", abfrage), "GET");
  anfrage.hoechstgroesse = listenGrenze;
  const auto antwort = z.sende(anfrage, std::move(halt));
  if (antwort.status != 200) throw URLFehler(URLFehlerArt::badServerResponse);
  return funde(antwort.koerper);
}

remux::Bytes JellyfinQuelle::daten(const std::string& pfad, Bereich bereich, std::stop_token halt) {
  return zugriff().lies(url("Videos/" + segment(pfad) + "/stream", "static=true"), bereich, std::move(halt));
}

}  // namespace mavo::quellen
