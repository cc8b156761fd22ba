// Finding, checking and installing the bundled service.
#include "MavoEinrichtung/Dienstpaket.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "MavoEinrichtung/Fehler.hpp"
#include "MavoEinrichtung/Signatur.hpp"
#include "MavoPlattform/Orte.hpp"

namespace mavo::einrichtung {

namespace detail {
extern const char eingebauterDienstschluessel[];
}

namespace {

namespace fs = std::filesystem;

bool endetAufTxt(std::string_view name) {
  return name.size() >= 4 && name.substr(name.size() - 4) == ".txt";
}

// A name the list may give: one file in the bundle's own folder, other than the list and its signature.
bool istDateiname(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos && name != dienstliste && name != dienstlistensignatur;
}

bool istHash(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The list as `sha256sum` writes it: "<hash>  <name>\n" (or "<hash> *<name>\n") per file. None for any
// other line, a name that is not a plain file name, or a name given twice.
std::optional<Dienstpaket::Liste> leseListe(std::string_view text) {
  Dienstpaket::Liste liste;
  while (!text.empty()) {
    const auto ende = text.find('\n');
    if (ende == std::string_view::npos) return std::nullopt;
    const auto zeile = text.substr(0, ende);
    text.remove_prefix(ende + 1);
    if (zeile.size() < 67 || !istHash(zeile.substr(0, 64)) || zeile[64] != ' ' ||
        (zeile[65] != ' ' && zeile[65] != '*'))
      return std::nullopt;
    const auto name = zeile.substr(66);
    if (!istDateiname(name) || !liste.emplace(std::string(name), std::string(zeile.substr(0, 64))).second)
      return std::nullopt;
  }
  return liste;
}

// An open file, closed at the end of the scope.
struct Offen {
  int fd;
  explicit Offen(const fs::path& pfad) : fd(::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  ~Offen() {
    if (fd >= 0) ::close(fd);
  }
  Offen(const Offen&) = delete;
  Offen& operator=(const Offen&) = delete;
  // Open and a regular file (never waits on a pipe or a device); `st` gets its status.
  bool istDatei(struct stat& st) const { return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode); }
};

std::runtime_error lesefehler(const fs::path& pfad, int nummer) {
  return std::runtime_error("Die Datei „" + pfad.string() + "“ konnte nicht gelesen werden" +
                            (nummer ? ": " + std::system_category().message(nummer) : std::string()) + ".");
}

std::optional<std::string> sha256Von(const fs::path& pfad) {
  Offen datei(pfad);
  struct stat st {};
  if (!datei.istDatei(st)) return std::nullopt;
  return sha256VonDatei(datei.fd);
}

}  // namespace

Dienstpaket::Dienstpaket(std::optional<fs::path> ordner, std::string schluesselPem)
    : ordner_(std::move(ordner)), schluessel_(std::move(schluesselPem)) {}

std::optional<fs::path> Dienstpaket::beiliegenderOrdner() {
  const auto programm = plattform::programmdatei();
  if (!programm) return std::nullopt;
  return plattform::beiliegenderOrdner(*programm, fs::path("lib") / "mavo-pro" / "dienst");
}

std::string_view Dienstpaket::eingebauterSchluessel() {
  return detail::eingebauterDienstschluessel;
}

std::optional<std::string> Dienstpaket::liesProgramm() const {
  if (!ordner_) return std::nullopt;
  const auto pfad = *ordner_ / dienstprogramm;
  std::error_code fehler;
  if (!fs::is_regular_file(pfad, fehler)) return std::nullopt;
  return plattform::liesGanz(pfad);
}

Dienstpaket::Liste Dienstpaket::pruefe() const {
  std::error_code fehler;
  if (!ordner_ || !fs::is_regular_file(*ordner_ / dienstprogramm, fehler)) throw Fehler::programmFehlt();

  const auto text = plattform::liesGanz(*ordner_ / dienstliste);
  const auto signatur = plattform::liesGanz(*ordner_ / dienstlistensignatur);
  if (!text || !signatur || !istGueltigSigniert(*text, *signatur, schluessel_)) throw Fehler::nichtSigniert();
  auto liste = leseListe(*text);
  if (!liste || !liste->contains(dienstprogramm)) throw Fehler::nichtSigniert();

  // Nothing in the bundle that the list does not cover.
  fs::directory_iterator eintrag(*ordner_, fehler);
  for (; !fehler && eintrag != fs::directory_iterator(); eintrag.increment(fehler)) {
    const auto name = eintrag->path().filename().string();
    if (name != dienstliste && name != dienstlistensignatur && !liste->contains(name))
      throw Fehler::nichtSigniert();
  }
  if (fehler) throw Fehler::nichtSigniert();
  for (const auto& [name, hash] : *liste)
    if (sha256Von(*ordner_ / name) != hash) throw Fehler::nichtSigniert();
  return std::move(*liste);
}

void Dienstpaket::kopiere(std::string_view name, const Liste& liste, const fs::path& ziel, bool ausfuehrbar) const {
  const auto quelle = *ordner_ / name;
  Offen datei(quelle);
  struct stat st {};
  if (!datei.istDatei(st)) throw lesefehler(quelle, datei.fd < 0 ? errno : 0);
  std::vector<char> puffer(std::size_t{1} << 20);
  const auto& erwartet = liste.find(name)->second;
  plattform::schreibeAtomar(
      ziel,
      [&]() -> std::string_view {
        for (;;) {
          const ssize_t n = ::read(datei.fd, puffer.data(), puffer.size());
          if (n >= 0) return {puffer.data(), static_cast<std::size_t>(n)};
          if (const int nummer = errno; nummer != EINTR) throw lesefehler(quelle, nummer);
        }
      },
      ausfuehrbar ? 0755 : (st.st_mode & 0777), ausfuehrbar,
      // What takes the installed file's place is what was written, checked once more.
      [&](int kopie) {
        if (sha256VonDatei(kopie) != erwartet) throw Fehler::nichtSigniert();
      });
}

void Dienstpaket::legeAb(const Dienstorte& orte) const {
  const auto liste = pruefe();
  // MavoPro/bin and MavoPro: the service's program, its access-state file and its logs.
  legeOrdnerAn(orte.installOrdner, 2);
  legeOrdnerAn(orte.logOrdner, 1);
  kopiere(dienstprogramm, liste, orte.programm, true);
  for (std::string_view name : begleitdateien) {
    if (!liste.contains(name)) continue;
    try {
      kopiere(name, liste, orte.installOrdner / name, !endetAufTxt(name));
    } catch (const Fehler&) {
      throw;
    } catch (...) {
      // A companion that cannot be copied leaves the one installed before.
    }
  }
}

}  // namespace mavo::einrichtung
