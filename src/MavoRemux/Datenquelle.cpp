// Local-file and in-memory byte sources, and the buffered reader.
#include "MavoRemux/Datenquelle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>

namespace mavo::remux {

namespace {

std::system_error systemFehler(const std::string& was, const std::filesystem::path& pfad) {
  return std::system_error(errno, std::generic_category(), was + " " + pfad.string());
}

// Closes on every path; a failing close after a read changes nothing for the caller.
struct Handle {
  int fd;
  ~Handle() { ::close(fd); }
};

}  // namespace

DateiQuelle::DateiQuelle(std::filesystem::path url) : url_(std::move(url)) {
  struct stat st {};
  if (::stat(url_.c_str(), &st) != 0) throw systemFehler("stat", url_);
  groesse_ = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

Bytes DateiQuelle::lies(std::uint64_t von, std::uint64_t laenge) const {
  int fd = ::open(url_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw systemFehler("open", url_);
  Handle handle{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw systemFehler("fstat", url_);
  // Bounded by what the file holds now, so a huge request never becomes a huge allocation.
  const auto jetzt = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  if (laenge == 0 || von >= jetzt) return {};
  const std::uint64_t n = std::min(laenge, jetzt - von);
  std::vector<std::uint8_t> daten(static_cast<std::size_t>(n));
  std::size_t gelesen = 0;
  while (gelesen < daten.size()) {
    ssize_t r =
        ::pread(fd, daten.data() + gelesen, daten.size() - gelesen, static_cast<off_t>(von + gelesen));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw systemFehler("read", url_);
    }
    if (r == 0) break;
    gelesen += static_cast<std::size_t>(r);
  }
  daten.resize(gelesen);
  return Bytes(std::move(daten));
}

Bytes SpeicherQuelle::lies(std::uint64_t von, std::uint64_t laenge) const {
  const std::uint64_t g = daten_.size();
  const std::uint64_t a = std::min(von, g);
  const std::uint64_t e = laenge > g - a ? g : a + laenge;
  return daten_.teil(static_cast<std::size_t>(a), static_cast<std::size_t>(e));
}

Pufferleser::Pufferleser(const Datenquelle& quelle, std::uint64_t ab, std::uint64_t stueckgroesse)
    : quelle_(quelle), groesse_(quelle.groesse()), stueckgroesse_(stueckgroesse), position_(ab) {}

std::uint64_t Pufferleser::position() const {
  std::lock_guard sperre(mutex_);
  return position_;
}

void Pufferleser::springe(std::uint64_t zu) {
  std::lock_guard sperre(mutex_);
  position_ = std::min(zu, groesse_);
}

void Pufferleser::ueberspringe(std::uint64_t anzahl) {
  std::lock_guard sperre(mutex_);
  position_ = anzahl > groesse_ - std::min(position_, groesse_) ? groesse_ : position_ + anzahl;
}

Bytes Pufferleser::lies(std::int64_t anzahl) {
  std::uint64_t ab;
  {
    std::lock_guard sperre(mutex_);
    ab = position_;
  }
  Bytes daten = bytes(ab, anzahl);
  std::lock_guard sperre(mutex_);
  position_ = ab + daten.size();
  return daten;
}

Bytes Pufferleser::schau(std::int64_t anzahl) {
  std::uint64_t ab;
  {
    std::lock_guard sperre(mutex_);
    ab = position_;
  }
  return bytes(ab, anzahl);
}

Bytes Pufferleser::bytes(std::uint64_t a, std::int64_t anzahl) {
  if (anzahl < 1) return {};
  const auto n = static_cast<std::uint64_t>(anzahl);
  if (a >= groesse_) return {};
  const std::uint64_t e = n > groesse_ - a ? groesse_ : a + n;
  {
    std::lock_guard sperre(mutex_);
    if (a >= pufferanfang_ && pufferanfang_ + puffer_.size() >= e) {
      return puffer_.teil(static_cast<std::size_t>(a - pufferanfang_),
                          static_cast<std::size_t>(e - pufferanfang_));
    }
  }
  const std::uint64_t wunsch = std::max(e - a, stueckgroesse_);
  const std::uint64_t laenge = std::min(wunsch, groesse_ - a);
  Bytes neu = quelle_.lies(a, laenge);  // an error leaves the reader as it was
  Bytes ergebnis = neu.teil(0, static_cast<std::size_t>(e - a));
  std::lock_guard sperre(mutex_);
  puffer_ = std::move(neu);
  pufferanfang_ = a;
  return ergebnis;
}

}  // namespace mavo::remux
