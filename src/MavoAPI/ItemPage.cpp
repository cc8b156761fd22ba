// Overview and item pages: JSON forms, the tolerant page decoding and the page plan.
#include "MavoAPI/ItemPage.hpp"

#include <algorithm>
#include <mutex>

#include "MavoModel/Text.hpp"
#include "MavoPlattform/Lokalisierung.hpp"

namespace mavo::api {

using model::Json;

std::string LibraryOverview::localizedName() const {
  auto name = model::text::getrimmt(displayName);
  if (!name.empty()) return name;
  static std::once_flag einmal;
  std::call_once(einmal, [] { plattform::katalog().trageEin("library.unnamed", "Mediathek"); });
  return plattform::lokalisiert("library.unnamed");
}

LibraryOverview LibraryOverview::ausJson(const Json& j) {
  model::objekt(j);
  LibraryOverview o;
  o.libraryID = model::pflicht<model::LibraryID>(j, "libraryID");
  o.displayName = model::pflicht<std::string>(j, "displayName");
  o.volumes = model::pflicht<std::vector<std::string>>(j, "volumes");
  o.isComplete = model::pflicht<bool>(j, "isComplete");
  o.itemCount = model::pflicht<std::int64_t>(j, "itemCount");
  o.revision = model::pflicht<std::string>(j, "revision");
  return o;
}

Json LibraryOverview::alsJson() const {
  Json j = Json::object();
  model::setze(j, "libraryID", libraryID);
  model::setze(j, "displayName", displayName);
  model::setze(j, "volumes", volumes);
  model::setze(j, "isComplete", isComplete);
  model::setze(j, "itemCount", itemCount);
  model::setze(j, "revision", revision);
  return j;
}

namespace {

bool istTyp(const Json& j, std::string_view schluessel, bool (Json::*pruefe)() const noexcept, bool noetig) {
  auto it = j.find(schluessel);
  if (it == j.end() || it->is_null()) return !noetig;
  return ((*it).*pruefe)();
}

// Whether an element can be an item at all, by the types of its keys, without throwing: a hostile page of a
// million junk elements must not cost a million exceptions. What passes is decoded in full.
bool kannItemSein(const Json& j) {
  const auto datum =
      model::aktuelleDatumsform() == model::Datumsform::iso8601 ? &Json::is_string : &Json::is_number;
  return j.is_object() && istTyp(j, "id", &Json::is_string, true) &&
         istTyp(j, "kind", &Json::is_object, true) && istTyp(j, "volumeName", &Json::is_string, true) &&
         istTyp(j, "relativePath", &Json::is_string, true) && istTyp(j, "fileSize", &Json::is_number, true) &&
         istTyp(j, "modifiedAt", datum, true) && istTyp(j, "streams", &Json::is_object, false) &&
         istTyp(j, "metadata", &Json::is_object, false) && istTyp(j, "parts", &Json::is_number, false) &&
         istTyp(j, "addedAt", datum, false);
}

}  // namespace

ItemPage ItemPage::ausJson(const Json& j) {
  model::objekt(j);
  ItemPage p;
  p.nextOffset = model::wahlweise<std::int64_t>(j, "nextOffset");
  auto it = j.find("items");
  if (it == j.end())
    throw model::DecodingError(model::DecodingError::Art::keyNotFound, "items",
                               "No value associated with key \"items\".");
  if (!it->is_array()) {
    try {
      model::typFehler("Array", *it);
    } catch (const model::DecodingError& e) {
      throw e.mitVorsatz("items");
    }
  }
  // Not by the array's size: a page of a million junk elements must not reserve a million items.
  p.items.reserve(std::min<std::size_t>(it->size(), 1000));
  for (const auto& element : *it) {
    // One damaged item never costs the others of its page; the parsed value is simply passed over.
    if (!kannItemSein(element)) continue;
    try {
      p.items.push_back(model::MediaItem::ausJson(element));
    } catch (const model::DecodingError&) {
    }
  }
  return p;
}

ItemPage ItemPage::ausJsonText(std::string_view text) {
  model::DatumsformWahl wahl(model::Datumsform::iso8601);
  // Each item is decoded as soon as its text is read, so the tree of the whole page never exists.
  std::vector<model::MediaItem> items;
  auto rahmen = model::parseStrom(text, "items", [&items](model::Json&& element, std::size_t position) {
    if (position == 0) items.clear();
    if (!kannItemSein(element)) return;
    try {
      items.push_back(model::MediaItem::ausJson(element));
    } catch (const model::DecodingError&) {
    } catch (const Json::exception&) {
      // Skipped, as in ausJson.
    }
  });
  auto seite = ausJson(rahmen);
  seite.items = std::move(items);
  return seite;
}

Json ItemPage::alsJson() const {
  Json j = Json::object();
  model::setze(j, "items", items);
  model::setze(j, "nextOffset", nextOffset);
  return j;
}

std::vector<std::int64_t> ItemPage::parallelOffsets(std::int64_t nextOffset, std::int64_t erwartet,
                                                    std::int64_t limit) {
  std::vector<std::int64_t> aus;
  if (limit <= 0 || erwartet > glaubhafteAnzahl || nextOffset < 0) return aus;
  for (std::int64_t o = nextOffset; o < erwartet; o += limit) aus.push_back(o);
  return aus;
}

}  // namespace mavo::api
