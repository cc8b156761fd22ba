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

// The runs of `folge` from `von` on, sharing their storage.
Bytefolge abStelle(const Bytefolge& folge, std::uint64_t von) {
  Bytefolge rest;
  std::uint64_t anfang = 0;
  for (const auto& teil : folge.teile()) {
    const std::uint64_t ende = anfang + teil.size();
    if (ende > von) rest.haenge(teil.ab(static_cast<std::size_t>(von > anfang ? von - anfang : 0)));
    anfang = ende;
  }
  return rest;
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
  // What the buffer holds from the request's start on; only the rest is asked of the source.
  Bytefolge gehalten;
  {
    std::lock_guard sperre(mutex_);
    if (a >= pufferanfang_ && a - pufferanfang_ < puffer_.groesse()) {
      if (e - pufferanfang_ <= puffer_.groesse()) return puffer_.lies(a - pufferanfang_, e - pufferanfang_);
      gehalten = abStelle(puffer_, a - pufferanfang_);
    }
  }
  const std::uint64_t von = a + gehalten.groesse();
  const std::uint64_t stueckende = stueckgroesse_ > groesse_ - a ? groesse_ : a + stueckgroesse_;
  Bytes neu = quelle_.lies(von, std::max(e, stueckende) - von);  // an error leaves the reader as it was
  gehalten.haenge(std::move(neu));
  Bytes ergebnis = gehalten.lies(0, e - a);
  if (gehalten.teile().size() > 1 && e - a > gehalten.teile().front().size()) {
    // Copied out of the held bytes and the new read: the copy stands for them in the buffer, so that their
    // storage is not kept beside it.
    Bytefolge rest = abStelle(gehalten, e - a);
    gehalten = Bytefolge();
    gehalten.haenge(ergebnis);
    for (const auto& teil : rest.teile()) gehalten.haenge(teil);
  }
  std::lock_guard sperre(mutex_);
  puffer_ = std::move(gehalten);
  pufferanfang_ = a;
  return ergebnis;
}

}  // namespace mavo::remux
