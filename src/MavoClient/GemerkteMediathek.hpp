// The cached copy of a library the client last showed: one JSON file per library in the user's cache folder,
// shown at once the next time that library is selected while the client reaches it afresh.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MavoAPI/ItemPage.hpp"
#include "MavoClient/Geteilt.hpp"
#include "MavoModel/BoxSet.hpp"
#include "MavoModel/Details.hpp"
#include "MavoModel/Genres.hpp"
#include "MavoModel/Identifiers.hpp"
#include "MavoModel/Json.hpp"
#include "MavoModel/MediaItem.hpp"
#include "MavoPlattform/Umgebung.hpp"

namespace mavo::client {

using Zahlentabelle = std::map<std::string, double>;

struct GemerkteMediathek {
  // The only format version written and accepted.
  static constexpr std::int64_t aktuelleFassung = 1;

  std::int64_t fassung = aktuelleFassung;
  model::LibraryID libraryID;
  model::Date gespeichert;
  api::LibraryOverview overview;
  Geteilt<std::vector<model::MediaItem>> items;
  Geteilt<model::StoredFacts> storedFacts;
  std::vector<model::GenreSummary> genres;
  std::vector<model::BoxSet> boxSets;
  Geteilt<std::vector<model::ContinueEntry>> continueWatching;
  Geteilt<Zahlentabelle> watchFractions;
  Geteilt<Zahlentabelle> watchDates;
  std::optional<std::string> artworkBase;

  // <ordner or the cache folder>/MavoMediathek/<UPPER-CASE-UUID>.json.
  static std::optional<std::filesystem::path> ort(
      const model::LibraryID& fuer, const std::optional<std::filesystem::path>& ordner = std::nullopt,
      const plattform::Umgebung& umgebung = plattform::prozessumgebung());

  // Writes this copy atomically to the place of its own libraryID; reports nothing. A number that JSON
  // cannot carry (NaN, infinity) anywhere fails the encoding, and then nothing is written.
  void schreibe(const std::optional<std::filesystem::path>& ordner = std::nullopt,
                const plattform::Umgebung& umgebung = plattform::prozessumgebung()) const;

  // The file of that library, read strictly: any read or decoding failure, another format version or another
  // library's id gives none. The file is never changed by reading.
  static std::optional<GemerkteMediathek> lies(
      const model::LibraryID& fuer, const std::optional<std::filesystem::path>& ordner = std::nullopt,
      const plattform::Umgebung& umgebung = plattform::prozessumgebung());

  // Dates as seconds since 2001 in every nested record. The text form throws model::DecodingError when the
  // copy holds a number that is not finite.
  static GemerkteMediathek ausJson(const model::Json& j);
  model::Json alsJson() const;
  std::string alsText() const;

 private:
  // The text before the items (their list's key included) and after their list.
  void kopfText(std::string& aus) const;
  void schlussText(std::string& aus) const;

 public:

  bool operator==(const GemerkteMediathek&) const = default;
};

}  // namespace mavo::client
