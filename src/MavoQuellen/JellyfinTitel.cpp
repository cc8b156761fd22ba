// What the Jellyfin source says of itself and reads from the server's listing: the Authorization field with
// the device id, and the mapping of listed items to found files.
#include <cstdint>
#include <optional>
#include <string>

#include "MavoModel/Identifiers.hpp"
#include "MavoModel/Json.hpp"
#include "MavoModel/Text.hpp"
#include "MavoQuellen/JellyfinQuelle.hpp"
#include "MavoQuellen/Pfadendung.hpp"

namespace mavo::quellen {

namespace {

using model::Json;

// The stored id stands inside a quoted header parameter; a damaged value would break every request.
bool taugtAlsKennung(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

struct Medienquelle {
  std::optional<std::string> Container;
  std::optional<std::int64_t> Size;

  static Medienquelle ausJson(const Json& j) {
    const auto& o = model::objekt(j);
    return {model::wahlweise<std::string>(o, "Container"), model::wahlweise<std::int64_t>(o, "Size")};
  }
};

struct Titel {
  std::string Id;
  std::string Name;
  std::optional<std::string> Art;
  std::optional<std::string> Path;
  std::optional<std::string> SeriesName;
  std::optional<std::int64_t> ParentIndexNumber;
  std::optional<std::int64_t> IndexNumber;
  std::optional<std::vector<Medienquelle>> MediaSources;

  static Titel ausJson(const Json& j) {
    const auto& o = model::objekt(j);
    Titel t;
    t.Id = model::pflicht<std::string>(o, "Id");
    t.Name = model::pflicht<std::string>(o, "Name");
    t.Path = model::wahlweise<std::string>(o, "Path");
    t.SeriesName = model::wahlweise<std::string>(o, "SeriesName");
    t.ParentIndexNumber = model::wahlweise<std::int64_t>(o, "ParentIndexNumber");
    t.IndexNumber = model::wahlweise<std::int64_t>(o, "IndexNumber");
    t.MediaSources = model::wahlweise<std::vector<Medienquelle>>(o, "MediaSources");
    t.Art = model::wahlweise<std::string>(o, "Type");
    return t;
  }
};

std::string behaelterVon(const Titel& t) {
  std::string text;
  if (t.MediaSources && !t.MediaSources->empty() && t.MediaSources->front().Container)
    text = *t.MediaSources->front().Container;
  else if (t.Path)
    text = std::string(pfadendung(*t.Path));
  text = model::text::klein(text);
  // A list such as "mov,mp4" names the container first.
  std::size_t anfang = 0;
  while (anfang <= text.size()) {
    auto komma = text.find(',', anfang);
    if (komma == std::string::npos) komma = text.size();
    if (komma > anfang) return text.substr(anfang, komma - anfang);
    anfang = komma + 1;
  }
  return {};
}

Fund fundAus(const Titel& t) {
  std::string name = t.Name;
  if (t.Art && *t.Art == "Episode" && t.SeriesName) {
    name = *t.SeriesName + " \u00B7 S" + std::to_string(t.ParentIndexNumber.value_or(0)) + "E" +
           std::to_string(t.IndexNumber.value_or(0)) + " \u00B7 " + t.Name;
  }
  std::uint64_t groesse = 0;
  if (t.MediaSources && !t.MediaSources->empty() && t.MediaSources->front().Size)
    // A negative size cannot be a file's size; such an item stays listed with size 0.
    groesse = static_cast<std::uint64_t>(std::max<std::int64_t>(*t.MediaSources->front().Size, 0));
  return Fund(t.Id, std::move(name), behaelterVon(t), groesse);
}

}  // namespace

std::string JellyfinQuelle::geraeteKennung(plattform::Voreinstellungen& voreinstellungen) {
  if (auto gespeichert = voreinstellungen.text(geraeteSchluessel);
      gespeichert && taugtAlsKennung(*gespeichert))
    return *gespeichert;
  std::string neu = model::Uuid::zufaellig().text();
  voreinstellungen.setzeText(geraeteSchluessel, neu);
  return neu;
}

const std::string& JellyfinQuelle::geraeteKennung() {
  static const std::string kennung = geraeteKennung(plattform::Voreinstellungen::standard());
  return kennung;
}

const std::string& JellyfinQuelle::kennungKopf() {
  static const std::string kopf = "MediaBrowser Client=\"Mavo Pro\", Device=\"Mac\", DeviceId=\"" +
                                  geraeteKennung() + "\", Version=\"0.2\"";
  return kopf;
}

std::string JellyfinQuelle::autorisierung(std::string_view token) {
  std::string wert = kennungKopf();
  if (!token.empty()) wert.append(", Token=\"").append(token).append("\"");
  return wert;
}

std::vector<Fund> JellyfinQuelle::funde(std::string_view koerper) {
  std::vector<Fund> r;
  try {
    // Item by item as each is complete: a full listing carries much more per item (streams, people,
    // images) than is read here, and the listing of a large library never exists as one tree.
    auto rahmen = model::parseStrom(koerper, "Items", [&r](Json&& element, std::size_t stelle) {
      // A repeated key counts as the last one, as it would in a tree.
      if (stelle == 0) r.clear();
      r.push_back(fundAus(model::decodiere<Titel>(element)));
    });
    const auto& objekt = model::objekt(rahmen);
    if (!objekt.contains("Items") || !objekt.at("Items").is_array()) return {};
  } catch (const std::exception&) {
    return {};
  }
  return r;
}

}  // namespace mavo::quellen
