// The AVI reader: the RIFF walk with OpenDML super and standard indexes or idx1, chunk times, cue points,
// and the block reader that cuts audio into frames and puts MPEG-4 Part 2 pictures into presentation order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MavoRemux/Bytes.hpp"
#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/EBML.hpp"
#include "MavoRemux/Medienbehaelter.hpp"

namespace mavo::remux {

class AVIDatei : public Medienbehaelter {
 public:
  using Spur = remux::Spur;
  using Sprungmarke = remux::Sprungmarke;

  // One indexed media chunk.
  struct Eintrag {
    std::uint64_t spur = 0;
    std::uint64_t position = 0;  // of the chunk's 8-byte header
    std::uint32_t groesse = 0;   // payload bytes
    bool schluessel = false;
    std::uint64_t zeit = 0;  // decode time; 0 for streams without usable timing
    bool operator==(const Eintrag&) const = default;
  };

  // Timing of one stream, from its stream header.
  struct Takt {
    std::uint64_t skala = 0;
    std::uint64_t rate = 0;
    std::uint64_t start = 0;
    std::uint64_t laenge = 0;
    std::uint32_t abtastgroesse = 0;
    bool operator==(const Takt&) const = default;
  };

  // One idx1 record before its offset is resolved against the file.
  struct RohEintrag {
    std::string kennung;
    std::uint64_t spur = 0;
    std::uint64_t position = 0;  // as stored: relative to the movi list or absolute
    std::uint32_t groesse = 0;
    bool schluessel = false;
    bool operator==(const RohEintrag&) const = default;
  };

  // What the header list yields.
  struct Kopf {
    std::vector<Spur> spuren;
    std::map<std::uint64_t, Takt> takte;
    std::vector<std::pair<std::uint64_t, Bytes>> superindizes;  // stream number, "indx" payload
  };

  // Index chunks, idx1 and the header list are read whole; beyond this they are cut, never allocated whole.
  static constexpr std::uint64_t hoechsteIndexgroesse = 256ull << 20;
  static constexpr std::uint64_t hoechsteKopfgroesse = 16ull << 20;
  // A packed MPEG-4 bitstream's not-coded unit (standing for a picture held back) is no larger than this.
  static constexpr std::uint32_t hoechsteNichtKodiertGroesse = 19;

  std::vector<Eintrag> eintraege;       // sorted by position
  std::map<std::uint64_t, Takt> takte;  // by track number

  // Opens the file: header list, indexes, times, cue points (at their key frames' decode times). Throws
  // EBML::Fehler or the source's error.
  static AVIDatei lies(const Datenquelle& quelle);

  // Moves the blocks of an MPEG-4 Part 2 track stored in decode order (anchor before its B-frames) to their
  // presentation times; packed bitstreams and streams without B-frames stay as they are.
  static void darstellungszeiten(std::vector<MatroskaBlock>& bloecke, std::uint64_t spur, std::uint64_t takt);

  // Pieces of the opening over bytes already read; they never fail on damaged data.
  static Kopf kopf(const Bytes& hdrl);
  static std::vector<std::pair<std::uint64_t, std::uint32_t>> superindex(const Bytes& indx);
  static std::vector<Eintrag> standardindex(const Bytes& daten, std::uint64_t spur);
  static std::vector<RohEintrag> idx1(const Bytes& daten);

  // Audio times here are counted by chunks, bytes or samples from the start of the track.
  bool tonzeitenMitCodecverzoegerung() const override;
  // The index names every key frame with its time: the first cue point at or after `ab`, nothing read.
  std::optional<Sprungmarke> schluesselbild(const Datenquelle& quelle, std::uint64_t ab,
                                            std::uint64_t hoechstens) const override;

  // For an MPEG-4 Part 2 track stored with B-frames in decode order: moves cue points to the times the block
  // reader gives their key frames. Opening leaves that to whoever needs the times, as it costs a read per
  // cue point.
  std::unique_ptr<Markenversatz> markenversatz(const Datenquelle& quelle) const override;

 private:
  // Calls f(kennung, spur, position, groesse, schluessel) for every usable idx1 record.
  template <class F>
  static void jedenIdx1Eintrag(const Bytes& daten, F&& f);

 protected:
  void leseBloecke(const Datenquelle& quelle, std::uint64_t von, std::optional<std::uint64_t> bis,
                   const std::optional<Spurnummern>& nurSpuren, const Blockziel& ziel) const override;
};

}  // namespace mavo::remux
