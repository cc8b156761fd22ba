// The subtitle options of a media item, how an earlier choice or a language picks one of them, and the
// language table that turns the many written forms of a language into one row.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MavoModel/Json.hpp"
#include "MavoModel/Streams.hpp"

namespace mavo::model {

struct SubtitleOption {
  std::string id;
  std::optional<std::string> language;   // a code or a name in any written form
  std::optional<std::string> qualifier;  // tells apart options of one language
  bool isForced = false;
  SubtitleFormat format = SubtitleFormat::other;
  bool isExternal = false;
  std::optional<std::string> playlistName;

  // Texts compare by canonical equivalence.
  bool operator==(const SubtitleOption& b) const;

  // The text under which the option is listed; absent without language and qualifier.
  std::optional<std::string> displayName() const;

  // The option of `in` that matches an earlier choice (for example on the next episode).
  static std::optional<SubtitleOption> passend(const std::optional<SubtitleOption>& zu,
                                               const std::vector<SubtitleOption>& in);
  // The option to preselect for a language; unforced options first.
  static std::optional<SubtitleOption> zurSprache(std::string_view sprache,
                                                  const std::vector<SubtitleOption>& in);

  static SubtitleOption ausJson(const Json& j);
  Json alsJson() const;
};

// The fixed table of 28 languages with their aliases. Lookups ignore case and surrounding punctuation.
namespace SubtitleLanguage {

std::optional<std::string> normalize(const std::optional<std::string>& sprache);  // three-letter code
std::optional<std::string> bcp47(const std::optional<std::string>& sprache);      // two-letter code
std::optional<std::string> name(const std::optional<std::string>& sprache);       // name in its own language
bool isLanguage(std::string_view sprache);

}  // namespace SubtitleLanguage

}  // namespace mavo::model
