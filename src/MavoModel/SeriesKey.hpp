// The normalised key that groups episodes into one series and names series artwork.
#pragma once

#include <string>
#include <string_view>

namespace mavo::model::SeriesKey {

std::string make(std::string_view name);
bool isSafeForFilename(std::string_view key);

}  // namespace mavo::model::SeriesKey
