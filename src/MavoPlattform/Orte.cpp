// XDG base folders and the atomic file write.
#include "MavoPlattform/Orte.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <system_error>
#include <vector>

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

std::string zufallsTeil() {
  static std::atomic<unsigned> zaehler{0};
  thread_local std::mt19937_64 zufall{std::random_device{}()};
  return std::to_string(::getpid()) + "-" + std::to_string(zaehler++) + "-" +
         std::to_string(zufall() % 1000000);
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

void schreibeAtomar(const std::filesystem::path& ziel, std::string_view inhalt, mode_t modus, bool modusGenau) {
  auto ordner = ziel.parent_path();
  if (ordner.empty()) ordner = ".";
  // A dot name keeps half-written files out of listings; O_EXCL keeps two writers apart.
  std::filesystem::path temporaer;
  int fd = -1;
  for (int versuch = 0; versuch < 100 && fd < 0; ++versuch) {
    temporaer = ordner / ("." + ziel.filename().string() + ".tmp-" + zufallsTeil());
    fd = ::open(temporaer.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modus);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw DateiFehler(DateiFehlerArt::anlegen, ziel, errno);

  auto scheitere = [&](DateiFehlerArt art) {
    int fehler = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temporaer.c_str());
    throw DateiFehler(art, ziel, fehler);
  };
  const char* daten = inhalt.data();
  std::size_t rest = inhalt.size();
  while (rest > 0) {
    ssize_t n = ::write(fd, daten, rest);
    if (n < 0) {
      if (errno == EINTR) continue;
      scheitere(DateiFehlerArt::schreiben);
    }
    daten += n;
    rest -= static_cast<std::size_t>(n);
  }
  if (modusGenau && ::fchmod(fd, modus) != 0) scheitere(DateiFehlerArt::schreiben);
  if (::fsync(fd) != 0) scheitere(DateiFehlerArt::schreiben);
  if (::close(fd) != 0) {
    fd = -1;
    scheitere(DateiFehlerArt::schreiben);
  }
  fd = -1;
  if (::rename(temporaer.c_str(), ziel.c_str()) != 0) scheitere(DateiFehlerArt::ersetzen);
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

std::optional<std::string> liesGanz(const std::filesystem::path& pfad) {
  int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string inhalt;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) inhalt.reserve(static_cast<std::size_t>(st.st_size));
  char puffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, puffer, sizeof puffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    inhalt.append(puffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return inhalt;
}

std::optional<std::filesystem::path> programmdatei() {
  std::error_code fehler;
  auto programm = std::filesystem::read_symlink("/proc/self/exe", fehler);
  if (fehler) return std::nullopt;
  return programm;
}

}  // namespace mavo::plattform
