// Identities of a library (a UUID) and of a media file (a SHA-256 content fingerprint), and the UUID helper.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MavoModel/Json.hpp"

namespace mavo::model {

// 128 bits; text form 8-4-4-4-12 hex digits.
struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  static Uuid zufaellig();                                 // version 4, from the system's random generator
  static std::optional<Uuid> ausText(std::string_view s);  // either letter case
  std::string text() const;                                // upper case
  auto operator<=>(const Uuid&) const = default;
};

struct LibraryID {
  Uuid rawValue;

  LibraryID() : rawValue(Uuid::zufaellig()) {}
  explicit LibraryID(Uuid u) : rawValue(u) {}
  static std::optional<LibraryID> ausText(std::string_view s);
  std::string description() const { return rawValue.text(); }
  auto operator<=>(const LibraryID&) const = default;

  static LibraryID ausJson(const Json& j);
  Json alsJson() const { return Json(description()); }
};

struct MediaID {
  std::string rawValue;

  static constexpr std::int64_t contentSampleSize = 4'194'304;
  static constexpr std::string_view versionTag = "mavoid1";  // names this fingerprint scheme; never change

  MediaID() = default;
  explicit MediaID(std::string s) : rawValue(std::move(s)) {}
  const std::string& description() const { return rawValue; }
  auto operator<=>(const MediaID&) const = default;

  // Half-open byte ranges of a file of `fileSize` bytes whose joined bytes form the content sample.
  static std::vector<std::pair<std::int64_t, std::int64_t>> sampleRanges(std::int64_t fileSize);
  static MediaID make(std::int64_t fileSize, std::string_view contentSample);

  static MediaID ausJson(const Json& j) { return MediaID(decodiere<std::string>(j)); }
  Json alsJson() const { return Json(rawValue); }
};

}  // namespace mavo::model

template <>
struct std::hash<mavo::model::LibraryID> {
  std::size_t operator()(const mavo::model::LibraryID& id) const noexcept {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(id.rawValue.bytes.data()), id.rawValue.bytes.size()));
  }
};

template <>
struct std::hash<mavo::model::MediaID> {
  std::size_t operator()(const mavo::model::MediaID& id) const noexcept {
    return std::hash<std::string>()(id.rawValue);
  }
};
