// Writing JSON text straight from records, without building the tree first: for the long lists the system
// writes whole (every item of a library in its cached copy), where the tree cost more than the text. The text
// is byte for byte what alsJsonText gives for the same record and date form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MavoModel/Json.hpp"
#include "MavoModel/MediaItem.hpp"
#include "MavoModel/Streams.hpp"

namespace mavo::model {

struct TitleFacts;
struct StoredFacts;

class JsonText {
 public:
  // Appends to `ziel`; dates in the given form.
  explicit JsonText(std::string& ziel, Datumsform datum = Datumsform::sekunden2001)
      : aus_(ziel), datum_(datum) {}

  void beginneObjekt();
  void beendeObjekt();
  void beginneListe();
  void beendeListe();
  void schluessel(std::string_view name);

  // Text that is not valid UTF-8 fails with DecodingError, as does a number that is not finite: JSON cannot
  // carry it, and nlohmann would write null in its place.
  void wert(std::string_view text);
  void wert(const char* text) { wert(std::string_view(text)); }
  void wert(std::int64_t zahl);
  void wert(double zahl);
  void wert(bool b);
  void wert(Date datum);
  template <TextAufzaehlung E>
  void wert(E fall) {
    wert(rawValue(fall));
  }

  template <class T>
  void feld(std::string_view name, const T& w) {
    schluessel(name);
    wert(w);
  }
  // An absent optional field is left out.
  template <class T>
  void feld(std::string_view name, const std::optional<T>& w) {
    if (w) feld(name, *w);
  }

 private:
  void trenne();

  std::string& aus_;
  Datumsform datum_;
  bool komma_ = false;
};

void schreibe(JsonText& j, const MediaItem& item);
void schreibe(JsonText& j, const MediaKind& kind);
void schreibe(JsonText& j, const ItemMetadata& metadata);
void schreibe(JsonText& j, const MediaStreams& streams);
void schreibe(JsonText& j, const VideoTrack& spur);
void schreibe(JsonText& j, const AudioTrack& spur);
void schreibe(JsonText& j, const SubtitleTrack& spur);
void schreibe(JsonText& j, const TitleFacts& fakten);
void schreibe(JsonText& j, const StoredFacts& fakten);

}  // namespace mavo::model
