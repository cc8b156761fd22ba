// The ASF reader (Windows Media video and audio): header objects, Simple Index cue points, and the block
// reader over fixed-size data packets that puts fragmented media objects back together.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "MavoRemux/Bytes.hpp"
#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/EBML.hpp"
#include "MavoRemux/Medienbehaelter.hpp"

namespace mavo::remux {

class ASFDatei : public Medienbehaelter {
 public:
  using Spur = remux::Spur;
  using Sprungmarke = remux::Sprungmarke;

  // Limits of what opening reads whole: the header and the Simple Index.
  static constexpr std::uint64_t hoechsteKopfgroesse = 1ull << 24;
  static constexpr std::uint64_t hoechsteIndexgroesse = 1ull << 26;
  // How much of the end a live stream's duration is read from.
  static constexpr std::uint64_t schwanzbereich = 1ull << 20;

  std::uint64_t paketgroesse = 0;  // every data packet has this size
  std::uint64_t vorlaufMs = 0;     // preroll, taken off every presentation time

  // Throws EBML::Fehler or the source's error.
  static ASFDatei lies(const Datenquelle& quelle);

  // The first key object of the video stream that begins at or after `ab`, found from the packets' payload
  // headers; for MPEG-4 Part 2 the pictures behind it are read as well, for its presentation time.
  std::optional<Sprungmarke> schluesselbild(const Datenquelle& quelle, std::uint64_t ab,
                                            std::uint64_t hoechstens) const override;
  // The Simple Index maps times to packets: its times are no key frames' own.
  bool sprungmarkenSindSchluesselbilder() const override { return false; }

  // A live stream's duration, which its header does not hold: from the presentation times of the packets at
  // the end, plus one frame of the video.
  std::optional<std::uint64_t> dauerAusDemSchwanz(const Datenquelle& quelle) const;

  // The pictures of one MPEG-4 Part 2 track from a key picture up to the next, in stored order, with their
  // stored times. Muxers store decode times there, which for an anchor picture (I, P, S) are the time of the
  // anchor before it: each anchor gets the time stored with the next one (`danach` after the last, else one
  // frame on), B-pictures keep theirs. Left as they are: a stream whose headers declare no B-pictures (`mitB`
  // false; unknown counts as declared when the pictures hold one), times that already go back, and packed
  // bitstreams.
  static void darstellungszeiten(std::vector<MatroskaBlock>& bilder, std::optional<std::uint64_t> danach,
                                 std::optional<bool> mitB);

 protected:
  void leseBloecke(const Datenquelle& quelle, std::uint64_t von, std::optional<std::uint64_t> bis,
                   const std::optional<Spurnummern>& nurSpuren, const Blockziel& ziel) const override;

 private:
  // The presentation time the block reader gives the key picture whose object begins at `position`.
  std::optional<std::uint64_t> schluesselbildzeit(const Datenquelle& quelle, std::uint64_t spur,
                                                  std::uint64_t position) const;
};

namespace ASFPaket {

// One payload of a data packet: a fragment of a media object, or (compressed payloads) a whole small one.
struct Nutzlast {
  std::uint64_t spur = 0;
  std::int64_t objekt = 0;
  std::int64_t versatz = 0;        // of this fragment in its object
  std::int64_t objektGroesse = 0;  // 0 when the payload does not say
  std::uint64_t zeitMs = 0;
  bool schluessel = false;
  Bytes daten;  // shares the packet bytes
};

// The payloads of the packet of `groesse` bytes at `ab`, which must lie wholly inside `bytes`. A damaged
// packet gives the payloads before the damage.
std::vector<Nutzlast> nutzlasten(const Bytes& bytes, std::size_t ab, std::size_t groesse);

}  // namespace ASFPaket

}  // namespace mavo::remux
