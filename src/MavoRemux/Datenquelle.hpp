// Random-access byte sources (a local file, bytes in memory) and the chunked sequential reader the EBML walk
// reads them through.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "MavoRemux/Bytes.hpp"

namespace mavo::remux {

// A random-access byte source of one file. Reads block and throw the medium's own errors. A read that runs
// past the end yields the bytes up to the end (possibly none); a source may also return fewer bytes than
// asked (a network read), which callers take as the end of what is available there, never as an error.
// Implementations must allow concurrent reads from several threads.
class Datenquelle {
 public:
  virtual ~Datenquelle() = default;
  virtual std::uint64_t groesse() const = 0;
  // Up to `laenge` bytes from offset `von`.
  virtual Bytes lies(std::uint64_t von, std::uint64_t laenge) const = 0;
  // The bytes `lies` would give, when they are at hand without waiting for the medium; otherwise nothing.
  virtual std::optional<Bytes> liesSofort(std::uint64_t von, std::uint64_t laenge) const {
    (void)von;
    (void)laenge;
    return std::nullopt;
  }
  // The open file that holds these bytes at the same offsets, so that a server can have the kernel send
  // them; -1 when there is none. Open as long as the source lives.
  virtual int offeneDatei() const { return -1; }
};

// Another source seen through a counter of the bytes read, so that a scan can keep to its budget. The other
// source must outlive it.
class Lesezaehler : public Datenquelle {
 public:
  explicit Lesezaehler(const Datenquelle& innen) : innen_(innen) {}
  std::uint64_t groesse() const override { return innen_.groesse(); }
  Bytes lies(std::uint64_t von, std::uint64_t laenge) const override {
    Bytes b = innen_.lies(von, laenge);
    gelesen_ += b.size();
    return b;
  }
  std::uint64_t gelesen() const { return gelesen_; }

 private:
  const Datenquelle& innen_;
  mutable std::atomic<std::uint64_t> gelesen_{0};
};

// A local file, opened once and kept open for the value's lifetime: a file renamed or removed meanwhile
// stays readable, and no read pays an open. Reads (pread) may run concurrently; failures are
// std::system_error with the errno of the failing call.
class DateiQuelle : public Datenquelle {
 public:
  // Throws std::system_error when the file cannot be opened; a file without a size counts as 0 bytes.
  explicit DateiQuelle(std::filesystem::path url);
  ~DateiQuelle() override;
  DateiQuelle(const DateiQuelle&) = delete;
  DateiQuelle& operator=(const DateiQuelle&) = delete;
  const std::filesystem::path& url() const { return url_; }
  std::uint64_t groesse() const override { return groesse_; }
  Bytes lies(std::uint64_t von, std::uint64_t laenge) const override;
  // Only what the page cache holds (RWF_NOWAIT): nothing when any of it would need the disk.
  std::optional<Bytes> liesSofort(std::uint64_t von, std::uint64_t laenge) const override;
  int offeneDatei() const override { return fd_; }

 private:
  std::filesystem::path url_;
  int fd_ = -1;
  std::uint64_t groesse_ = 0;
};

// Bytes held in memory; never throws.
class SpeicherQuelle : public Datenquelle {
 public:
  explicit SpeicherQuelle(Bytes daten) : daten_(std::move(daten)) {}
  const Bytes& daten() const { return daten_; }
  std::uint64_t groesse() const override { return daten_.size(); }
  Bytes lies(std::uint64_t von, std::uint64_t laenge) const override;
  std::optional<Bytes> liesSofort(std::uint64_t von, std::uint64_t laenge) const override {
    return lies(von, laenge);
  }

 private:
  Bytes daten_;
};

// Sequential reader over a source with one buffer of at least `stueckgroesse` bytes. A request costs at most
// one source read: a hit slices the buffer; a miss keeps what the buffer holds from the request's start and
// reads only the rest, up to a whole chunk from the request's start (or the request's end when that lies
// further). A request before the buffer's start or past its end reads afresh from the request's start. What
// the buffer holds is never read again, so a sequential walk reads each byte of the source once.
// One reader serves one parse; the mutex only keeps its state consistent, it is never held during a read.
class Pufferleser {
 public:
  static constexpr std::uint64_t standardStueck = 524288;

  // `quelle` must outlive the reader. `ab` is not clamped to the size.
  explicit Pufferleser(const Datenquelle& quelle, std::uint64_t ab = 0,
                       std::uint64_t stueckgroesse = standardStueck);

  std::uint64_t groesse() const { return groesse_; }
  std::uint64_t position() const;
  bool amEnde() const { return position() >= groesse_; }

  void springe(std::uint64_t zu);
  void ueberspringe(std::uint64_t anzahl);
  // `anzahl` bytes at the position (fewer at the end); the position moves on by what was returned.
  Bytes lies(std::int64_t anzahl);
  // The same bytes as lies() without moving.
  Bytes schau(std::int64_t anzahl);

 private:
  Bytes bytes(std::uint64_t ab, std::int64_t anzahl);

  const Datenquelle& quelle_;
  const std::uint64_t groesse_;
  const std::uint64_t stueckgroesse_;
  mutable std::mutex mutex_;
  // The bytes held from pufferanfang_ on, as the reads gave them (a request across two reads is copied).
  Bytefolge puffer_;
  std::uint64_t pufferanfang_ = 0;
  std::uint64_t position_ = 0;
};

}  // namespace mavo::remux
