// The disk list over /proc/self/mountinfo and statvfs.
#include "MavoEinrichtung/Platten.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "MavoModel/Library.hpp"
#include "MavoPlattform/Orte.hpp"

namespace mavo::einrichtung {

namespace {

// The kernel writes blank, tab, line break and backslash of a path as \ooo.
std::string entschluesselt(std::string_view feld) {
  auto oktal = [](char c) { return c >= '0' && c <= '7'; };
  std::string aus;
  for (std::size_t i = 0; i < feld.size(); ++i) {
    // The bound on i keeps all three digit reads inside the field. A backslash without three octal
    // digits after it is copied unchanged.
    if (feld[i] == '\\' && i + 3 < feld.size() && oktal(feld[i + 1]) && oktal(feld[i + 2]) &&
        oktal(feld[i + 3])) {
      // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. The loop's own increment then steps past
      // the last digit.
      aus += static_cast<char>((feld[i + 1] - '0') * 64 + (feld[i + 2] - '0') * 8 + (feld[i + 3] - '0'));
      i += 3;
    } else {
      aus += feld[i];
    }
  }
  return aus;
}

// Compares whole entries between commas: "ro" is found in "ro,relatime" but not in
// "rw,errors=remount-ro".
bool hatOption(std::string_view optionen, std::string_view name) {
  std::size_t anfang = 0;
  while (anfang <= optionen.size()) {
    auto ende = optionen.find(',', anfang);
    if (ende == std::string_view::npos) ende = optionen.size();
    if (optionen.substr(anfang, ende - anfang) == name) return true;
    anfang = ende + 1;
  }
  return false;
}

// The folder must end in a slash, or "/mnt2/x" would count as below "/mnt". The folder itself does
// not count, only longer paths.
bool liegtUnter(std::string_view pfad, std::string_view ordner) {
  return pfad.size() > ordner.size() && pfad.substr(0, ordner.size()) == ordner;
}

// Counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of 4096 bytes
// give 4096000. A failing statvfs yields no value, not zero.
std::optional<std::int64_t> freierPlatz(const std::string& pfad) {
  struct statvfs st {};
  if (::statvfs(pfad.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
}

}  // namespace

std::vector<Einhaengung> liesEinhaengungen(std::string_view mountinfo) {
  std::vector<Einhaengung> aus;
  std::istringstream zeilen{std::string(mountinfo)};
  std::string zeile;
  while (std::getline(zeilen, zeile)) {
    // id parent major:minor root mount-point options [optional fields...] - fstype source super-options
    std::istringstream felder(zeile);
    std::vector<std::string> f;
    for (std::string wort; felder >> wort;) f.push_back(wort);
    // Six fixed fields come first; this check also keeps f.begin() + 6 below within the vector.
    if (f.size() < 6) continue;
    // The number of optional fields varies, so the later fields can only be found from the
    // separator.
    auto trenner = std::find(f.begin() + 6, f.end(), "-");
    if (trenner == f.end()) continue;
    Einhaengung e;
    e.pfad = entschluesselt(f[4]);
    // Type, source and super options follow the separator, so the third exists only when at least
    // four elements remain, counting the separator.
    const std::string superOptionen = std::distance(trenner, f.end()) >= 4 ? *(trenner + 3) : "";
    // A mount can be read-only by itself or because its whole file system is; either rules out
    // writing.
    e.nurLesen = hatOption(f[5], "ro") || hatOption(superOptionen, "ro");
    aus.push_back(std::move(e));
  }
  return aus;
}

bool istSicherungsziel(const std::filesystem::path& wurzel) {
  // With the error code, an entry that cannot be examined counts as absent and does not throw.
  std::error_code fehler;
  for (const char* name : {"backup_manifest.plist", "Backups.backupdb", ".Backups.backupdb"})
    if (std::filesystem::exists(wurzel / name, fehler)) return true;
  return false;
}

std::vector<Kandidat> platten(const std::filesystem::path& tabelle, const std::string& benutzer) {
  const auto text = plattform::liesGanz(tabelle);
  if (!text) return {};
  const std::string benutzerOrdner = "/run/media/" + benutzer + "/";

  // A mount point listed twice is covered by its last mount.
  auto einhaengungen = liesEinhaengungen(*text);
  std::vector<Einhaengung> oberste;
  for (std::size_t i = 0; i < einhaengungen.size(); ++i) {
    const auto& e = einhaengungen[i];
    const bool verdeckt =
        std::any_of(einhaengungen.begin() + static_cast<std::ptrdiff_t>(i) + 1, einhaengungen.end(),
                    [&](const auto& spaeter) { return spaeter.pfad == e.pfad; });
    if (!verdeckt) oberste.push_back(e);
  }

  std::vector<Kandidat> aus;
  for (const auto& e : oberste) {
    if (!liegtUnter(e.pfad, "/media/") && !liegtUnter(e.pfad, benutzerOrdner) && !liegtUnter(e.pfad, "/mnt/"))
      continue;
    if (e.nurLesen) continue;
    const std::filesystem::path wurzel = e.pfad;
    // The checks from here on access the disk itself, so they come after the filters that need
    // only the table's text.
    if (istSicherungsziel(wurzel)) continue;
    Kandidat k;
    k.name = wurzel.filename().string();
    k.pfad = e.pfad;
    k.freiBytes = freierPlatz(e.pfad);
    std::error_code fehler;
    k.hatMediathek = std::filesystem::exists(
        wurzel / model::LibraryManifest::directoryName / model::LibraryManifest::manifestFileName, fehler);
    aus.push_back(std::move(k));
  }
  // Unknown free space counts as 0 and so sorts behind disks with room; equal values keep the
  // order of the mount table.
  std::stable_sort(aus.begin(), aus.end(), [](const Kandidat& a, const Kandidat& b) {
    return a.freiBytes.value_or(0) > b.freiBytes.value_or(0);
  });
  return aus;
}

}  // namespace mavo::einrichtung
