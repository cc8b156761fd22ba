// The offer that presents one repackaged file as HTTP Live Streaming: playlists, init segment, fragments and
// WebVTT of embedded text tracks and of subtitle side files, all made on demand by the packager.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/Fragmentwerk.hpp"
#include "MavoRemux/Ortsdienst.hpp"
#include "MavoRemux/Umpacker.hpp"

namespace mavo::remux {

class UmpackAngebot : public Ortsdienst::Angebot {
 public:
  // A subtitle file beside the film.
  struct Nebendatei {
    std::string name;      // its file name with extension
    std::string filmname;  // the film's file name
    std::shared_ptr<const Datenquelle> quelle;
  };

  // Side files are read up to this many bytes.
  static constexpr std::uint64_t nebendateiHoechstens = 8388608;

  static constexpr const char* typPlaylist = "application/vnd.apple.mpegurl";
  static constexpr const char* typWebVTT = "text/vtt; charset=utf-8";
  static constexpr const char* typKopf = "video/mp4";
  static constexpr const char* typFragment = "video/iso.segment";

  // Keeps only the side files whose extension is a subtitle one. `behalten`: the fragments kept for requests
  // that come again (a player's after a seek back).
  UmpackAngebot(std::shared_ptr<HLSUmpacker> umpacker, std::vector<Nebendatei> nebendateien,
                Fragmentwerk::Grenzen behalten = Fragmentwerk::standardGrenzen);

  const std::shared_ptr<HLSUmpacker>& umpacker() const { return umpacker_; }
  const std::vector<Nebendatei>& nebendateien() const { return nebendateien_; }
  bool hatUntertitel() const;
  std::vector<HLSUmpacker::Untertitelangebot> untertitelangebote() const;

  // The last fragment made while it is kept, the init segment and the side files' WebVTT, as far as made.
  std::optional<std::pair<std::int64_t, Bytes>> zuletzt() const;
  std::optional<Bytes> kopfdaten() const;
  std::map<std::int64_t, std::string> nebenVTT() const;

  Ortsdienst::Antwort antwort(const std::string& pfad, std::optional<Ortsdienst::Bereich> bereich) override;
  // A fragment's request stops waiting once its peer has gone; work nobody else waits for is dropped. A
  // fragment asked for without a range is answered at once, as it is made: the server waits for its first
  // run without holding a worker.
  Ortsdienst::Antwort antwortSolange(const std::string& pfad, std::optional<Ortsdienst::Bereich> bereich,
                                     std::stop_token verlassen) override;
  // "bytes=0-" of a fragment, as an MP4 reader opens it, is the whole of it, sent as it is made.
  bool ganzStattAb(const std::string& pfad, std::uint64_t von) const override;
  // Everything but what has to be made or read first: playlists, the init segment, the kept fragments, side
  // files' WebVTT read before, and the 404s. So a playlist never waits behind the segments in the making.
  std::optional<Ortsdienst::Antwort> sofort(const std::string& pfad,
                                            std::optional<Ortsdienst::Bereich> bereich) override;

  // Fragments asked of the packager, and requests that took a fragment another request was making.
  std::uint64_t fragmenteGemacht() const;
  std::uint64_t fragmenteGeteilt() const;
  // All the counts of the fragments' making, with the requests that left and the work dropped for them.
  Fragmentwerk::Zaehler fragmentzaehler() const;

  static Ortsdienst::Antwort ausschnitt(Bytes daten, std::optional<Ortsdienst::Bereich> bereich,
                                        std::string inhaltstyp) {
    return remux::ausschnitt(std::move(daten), bereich, std::move(inhaltstyp));
  }

 private:
  // `sofort`: nothing that makes or reads; nullopt where that would be needed. `fuerDenServer`: a fragment
  // without a range is handed over before its first run is there.
  std::optional<Ortsdienst::Antwort> beantworte(std::string_view p,
                                                std::optional<Ortsdienst::Bereich> bereich, bool sofort,
                                                std::stop_token verlassen = {}, bool fuerDenServer = false);
  std::string nebenWebVTT(std::size_t i);

  const std::shared_ptr<HLSUmpacker> umpacker_;
  const std::vector<Nebendatei> nebendateien_;
  mutable std::mutex mutex_;
  // The thread on which this offer's segments are made.
  std::size_t wandelfaden_ = 0;
  // Fragments in the making and the last few made: a HEAD and its GET, the two calls of an open range, and
  // a segment asked for again after a seek make it once.
  std::shared_ptr<Fragmentwerk> werk_;
  std::optional<Bytes> kopfdaten_;
  std::map<std::int64_t, std::string> nebenVTT_;
};

}  // namespace mavo::remux
