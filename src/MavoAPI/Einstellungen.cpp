// The library client's settings, key, folder, share, invitation and online-subtitle requests.
#include <mutex>

#include "MavoAPI/Intern.hpp"
#include "MavoAPI/LibraryClient.hpp"
#include "MavoPlattform/Lokalisierung.hpp"

namespace mavo::api {

namespace {

// Puts this file's German texts into the shared catalogue. It has to run before any of these keys
// is looked up, so fehlertext and the refusal path of fundortAufnehmen call it themselves first.
// Concurrent first callers wait until the entry is complete, and if it throws, the flag stays
// unset and the next call tries again.
void trageTexteEin() {
  static std::once_flag einmal;
  std::call_once(einmal, [] {
    plattform::katalog().trageEin({
        {"fundort.abgelehnt", "Der Ordner lässt sich nicht aufnehmen."},
        {"netzuntertitel.keinSchluessel", "Für die Untertitelsuche ist kein Schlüssel hinterlegt."},
        {"netzuntertitel.schluesselAbgelehnt", "Der Untertitel-Anbieter lehnt den Schlüssel ab."},
        {"netzuntertitel.kontingentErschoepft",
         "Das Tageskontingent des Untertitel-Anbieters ist aufgebraucht."},
    });
  });
}

// Runs while the exception object is being built, so it registers the texts itself and the
// throwing code needs no preparation.
std::string fehlertext(NetzUntertitelFehler::Fall fall) {
  trageTexteEin();
  switch (fall) {
    case NetzUntertitelFehler::Fall::keinSchluessel:
      return plattform::lokalisiert("netzuntertitel.keinSchluessel");
    case NetzUntertitelFehler::Fall::schluesselAbgelehnt:
      return plattform::lokalisiert("netzuntertitel.schluesselAbgelehnt");
    case NetzUntertitelFehler::Fall::kontingentErschoepft:
      return plattform::lokalisiert("netzuntertitel.kontingentErschoepft");
  }
  // A value that none of the cases names ends here with an empty message.
  return {};
}

// 424 and 401, and 429 where the quota counts, become the client's own error; anything else passes.
[[noreturn]] void wirfUntertitelFehler(const transport::TransportError& f, bool mitKontingent) {
  if (intern::istStatus(f, 424)) throw NetzUntertitelFehler(NetzUntertitelFehler::Fall::keinSchluessel);
  if (intern::istStatus(f, 401)) throw NetzUntertitelFehler(NetzUntertitelFehler::Fall::schluesselAbgelehnt);
  // Without mitKontingent a 429 falls through to the last line and reaches the caller as a plain
  // TransportError.
  if (mitKontingent && intern::istStatus(f, 429))
    throw NetzUntertitelFehler(NetzUntertitelFehler::Fall::kontingentErschoepft);
  throw f;
}

}  // namespace

// The base class is initialised before fall_, so the message is built from the parameter, not the
// member. The text is fixed at construction, while fall_ keeps the case itself.
NetzUntertitelFehler::NetzUntertitelFehler(Fall fall) : std::runtime_error(fehlertext(fall)), fall_(fall) {}

model::LibrarySettings LibraryClient::settings(std::stop_token halt) const {
  return model::ausJsonText<model::LibrarySettings>(
      get("api/settings", {}, Antwortgrenze::eintrag, std::move(halt)));
}

// Role comes before folder, and both are string views, so swapped arguments would still compile.
// The folder travels as "name".
void LibraryClient::setFolderRole(std::string_view role, std::string_view forFolder,
                                  std::stop_token halt) const {
  sende("api/settings/folder", {{"name", std::string(forFolder)}, {"role", std::string(role)}}, "POST",
        std::nullopt, std::nullopt, Antwortgrenze::ohneInhalt, std::move(halt));
}

void LibraryClient::setMetadataLanguage(std::string_view language, std::stop_token halt) const {
  sende("api/settings/language", {{"value", std::string(language)}}, "POST", std::nullopt, std::nullopt,
        Antwortgrenze::ohneInhalt, std::move(halt));
}

// Shared path of the three key setters below, which differ just in the address. The key goes in
// the request body, not in the query. The result is a word: "abgelegt" after a successful request,
// "abgelehnt" for status 400.
std::string LibraryClient::storeSchluessel(std::string_view key, std::string_view pfad,
                                           std::stop_token halt) const {
  try {
    // The key goes out exactly as given: no trimming, and an empty key as an empty body.
    sende(pfad, {}, "POST", std::string(key), std::nullopt, Antwortgrenze::ohneInhalt, std::move(halt));
  } catch (const transport::TransportError& f) {
    // Status 400 counts as an answer about the key. Every other transport error is rethrown
    // unchanged, so a failed connection is not reported as a rejected key.
    if (intern::istStatus(f, 400)) return "abgelehnt";
    throw;
  }
  return "abgelegt";
}

std::string LibraryClient::storeTMDbToken(std::string_view token, std::stop_token halt) const {
  return storeSchluessel(token, "api/settings/tmdb", std::move(halt));
}

std::string LibraryClient::storeOpenSubtitlesKey(std::string_view key, std::stop_token halt) const {
  return storeSchluessel(key, "api/settings/opensubtitles", std::move(halt));
}

std::string LibraryClient::storeSubDLKey(std::string_view key, std::stop_token halt) const {
  return storeSchluessel(key, "api/settings/subdl", std::move(halt));
}

// The switch is sent as text, "1" for on and "0" for off.
void LibraryClient::setTMDbTravelCopy(bool on, std::stop_token halt) const {
  sende("api/settings/tmdb-travel", {{"value", on ? "1" : "0"}}, "POST", std::nullopt, std::nullopt,
        Antwortgrenze::ohneInhalt, std::move(halt));
}

model::Invitation LibraryClient::invite(std::string_view host, std::int64_t port,
                                        std::stop_token halt) const {
  auto body = sende("api/invite", {{"host", std::string(host)}, {"port", std::to_string(port)}}, "POST",
                    std::nullopt, std::nullopt, Antwortgrenze::eintrag, std::move(halt));
  // The date form is passed explicitly here and in invitationStatus, unlike in the other decodes
  // of this file, because these replies are read with ISO 8601 dates.
  return model::ausJsonText<model::Invitation>(body, model::Datumsform::iso8601);
}

// Asks the same address as invite, but with GET and with the code as an additional query value.
model::Invitation LibraryClient::invitationStatus(std::string_view host, std::int64_t port,
                                                  std::string_view code, std::stop_token halt) const {
  auto body = get("api/invite",
                  {{"host", std::string(host)}, {"port", std::to_string(port)}, {"code", std::string(code)}},
                  Antwortgrenze::eintrag, std::move(halt));
  return model::ausJsonText<model::Invitation>(body, model::Datumsform::iso8601);
}

std::vector<model::FreigabeInfo> LibraryClient::freigaben(std::stop_token halt) const {
  return model::ausJsonText<std::vector<model::FreigabeInfo>>(
      get("api/freigaben", {}, Antwortgrenze::eintrag, std::move(halt)));
}

// A refusal (409) comes back as a result with a localised text, while other transport errors are
// thrown.
Aufnahmeergebnis LibraryClient::fundortAufnehmen(std::string_view pfad, std::stop_token halt) const {
  std::string body;
  try {
    body = sende("api/fundort", {{"pfad", std::string(pfad)}}, "POST", std::nullopt, std::nullopt,
                 Antwortgrenze::eintrag, std::move(halt));
  } catch (const transport::TransportError& f) {
    if (!intern::istStatus(f, 409)) throw;
    trageTexteEin();
    return Aufnahmeergebnis::abgelehnt(plattform::lokalisiert("fundort.abgelehnt"));
  }
  // The request has already succeeded here, so an unreadable reply must not look like a failure.
  // If decoding fails for "/media/Filme", the result is still aufgenommen, with "/media/Filme" as
  // the name.
  try {
    auto antwort = model::parse(body);
    return Aufnahmeergebnis::aufgenommen(model::pflicht<std::string>(model::objekt(antwort), "name"));
  } catch (const model::DecodingError&) {
    return Aufnahmeergebnis::aufgenommen(std::string(pfad));
  }
}

// Uses the address of fundortAufnehmen with DELETE, but identifies the entry by "name", not by
// "pfad".
void LibraryClient::fundortEntfernen(std::string_view name, std::stop_token halt) const {
  sende("api/fundort", {{"name", std::string(name)}}, "DELETE", std::nullopt, std::nullopt,
        Antwortgrenze::ohneInhalt, std::move(halt));
}

std::vector<model::NetzUntertitel> LibraryClient::netzUntertitel(const model::MediaID& id,
                                                                 const std::vector<std::string>& sprachen,
                                                                 std::stop_token halt) const {
  std::string liste;
  // The comma precedes every entry but the first: "de" and "en" give "de,en". An empty list still
  // sends "sprachen", with an empty value.
  for (std::size_t i = 0; i < sprachen.size(); ++i) liste += (i ? "," : "") + sprachen[i];
  try {
    auto body = get("api/netzuntertitel/" + intern::segment(id), {{"sprachen", liste}},
                    Antwortgrenze::eintrag, std::move(halt));
    return model::ausJsonText<std::vector<model::NetzUntertitel>>(body);
  } catch (const transport::TransportError& f) {
    // Passes false, so a 429 during the search stays a TransportError. The helper never returns,
    // which is why no return statement follows.
    wirfUntertitelFehler(f, false);
  }
}

std::string LibraryClient::ladeNetzUntertitel(const model::MediaID& id, std::string_view kennung,
                                              const std::optional<std::string>& sprache,
                                              const std::optional<std::string>& anbieter,
                                              std::stop_token halt) const {
  transport::Query query{{"kennung", std::string(kennung)}};
  // An unset option is left out of the query altogether, whereas one holding an empty string is
  // sent as an empty value.
  if (sprache) query["sprache"] = *sprache;
  if (anbieter) query["anbieter"] = *anbieter;
  try {
    // The reply is the subtitle text itself, so it is not decoded as JSON and has its own size
    // limit, untertitel instead of eintrag.
    return intern::alsText(sende("api/netzuntertitel/" + intern::segment(id), query, "POST", std::nullopt,
                                 std::nullopt, Antwortgrenze::untertitel, std::move(halt)));
  } catch (const transport::TransportError& f) {
    // Passes true, so here a 429 is reported as the used-up quota.
    wirfUntertitelFehler(f, true);
  }
}

}  // namespace mavo::api
