// The bridge from the on-device catalogue to the loopback server: a source's file offered for playback
// (repackaged to HLS or passed through) and a catalogue's artwork folder offered to the windows.
#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MavoQuellen/Geraetekatalog.hpp"
#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/Ortsdienst.hpp"
#include "MavoRemux/UmpackAngebot.hpp"

namespace mavo::quellen {

// Posters, backdrops and stills of one catalogue's artwork folder under "artwork/movie/ID[/backdrop]",
// "artwork/series/KEY[/backdrop]" and "artwork/episode/KEY/SEASON/EPISODE". Anything else, and any
// path with a "." or ".." part or a key holding "..", is 404. Each request reads the file anew.
class ArtworkAngebot : public remux::Ortsdienst::Angebot {
 public:
  explicit ArtworkAngebot(std::filesystem::path ordner) : ordner_(std::move(ordner)) {}
  const std::filesystem::path& ordner() const { return ordner_; }

  // Never throws.
  remux::Ortsdienst::Antwort antwort(const std::string& pfad,
                                     std::optional<remux::Ortsdienst::Bereich> bereich) override;

  // The artwork file name a request path names, or nothing.
  static std::optional<std::string> dateiname(const std::string& pfad);

 private:
  const std::filesystem::path ordner_;
};

// Starts the loopback server on first use and files offers on it. Offers of a named file are counted and
// withdrawn when their last use ends; the others stay. Thread-safe.
class Ortsbruecke {
 public:
  // How the server is started; the program's bridge calls Ortsdienst::starte().
  using Starter = std::function<void(remux::Ortsdienst&)>;

  // The one bridge of the program, created on first use and kept until the process ends.
  static Ortsbruecke& geteilt();

  // A bridge of its own with its own server, for tests and tools.
  explicit Ortsbruecke(Starter starter = {});
  Ortsbruecke(const Ortsbruecke&) = delete;
  Ortsbruecke& operator=(const Ortsbruecke&) = delete;

  remux::Ortsdienst& dienst() { return *dienst_; }

  // The address the player opens for the file: ".../KEY/media.m3u8" (or "master.m3u8" with subtitles) for
  // a repackaged container, ".../KEY/datei.EXT" otherwise, under a fresh key each call. Throws what the
  // server start, the packager or the registration throws.
  std::string adresse(std::shared_ptr<const remux::Datenquelle> quelle, const std::string& behaelter,
                      std::vector<remux::UmpackAngebot::Nebendatei> nebendateien);

  // The same for a file named by `datei` (its source and path): while an offer of it stands, each call
  // counts one more use and gives that offer's address; `quelle` is then left unused.
  std::string adresse(const std::string& datei, std::shared_ptr<const remux::Datenquelle> quelle,
                      const std::string& behaelter, std::vector<remux::UmpackAngebot::Nebendatei> nebendateien);
  // One use of an address the call above gave has ended; with the last one its offer is withdrawn. Any other
  // address: nothing.
  void gibFrei(const std::string& adresse);

  // The base address of the catalogue's artwork, ".../bilder-ID/"; one offer per entry id.
  std::string artworkBasis(const Geraetekatalog& katalog);

 private:
  // Overlapping first uses wait for the one start in progress; a failed start stops the server again so
  // that the next use starts afresh.
  void starteDienst();

  const std::unique_ptr<remux::Ortsdienst> dienst_;
  const Starter starter_;
  std::mutex sperre_;
  bool gestartet_ = false;
  std::shared_future<void> laufenderStart_;
  // Files the offer and gives its address.
  std::string biete(std::shared_ptr<const remux::Datenquelle> quelle, const std::string& behaelter,
                    std::vector<remux::UmpackAngebot::Nebendatei> nebendateien, const std::string& schluessel);

  std::map<std::string, std::string> artworkKuerzel_;  // entry id -> base URL
  struct Dateiangebot {
    std::string schluessel;
    std::string adresse;
    std::size_t nutzer = 0;
  };
  std::map<std::string, Dateiangebot> dateiangebote_;  // file -> its offer
  std::map<std::string, std::string> angebotsdateien_;  // address -> file
};

}  // namespace mavo::quellen
