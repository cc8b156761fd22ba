// Atomic whole-file writes: temporary file in the same folder, fsync, rename, fsync of the folder.
#include "MavoModel/AtomarDatei.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

namespace mavo::model {

namespace {

bool schreibeAlles(int fd, std::string_view inhalt) {
  while (!inhalt.empty()) {
    ssize_t n = ::write(fd, inhalt.data(), inhalt.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    inhalt.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string zufallsEndung() {
  static thread_local std::mt19937_64 zufall{std::random_device{}()};
  char puffer[20];
  std::snprintf(puffer, sizeof puffer, "%016llx", static_cast<unsigned long long>(zufall()));
  return puffer;
}

}  // namespace

bool schreibeAtomar(const std::filesystem::path& ziel, std::string_view inhalt) {
  if (!ziel.has_filename()) return false;
  const std::filesystem::path ordner =
      ziel.has_parent_path() ? ziel.parent_path() : std::filesystem::path(".");
  std::filesystem::path temp;
  int fd = -1;
  for (int versuch = 0; versuch < 16 && fd < 0; ++versuch) {
    temp = ordner / ("." + ziel.filename().native() + ".tmp-" + zufallsEndung());
    // O_EXCL: never write through a file or link someone else put there. 0666 so the umask decides, as for
    // any file the user's programs write.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool gut = schreibeAlles(fd, inhalt) && ::fsync(fd) == 0;
  gut = ::close(fd) == 0 && gut;
  if (gut) gut = ::rename(temp.c_str(), ziel.c_str()) == 0;
  if (!gut) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here no longer affects what readers see.
  int dfd = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace mavo::model
