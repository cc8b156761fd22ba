// What the series page derives from a series' files and its loaded details: the name, the sub-line, the
// season headings, each episode row's title line, runtime line and watch marks. Plain functions, no Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MavoModel/Details.hpp"
#include "MavoModel/MediaItem.hpp"

namespace mavo::app {

// The details' name; else the series name of the first file when it is an episode; else the key.
std::string serienname(const std::vector<model::MediaItem>& folgen,
                       const std::optional<model::SeriesDetails>& angaben, const std::string& schluessel);
// Year · network · "%lld Folgen", each of the first two only when known; extras do not count.
std::string serienunterzeile(const std::vector<model::MediaItem>& folgen,
                             const std::optional<model::SeriesDetails>& angaben);
// "Staffel %lld", or the extras' heading for season 0.
std::string staffelueberschrift(std::int64_t nummer);
// "5. Title" (the file name when there is no title); ". Title" for a file that is no episode.
std::string folgentitelzeile(const model::MediaItem& item);
// "%lld min" with the whole minutes of a known positive duration; none when there is none or its minutes
// have no signed 64-bit form.
std::optional<std::string> laufzeitzeile(const model::MediaItem& item);

// The marks of a row: a stripe while partly watched, a check mark from 0.97 on.
struct Folgenmarken {
  std::optional<double> anteil;
  bool gesehen = false;
  bool operator==(const Folgenmarken&) const = default;
};
Folgenmarken folgenmarken(std::optional<double> anteil);

}  // namespace mavo::app
