// Test helpers for the shelves: items made in one line, well-formed media ids, and the German (or another)
// locale and language for one test.
#pragma once

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <cstdint>
#include <optional>
#include <string>

#include "MavoModel/MediaItem.hpp"
#include "MavoModel/Text.hpp"
#include "MavoPlattform/Gebietsschema.hpp"
#include "MavoPlattform/Lokalisierung.hpp"

namespace mavo::test {

// A well-formed media id (64 lower-case hex digits) that differs for each text.
inline model::MediaID mediaID(const std::string& samen) {
  return model::MediaID(model::text::sha256Hex(samen));
}

inline model::MediaItem film(const std::string& datei, std::optional<std::string> titel = std::nullopt,
                             std::optional<std::int64_t> jahr = std::nullopt) {
  model::MediaItem i;
  i.id = mediaID(datei);
  i.kind = model::MediaKind::movie();
  i.volumeName = "Filme";
  i.relativePath = "Filme/" + datei;
  i.metadata.title = std::move(titel);
  i.metadata.year = jahr;
  return i;
}

inline model::MediaItem folge(const std::string& serie, std::int64_t staffel, std::int64_t nummer,
                              std::string datei = {}) {
  model::MediaItem i;
  if (datei.empty()) datei = serie + " S" + std::to_string(staffel) + "E" + std::to_string(nummer) + ".mkv";
  i.id = mediaID(serie + "/" + datei);
  i.kind = model::MediaKind::episode(serie, staffel, nummer);
  i.volumeName = "Serien";
  i.relativePath = "Serien/" + serie + "/" + datei;
  return i;
}

// ICU locale and text languages for the test's duration; German unless told otherwise.
class Sprachumgebung : public ::testing::Test {
 protected:
  void SetUp() override {
    alt_ = icu::Locale::getDefault();
    plattform::setzeGebietsschema("de_DE");
  }
  void TearDown() override {
    UErrorCode f = U_ZERO_ERROR;
    icu::Locale::setDefault(alt_, f);
    plattform::katalog().folgeUmgebung();
  }

 private:
  icu::Locale alt_;
};

}  // namespace mavo::test
