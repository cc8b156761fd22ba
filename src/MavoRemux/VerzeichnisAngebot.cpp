// The folder offer: a path is checked against the folder before anything is opened; files are read on demand.
#include "MavoRemux/VerzeichnisAngebot.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

namespace mavo::remux {

namespace {

// The one refusal used throughout: a malformed path, a missing file, a link leading out and a
// directory all get the same 404.
Ortsdienst::Antwort nichtDa() {
  Ortsdienst::Antwort a;
  a.status = 404;
  a.inhaltstyp = "text/plain";
  return a;
}

bool sichererPfad(const std::string& pfad) {
  if (pfad.empty() || pfad.front() == '/' || pfad.find('\0') != std::string::npos) return false;
  // Matches anywhere in the text, so a name such as "a..b.mp4" is turned away along with real ".."
  // components.
  if (pfad.find("..") != std::string::npos) return false;
  std::size_t anfang = 0;
  while (true) {
    auto p = pfad.find('/', anfang);
    auto teil =
        std::string_view(pfad).substr(anfang, p == std::string::npos ? std::string::npos : p - anfang);
    // An empty component comes from "a//b" or from a trailing slash as in "a/"; both are refused.
    if (teil.empty() || teil == ".") return false;
    if (p == std::string::npos) return true;
    anfang = p + 1;
  }
}

// Compares whole components of two resolved paths: "/a/bc/x" is not inside "/a/b", although the
// text begins alike. The folder itself does not count as inside.
bool liegtIn(const std::filesystem::path& innen, const std::filesystem::path& ordner) {
  auto [o, i] = std::mismatch(ordner.begin(), ordner.end(), innen.begin(), innen.end());
  return o == ordner.end() && i != innen.end();
}

std::string inhaltstyp(const std::string& pfad) {
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the name.
  auto name = pfad.substr(pfad.rfind('/') + 1);
  auto punkt = name.rfind('.');
  auto endung = punkt == std::string::npos || punkt == 0 ? std::string() : name.substr(punkt + 1);
  if (endung == "m3u8") return "application/vnd.apple.mpegurl";
  if (endung == "m4s") return "video/iso.segment";
  return "video/mp4";
}

// An open file shared by the pieces of one answer, so a streamed body reads the file that was checked.
struct OffeneDatei {
  int fd;
  explicit OffeneDatei(int f) : fd(f) {}
  ~OffeneDatei() { ::close(fd); }
  OffeneDatei(const OffeneDatei&) = delete;
  OffeneDatei& operator=(const OffeneDatei&) = delete;

  // Reads the half-open range from `von` up to but excluding `bis`. pread leaves the shared file
  // offset alone, so pieces can be read in any order. The result is shorter than asked when the
  // file ends early.
  Bytes lies(std::uint64_t von, std::uint64_t bis) const {
    std::vector<std::uint8_t> puffer(bis > von ? bis - von : 0);
    std::size_t gelesen = 0;
    while (gelesen < puffer.size()) {
      auto n =
          ::pread(fd, puffer.data() + gelesen, puffer.size() - gelesen, static_cast<off_t>(von + gelesen));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::system_error(errno, std::generic_category(), "Lesen");
      if (n == 0) break;
      gelesen += static_cast<std::size_t>(n);
    }
    puffer.resize(gelesen);
    return Bytes(std::move(puffer));
  }
};

}  // namespace

Ortsdienst::Antwort VerzeichnisAngebot::antwort(const std::string& pfad,
                                                std::optional<Ortsdienst::Bereich> bereich) {
  if (!sichererPfad(pfad)) return nichtDa();
  std::error_code ec;
  // Resolved on each call, because liegtIn needs both sides free of links; a folder that cannot be
  // resolved gives 404.
  auto ordner = std::filesystem::canonical(ordner_, ec);
  if (ec) return nichtDa();
  auto ziel = std::filesystem::canonical(ordner / pfad, ec);
  // Links may point anywhere; only what resolves inside the folder is served.
  if (ec || !liegtIn(ziel, ordner)) return nichtDa();

  // `ziel` was already resolved, so a link as its last component must have appeared since;
  // O_NOFOLLOW then fails with ELOOP, answered as 404.
  int fd = ::open(ziel.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return nichtDa();
    throw std::system_error(errno, std::generic_category(), "Öffnen von " + pfad);
  }
  // From here the descriptor has an owner, so the returns and throws below close it.
  auto datei = std::make_shared<OffeneDatei>(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw std::system_error(errno, std::generic_category(), "Lesen von " + pfad);
  // A directory can also be opened read-only, so it is sorted out here.
  if (!S_ISREG(info.st_mode)) return nichtDa();

  // Each copy of the reader shares the open file, which closes when the last one goes.
  Leser lies = [datei](std::uint64_t von, std::uint64_t bis) { return datei->lies(von, bis); };
  return ausschnitt(static_cast<std::uint64_t>(info.st_size), lies, bereich, inhaltstyp(pfad));
}

}  // namespace mavo::remux
