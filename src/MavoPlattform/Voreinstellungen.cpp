// The user-defaults store on one JSON file.
#include "MavoPlattform/Voreinstellungen.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <thread>
#include <vector>

#include "MavoPlattform/Arbeiterpool.hpp"
#include "MavoPlattform/Orte.hpp"
#include "MavoPlattform/Zeichenkette.hpp"

namespace mavo::plattform {

namespace {

// Data values are kept as {"daten": "<base64>"} so they stay apart from texts.
constexpr const char* datenFeld = "daten";
constexpr std::size_t hoechsteTiefe = 512;

// An advisory lock on the settings folder for one read-modify-write: two processes that change the same file
// then see each other's keys. The lock goes with the descriptor, also when the process dies. A process that
// holds it longer than the time limit (hung, or stopped) costs this write, not the writer's thread for ever.
class Ordnersperre {
 public:
  Ordnersperre(const std::filesystem::path& ordner, std::chrono::milliseconds frist)
      : fd_(::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    const auto ende = std::chrono::steady_clock::now() + frist;
    auto pause = std::chrono::microseconds(200);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= ende) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
      std::this_thread::sleep_for(pause);
      pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
    }
  }
  ~Ordnersperre() {
    if (fd_ >= 0) ::close(fd_);
  }
  Ordnersperre(const Ordnersperre&) = delete;
  Ordnersperre& operator=(const Ordnersperre&) = delete;
  bool gesperrt() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace

Voreinstellungen::Voreinstellungen(std::filesystem::path datei, std::chrono::milliseconds sperrfrist)
    : datei_(std::move(datei)), sperrfrist_(sperrfrist) {
  const auto ordner = datei_.parent_path().empty() ? std::filesystem::path(".") : datei_.parent_path();
  try {
    pruefeEigeneOrdner(ordner, 1);
  } catch (const FremderOrdner& e) {
    // Another user could have put anything there: nothing is read, nothing written.
    verweigert_ = e.what();
    nurLesen_ = true;
    return;
  }
  // A write killed midway, here or by another process, leaves its temporary file: gone at the next start,
  // also when that start writes nothing.
  raeumeAuf(ordner);
  lade();
}

Voreinstellungen::~Voreinstellungen() {
  {
    std::unique_lock lock(sperre_);
    poolLeer_.wait(lock, [this] { return imPool_ == 0; });
  }
  schreibeAusstehende();
}

void Voreinstellungen::schreibe(Schreiben wann) {
  if (wann == Schreiben::sofort) {
    schreibeAusstehende();
    return;
  }
  {
    std::lock_guard lock(sperre_);
    if (geplant_) return;
    geplant_ = true;
    ++imPool_;
  }
  Arbeiterpool::standard().gib([this] {
    {
      std::lock_guard lock(sperre_);
      geplant_ = false;
    }
    schreibeAusstehende();
    std::lock_guard lock(sperre_);
    --imPool_;
    poolLeer_.notify_all();
  });
}

Voreinstellungen& Voreinstellungen::standard() {
  static Voreinstellungen einzige(standardDatei());
  return einzige;
}

std::filesystem::path Voreinstellungen::standardDatei(const Umgebung& umgebung) {
  return konfigordner(umgebung) / "MavoPro" / "defaults.json";
}

void Voreinstellungen::lade() {
  switch (auto gelesen = liesDatei(); gelesen.stand) {
    case Lesestand::fehlt:
      return;
    case Lesestand::unlesbar:
      // We cannot tell what is in it, so we must not replace it.
      nurLesen_ = true;
      return;
    case Lesestand::gelesen:
      if (gelesen.werte) {
        werte_ = std::move(*gelesen.werte);
        return;
      }
      // Damaged: keep the bytes for the user and start empty.
      if (!legeBeiseite()) nurLesen_ = true;
      return;
  }
}

Voreinstellungen::Datei Voreinstellungen::liesDatei() const {
  std::string inhalt;
  Datei d{liesGanz(datei_, inhalt), std::nullopt};
  if (d.stand != Lesestand::gelesen) return d;
  // A file nested deeper than a settings value ever is counts as damaged: printing it again would recurse.
  if (jsonTiefe(inhalt, hoechsteTiefe + 1) > hoechsteTiefe) return d;
  auto gelesen = nlohmann::json::parse(inhalt, nullptr, /*allow_exceptions=*/false);
  if (gelesen.is_object()) d.werte = std::move(gelesen);
  return d;
}

bool Voreinstellungen::legeBeiseite() {
  for (int nummer = 0; nummer < 1000; ++nummer) {
    auto ziel = datei_;
    ziel += nummer == 0 ? ".beschaedigt" : ".beschaedigt-" + std::to_string(nummer);
    if (std::filesystem::exists(ziel)) continue;
    if (::rename(datei_.c_str(), ziel.c_str()) != 0) return false;
    // Still the user's settings: no more readable than the file written in their place. The file itself,
    // never what a link in its place leads to.
    const int fd = ::open(ziel.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, 0600);
      ::close(fd);
    }
    beiseitegelegt_ = ziel;
    return true;
  }
  return false;
}

