// JSON forms of media items, kinds, metadata and playback progress.
#include "MavoModel/MediaItem.hpp"

namespace mavo::model {

// Turns media items, their kind and metadata, and playback positions into JSON and back. A kind
// becomes an object whose single key is the case name, with the case's fields inside it; the other
// records are flat objects. MediaItem nests the kind and metadata forms in its own, so a change to
// those also changes every stored item. Reading and writing name the same keys and must be changed
// together.
MediaKind MediaKind::ausJson(const Json& j) {
  auto fall = einzigerFall(j, {"movie", "episode"});
  const Json& n = nutzlast(j, fall);
  if (fall == "movie") return movie();
  try {
    return episode(pflicht<std::string>(n, "series"), pflicht<std::int64_t>(n, "season"),
                   pflicht<std::int64_t>(n, "episode"));
  } catch (const DecodingError& e) {
    // The fields are read from the inner object, where the case name is no longer visible, so it
    // is added to the error here.
    throw e.mitVorsatz("episode");
  }
}

Json MediaKind::alsJson() const {
  Json j = Json::object();
  // A film still gets an empty object as its payload, which gives both kinds the same shape:
  // {"movie":{}} beside {"episode":{"series":"X","season":1,"episode":2}}.
  if (!episodeInfo) {
    j["movie"] = Json::object();
  } else {
    Json n = Json::object();
    setze(n, "series", episodeInfo->series);
    setze(n, "season", episodeInfo->season);
    setze(n, "episode", episodeInfo->episode);
    j["episode"] = std::move(n);
  }
  return j;
}

ItemMetadata ItemMetadata::ausJson(const Json& j) {
  objekt(j);
  ItemMetadata m;
  m.title = wahlweise<std::string>(j, "title");
  m.year = wahlweise<std::int64_t>(j, "year");
  m.overview = wahlweise<std::string>(j, "overview");
  m.source = pflicht<MetadataSource>(j, "source");
  m.isLocked = pflicht<bool>(j, "isLocked");
  return m;
}

Json ItemMetadata::alsJson() const {
  Json j = Json::object();
  setze(j, "title", title);
  setze(j, "year", year);
  setze(j, "overview", overview);
  setze(j, "source", source);
  setze(j, "isLocked", isLocked);
  return j;
}

std::string MediaItem::fileName() const {
  // Only the view is shortened, relativePath stays as it is. "a/b.mkv/" gives "b.mkv"; an empty
  // path or one made only of slashes gives an empty name.
  std::string_view p = relativePath;
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  auto pos = p.rfind('/');
  if (pos == std::string_view::npos) return std::string(p);
  return std::string(p.substr(pos + 1));
}

MediaItem MediaItem::ausJson(const Json& j) {
  objekt(j);
  MediaItem m;
  m.id = pflicht<MediaID>(j, "id");
  m.kind = pflicht<MediaKind>(j, "kind");
  m.volumeName = pflicht<std::string>(j, "volumeName");
  m.relativePath = pflicht<std::string>(j, "relativePath");
  m.fileSize = pflicht<std::int64_t>(j, "fileSize");
  m.modifiedAt = pflicht<Date>(j, "modifiedAt");
  m.streams = wahlweise<MediaStreams>(j, "streams");
  // Missing metadata becomes a default record and missing parts becomes 1, while streams and
  // addedAt stay absent, so a reader can still tell that they were not given.
  m.metadata = wahlweise<ItemMetadata>(j, "metadata", ItemMetadata{});
  m.parts = wahlweise<std::int64_t>(j, "parts", 1);
  m.addedAt = wahlweise<Date>(j, "addedAt");
  return m;
}

// JsonText promises the same bytes for the same record, so a field added here must also be added
// to the matching schreibe.
Json MediaItem::alsJson() const {
  Json j = Json::object();
  setze(j, "id", id);
  setze(j, "kind", kind);
  setze(j, "volumeName", volumeName);
  setze(j, "relativePath", relativePath);
  setze(j, "fileSize", fileSize);
  setze(j, "modifiedAt", modifiedAt);
  setze(j, "streams", streams);
  setze(j, "metadata", metadata);
  setze(j, "parts", parts);
  setze(j, "addedAt", addedAt);
  return j;
}

bool PlaybackProgress::isFinished() const {
  // The test for a positive duration comes first and keeps the division from running on zero. A
  // position of 97 in a duration of 100 is just finished, 96 is not.
  return duration > 0 && position / duration >= watchedThreshold;
}

PlaybackProgress PlaybackProgress::ausJson(const Json& j) {
  objekt(j);
  PlaybackProgress p;
  p.mediaID = pflicht<MediaID>(j, "mediaID");
  p.position = pflicht<double>(j, "position");
  p.duration = pflicht<double>(j, "duration");
  p.updatedAt = pflicht<Date>(j, "updatedAt");
  p.deviceName = pflicht<std::string>(j, "deviceName");
  return p;
}

Json PlaybackProgress::alsJson() const {
  Json j = Json::object();
  setze(j, "mediaID", mediaID);
  setze(j, "position", position);
  setze(j, "duration", duration);
  setze(j, "updatedAt", updatedAt);
  setze(j, "deviceName", deviceName);
  return j;
}

}  // namespace mavo::model
