// XDG base folders and the atomic file write.
#include "MavoPlattform/Orte.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

#include "MavoPlattform/Zeichenkette.hpp"

namespace mavo::plattform {

namespace {

std::optional<std::filesystem::path> absoluterWert(const Umgebung& umgebung, const std::string& name) {
  auto wert = umgebung(name);
  // The base-directory rules treat empty and relative values as unset.
  if (!wert || wert->empty() || (*wert)[0] != '/') return std::nullopt;
  return std::filesystem::path(*wert);
}

std::filesystem::path xdgOrdner(const Umgebung& umgebung, const std::string& name, const char* vorgabe) {
  if (auto wert = absoluterWert(umgebung, name)) return *wert;
  return heimordner(umgebung) / vorgabe;
}

std::string dateiFehlerText(DateiFehlerArt art, const std::filesystem::path& pfad, int fehlernummer) {
  std::string text;
  switch (art) {
    case DateiFehlerArt::anlegen:
      text = "Die Datei „" + pfad.string() + "“ konnte nicht angelegt werden";
      break;
    case DateiFehlerArt::schreiben:
      text = "Die Datei „" + pfad.string() + "“ konnte nicht geschrieben werden";
      break;
    case DateiFehlerArt::ersetzen:
      text = "Die Datei „" + pfad.string() + "“ konnte nicht ersetzt werden";
      break;
  }
  if (fehlernummer != 0) text += ": " + std::system_category().message(fehlernummer);
  return text + ".";
}

constexpr std::string_view temporaerMarke = ".mavotmp-";

// The pid namespace this process lives in: a process id only names a process inside its own namespace.
std::uint64_t pidNamensraum() {
  static const std::uint64_t raum = [] {
    struct stat st {};
    return ::stat("/proc/self/ns/pid", &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
  }();
  return raum;
}

std::string zufallsTeil() {
  static std::atomic<unsigned> zaehler{0};
  thread_local std::mt19937_64 zufall{std::random_device{}()};
  return std::to_string(pidNamensraum()) + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(zaehler++) + "-" + std::to_string(zufall() % 1000000);
}

// Namespace and process id of one of our temporary file names.
struct Schreiber {
  std::uint64_t raum = 0;
  pid_t pid = 0;
};

std::optional<Schreiber> schreiberVon(std::string_view name) {
  if (!name.starts_with('.')) return std::nullopt;
  const auto marke = name.rfind(temporaerMarke);
  if (marke == std::string_view::npos || marke < 2) return std::nullopt;
  const auto teile = stuecke(name.substr(marke + temporaerMarke.size()), '-');
  if (teile.size() != 4) return std::nullopt;
  std::uint64_t werte[4]{};
  for (std::size_t i = 0; i < 4; ++i) {
    auto [ende, fehler] = std::from_chars(teile[i].data(), teile[i].data() + teile[i].size(), werte[i]);
    if (fehler != std::errc() || ende != teile[i].data() + teile[i].size()) return std::nullopt;
  }
  if (werte[1] == 0 || werte[1] > static_cast<std::uint64_t>(INT32_MAX)) return std::nullopt;
  return Schreiber{werte[0], static_cast<pid_t>(werte[1])};
}

// Whether the writer named in a temporary file's name is known to be gone: a process of our pid namespace
// that no longer exists. A process id of another namespace says nothing here.
bool schreiberFort(const Schreiber& s) {
  if (s.raum != pidNamensraum() || pidNamensraum() == 0 || s.pid == ::getpid()) return false;
  return ::kill(s.pid, 0) != 0 && errno == ESRCH;
}

// Whether a writer holds the file locked, that is, writes it still.
bool gesperrt(int ordnerFd, const char* name) {
  const int fd = ::openat(ordnerFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool belegt = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return belegt;
}

// A file unchanged for this long whose writer holds no lock on it is a leftover even when a process of the
// writer's id lives (a reused id, or a writer of another pid namespace).
constexpr auto ruhezeit = std::chrono::minutes(1);

void raeumeAufJetzt(const std::filesystem::path& ordner) {
  const int ordnerFd = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (ordnerFd < 0) return;
  // Nothing of ours lies in another user's folder: what is named like it there is not ours to remove.
  struct stat eigner {};
  DIR* verzeichnis = nullptr;
  if (::fstat(ordnerFd, &eigner) != 0 || eigner.st_uid != ::geteuid() ||
      !(verzeichnis = ::fdopendir(ordnerFd))) {
    ::close(ordnerFd);
    return;
  }
  const int fd = ::dirfd(verzeichnis);
  const auto jetzt = std::chrono::system_clock::now();
  while (const dirent* e = ::readdir(verzeichnis)) {
    const std::string_view name = e->d_name;
    const auto schreiber = schreiberVon(name);
    if (!schreiber) continue;
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto geaendert =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    // A file just made may not carry its writer's lock yet: only its age or its writer's end tells then.
    const bool uebrig =
        schreiberFort(*schreiber) || (jetzt - geaendert > ruhezeit && !gesperrt(fd, e->d_name));
    if (uebrig) ::unlinkat(fd, e->d_name, 0);
  }
  ::closedir(verzeichnis);
}

// Notes a cleanup of `ordner` now; with `nurWennFaellig`, only if the folder's last one in this process is a
// minute ago or more, and says whether it noted one. A folder that takes many files (the artwork of a
// catalogue) is so not read again for every write, nor right after it was cleaned on opening.
bool vermerkeAufraeumen(const std::filesystem::path& ordner, bool nurWennFaellig) {
  using Uhr = std::chrono::steady_clock;
  constexpr auto abstand = std::chrono::minutes(1);
  static std::mutex sperre;
  static std::map<std::string, Uhr::time_point> zuletzt;
  std::lock_guard lock(sperre);
  const auto jetzt = Uhr::now();
  auto [it, neu] = zuletzt.try_emplace(ordner.string(), jetzt);
  if (!neu) {
    if (nurWennFaellig && jetzt - it->second < abstand) return false;
    it->second = jetzt;
  }
  // Folders of long-gone writes are forgotten now and then, so the table stays small.
  if (zuletzt.size() > 256) std::erase_if(zuletzt, [&](const auto& e) { return jetzt - e.second >= abstand; });
  return true;
}

// The process's file mode creation mask, read without changing it where the kernel tells it.
mode_t umaske() {
  std::string status;
  if (liesGanz("/proc/self/status", status) == Lesestand::gelesen) {
    const auto stelle = status.find("\nUmask:");
    if (stelle != std::string::npos) {
      const char* anfang = status.data() + stelle + 7;
      const char* ende = status.data() + status.size();
      while (anfang < ende && (*anfang == ' ' || *anfang == '\t')) ++anfang;
      unsigned wert = 0;
      if (auto [bis, fehler] = std::from_chars(anfang, ende, wert, 8); fehler == std::errc())
        return wert & 0777;
    }
  }
  static std::mutex sperre;
  std::lock_guard lock(sperre);
  const mode_t maske = ::umask(0077);
  ::umask(maske);
  return maske;
}

}  // namespace

DateiFehler::DateiFehler(DateiFehlerArt art, const std::filesystem::path& pfad, int fehlernummer)
    : std::runtime_error(dateiFehlerText(art, pfad, fehlernummer)), art_(art), fehlernummer_(fehlernummer) {}

std::filesystem::path heimordner(const Umgebung& umgebung) {
  if (auto wert = absoluterWert(umgebung, "HOME")) return *wert;
  std::vector<char> puffer(16384);
  passwd eintrag{};
  passwd* gefunden = nullptr;
  if (::getpwuid_r(::getuid(), &eintrag, puffer.data(), puffer.size(), &gefunden) == 0 && gefunden &&
      gefunden->pw_dir && gefunden->pw_dir[0] == '/')
    return gefunden->pw_dir;
  return "/";
}

std::filesystem::path datenordner(const Umgebung& u) {
  return xdgOrdner(u, "XDG_DATA_HOME", ".local/share");
}
std::filesystem::path cacheordner(const Umgebung& u) {
  return xdgOrdner(u, "XDG_CACHE_HOME", ".cache");
}
std::filesystem::path konfigordner(const Umgebung& u) {
  return xdgOrdner(u, "XDG_CONFIG_HOME", ".config");
}
std::filesystem::path zustandsordner(const Umgebung& u) {
  return xdgOrdner(u, "XDG_STATE_HOME", ".local/state");
}

FremderOrdner::FremderOrdner(const std::filesystem::path& ordner)
    : std::runtime_error("Der Ordner „" + ordner.string() +
                         "“ gehört einem anderen Benutzer. Darin wird nichts gelesen oder gespeichert."),
      ordner_(ordner) {}

namespace {

// What pruefeEigenenOrdner returns besides an open folder.
constexpr int ueberVerweis = -1;  // a link of this user to a folder of theirs: its mode stays
constexpr int ungeoeffnet = -2;   // a folder of this user that it may not open for reading

// One of the program's own folders at `weg` that exists: a folder of this user, or a link of this user to
// one; else FremderOrdner. A link of this user may lead where the user likes, as long as the folder there is
// theirs. Returns the open folder (not through a link) when it may get mode 0700, else one of the two
// values above, or -1 with the failure.
int pruefeEigenenOrdner(const std::filesystem::path& weg, std::error_code& fehler) {
  const uid_t ich = ::geteuid();
  struct stat st {};
  if (::lstat(weg.c_str(), &st) != 0) {
    fehler = {errno, std::system_category()};
    return -1;
  }
  if (S_ISLNK(st.st_mode)) {
    if (st.st_uid != ich) throw FremderOrdner(weg);
    struct stat ziel {};
    if (::stat(weg.c_str(), &ziel) != 0) {
      fehler = {errno, std::system_category()};
      return -1;
    }
    if (!S_ISDIR(ziel.st_mode)) {
      fehler = std::make_error_code(std::errc::not_a_directory);
      return -1;
    }
    if (ziel.st_uid != ich) throw FremderOrdner(weg);
    return ueberVerweis;
  }
  if (!S_ISDIR(st.st_mode)) {
    fehler = std::make_error_code(std::errc::not_a_directory);
    return -1;
  }
  // Opened without following a link, and judged by what was opened: what is changed is what was judged.
  const int fd = ::open(weg.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) {
    if (st.st_uid != ich) throw FremderOrdner(weg);
    return ungeoeffnet;
  }
  if (fd < 0) {
    fehler = {errno, std::system_category()};
    return -1;
  }
  if (::fstat(fd, &st) != 0 || st.st_uid != ich) {
    ::close(fd);
    throw FremderOrdner(weg);
  }
  return fd;
}

// The folders of `ordner` and from which of them on they are the program's own.
std::vector<std::filesystem::path> stufen(const std::filesystem::path& ordner, int eigeneEbenen,
                                          std::ptrdiff_t& ersterEigener) {
  std::vector<std::filesystem::path> wege;
  std::filesystem::path weg;
  for (const auto& teil : ordner) {
    if (teil.empty()) continue;
    weg /= teil;
    wege.push_back(weg);
  }
  ersterEigener = static_cast<std::ptrdiff_t>(wege.size()) - eigeneEbenen;
  return wege;
}

}  // namespace

void pruefeEigeneOrdner(const std::filesystem::path& ordner, int eigeneEbenen) {
  std::ptrdiff_t ersterEigener = 0;
  const auto wege = stufen(ordner, eigeneEbenen, ersterEigener);
  for (auto i = std::max<std::ptrdiff_t>(ersterEigener, 0); i < static_cast<std::ptrdiff_t>(wege.size());
       ++i) {
    std::error_code fehler;
    const int fd = pruefeEigenenOrdner(wege[static_cast<std::size_t>(i)], fehler);
    if (fd >= 0) ::close(fd);
    // What is not there yet is made by this user; what cannot be looked at is no refusal either.
    if (fehler) return;
  }
}

std::error_code legePrivatenOrdnerAn(const std::filesystem::path& ordner, int eigeneEbenen) {
  std::ptrdiff_t ersterEigener = 0;
  const auto wege = stufen(ordner, eigeneEbenen, ersterEigener);
  for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(wege.size()); ++i) {
    const auto& weg = wege[static_cast<std::size_t>(i)];
    if (::mkdir(weg.c_str(), 0700) == 0) {
      // Exactly 0700, whatever the umask takes away.
      if (::chmod(weg.c_str(), 0700) != 0) return {errno, std::system_category()};
      continue;
    }
    if (errno != EEXIST) return {errno, std::system_category()};
    if (i >= ersterEigener) {
      std::error_code fehler;
      const int fd = pruefeEigenenOrdner(weg, fehler);
      if (fehler) return fehler;
      if (fd == ueberVerweis) continue;
      // A folder of its own that it may not even read, as the user left it: set by its name.
      if (fd == ungeoeffnet) {
        if (::chmod(weg.c_str(), 0700) != 0) return {errno, std::system_category()};
        continue;
      }
      struct stat st {};
      const bool gesetzt = ::fstat(fd, &st) == 0 && ((st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
      const int nummer = errno;
      ::close(fd);
      if (!gesetzt) return {nummer, std::system_category()};
      continue;
    }
    struct stat st {};
    if (::stat(weg.c_str(), &st) != 0) return {errno, std::system_category()};
    if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  }
  return {};
}

bool istTemporaereDatei(std::string_view name) {
  return schreiberVon(name).has_value();
}

void raeumeAuf(const std::filesystem::path& ordner) {
  vermerkeAufraeumen(ordner, false);
  raeumeAufJetzt(ordner);
}

void schreibeAtomar(const std::filesystem::path& ziel, std::string_view inhalt, mode_t modus, bool modusGenau,
                    bool dauerhaft) {
  bool gegeben = false;
  schreibeAtomar(
      ziel,
      [&]() -> std::string_view {
        if (gegeben) return {};
        gegeben = true;
        return inhalt;
      },
      modus, modusGenau, {}, dauerhaft);
}

void schreibeAtomar(const std::filesystem::path& ziel, const std::function<std::string_view()>& naechstes,
                    mode_t modus, bool modusGenau, const std::function<void(int fd)>& pruefeKopie,
                    bool dauerhaft) {
  auto ordner = ziel.parent_path();
  if (ordner.empty()) ordner = ".";
  if (vermerkeAufraeumen(ordner, true)) raeumeAufJetzt(ordner);
  // A dot name keeps half-written files out of listings; O_EXCL keeps two writers apart. Mode 0600 until
  // the content is complete: a partial copy of a program is never executable.
  std::filesystem::path temporaer;
  int fd = -1;
  for (int versuch = 0; versuch < 100 && fd < 0; ++versuch) {
    temporaer = ordner / ("." + ziel.filename().string() + std::string(temporaerMarke) + zufallsTeil());
    fd = ::open(temporaer.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw DateiFehler(DateiFehlerArt::anlegen, ziel, errno);
  // Tells a cleanup in this or another process that the file is being written. Where the file system
  // takes no locks, the writer's process id and the file's age tell it.
  ::flock(fd, LOCK_EX | LOCK_NB);

  // For a failure outside: the temporary file goes, the exception passes on.
  auto verwirf = [&] {
    ::close(fd);
    ::unlink(temporaer.c_str());
  };
  auto scheitere = [&](DateiFehlerArt art) {
    int fehler = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temporaer.c_str());
    throw DateiFehler(art, ziel, fehler);
  };
  for (;;) {
    std::string_view stueck;
    try {
      stueck = naechstes();
    } catch (...) {
      verwirf();
      throw;
    }
    if (stueck.empty()) break;
    const char* daten = stueck.data();
    std::size_t rest = stueck.size();
    while (rest > 0) {
      ssize_t n = ::write(fd, daten, rest);
      if (n < 0) {
        if (errno == EINTR) continue;
        scheitere(DateiFehlerArt::schreiben);
      }
      daten += n;
      rest -= static_cast<std::size_t>(n);
    }
  }
  if (pruefeKopie) {
    try {
      pruefeKopie(fd);
    } catch (...) {
      verwirf();
      throw;
    }
  }
  if (::fchmod(fd, modusGenau ? modus : (modus & ~umaske())) != 0) scheitere(DateiFehlerArt::schreiben);
  if (dauerhaft && ::fsync(fd) != 0) scheitere(DateiFehlerArt::schreiben);
  // The lock stays until the file has its name: a second descriptor keeps it over the close, whose error
  // still counts.
  const int halter = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  auto lass = [&] {
    const int fehler = errno;
    if (halter >= 0) ::close(halter);
    errno = fehler;
  };
  if (::close(fd) != 0) {
    fd = -1;
    lass();
    scheitere(DateiFehlerArt::schreiben);
  }
  fd = -1;
  const bool umbenannt = ::rename(temporaer.c_str(), ziel.c_str()) == 0;
  lass();
  if (!umbenannt) scheitere(DateiFehlerArt::ersetzen);
  if (!dauerhaft) return;
  // The rename itself only lasts once the folder's entry is on disk.
  int ordnerFd = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (ordnerFd >= 0) {
    ::fsync(ordnerFd);
    ::close(ordnerFd);
  }
}

std::optional<std::filesystem::path> beiliegenderOrdner(const std::filesystem::path& programm,
                                                        const std::filesystem::path& relativ) {
  std::error_code fehler;
  std::filesystem::path stufe = programm.parent_path();
  for (int i = 0; i < 3 && !stufe.empty(); ++i) {
    const auto kandidat = stufe / relativ;
    if (std::filesystem::is_directory(kandidat, fehler)) return kandidat;
    if (stufe == stufe.parent_path()) break;
    stufe = stufe.parent_path();
  }
  return std::nullopt;
}

Lesestand liesGanz(const std::filesystem::path& pfad, std::string& inhalt) {
  int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Lesestand::fehlt : Lesestand::unlesbar;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) inhalt.reserve(static_cast<std::size_t>(st.st_size));
  char puffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, puffer, sizeof puffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return Lesestand::unlesbar;
    }
    if (n == 0) break;
    inhalt.append(puffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return Lesestand::gelesen;
}

std::optional<std::string> liesGanz(const std::filesystem::path& pfad) {
  std::string inhalt;
  if (liesGanz(pfad, inhalt) != Lesestand::gelesen) return std::nullopt;
  return inhalt;
}

std::optional<std::filesystem::path> programmdatei() {
  std::error_code fehler;
  auto programm = std::filesystem::read_symlink("/proc/self/exe", fehler);
  if (fehler) return std::nullopt;
  return programm;
}

}  // namespace mavo::plattform
