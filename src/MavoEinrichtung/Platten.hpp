// The attached disks on which a library can live: external, writable mounts from the mount table (below
// /media/, /run/media/<user>/ or /mnt/), not backup disks, each marked when it already holds a library,
// the one with the most free space first.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "MavoEinrichtung/Schritt.hpp"

namespace mavo::einrichtung {

// One line of /proc/self/mountinfo, as far as the disk list needs it.
struct Einhaengung {
  std::string pfad;  // the mount point, escapes decoded
  bool nurLesen = false;

  bool operator==(const Einhaengung&) const = default;
};

// The mounts of a mountinfo text in its order; lines that do not read are skipped.
std::vector<Einhaengung> liesEinhaengungen(std::string_view mountinfo);

// Whether a backup disk's entry ("backup_manifest.plist", "Backups.backupdb", ".Backups.backupdb") lies
// directly in the volume's root.
bool istSicherungsziel(const std::filesystem::path& wurzel);

// The candidates from the mount table at `tabelle` for user `benutzer`; the empty list when the table
// cannot be read. Never fails.
std::vector<Kandidat> platten(const std::filesystem::path& tabelle, const std::string& benutzer);

}  // namespace mavo::einrichtung
