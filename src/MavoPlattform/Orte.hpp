// Where files live (the XDG base folders with their defaults) and the one way files are written: atomically.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "MavoPlattform/Umgebung.hpp"

namespace mavo::plattform {

// $HOME, or the password database's entry when HOME is unset or not absolute.
std::filesystem::path heimordner(const Umgebung& umgebung = prozessumgebung());

// $XDG_DATA_HOME, else ~/.local/share (the place for application support files).
std::filesystem::path datenordner(const Umgebung& umgebung = prozessumgebung());
// $XDG_CACHE_HOME, else ~/.cache.
std::filesystem::path cacheordner(const Umgebung& umgebung = prozessumgebung());
// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path konfigordner(const Umgebung& umgebung = prozessumgebung());
// $XDG_STATE_HOME, else ~/.local/state.
std::filesystem::path zustandsordner(const Umgebung& umgebung = prozessumgebung());

// A folder of the program's own (such as "MavoPro" below an XDG base folder) that it does not use: another
// user's, or a link that another user made or that leads to another user's folder. Whoever made it there can
// read, replace or redirect what the program would keep in it, so nothing is read from it or written to it.
// what() says so in German and names the folder.
class FremderOrdner : public std::runtime_error {
 public:
  explicit FremderOrdner(const std::filesystem::path& ordner);
  const std::filesystem::path& ordner() const noexcept { return ordner_; }

 private:
  std::filesystem::path ordner_;
};

// Throws FremderOrdner where one of the last `eigeneEbenen` folders of `ordner` exists and is not this
// user's: for reading from the program's own folders. Folders not made yet are no reason.
void pruefeEigeneOrdner(const std::filesystem::path& ordner, int eigeneEbenen);

// Creates `ordner` with every missing folder above it, each with mode 0700, as the base-directory rules ask
// for folders made below them: what the program keeps there is the user's alone. The last `eigeneEbenen`
// folders of the path are the program's own (such as "MavoPro"); where one of them exists with another mode
// (made by an earlier version), it is set to 0700 as well. Folders above those are shared with other programs
// and keep their mode. Throws FremderOrdner, before anything is made in it, where one of the program's own
// folders is not this user's (pruefeEigeneOrdner), so that no caller goes on to write there; returns every
// other failure.
std::error_code legePrivatenOrdnerAn(const std::filesystem::path& ordner, int eigeneEbenen);

enum class DateiFehlerArt {
  anlegen,    // the temporary file could not be created
  schreiben,  // writing or syncing it failed
  ersetzen,   // it could not take the target's place
};

class DateiFehler : public std::runtime_error {
 public:
  DateiFehler(DateiFehlerArt art, const std::filesystem::path& pfad, int fehlernummer);
  DateiFehlerArt art() const noexcept { return art_; }
  int fehlernummer() const noexcept { return fehlernummer_; }

 private:
  DateiFehlerArt art_;
  int fehlernummer_;
};

// Replaces `ziel` with `inhalt` so that readers see either the old or the new file, never a mix: a temporary
// file in the same folder is written, synced and renamed over the target, then the folder is synced. The
// folder must exist. The temporary file has mode 0600 until its content is complete (and checked): only then
// does it get `modus`, filtered by the umask as for any new file, or exactly `modus` with `modusGenau`.
// Without `dauerhaft` neither the file nor the folder is synced (for tools whose output may be lost with the
// machine). Throws DateiFehler.
//
// Temporary files are named ".<target>.mavotmp-<pid namespace>-<pid>-<n>-<random>", and their writer holds a
// lock on each until it has its name. A writer killed midway leaves its file behind; the first write of a
// process into a folder, and later ones at most once a minute, remove such leftovers there (raeumeAuf).
void schreibeAtomar(const std::filesystem::path& ziel, std::string_view inhalt, mode_t modus = 0666,
                    bool modusGenau = false, bool dauerhaft = true);
// The same for content handed over piece by piece: `naechstes` gives the next piece, an empty one at the end.
// `pruefeKopie`, when given, reads the written temporary file through its descriptor (open for reading, at
// any offset) before it takes the target's place; an exception it throws keeps the target as it was, removes
// the temporary file and passes on.
void schreibeAtomar(const std::filesystem::path& ziel, const std::function<std::string_view()>& naechstes,
                    mode_t modus = 0666, bool modusGenau = false,
                    const std::function<void(int fd)>& pruefeKopie = {}, bool dauerhaft = true);

// Removes from `ordner` the temporary files of ours whose writers are gone: a writer process that no longer
// exists, or a file unchanged for more than a minute that no writer holds locked. The file of a writer that
// is still at work, in this process or another, stays. Called by those that write into a folder when they
// open it, so that a killed writer's leftovers go also when nothing is written afterwards.
void raeumeAuf(const std::filesystem::path& ordner);

// Whether `name` is the name of one of our temporary files.
bool istTemporaereDatei(std::string_view name);

// A folder that travels with the program at `programm`: `relativ` below the program's own folder or one of
// its two parents, the nearest first. That is <prefix>/share/... for <prefix>/bin/app after installing, and
// <build>/share/... for programs anywhere in the build tree.
std::optional<std::filesystem::path> beiliegenderOrdner(const std::filesystem::path& programm,
                                                        const std::filesystem::path& relativ);
// A file's whole content, or none when it cannot be opened or read to its end.
std::optional<std::string> liesGanz(const std::filesystem::path& pfad);

enum class Lesestand { gelesen, fehlt, unlesbar };
// The same, telling a missing file from one that cannot be read; `inhalt` gets the content.
Lesestand liesGanz(const std::filesystem::path& pfad, std::string& inhalt);

// The running program's own file, or none when /proc does not say.
std::optional<std::filesystem::path> programmdatei();

}  // namespace mavo::plattform
