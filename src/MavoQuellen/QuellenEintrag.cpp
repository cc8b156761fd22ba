// Source entries: the suggested name, the safe id, the demo entry and the JSON form.
#include "MavoQuellen/QuellenEintrag.hpp"

#include <optional>

#include "MavoPlattform/Adressteile.hpp"
#include "MavoPlattform/Zeichenkette.hpp"
#include "MavoQuellen/Schluesselbund.hpp"
#include "MavoQuellen/Vorfuehrung.hpp"

namespace mavo::quellen {

using model::Json;

namespace {

// Explicit ASCII ranges keep the answer independent of the locale. "%" is not in the set, so a
// percent sign in an id is itself escaped and cannot be mistaken for the start of an escape.
bool istSicheresZeichen(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

}  // namespace

// The name is initialised before adresse and pfad, so vorschlag still sees both parameters before
// they are moved from. That order comes from the field declarations, not from this list.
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
      if (auto host = plattform::hostDerAdresse(adresse)) return *host;
      return std::string(adresse);
    case Art::smb:
      return std::string(pfad) + " auf " + std::string(adresse);
    case Art::vorfuehrung:
      return "Vorführung";
  }
  return std::string(adresse);
}

std::string QuellenEintrag::sichereKennung(std::string_view id) {
  // A lone "%" cannot clash with another id, because every escape written below has two hex digits
  // after it.
  if (id.empty()) return "%";
  // Both consist of permitted characters but mean directories as a path part, so their dots are
  // forced through the escape: ".." becomes "%2E%2E".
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
      // Where char is signed, a byte such as 0xC3 would be negative and index outside the hex
      // table; as unsigned it gives "%C3".
      const auto b = static_cast<unsigned char>(c);
      r += '%';
      r += hex[b >> 4];
      r += hex[b & 0xF];
    }
  }
  return r;
}

// Decodes the text and encodes the result again; only an exact match counts. "%41" fails because
// it decodes to "A", which the encoder leaves as "A".
bool QuellenEintrag::istSichereKennung(std::string_view id) {
  if (id == "%") return true;
  std::string roh;
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (id[i] != '%') {
      roh += id[i];
      continue;
    }
    if (i + 2 >= id.size()) return false;
    const int hoch = plattform::hexwert(id[i + 1]), tief = plattform::hexwert(id[i + 2]);
    if (hoch < 0 || tief < 0) return false;
    roh += static_cast<char>(hoch * 16 + tief);
    i += 2;
  }
  // Unused escapes, lower-case hex digits and the like are text the encoder never writes.
  return !roh.empty() && sichereKennung(roh) == id;
}

std::optional<std::string> QuellenEintrag::gespeicherteKennung(std::string_view id) {
  // Each round of drift wrote every "%" again as "%25": "%XY" became "%25XY", then "%2525XY".
  std::string zurueck;
  for (std::size_t i = 0; i < id.size();) {
    if (id[i] != '%') {
      zurueck += id[i++];
      continue;
    }
    // j passes every "25" after the percent sign. In "nas%2520eins" it stops at "20", so one "%"
    // is written and copying goes on from there, giving "nas%20eins".
    std::size_t j = i + 1;
    while (id.substr(j, 2) == "25") j += 2;
    const bool paarFolgt =
        j + 1 < id.size() && plattform::istHexZiffer(id[j]) && plattform::istHexZiffer(id[j + 1]);
    // For "100%25" no hex pair follows the "25", so j steps back and the id stays "100%25".
    if (j > i + 1 && !paarFolgt) j -= 2;  // the last "25" is the escaped byte itself: a "%" of the id
    zurueck += '%';
    i = j;
  }
  // Collapsing checks nothing else, so text with a space or lower-case hex digits is turned away
  // here.
  if (!istSichereKennung(zurueck)) return std::nullopt;
  return zurueck;
}

std::string QuellenEintrag::geheimnis() const {
  return Schluesselbund::kennwort(id).value_or(std::string());
}

// Sets the field directly, since the public constructor would encode an already encoded id once
// more.
QuellenEintrag QuellenEintrag::nurKennung(std::string_view id) {
  QuellenEintrag e;
  e.id = gespeicherteKennung(id).value_or(sichereKennung(id));
  return e;
}

QuellenEintrag QuellenEintrag::vorfuehrung(std::string name) {
  return QuellenEintrag(std::string(Vorfuehrung::kennung), Art::vorfuehrung,
                        name.empty() ? std::string("Vorführung") : std::move(name), "", "", "", "");
}

// Fills the fields one by one instead of using the public constructor, which would encode the id
// again and replace an empty stored name with a suggestion.
QuellenEintrag QuellenEintrag::ausJson(const Json& j) {
  model::objekt(j);
  QuellenEintrag e;
  const auto gespeichert = model::pflicht<std::string>(j, "id");
  auto id = gespeicherteKennung(gespeichert);
  if (!id)
    throw model::DecodingError(model::DecodingError::Art::dataCorrupted, "id",
                               "The id \"" + gespeichert + "\" is not in its encoded form.");
  e.id = std::move(*id);
  e.art = model::pflicht<Art>(j, "art");
  e.name = model::pflicht<std::string>(j, "name");
  e.adresse = model::pflicht<std::string>(j, "adresse");
  e.pfad = model::pflicht<std::string>(j, "pfad");
  e.benutzer = model::pflicht<std::string>(j, "benutzer");
  e.domaene = model::pflicht<std::string>(j, "domaene");
  return e;
}

// The id goes out as held, without another encoding. Each key here is one that ausJson requires,
// so leaving one out makes the saved entry unreadable.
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
