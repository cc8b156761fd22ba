// The one model every container reader yields: tracks in Matroska terms, duration, cue points, the content's
// byte range and the timed blocks of a stretch of it; plus the mapping of codec ids onto the codec
// vocabulary. Times are nanoseconds, positions byte offsets from the start of the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MavoModel/Streams.hpp"
#include "MavoRemux/Bytes.hpp"
#include "MavoRemux/Datenquelle.hpp"

namespace mavo::remux {

// One track as every reader reports it; its identity is `nummer`.
struct Spur {
  enum class Art { bild, ton, text, andere };

  std::uint64_t nummer = 0;
  Art art = Art::andere;
  std::string codecID;                         // Matroska codec id; the other readers synthesise one
  Bytes codecPrivate;                          // CodecPrivate, or the stream's format record
  std::optional<std::uint64_t> standarddauer;  // default frame duration
  std::optional<std::string> sprache;
  std::optional<std::string> name;
  bool standard = false;    // default track of its kind
  std::int64_t breite = 0;  // pixels, 0 for non-video
  std::int64_t hoehe = 0;
  double abtastrate = 0;  // Hz, 0 for non-audio
  std::int64_t kanaele = 0;
  std::int64_t bittiefe = 0;            // Matroska BitDepth; 0 when not given (PCM is then 16-bit)
  Bytes kopfabzug;                      // Matroska header stripping; put back in front of every frame
  std::uint64_t codecVerzoegerung = 0;  // Matroska CodecDelay

  // The video codec; `other` for an unknown id on a video track, nothing for other kinds.
  std::optional<model::VideoCodec> bildcodec() const;
  // The audio codec; `other` for an unknown id on an audio track, nothing for other kinds.
  std::optional<model::AudioCodec> toncodec() const;

  bool operator==(const Spur&) const = default;
};

// A cue point: where reading for time `zeit` starts; `clusterPosition` is a valid start for bloecke().
struct Sprungmarke {
  std::uint64_t zeit = 0;
  std::uint64_t clusterPosition = 0;
  bool operator==(const Sprungmarke&) const = default;
};

// Moves cue points that name a key frame by its decode time to the time the block reader gives that frame.
// It reads the file as it goes, so a caller asks only about the cue points it uses; one user at a time, and
// the container and source it was made from must outlive it.
class Markenversatz {
 public:
  virtual ~Markenversatz() = default;
  // The latest time `verschiebe(m)` can give, known without reading; never less than `m.zeit`.
  virtual std::uint64_t spaetestens(const Sprungmarke& m) const = 0;
  // `m` at its key frame's time; a cue point already moved stays where it is.
  virtual Sprungmarke verschiebe(const Sprungmarke& m) = 0;
};

// One coded frame (or, for audio stored in larger chunks, one cut frame or the whole chunk). `daten` usually
// shares the storage of the chunk it was read in; a caller that keeps a few blocks long (subtitles) should
// keep `daten.eigen()` so the chunk can go.
struct MatroskaBlock {
  std::uint64_t spur = 0;
  std::uint64_t zeit = 0;  // presentation time
  bool schluesselbild = false;
  Bytes daten;
  std::optional<std::uint64_t> dauer;
  // Where the block begins in the file: the offset of its first byte (for a frame cut out of a larger stored
  // unit, of the frame's own first byte). Within a track it never decreases in stored order; every block
  // belongs to the range [von, bis) of bloecke() that holds this position.
  std::uint64_t position = 0;
  bool operator==(const MatroskaBlock&) const = default;
};

using Spurnummern = std::set<std::uint64_t>;

// What a container reader yields. Made once by a reader's static lies() and immutable afterwards (share it as
// std::shared_ptr<const Medienbehaelter>); it keeps no source: bloecke() is handed one on every call and may
// run concurrently on one value.
class Medienbehaelter {
 public:
  virtual ~Medienbehaelter() = default;

  std::vector<Spur> spuren;  // in declaration order; `nummer` unique
  std::optional<std::uint64_t> dauer;
  std::vector<Sprungmarke> sprungmarken;      // never going back in time
  std::optional<std::uint64_t> inhaltAnfang;  // first unit of media content
  std::uint64_t inhaltEnde = 0;               // end of the media content (exclusive)

