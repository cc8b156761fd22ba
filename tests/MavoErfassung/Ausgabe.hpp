// Readable failure messages for the parser's results in the tests (gtest otherwise prints their bytes).
#pragma once

#include <ostream>

#include "MavoErfassung/FilenameParser.hpp"
#include "MavoModel/MediaItem.hpp"

namespace mavo::model {

inline void PrintTo(const MediaKind& k, std::ostream* os) {
  if (!k.episodeInfo) {
    *os << "movie";
    return;
  }
  *os << "episode(\"" << k.episodeInfo->series << "\", " << k.episodeInfo->season << ", "
      << k.episodeInfo->episode << ")";
}

inline void PrintTo(const ItemMetadata& m, std::ostream* os) {
  *os << "{title \"" << m.title.value_or("<none>") << "\", year ";
  if (m.year)
    *os << *m.year;
  else
    *os << "none";
  *os << "}";
}

}  // namespace mavo::model

namespace mavo::erfassung {

inline void PrintTo(const TitleAndYear& t, std::ostream* os) {
  *os << "{\"" << t.title << "\", ";
  if (t.year)
    *os << *t.year;
  else
    *os << "none";
  *os << "}";
}

}  // namespace mavo::erfassung