std::optional<std::string> Voreinstellungen::daten(const std::string& schluessel) const {
  std::lock_guard lock(sperre_);
  auto it = werte_.find(schluessel);
  if (it == werte_.end() || !it->is_object()) return std::nullopt;
  auto feld = it->find(datenFeld);
  if (feld == it->end() || !feld->is_string()) return std::nullopt;
  return ausBase64(feld->get_ref<const std::string&>());
}

std::optional<std::string> Voreinstellungen::text(const std::string& schluessel) const {
  std::lock_guard lock(sperre_);
  auto it = werte_.find(schluessel);
  if (it == werte_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<double> Voreinstellungen::zahl(const std::string& schluessel) const {
  std::lock_guard lock(sperre_);
  auto it = werte_.find(schluessel);
  if (it == werte_.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<bool> Voreinstellungen::wahrheitswert(const std::string& schluessel) const {
  std::lock_guard lock(sperre_);
  auto it = werte_.find(schluessel);
  if (it == werte_.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

bool Voreinstellungen::enthaelt(const std::string& schluessel) const {
  std::lock_guard lock(sperre_);
  return werte_.contains(schluessel);
}

void Voreinstellungen::setzeDaten(const std::string& schluessel, std::string_view bytes, Schreiben wann) {
  setze(schluessel, nlohmann::json{{datenFeld, base64(bytes)}}, wann);
}

void Voreinstellungen::setzeText(const std::string& schluessel, std::string_view wert, Schreiben wann) {
  setze(schluessel, nlohmann::json(std::string(wert)), wann);
}

void Voreinstellungen::setzeZahl(const std::string& schluessel, double wert, Schreiben wann) {
  if (!std::isfinite(wert)) return;
  setze(schluessel, nlohmann::json(wert), wann);
}

void Voreinstellungen::setzeWahrheitswert(const std::string& schluessel, bool wert, Schreiben wann) {
  setze(schluessel, nlohmann::json(wert), wann);
}

void Voreinstellungen::setze(const std::string& schluessel, nlohmann::json wert, Schreiben wann) {
  {
    std::lock_guard lock(sperre_);
    auto it = werte_.find(schluessel);
    if (it != werte_.end() && *it == wert) return;
    werte_[schluessel] = wert;
    ausstehend_[schluessel] = std::move(wert);
  }
  schreibe(wann);
  melde(schluessel);
}

void Voreinstellungen::entferne(const std::string& schluessel, Schreiben wann) {
  {
    std::lock_guard lock(sperre_);
    if (werte_.erase(schluessel) == 0) return;
    ausstehend_[schluessel] = std::nullopt;
  }
  schreibe(wann);
  melde(schluessel);
}

void Voreinstellungen::legeBeiseite(const std::string& ziel, std::string_view roh, bool alsDaten) {
  for (int n = 1;; ++n) {
    const std::string schluessel = ziel + (n == 1 ? "" : "." + std::to_string(n));
    if (enthaelt(schluessel)) {
      const auto dort = alsDaten ? daten(schluessel) : text(schluessel);
      if (dort == roh) return;
      continue;
    }
    if (alsDaten)
      setzeDaten(schluessel, roh);
    else
      setzeText(schluessel, roh);
    return;
  }
}

// Under the folder lock the file is read again and only this process's changes go on top of it, so keys
// that another process wrote meanwhile stay. Changes that could not be written stay pending for the next;
// a change made while the file is written stays pending as well.
void Voreinstellungen::schreibeAusstehende() {
  std::lock_guard schreiben(schreibsperre_);
  {
    std::lock_guard lock(sperre_);
    if (nurLesen_ || ausstehend_.empty()) return;
  }
  try {
    legePrivatenOrdnerAn(datei_.parent_path(), 1);
  } catch (const FremderOrdner& e) {
    // Made by another user since the store was opened: the values stay in memory only.
    std::lock_guard lock(sperre_);
    verweigert_ = e.what();
    nurLesen_ = true;
    return;
  }
  Ordnersperre ordnersperre(datei_.parent_path(), sperrfrist_);
  if (!ordnersperre.gesperrt()) return;

  auto gelesen = liesDatei();
  if (gelesen.stand == Lesestand::unlesbar) return;
  decltype(ausstehend_) geschrieben;
  nlohmann::json neu;
  {
    std::lock_guard lock(sperre_);
    if (gelesen.stand == Lesestand::fehlt) {
      neu = nlohmann::json::object();
    } else if (gelesen.werte) {
      neu = std::move(*gelesen.werte);
    } else {
      // Damaged since it was read: kept aside as at opening, and what this process knows is written.
      if (!legeBeiseite()) return;
      neu = werte_;
    }
    for (const auto& [schluessel, wert] : ausstehend_) {
      if (wert)
        neu[schluessel] = *wert;
      else
        neu.erase(schluessel);
    }
    werte_ = neu;
    geschrieben = ausstehend_;
  }
  // Invalid UTF-8 in a text must not make the whole file unwritable.
  const std::string inhalt = neu.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  try {
    schreibeAtomar(datei_, inhalt, 0600);
  } catch (const std::exception&) {
    // The values hold in memory; the next write takes them along.
    return;
  }
  std::lock_guard lock(sperre_);
  for (const auto& [schluessel, wert] : geschrieben) {
    auto it = ausstehend_.find(schluessel);
    if (it != ausstehend_.end() && it->second == wert) ausstehend_.erase(it);
  }
}

void Voreinstellungen::melde(const std::string& schluessel) {
  std::vector<Beobachter> kopie;
  {
    std::lock_guard lock(beobachterSperre_);
    for (auto& [kennung, b] : beobachter_) kopie.push_back(b);
  }
  for (auto& b : kopie) b(schluessel);
}

std::uint64_t Voreinstellungen::beobachte(Beobachter beobachter) {
  std::lock_guard lock(beobachterSperre_);
  auto kennung = naechsteKennung_++;
  beobachter_.emplace(kennung, std::move(beobachter));
  return kennung;
}

void Voreinstellungen::beendeBeobachtung(std::uint64_t kennung) {
  std::lock_guard lock(beobachterSperre_);
  beobachter_.erase(kennung);
}

std::optional<std::filesystem::path> Voreinstellungen::beiseitegelegt() const {
  std::lock_guard lock(sperre_);
  return beiseitegelegt_;
}

std::optional<std::string> Voreinstellungen::verweigert() const {
  std::lock_guard lock(sperre_);
  return verweigert_;
}

}  // namespace mavo::plattform
