// Library manifest JSON form and the volume rules.
#include "MavoModel/Library.hpp"

namespace mavo::model {

// Reads and writes a library's manifest as JSON and answers questions about paths and volumes.
// ausJson and alsJson work on the same five keys, so a change to one needs the same change in the
// other. relativePath brings both paths into standard form and then compares plain text, so
// symbolic links are not followed. Library::volume builds on that result, while catalogVolume
// looks only at writability and free bytes.
LibraryManifest LibraryManifest::ausJson(const Json& j) {
  objekt(j);
  LibraryManifest m;
  m.schemaVersion = pflicht<std::int64_t>(j, "schemaVersion");
  m.libraryID = pflicht<LibraryID>(j, "libraryID");
  m.displayName = pflicht<std::string>(j, "displayName");
  m.volumeName = pflicht<std::string>(j, "volumeName");
  m.addedAt = pflicht<Date>(j, "addedAt");
  return m;
}

Json LibraryManifest::alsJson() const {
  Json j = Json::object();
  setze(j, "schemaVersion", schemaVersion);
  setze(j, "libraryID", libraryID);
  setze(j, "displayName", displayName);
  setze(j, "volumeName", volumeName);
  setze(j, "addedAt", addedAt);
  return j;
}

// Keeps the surviving names on a stack of views into the argument: "/a/./b/../c/" leaves a and c
// and gives "/a/c". A relative path keeps its leading ".." pieces, and "a/.." or an empty input
// gives an empty string.
std::string standardisierterPfad(std::string_view pfad) {
  const bool absolut = !pfad.empty() && pfad.front() == '/';
  std::vector<std::string_view> teile;
  while (!pfad.empty()) {
    auto s = pfad.find('/');
    auto teil = pfad.substr(0, s);
    if (teil == "..") {
      if (!teile.empty() && teile.back() != "..")
        teile.pop_back();
      else if (!absolut)
        teile.push_back(teil);  // above the root stays the root
    } else if (!teil.empty() && teil != ".") {
      teile.push_back(teil);
    }
    if (s == std::string_view::npos) break;
    pfad.remove_prefix(s + 1);
  }
  std::string r = absolut ? "/" : "";
  for (std::size_t i = 0; i < teile.size(); ++i) {
    if (i > 0) r += '/';
    r += teile[i];
  }
  return r;
}

std::filesystem::path LibraryVolume::mavoDirectory() const {
  return mountPoint / std::string(LibraryManifest::directoryName);
}

std::optional<std::string> LibraryVolume::relativePath(const std::filesystem::path& fuer) const {
  const std::string basis = standardisierterPfad(mountPoint.native());
  const std::string pfad = standardisierterPfad(fuer.native());
  // The mount point itself lacks the separator that the prefix test below asks for, so it needs
  // its own case.
  if (pfad == basis) return std::string();
  // Only below the base: "/Volumes/Film" does not hold "/Volumes/Filme/a.mkv".
  const std::string mitTrenner = basis.empty() || basis.back() == '/' ? basis : basis + "/";
  if (mitTrenner.empty() || pfad.compare(0, mitTrenner.size(), mitTrenner) != 0) return std::nullopt;
  return pfad.substr(mitTrenner.size());
}

std::optional<LibraryVolume> Library::catalogVolume() const {
  const LibraryVolume* wahl = nullptr;
  for (const auto& v : volumes) {
    if (!v.isWritable) continue;
    if (!wahl || v.availableBytes.value_or(0) > wahl->availableBytes.value_or(0)) wahl = &v;
  }
  if (!wahl) return std::nullopt;
  return *wahl;
}

// relativePath's empty string for a mount point is still a present value, so that path counts as
// held. With nested mount points the order in volumes decides, not the longest match.
std::optional<LibraryVolume> Library::volume(const std::filesystem::path& containing) const {
  for (const auto& v : volumes)
    if (v.relativePath(containing)) return v;
  return std::nullopt;
}

}  // namespace mavo::model
