// Text subtitles to WebVTT: side files (SubRip, WebVTT, ASS/SSA) and Matroska text blocks as cues, the
// WebVTT writer, and the languages that side-file names and track tags carry. Pure functions; nothing throws.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MavoModel/ASSWebVTT.hpp"

namespace mavo::remux {

struct Untertitel {
  // One cue: start and end in ns, cue text ready for the document, optional cue settings.
  using Zeile = model::ASSWebVTT::Zeile;

  // Side-file extensions, lower case.
  static const std::set<std::string>& endungen();
  // Matroska codec ids of text tracks that become WebVTT.
  static const std::set<std::string>& matroskaCodecs();
  // ISO 639-2 three-letter codes (both forms) to ISO 639-1.
  static const std::map<std::string, std::string>& dreiZuZwei();

  // Decodes a side file and parses it by its extension (any case); an unknown extension gives no cues.
  static std::vector<Zeile> zeilen(std::span<const std::uint8_t> aus, std::string_view endung);
  // Byte order mark, then UTF-16, strict UTF-8, Windows-1252, and UTF-8 with replacement characters.
  static std::string text(std::span<const std::uint8_t> aus);

  static std::vector<Zeile> ausSRT(std::string_view text);
  static std::vector<Zeile> ausVTT(std::string_view text);
  static std::vector<Zeile> ausASS(std::string_view text);

  // The cue text of one Matroska ASS/SSA block (its dialogue text after the eighth comma).
  static std::string ausMatroskaASS(std::string_view block);
  // The same through the full ASS converter, with the script's play resolution: text and cue settings.
  static model::ASSWebVTT::Gelesen ausMatroskaASS(std::string_view block, std::optional<double> hoehe,
                                                  std::optional<double> breite);

  // ASS dialogue text without override blocks, with its line breaks, each line cleaned.
  static std::string assText(std::string_view text);
  // One line made WebVTT-safe: i, b and u tags kept (lower-cased), other tags dropped, "<", ">" and "&"
  // escaped, blanks trimmed.
  static std::string aufgeraeumt(std::string_view zeile);

  // "HH:MM:SS,mmm", "MM:SS.mmm" and the like to ns; nothing when it does not read.
  static std::optional<std::uint64_t> zeitwert(std::string_view text);
  static std::string zeit(std::uint64_t ns);
  // The document with the HLS timestamp mapping; cues without text or with end not after start are left out.
  static std::string webVTT(const std::vector<Zeile>& zeilen);

  // Language word (as written, lower-cased) and forced flag from a side file's name beside the film's.
  static std::pair<std::optional<std::string>, bool> sprache(std::string_view ausNebendatei,
                                                             std::string_view film);
  // "de-DE" → "de", "ger" → "de", unknown codes lower-cased as they are.
  static std::string alpha2(std::string_view code);
  // The language's name in the user's language; the code itself when there is none; nothing for none/"und".
  static std::optional<std::string> sprachname(const std::optional<std::string>& code);

  // The file-name extension after the last "." (empty without one, or for a leading dot only).
  static std::string endung(std::string_view name);
  static std::string ohneEndung(std::string_view name);
};

}  // namespace mavo::remux
