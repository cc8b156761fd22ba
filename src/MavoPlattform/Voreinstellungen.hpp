// The user-defaults store: typed values under fixed keys in one JSON file, safe to use from several threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "MavoPlattform/Orte.hpp"
#include "MavoPlattform/Umgebung.hpp"

namespace mavo::plattform {

// Values live in memory and every change rewrites the whole file atomically, so a crash leaves either the
// old or the new file. Each write holds an advisory lock (flock) on the file's folder, reads the file again
// and puts this store's changes on top, so that processes sharing the file keep each other's keys (and this
// store then sees theirs). Setters never throw: when the file cannot be written the value still holds for
// this run and goes to disk with the next successful write. A file that is not a JSON object reads as empty
// and is renamed aside ("defaults.json.beschaedigt", numbered when taken) before anything is written. A
// folder of the file that is not this user's (FremderOrdner in Orte.hpp) is neither read nor written: the
// values then hold for this run only, and verweigert() says why.
// A setter called with `Schreiben::spaeter` changes the value in memory and returns: a task on the process's
// worker pool writes it, with every other change pending by then, so a window's or a model's thread never
// waits on the lock or the disk. Readers never wait for a write: the file is read and written outside the
// values' own lock. The destructor waits for that task and writes what is still pending.
class Voreinstellungen {
 public:
  // `sperrfrist`: how long a write waits for another process's lock on the folder; then it gives up and its
  // changes wait for the next write.
  explicit Voreinstellungen(std::filesystem::path datei,
                            std::chrono::milliseconds sperrfrist = std::chrono::seconds(5));
  ~Voreinstellungen();
  Voreinstellungen(const Voreinstellungen&) = delete;
  Voreinstellungen& operator=(const Voreinstellungen&) = delete;

  // The process's store at standardDatei().
  static Voreinstellungen& standard();
  // $XDG_CONFIG_HOME/MavoPro/defaults.json.
  static std::filesystem::path standardDatei(const Umgebung& umgebung = prozessumgebung());

  // Each getter gives nothing when the key is absent or holds a value of another type.
  std::optional<std::string> daten(const std::string& schluessel) const;
  std::optional<std::string> text(const std::string& schluessel) const;
  std::optional<double> zahl(const std::string& schluessel) const;
  std::optional<bool> wahrheitswert(const std::string& schluessel) const;
  bool enthaelt(const std::string& schluessel) const;

  enum class Schreiben { sofort, spaeter };
  void setzeDaten(const std::string& schluessel, std::string_view bytes, Schreiben wann = Schreiben::sofort);
  void setzeText(const std::string& schluessel, std::string_view wert, Schreiben wann = Schreiben::sofort);
  // JSON has no form for NaN or infinity: such a number is not stored and the old value stays.
  void setzeZahl(const std::string& schluessel, double wert, Schreiben wann = Schreiben::sofort);
  void setzeWahrheitswert(const std::string& schluessel, bool wert, Schreiben wann = Schreiben::sofort);
  void entferne(const std::string& schluessel, Schreiben wann = Schreiben::sofort);
  // Writes every change not yet on disk (set for later, or left by a write that failed); nothing when there
  // is none. Blocks on the folder lock (at most the `sperrfrist`) and the disk.
  void schreibeAusstehende();

  // Keeps a stored value that its owner cannot read under `ziel` (or the first free "ziel.2", "ziel.3", ...),
  // unless one of those already holds exactly these bytes, so that the owner's next save loses nothing.
  void legeBeiseite(const std::string& ziel, std::string_view roh, bool alsDaten);

  // Called with the key after every change that altered a value, on the changing thread, outside the lock.
  using Beobachter = std::function<void(const std::string& schluessel)>;
  std::uint64_t beobachte(Beobachter beobachter);
  void beendeBeobachtung(std::uint64_t kennung);

  const std::filesystem::path& datei() const noexcept { return datei_; }
  // Where a damaged file was put aside when this store was opened.
  std::optional<std::filesystem::path> beiseitegelegt() const;
  // The German refusal of the file's folder, when another user's folder stands there; then nothing of this
  // store is read from or written to it.
  std::optional<std::string> verweigert() const;

 private:
  struct Datei {
    Lesestand stand;
    std::optional<nlohmann::json> werte;  // the object read; none when the file is not a JSON object
  };
  void lade();
  Datei liesDatei() const;
  bool legeBeiseite();
  void setze(const std::string& schluessel, nlohmann::json wert, Schreiben wann);
  void schreibe(Schreiben wann);
  void melde(const std::string& schluessel);

  std::filesystem::path datei_;
  std::chrono::milliseconds sperrfrist_;
  // Guards the values; never held while the file is read or written.
  mutable std::mutex sperre_;
  // One write at a time, so a later write never lands before an earlier one.
  std::mutex schreibsperre_;
  // The pool's write task: planned and not yet begun, and not yet ended.
  bool geplant_ = false;
  int imPool_ = 0;
  std::condition_variable poolLeer_;
  nlohmann::json werte_ = nlohmann::json::object();
  // This store's changes not yet on disk: a value, or none for a removal.
  std::map<std::string, std::optional<nlohmann::json>> ausstehend_;
  bool nurLesen_ = false;
  std::optional<std::filesystem::path> beiseitegelegt_;
  std::optional<std::string> verweigert_;

  std::mutex beobachterSperre_;
  std::map<std::uint64_t, Beobachter> beobachter_;
  std::uint64_t naechsteKennung_ = 1;
};

}  // namespace mavo::plattform
