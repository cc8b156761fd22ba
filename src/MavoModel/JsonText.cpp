// JSON text written straight from records: separators, escaping and numbers as nlohmann writes them.
#include "MavoModel/JsonText.hpp"

#include "MavoModel/Details.hpp"

#include <charconv>
#include <cmath>

namespace mavo::model {

namespace {

// Text that needs no escaping: printable ASCII without quotation mark and backslash.
bool schlicht(std::string_view text) {
  // The unsigned type makes bytes of multi-byte UTF-8 compare as 0x80 and above; as signed chars
  // they would be negative. One such byte sends the whole text down the slower path.
  for (unsigned char c : text)
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  return true;
}

}  // namespace

// `komma_` means that a value has just ended at the current level. Clearing it here also covers
// the opening brackets, which call this first: in `[1,{"a":2}]` the 1 sets the flag, `{` consumes
// it, and so "a" gets no comma.
void JsonText::trenne() {
  if (komma_) aus_ += ',';
  komma_ = false;
}

void JsonText::beginneObjekt() {
  trenne();
  aus_ += '{';
}

// No stack of levels is needed: whatever was inside, even nothing, the closed object is itself a
// finished value of the level around it, so the flag is simply set.
void JsonText::beendeObjekt() {
  aus_ += '}';
  komma_ = true;
}

void JsonText::beginneListe() {
  trenne();
  aus_ += '[';
}

void JsonText::beendeListe() {
  aus_ += ']';
  komma_ = true;
}

// A key is written as a text value, which brings the comma before it and the escaping. The flag
// that `wert` leaves set must then be cleared, or the value would come out as `"a":,1`. Exactly
// one value has to follow.
void JsonText::schluessel(std::string_view name) {
  wert(name);
  aus_ += ':';
  komma_ = false;
}

void JsonText::wert(std::string_view text) {
  trenne();
  if (schlicht(text)) {
    aus_ += '"';
    aus_ += text;
    aus_ += '"';
  } else {
    // Escapes and UTF-8 checks exactly as nlohmann does them; invalid UTF-8 throws there.
    try {
      aus_ += Json(std::string(text)).dump();
    } catch (const Json::exception&) {
      // The separating comma may already be appended by now, so the text built so far is no longer
      // usable after this error.
      datenFehler("Unable to encode text that is not valid UTF-8.");
    }
  }
  komma_ = true;
}

void JsonText::wert(std::int64_t zahl) {
  trenne();
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room. No terminator is written; the length comes from the returned pointer.
  char puffer[24];
  const auto ergebnis = std::to_chars(puffer, puffer + sizeof puffer, zahl);
  aus_.append(puffer, static_cast<std::size_t>(ergebnis.ptr - puffer));
  komma_ = true;
}

void JsonText::wert(double zahl) {
  // JSON has no form for infinity or NaN, and nlohmann's dump would write null instead. Tested
  // before `trenne`, so a refused number leaves the text untouched.
  if (!std::isfinite(zahl)) datenFehler("Unable to encode a number that is not finite.");
  trenne();
  char puffer[64];
  // nlohmann's own shortest form, with ".0" after a whole number.
  const char* ende = nlohmann::detail::to_chars(puffer, puffer + sizeof puffer, zahl);
  aus_.append(puffer, static_cast<std::size_t>(ende - puffer));
  komma_ = true;
}

void JsonText::wert(bool b) {
  trenne();
  aus_ += b ? "true" : "false";
  komma_ = true;
}

// The form comes from this writer's `datum_`, not from the thread's setting that
// `detail::datumsWert` uses. One second after the start of 2001 becomes `"2001-01-01T00:00:01Z"`
// or `1.0`.
void JsonText::wert(Date datum) {
  if (datum_ == Datumsform::iso8601) {
    wert(std::string_view(iso8601(datum)));
  } else {
    wert(sekunden2001(datum));
  }
}

// Exactly one key names the case, as `einzigerFall` demands, and its payload is an object even
// when empty, as `nutzlast` demands: a film becomes `{"movie":{}}`.
void schreibe(JsonText& j, const MediaKind& kind) {
  j.beginneObjekt();
  if (!kind.episodeInfo) {
    j.schluessel("movie");
    j.beginneObjekt();
    j.beendeObjekt();
  } else {
    j.schluessel("episode");
    j.beginneObjekt();
    j.feld("series", kind.episodeInfo->series);
    j.feld("season", kind.episodeInfo->season);
    j.feld("episode", kind.episodeInfo->episode);
    j.beendeObjekt();
  }
  j.beendeObjekt();
}

void schreibe(JsonText& j, const ItemMetadata& m) {
  j.beginneObjekt();
  j.feld("title", m.title);
  j.feld("year", m.year);
  j.feld("overview", m.overview);
  j.feld("source", m.source);
  j.feld("isLocked", m.isLocked);
  j.beendeObjekt();
}

void schreibe(JsonText& j, const VideoTrack& t) {
  j.beginneObjekt();
  j.feld("index", t.index);
  j.feld("codec", t.codec);
  j.feld("width", t.width);
  j.feld("height", t.height);
  j.feld("frameRate", t.frameRate);
  j.feld("dynamicRange", t.dynamicRange);
  j.feld("dolbyVisionProfile", t.dolbyVisionProfile);
  j.beendeObjekt();
}

void schreibe(JsonText& j, const AudioTrack& t) {
  j.beginneObjekt();
  j.feld("index", t.index);
  j.feld("codec", t.codec);
  j.feld("channels", t.channels);
  j.feld("language", t.language);
  j.feld("title", t.title);
  j.beendeObjekt();
}

void schreibe(JsonText& j, const SubtitleTrack& t) {
  j.beginneObjekt();
  j.feld("index", t.index);
  j.feld("format", t.format);
  j.feld("language", t.language);
  j.feld("title", t.title);
  j.feld("isForced", t.isForced);
  j.beendeObjekt();
}

namespace {
// An empty vector still writes its key, with `[]`.
template <class T>
void liste(JsonText& j, std::string_view name, const std::vector<T>& werte) {
  j.schluessel(name);
  j.beginneListe();
  for (const auto& w : werte) schreibe(j, w);
  j.beendeListe();
}
}  // namespace

void schreibe(JsonText& j, const MediaStreams& s) {
  j.beginneObjekt();
  j.feld("container", s.container);
  liste(j, "video", s.video);
  liste(j, "audio", s.audio);
  liste(j, "subtitles", s.subtitles);
  j.feld("duration", s.duration);
  j.beendeObjekt();
}

void schreibe(JsonText& j, const MediaItem& item) {
  j.beginneObjekt();
  j.feld("id", item.id.rawValue);
  j.schluessel("kind");
  schreibe(j, item.kind);
  j.feld("volumeName", item.volumeName);
  j.feld("relativePath", item.relativePath);
  j.feld("fileSize", item.fileSize);
  j.feld("modifiedAt", item.modifiedAt);
  // Without streams the key is left out entirely, not written as null.
  if (item.streams) {
    j.schluessel("streams");
    schreibe(j, *item.streams);
  }
  j.schluessel("metadata");
  schreibe(j, item.metadata);
  j.feld("parts", item.parts);
  j.feld("addedAt", item.addedAt);
  j.beendeObjekt();
}

void schreibe(JsonText& j, const TitleFacts& f) {
  j.beginneObjekt();
  j.feld("title", f.title);
  j.feld("year", f.year);
  j.feld("rating", f.rating);
  j.feld("runtime", f.runtime);
  j.beendeObjekt();
}

void schreibe(JsonText& j, const StoredFacts& f) {
  // The map's keys are data, so they need the escaping in `schluessel`. They are unique and
  // sorted, which makes equal facts give equal text; an empty map gives `{}`.
  const auto tabelle = [&j](std::string_view name, const std::map<std::string, TitleFacts>& t) {
    j.schluessel(name);
    j.beginneObjekt();
    for (const auto& [schluessel, fakten] : t) {
      j.schluessel(schluessel);
      schreibe(j, fakten);
    }
    j.beendeObjekt();
  };
  j.beginneObjekt();
  tabelle("series", f.series);
  tabelle("movies", f.movies);
  j.beendeObjekt();
}

}  // namespace mavo::model
