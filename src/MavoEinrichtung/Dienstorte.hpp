// Where the library service's files live for this user: the installed program with its companions, the
// logs, the systemd user unit and the access-state file, all derived from the environment (XDG folders).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "MavoPlattform/Umgebung.hpp"

namespace mavo::einrichtung {

// The program's file name, in the bundle and where it is installed.
inline constexpr std::string_view dienstprogramm = "mavo-server";
// The bundle's file list: the SHA-256 of every other file in it, as `sha256sum` writes it.
inline constexpr std::string_view dienstliste = "SHA256SUMS";
// The list's detached Ed25519 signature.
inline constexpr std::string_view dienstlistensignatur = "SHA256SUMS.sig";
// Copied beside the program when the bundle has them, in this order.
inline constexpr std::string_view begleitdateien[] = {"ffmpeg", "ffprobe", "FFmpeg-LIZENZ.txt",
                                                      "FFmpeg-QUELLE.txt"};
// The systemd user unit that runs the service.
inline constexpr std::string_view dienstunit = "de.tarnbek.mavo.server.service";

struct Dienstorte {
  std::filesystem::path installOrdner;  // $XDG_DATA_HOME/MavoPro/bin
  std::filesystem::path programm;       // the installed program in installOrdner
  std::filesystem::path logOrdner;      // $XDG_STATE_HOME/MavoPro
  std::filesystem::path dienstLog;      // the service's standard output: "dienst.log"
  std::filesystem::path fehlerLog;      // its standard error: "dienst-fehler.log"
  std::filesystem::path unitOrdner;     // $XDG_CONFIG_HOME/systemd/user
  std::filesystem::path unitDatei;      // the unit in unitOrdner
  std::filesystem::path zugang;         // the access-state file the service writes
  std::string benutzer;                 // $USER, else the password database's name for this user

  static Dienstorte aus(const plattform::Umgebung& umgebung);
};

// Creates a folder with its missing parents, each 0700; the last `eigeneEbenen` are the program's own and are
// set to 0700 also where they exist (plattform::legePrivatenOrdnerAn). Throws std::runtime_error with a
// German description: plattform::FremderOrdner where another user's folder stands in the program's place.
void legeOrdnerAn(const std::filesystem::path& ordner, int eigeneEbenen);

}  // namespace mavo::einrichtung