  // Receives the blocks one by one as they are read.
  using Blockziel = std::function<void(MatroskaBlock&&)>;

  // The blocks whose position lies in [von, bis) (bis absent: up to inhaltEnde), of the tracks in nurSpuren
  // only (absent: all), each whole: a frame that begins before `bis` and ends after it is read to its end. So
  // consecutive ranges give every block exactly once. Each track's blocks come in stored (decode) order;
  // tracks may follow one another in any order. The source is read in pieces of at most a few MiB, and blocks
  // go to `ziel` as they are found. Throws EBML::Fehler or the source's own error.
  void bloecke(const Datenquelle& quelle, std::uint64_t von, std::optional<std::uint64_t> bis,
               const std::optional<Spurnummern>& nurSpuren, const Blockziel& ziel) const {
    leseBloecke(quelle, von, bis, nurSpuren, ziel);
  }
  // The same, gathered into a list.
  std::vector<MatroskaBlock> bloecke(const Datenquelle& quelle, std::uint64_t von,
                                     std::optional<std::uint64_t> bis = std::nullopt,
                                     const std::optional<Spurnummern>& nurSpuren = std::nullopt) const {
    std::vector<MatroskaBlock> r;
    leseBloecke(quelle, von, bis, nurSpuren, [&r](MatroskaBlock&& b) { r.push_back(std::move(b)); });
    return r;
  }

  // Largest piece of the source that a block reader reads at once (a single larger unit is read whole).
  static constexpr std::uint64_t lesestueck = 4ull << 20;

  std::vector<Spur> bildspuren() const;
  std::vector<Spur> tonspuren() const;

  // The first key frame of the first video track whose block lies at or after `ab`, found within about
  // `hoechstens` bytes of reading: its presentation time, and its position as a valid `von` of bloecke() from
  // which that frame is the first video block. Reads headers and flags rather than payloads where the format
  // allows; nothing when none is found. For the packager's own segment plan.
  virtual std::optional<Sprungmarke> schluesselbild(const Datenquelle& quelle, std::uint64_t ab,
                                                    std::uint64_t hoechstens) const;
  // The first such key frame after the one found before.
  virtual std::optional<Sprungmarke> naechstesSchluesselbild(const Datenquelle& quelle,
                                                             const Sprungmarke& nach,
                                                             std::uint64_t hoechstens) const {
    return schluesselbild(quelle, nach.clusterPosition + 1, hoechstens);
  }
  // Whether going from key frame to key frame costs less than probing at estimated places.
  virtual bool schrittweiseSuche(const Datenquelle&) const { return false; }
  // Whether `sprungmarken` are key frames at their own times (not an index of times to positions).
  virtual bool sprungmarkenSindSchluesselbilder() const { return true; }
  // What moves `sprungmarken` onto the block reader's time line; nothing where they are on it already.
  virtual std::unique_ptr<Markenversatz> markenversatz(const Datenquelle& quelle) const {
    (void)quelle;
    return nullptr;
  }
  // For a container that states no duration: where its media ends, from the times of the blocks from `ab` (a
  // valid `von` of bloecke()) to the content's end, reading headers rather than payloads where the format
  // allows; nothing where it cannot tell.
  virtual std::optional<std::uint64_t> ende(const Datenquelle& quelle, std::uint64_t ab) const {
    (void)quelle;
    (void)ab;
    return std::nullopt;
  }
  // Whether decoded sound placed at its blocks' times still holds the codec's own delay. Stamped times
  // already make room for it (a muxer moves the first packet back by the delay); times counted from a track's
  // start cannot.
  virtual bool tonzeitenMitCodecverzoegerung() const { return false; }

 protected:
  Medienbehaelter() = default;
  Medienbehaelter(const Medienbehaelter&) = default;
  Medienbehaelter(Medienbehaelter&&) = default;
  Medienbehaelter& operator=(const Medienbehaelter&) = default;
  Medienbehaelter& operator=(Medienbehaelter&&) = default;

  virtual void leseBloecke(const Datenquelle& quelle, std::uint64_t von, std::optional<std::uint64_t> bis,
                           const std::optional<Spurnummern>& nurSpuren, const Blockziel& ziel) const = 0;
};

}  // namespace mavo::remux
