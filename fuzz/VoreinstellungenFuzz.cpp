// Fuzz target: the settings file from any bytes: the store opens it (or puts it aside), reads every kind of
// value, writes a change and reads its own change back, without crash or exception.
// Laenge: 16384
// Sekunden: 6
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "MavoPlattform/Voreinstellungen.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  // In memory where there is such a folder: every write syncs, which on a disk costs most of a run.
  static const std::filesystem::path ordner =
      (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                 : std::filesystem::temp_directory_path()) /
      ("mavo-fuzz-einstellungen-" + std::to_string(::getpid()));
  // Removes the folder when the fuzzer exits.
  static const struct Aufraeumen {
    ~Aufraeumen() {
      std::error_code fehler;
      std::filesystem::remove_all(ordner, fehler);
    }
  } aufraeumen;
  std::filesystem::remove_all(ordner);
  std::filesystem::create_directories(ordner);
  const auto datei = ordner / "defaults.json";
  std::ofstream(datei, std::ios::binary)
      .write(reinterpret_cast<const char*>(daten), static_cast<long>(groesse));

  mavo::plattform::Voreinstellungen v(datei);
  for (const char* schluessel : {"appearance", "massstab", "autoplayNext", "shelfPreferences",
                                 "de.tarnbek.mavo.quellen", "de.tarnbek.mavo.knownLibraries"}) {
    (void)v.text(schluessel);
    (void)v.zahl(schluessel);
    (void)v.wahrheitswert(schluessel);
    (void)v.daten(schluessel);
  }
  v.setzeText("appearance", "dark");
  if (v.text("appearance") != "dark") std::abort();
  return 0;
}
