// Library manifest JSON and the volume rules: relative paths, catalogue volume, volume of a file.
#include <gtest/gtest.h>

#include "MavoModel/Library.hpp"

using namespace mavo::model;

namespace {

// The dereference relies on the literal being a readable ID; a typo in it would dereference an
// empty result. Second 0 is the 2001-01-01T00:00:00Z that the JSON test expects.
LibraryManifest manifest(std::string volume) {
  return LibraryManifest{1, *LibraryID::ausText("6B0E6C52-3C1D-4F0A-9E55-7A1D8E0C2B11"), "Mediathek",
                         std::move(volume), dateAusSekunden2001(0)};
}

LibraryVolume volume(std::string name, std::string mount, std::optional<std::int64_t> frei, bool schreibbar) {
  return LibraryVolume{manifest(std::move(name)), std::move(mount), frei, schreibbar};
}

// Boils the chosen volume down to its id, which is the volume name, so that the cases below
// compare plain strings. An empty result means that no volume qualified.
std::optional<std::string> katalog(std::vector<LibraryVolume> v) {
  Library l{*LibraryID::ausText("6B0E6C52-3C1D-4F0A-9E55-7A1D8E0C2B11"), "Mediathek", std::move(v)};
  auto k = l.catalogVolume();
  if (!k) return std::nullopt;
  return k->id();
}

}  // namespace

TEST(LibraryManifest, Json) {
  EXPECT_EQ(LibraryManifest::currentSchemaVersion, 1);
  EXPECT_EQ(LibraryManifest::directoryName, ".mavo");
  EXPECT_EQ(LibraryManifest::manifestFileName, "library.json");
  auto m = manifest("Filme");
  // Compared as text, so the order of the keys is part of the expectation and not just their
  // values.
  const std::string text =
      R"({"schemaVersion":1,"libraryID":"6B0E6C52-3C1D-4F0A-9E55-7A1D8E0C2B11","displayName":"Mediathek",)"
      R"("volumeName":"Filme","addedAt":"2001-01-01T00:00:00Z"})";
  EXPECT_EQ(alsJsonText(m, {.datum = Datumsform::iso8601}), text);
  EXPECT_EQ(ausJsonText<LibraryManifest>(text, Datumsform::iso8601), m);
  // Only the libraryID is wrong here, as a bare 0 is a valid date in the default numeric form. The
  // next check has a good ID but lacks addedAt.
  EXPECT_THROW(ausJsonText<LibraryManifest>(R"({"schemaVersion":1,"libraryID":"x","displayName":"M",)"
                                            R"("volumeName":"F","addedAt":0})"),
               DecodingError);
  EXPECT_THROW(
      ausJsonText<LibraryManifest>(R"({"schemaVersion":1,"libraryID":"6B0E6C52-3C1D-4F0A-9E55-7A1D8E0C2B11",)"
                                   R"("displayName":"M","volumeName":"F"})"),
      DecodingError);
}

TEST(LibraryVolume, RelativePath) {
  // An empty string and no value mean different things: the mount point itself gives "", a path
  // outside the volume gives nullopt. Both sides are compared in normalised form, so
  // "/Volumes/Filme/x/.." as mount point equals "/Volumes/Filme", and doubled or trailing slashes
  // do not matter.
  struct Fall {
    const char* mount;
    const char* datei;
    std::optional<std::string> erwartet;
  } faelle[] = {
      {"/Volumes/Filme", "/Volumes/Filme/Serien/a.mkv", "Serien/a.mkv"},
      {"/Volumes/Filme", "/Volumes/Filme/./Serien/../a.mkv", "a.mkv"},
      {"/Volumes/Filme", "/Volumes/Andere/a.mkv", std::nullopt},
      {"/Volumes/Filme", "/Volumes/Filme", ""},
      {"/Volumes/Filme/", "/Volumes/Filme/", ""},
      {"/Volumes/Filme/.", "/Volumes//Filme/x/", "x"},
      {"/", "/Volumes/Filme/a.mkv", "Volumes/Filme/a.mkv"},
      {"/", "/", ""},
      // Path boundaries count: a sibling whose name extends the mount point's is not on the volume.
      {"/Volumes/Film", "/Volumes/Filme/a.mkv", std::nullopt},
      {"/Volumes/Film", "/Volumes/Film/../Filme/a.mkv", std::nullopt},
      {"/Volumes/Filme/x/..", "/Volumes/Filme/a.mkv", "a.mkv"},
      {"/Volumes/Filme", "/../Volumes/Filme/a.mkv", "a.mkv"},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(volume("V", f.mount, {}, true).relativePath(f.datei), f.erwartet) << f.mount << " " << f.datei;
  EXPECT_EQ(volume("V", "/Volumes/Filme", {}, true).mavoDirectory(), "/Volumes/Filme/.mavo");
}

// Only writable volumes can hold the catalogue, however much space a read-only one has: 1 free
// byte beats 9000 on a read-only volume. Among the writable ones the largest free space wins, and
// on a tie the earlier one in the list stays.
TEST(Library, CatalogVolume) {
  EXPECT_EQ(katalog({}), std::nullopt);
  EXPECT_EQ(katalog({volume("a", "/a", 900, false), volume("b", "/b", 10, false)}), std::nullopt);
  EXPECT_EQ(katalog({volume("a", "/a", 500, true), volume("b", "/b", 800, true)}), "b");
  EXPECT_EQ(katalog({volume("a", "/a", 800, true), volume("b", "/b", 800, true)}), "a");
  EXPECT_EQ(katalog({volume("ro", "/r", 9000, false), volume("a", "/a", 1, true)}), "a");
  EXPECT_EQ(katalog({volume("ohne", "/o", {}, true), volume("b", "/b", 1, true)}), "b");
  // Unknown free space ranks no lower than a known 0. All three volumes tie here, so the first is
  // kept, whereas in the case above a single known free byte is enough to win.
  EXPECT_EQ(
      katalog({volume("ohne", "/o", {}, true), volume("b", "/b", 0, true), volume("c", "/c", {}, true)}),
      "ohne");
}

TEST(Library, VolumeOfAFile) {
  Library l{
      *LibraryID::ausText("6B0E6C52-3C1D-4F0A-9E55-7A1D8E0C2B11"),
      "M",
      {volume("aussen", "/Volumes/Filme", {}, true), volume("innen", "/Volumes/Filme/Serien", {}, true)}};
  // Both mount points contain this file. The first match in list order is taken, not the deepest
  // mount point, which is why reversing the list changes the answer.
  EXPECT_EQ(l.volume("/Volumes/Filme/Serien/a.mkv")->id(), "aussen");
  std::reverse(l.volumes.begin(), l.volumes.end());
  EXPECT_EQ(l.volume("/Volumes/Filme/Serien/a.mkv")->id(), "innen");
  EXPECT_FALSE(l.volume("/Volumes/Film/a.mkv"));
}
