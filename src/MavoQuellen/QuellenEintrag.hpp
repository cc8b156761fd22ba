// A configured media source: its kind, address, shown name and user. Its secret is never part of the record;
// it lives in the Secret Service under the entry's id (Schluesselbund).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "MavoModel/Json.hpp"

namespace mavo::quellen {

struct QuellenEintrag {
  enum class Art { smb, webdav, jellyfin, vorfuehrung };

  std::string id;  // the key: keychain account and catalogue folder name; always a safe file name
  Art art = Art::webdav;
  std::string name;
  std::string adresse;   // a URL for WebDAV and Jellyfin, the server for SMB, empty for the demo library
  std::string pfad;      // the folder on the server (WebDAV, SMB); not read for Jellyfin
  std::string benutzer;  // empty for anonymous access
  std::string domaene;   // no source kind reads it

  // An empty `name` becomes vorschlag(art, adresse, pfad). The id is encoded once, here (sichereKennung).
  QuellenEintrag(std::string id, Art art, std::string name, std::string adresse, std::string pfad,
                 std::string benutzer, std::string domaene);

  // The suggested display name: the URL's host (WebDAV, Jellyfin; the address itself when it has none),
  // "share auf server" (SMB), "Vorführung" (demo).
  static std::string vorschlag(Art art, std::string_view adresse, std::string_view pfad);

  // The id as it may stand as a folder name and URL key: unchanged when it is made of [A-Za-z0-9._-] only
  // and is neither "." nor ".."; otherwise every byte outside that set, and every dot of "." and "..", is
  // written as %XX, and the empty id as "%". Distinct ids stay distinct.
  static std::string sichereKennung(std::string_view id);

  // Whether `id` is what sichereKennung gives for some id: such an id is taken as it stands.
  static bool istSichereKennung(std::string_view id);
  // A stored id: taken as stored when it is in that form. An id that drifted through repeated encoding
  // ("nas%2520eins", "nas%252520eins" for "nas%20eins": one "25" more per round) comes back in its first
  // encoded form. Nothing for any other text. A "%25" followed by two hex digits always counts as drift,
  // so an id made from text that held a percent sign before two hex digits reads as that text decoded.
  static std::optional<std::string> gespeicherteKennung(std::string_view id);

  // The entry's secret from the Secret Service; empty when there is none. Every call asks anew.
  std::string geheimnis() const;

  // An entry known by its id alone (kind webdav, every other field empty): an id as stored is taken as
  // gespeicherteKennung reads it, any other text is encoded once.
  static QuellenEintrag nurKennung(std::string_view id);

  // The demo library's entry: id "vorfuehrung", the given name or "Vorführung" when it is empty.
  static QuellenEintrag vorfuehrung(std::string name);
  bool istVorfuehrung() const { return art == Art::vorfuehrung; }

  // Entries are the same entry when their ids are equal, whatever their other fields.
  bool operator==(const QuellenEintrag& anderer) const { return id == anderer.id; }

  // Keys "id", "art", "name", "adresse", "pfad", "benutzer", "domaene" in this order; all required. The
  // stored name is taken as it is; the id as gespeicherteKennung reads it (an id in no encoded form fails).
  static QuellenEintrag ausJson(const model::Json& j);
  model::Json alsJson() const;

 private:
  QuellenEintrag() = default;
};

}  // namespace mavo::quellen

template <>
struct mavo::model::Faelle<mavo::quellen::QuellenEintrag::Art> {
  using A = mavo::quellen::QuellenEintrag::Art;
  static constexpr std::array<std::pair<A, std::string_view>, 4> faelle{
      {{A::smb, "smb"}, {A::webdav, "webdav"}, {A::jellyfin, "jellyfin"}, {A::vorfuehrung, "vorfuehrung"}}};
};

template <>
struct std::hash<mavo::quellen::QuellenEintrag> {
  std::size_t operator()(const mavo::quellen::QuellenEintrag& e) const noexcept {
    return std::hash<std::string>()(e.id);
  }
};
