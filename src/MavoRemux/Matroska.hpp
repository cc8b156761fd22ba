// The Matroska/WebM reader: the walk over the Segment's head (tracks, time scale, duration, cue points) and
// the block reader over Clusters with Xiph, fixed and EBML lacing and header stripping.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "MavoRemux/Bytes.hpp"
#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/EBML.hpp"
#include "MavoRemux/Medienbehaelter.hpp"

namespace mavo::remux {

class MatroskaDatei : public Medienbehaelter {
 public:
  using Spur = remux::Spur;
  using Sprungmarke = remux::Sprungmarke;

  // One child element cut out of a parent's content held in memory.
  struct Kind {
    std::uint32_t kennung = 0;
    Bytes inhalt;
  };

  // Elements read whole into memory (headers, blocks) larger than this are refused rather than allocated.
  static constexpr std::uint64_t hoechsteElementgroesse = 256ull << 20;

  std::uint64_t zeitskala = 1000000;  // ns per timestamp tick
  std::uint64_t segmentAnfang = 0;    // SeekPosition and CueClusterPosition count from here

  std::optional<std::uint64_t> ersterCluster() const { return inhaltAnfang; }
  std::uint64_t segmentEnde() const { return inhaltEnde; }

  // Reads the head of the file up to the first Cluster (plus the Cues a SeekHead points at).
  // Throws EBML::Fehler or the source's own error.
  static MatroskaDatei lies(const Datenquelle& quelle);

  // The track one TrackEntry's content describes; throws EBML::Fehler for a compression other than stripping.
  static Spur spurAus(const Bytes& trackEntry);
  // The cue points of a Cues element's content in file order, one per cluster position; never fails.
  static std::vector<Sprungmarke> sprungmarkenAus(const Bytes& cues, std::uint64_t zeitskala,
                                                  std::uint64_t anfang);
  // The children of a parent's content; a malformed or unknown-sized child ends the list.
  static std::vector<Kind> kinder(const Bytes& inhalt);

  // From cluster heads and block headers: the first cluster at or after `ab` whose first video block is a key
  // frame (a position for bloecke() must be a cluster's).
  std::optional<Sprungmarke> schluesselbild(const Datenquelle& quelle, std::uint64_t ab,
                                            std::uint64_t hoechstens) const override;
  std::optional<Sprungmarke> naechstesSchluesselbild(const Datenquelle& quelle, const Sprungmarke& nach,
                                                     std::uint64_t hoechstens) const override;
  // Clusters of known size are stepped through by their heads.
  bool schrittweiseSuche(const Datenquelle& quelle) const override;
  // From cluster and block heads: the latest end of a block (its time, plus its duration or its track's
  // default duration for each laced frame).
  std::optional<std::uint64_t> ende(const Datenquelle& quelle, std::uint64_t ab) const override;

  // The frames of one SimpleBlock or Block whose content begins at file offset `position`; a malformed block
  // gives fewer frames or none.
  static std::vector<MatroskaBlock> zerlege(const Bytes& block, std::uint64_t clusterZeit,
                                            std::uint64_t zeitskala, bool schluesselAusFlags,
                                            const std::map<std::uint64_t, Bytes>& abzug,
                                            const std::optional<Spurnummern>& nurSpuren,
                                            std::uint64_t position = 0);

 protected:
  void leseBloecke(const Datenquelle& quelle, std::uint64_t von, std::optional<std::uint64_t> bis,
                   const std::optional<Spurnummern>& nurSpuren, const Blockziel& ziel) const override;
};

namespace matroska {
// Element identifiers (RFC 9559).
inline constexpr std::uint32_t ebmlKopf = 0x1A45DFA3, segment = 0x18538067, seekHead = 0x114D9B74,
                               seek = 0x4DBB, seekID = 0x53AB, seekPosition = 0x53AC, info = 0x1549A966,
                               timestampScale = 0x2AD7B1, duration = 0x4489, tracks = 0x1654AE6B,
                               trackEntry = 0xAE, cues = 0x1C53BB6B, cuePoint = 0xBB, cueTime = 0xB3,
                               cueTrackPositions = 0xB7, cueClusterPosition = 0xF1, cluster = 0x1F43B675,
                               timestamp = 0xE7, simpleBlock = 0xA3, blockGroup = 0xA0, block = 0xA1,
                               blockDuration = 0x9B, referenceBlock = 0xFB;
}  // namespace matroska

}  // namespace mavo::remux
