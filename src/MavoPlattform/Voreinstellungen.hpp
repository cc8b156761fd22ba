// The user-defaults store: typed values under fixed keys in one JSON file, safe to use from several threads.
#pragma once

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
// and is renamed aside ("defaults.json.beschaedigt", numbered when taken) before anything is written.
class Voreinstellungen {
 public:
  explicit Voreinstellungen(std::filesystem::path datei);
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

  void setzeDaten(const std::string& schluessel, std::string_view bytes);
  void setzeText(const std::string& schluessel, std::string_view wert);
  // JSON has no form for NaN or infinity: such a number is not stored and the old value stays.
  void setzeZahl(const std::string& schluessel, double wert);
  void setzeWahrheitswert(const std::string& schluessel, bool wert);
  void entferne(const std::string& schluessel);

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

 private:
  struct Datei {
    Lesestand stand;
    std::optional<nlohmann::json> werte;  // the object read; none when the file is not a JSON object
  };
  void lade();
  Datei liesDatei() const;
  bool legeBeiseite();
  void setze(const std::string& schluessel, nlohmann::json wert);
  void schreibeUnterSperre();
  void melde(const std::string& schluessel);

  std::filesystem::path datei_;
  mutable std::mutex sperre_;
  nlohmann::json werte_ = nlohmann::json::object();
  // This store's changes not yet on disk: a value, or none for a removal.
  std::map<std::string, std::optional<nlohmann::json>> ausstehend_;
  bool nurLesen_ = false;
  std::optional<std::filesystem::path> beiseitegelegt_;

  std::mutex beobachterSperre_;
  std::map<std::uint64_t, Beobachter> beobachter_;
  std::uint64_t naechsteKennung_ = 1;
};

}  // namespace mavo::plattform
