// The interface every media source implements, the film files it finds, the rules for which files count as
// films and as their subtitle side files, and one found file as a byte source of the container readers.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "MavoQuellen/Eignung.hpp"
#include "MavoRemux/Bytes.hpp"
#include "MavoRemux/Datenquelle.hpp"

namespace mavo::quellen {

// A half-open byte range [von, bis).
struct Bereich {
  std::uint64_t von = 0;
  std::uint64_t bis = 0;
  bool operator==(const Bereich&) const = default;
};

// A film file found on a source. Its identity is `pfad`.
struct Fund {
  using Zeitpunkt = std::chrono::system_clock::time_point;

  std::string pfad;       // the file's key on its source, handed back to Quelle::daten unchanged
  std::string name;       // the file name as shown
  std::string behaelter;  // the container, written as an extension ("mkv")
  std::uint64_t groesse = 0;
  std::optional<Zeitpunkt> geaendert;
  Eignung eignung = Eignung::ungeprueft();

  // Without `behaelter`: the lower-cased extension of `name` (empty without one). Without `eignung`: the
  // verdict by that extension alone. What is passed is kept as passed, case included.
  Fund(std::string pfad, std::string name, std::optional<std::string> behaelter, std::uint64_t groesse,
       std::optional<Zeitpunkt> geaendert = std::nullopt, std::optional<Eignung> eignung = std::nullopt);

  const std::string& id() const { return pfad; }
  bool operator==(const Fund&) const = default;
};

// The extensions a source lists as films. Wider than the containers that may play: a "ts" or "webm" file is
// listed, and carries the verdict that refuses its container.
const std::set<std::string>& filmendungen();

// Whether `name` is a subtitle side file of the film file `film`: a subtitle extension, and a name that
// begins with the film's name without its extension, both compared lower-cased ("Film.de.srt" for
// "Film.mkv").
bool istNebendatei(std::string_view name, std::string_view film);

class Quellendatei;

// A media source. Calls block and throw the source's own errors (HTTP, file system); calls that take a stop
// token end with the source's cancellation error once it is triggered. Implementations must allow
// concurrent calls from several threads (the packager and a playability check read at the same time).
// A source is shared as std::shared_ptr: quelle() hands out byte sources that keep it alive.
class Quelle : public std::enable_shared_from_this<Quelle> {
 public:
  virtual ~Quelle() = default;

  // The display name.
  virtual std::string name() const = 0;
  // Makes the source ready (connects, logs in); called before it is listed or read.
  virtual void oeffne(std::stop_token halt) = 0;
  // Releases the source; never fails.
  virtual void schliesse() noexcept = 0;
  // Every film file below the folder `pfad`; the empty text is the source's root. A derived class that
  // overrides this adds `using Quelle::filme;` to keep filme() visible.
  virtual std::vector<Fund> filme(const std::string& pfad, std::stop_token halt) = 0;
  // The bytes [bereich.von, bereich.bis) of the file with the key `pfad`; fewer at the end of the file.
  virtual remux::Bytes daten(const std::string& pfad, Bereich bereich, std::stop_token halt) = 0;
  // The subtitle side files of a film. By default none, without asking the source.
  virtual std::vector<Fund> nebendateien(const Fund& fund, std::stop_token halt);

  // The whole source.
  std::vector<Fund> filme(std::stop_token halt = {});
  // The found file as a byte source; reads nothing. The source must be owned by a std::shared_ptr.
  Quellendatei quelle(const Fund& fund);
  // The verdict on a found file. Anything but `ungeprueft` is returned as it is, without a read. Otherwise
  // a repackaged container is opened and judged by its tracks, any other file by its MP4 sample entries.
  // Never fails: whatever goes wrong while judging gives `ungeprueft`.
  Eignung pruefe(const Fund& fund) noexcept;
};

// One found file as a byte source: every read is Quelle::daten of its key, unclamped, uncached, not retried.
// Immutable; copies may read concurrently.
class Quellendatei : public remux::Datenquelle {
 public:
  Quellendatei(std::shared_ptr<Quelle> quelle, std::string pfad, std::uint64_t groesse)
      : quelle_(std::move(quelle)), pfad_(std::move(pfad)), groesse_(groesse) {}

  const std::shared_ptr<Quelle>& quelle() const { return quelle_; }
  const std::string& pfad() const { return pfad_; }
  std::uint64_t groesse() const override { return groesse_; }
  remux::Bytes lies(std::uint64_t von, std::uint64_t laenge) const override;

 private:
  std::shared_ptr<Quelle> quelle_;
  std::string pfad_;
  std::uint64_t groesse_;
};

}  // namespace mavo::quellen
