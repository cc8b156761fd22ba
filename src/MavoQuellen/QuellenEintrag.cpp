// Source entries: the suggested name, the safe id, the demo entry and the JSON form.
#include "MavoQuellen/QuellenEintrag.hpp"

#include <optional>

#include "MavoQuellen/Schluesselbund.hpp"
#include "MavoQuellen/Vorfuehrung.hpp"

namespace mavo::quellen {

using model::Json;

namespace {

bool istSchemaZeichen(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// The host of an absolute URL with an authority ("scheme://user@host:port/path"), without brackets around
// an IPv6 address; none when the text has no scheme, no authority or an empty host.
std::optional<std::string> urlHost(std::string_view url) {
  const auto doppelpunkt = url.find(':');
  if (doppelpunkt == std::string_view::npos || doppelpunkt == 0) return std::nullopt;
  const auto schema = url.substr(0, doppelpunkt);
  if (!((schema[0] >= 'a' && schema[0] <= 'z') || (schema[0] >= 'A' && schema[0] <= 'Z')))
    return std::nullopt;
  for (char c : schema)
    if (!istSchemaZeichen(c)) return std::nullopt;
  auto rest = url.substr(doppelpunkt + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  auto autoritaet = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = autoritaet.rfind('@'); at != std::string_view::npos) autoritaet.remove_prefix(at + 1);
  std::string_view host;
  if (autoritaet.starts_with('[')) {
    const auto zu = autoritaet.find(']');
    if (zu == std::string_view::npos) return std::nullopt;
    host = autoritaet.substr(1, zu - 1);
  } else {
    host = autoritaet.substr(0, autoritaet.rfind(':'));
  }
  for (char c : host)
    if (static_cast<unsigned char>(c) <= 0x20) return std::nullopt;
  if (host.empty()) return std::nullopt;
  return std::string(host);
}

bool istSicheresZeichen(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

}  // namespace

QuellenEintrag::QuellenEintrag(std::string id_, Art art_, std::string name_, std::string adresse_,
                               std::string pfad_, std::string benutzer_, std::string domaene_)
    : id(sichereKennung(id_)),
      art(art_),
      name(name_.empty() ? vorschlag(art_, adresse_, pfad_) : std::move(name_)),
      adresse(std::move(adresse_)),
      pfad(std::move(pfad_)),
      benutzer(std::move(benutzer_)),
      domaene(std::move(domaene_)) {}

std::string QuellenEintrag::vorschlag(Art art, std::string_view adresse, std::string_view pfad) {
  switch (art) {
    case Art::webdav:
    case Art::jellyfin:
      if (auto host = urlHost(adresse)) return *host;
      return std::string(adresse);
    case Art::smb:
      return std::string(pfad) + " auf " + std::string(adresse);
    case Art::vorfuehrung:
      return "Vorführung";
  }
  return std::string(adresse);
}

std::string QuellenEintrag::sichereKennung(std::string_view id) {
  if (id.empty()) return "%";
  const bool nurPunkte = id == "." || id == "..";
  bool sicher = !nurPunkte;
  for (char c : id) sicher = sicher && istSicheresZeichen(c);
  if (sicher) return std::string(id);
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string r;
  for (char c : id) {
    if (istSicheresZeichen(c) && !nurPunkte) {
      r += c;
    } else {
      const auto b = static_cast<unsigned char>(c);
      r += '%';
      r += hex[b >> 4];
      r += hex[b & 0xF];
    }
  }
  return r;
}

std::string QuellenEintrag::geheimnis() const {
  return Schluesselbund::kennwort(id).value_or(std::string());
}

QuellenEintrag QuellenEintrag::vorfuehrung(std::string name) {
  return QuellenEintrag(std::string(Vorfuehrung::kennung), Art::vorfuehrung,
                        name.empty() ? std::string("Vorführung") : std::move(name), "", "", "", "");
}

QuellenEintrag QuellenEintrag::ausJson(const Json& j) {
  model::objekt(j);
  QuellenEintrag e;
  e.id = sichereKennung(model::pflicht<std::string>(j, "id"));
  e.art = model::pflicht<Art>(j, "art");
  e.name = model::pflicht<std::string>(j, "name");
  e.adresse = model::pflicht<std::string>(j, "adresse");
  e.pfad = model::pflicht<std::string>(j, "pfad");
  e.benutzer = model::pflicht<std::string>(j, "benutzer");
  e.domaene = model::pflicht<std::string>(j, "domaene");
  return e;
}

Json QuellenEintrag::alsJson() const {
  Json j = Json::object();
  model::setze(j, "id", id);
  model::setze(j, "art", art);
  model::setze(j, "name", name);
  model::setze(j, "adresse", adresse);
  model::setze(j, "pfad", pfad);
  model::setze(j, "benutzer", benutzer);
  model::setze(j, "domaene", domaene);
  return j;
}

}  // namespace mavo::quellen
