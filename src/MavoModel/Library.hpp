// A library on its volumes: the marker file every library volume carries, one mounted volume, and the rules
// that pick the catalogue volume and find the volume that holds a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MavoModel/Identifiers.hpp"
#include "MavoModel/Json.hpp"

namespace mavo::model {

// The content of ".mavo/library.json".
struct LibraryManifest {
  std::int64_t schemaVersion = currentSchemaVersion;
  LibraryID libraryID;
  std::string displayName;
  std::string volumeName;
  Date addedAt;

  static constexpr std::int64_t currentSchemaVersion = 1;
  static constexpr std::string_view directoryName = ".mavo";
  static constexpr std::string_view manifestFileName = "library.json";

  bool operator==(const LibraryManifest&) const = default;
  static LibraryManifest ausJson(const Json& j);
  Json alsJson() const;
};

struct LibraryVolume {
  LibraryManifest manifest;
  std::filesystem::path mountPoint;
  std::optional<std::int64_t> availableBytes;  // absent when the system reports none
  bool isWritable = false;

  const std::string& id() const { return manifest.volumeName; }
  std::filesystem::path mavoDirectory() const;
  // The file's path below the mount point ("" for the mount point itself), or nothing when it lies elsewhere.
  // Both paths are standardised lexically first; the mount point must end at a path boundary of the file.
  std::optional<std::string> relativePath(const std::filesystem::path& fuer) const;

  bool operator==(const LibraryVolume&) const = default;
};

struct Library {
  LibraryID id;
  std::string displayName;
  std::vector<LibraryVolume> volumes;

  // The writable volume with the most free bytes (absent counts as 0); the earlier one on a tie.
  std::optional<LibraryVolume> catalogVolume() const;
  // The first volume that holds the file.
  std::optional<LibraryVolume> volume(const std::filesystem::path& containing) const;

  bool operator==(const Library&) const = default;
};

// "." and ".." resolved without touching the file system, no trailing "/" (except for the root itself).
std::string standardisierterPfad(std::string_view pfad);

}  // namespace mavo::model
