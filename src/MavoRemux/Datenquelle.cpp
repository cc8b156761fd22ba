// Local-file and in-memory byte sources, and the buffered reader.
#include "MavoRemux/Datenquelle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>

namespace mavo::remux {

namespace {

std::system_error systemFehler(const std::string& was, const std::filesystem::path& pfad) {
  return std::system_error(errno, std::generic_category(), was + " " + pfad.string());
}

}  // namespace

DateiQuelle::DateiQuelle(std::filesystem::path url) : url_(std::move(url)) {
  fd_ = ::open(url_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw systemFehler("open", url_);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    auto f = systemFehler("fstat", url_);
    ::close(fd_);
    throw f;
  }
  groesse_ = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

DateiQuelle::~DateiQuelle() {
  if (fd_ >= 0) ::close(fd_);
}

Bytes DateiQuelle::lies(std::uint64_t von, std::uint64_t laenge) const {
  // Bounded by the size taken at opening, so a huge request never becomes a huge allocation; a file that
  // shrank since gives a short read.
  if (laenge == 0 || von >= groesse_) return {};
  const std::uint64_t n = std::min(laenge, groesse_ - von);
  std::uint8_t* ziel = nullptr;
  Bytes daten = Bytes::ausVorrat(static_cast<std::size_t>(n), ziel);
  std::size_t gelesen = 0;
  while (gelesen < n) {
    ssize_t r = ::pread(fd_, ziel + gelesen, static_cast<std::size_t>(n) - gelesen,
                        static_cast<off_t>(von + gelesen));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw systemFehler("read", url_);
    }
    if (r == 0) break;
    gelesen += static_cast<std::size_t>(r);
  }
  return daten.teil(0, gelesen);
}

std::optional<Bytes> DateiQuelle::liesSofort(std::uint64_t von, std::uint64_t laenge) const {
  if (laenge == 0 || von >= groesse_) return Bytes();
  const std::uint64_t n = std::min(laenge, groesse_ - von);
  std::uint8_t* ziel = nullptr;
  Bytes daten = Bytes::neu(static_cast<std::size_t>(n), ziel);
  iovec teil{ziel, static_cast<std::size_t>(n)};
  // One call: a short read here may only mean that the rest is not cached, so it counts as nothing.
  ssize_t r = ::preadv2(fd_, &teil, 1, static_cast<off_t>(von), RWF_NOWAIT);
  if (r < 0 || static_cast<std::uint64_t>(r) != n) return std::nullopt;
  return daten;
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
