// The MPEG-1/MPEG-2 program stream reader: pack and PES parsing, the video and audio tracks of the file's
// head, duration from its tail, cue points from probed key pictures, and the block reader that times pictures
// and audio frames from the PES time stamps.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "MavoRemux/Bytes.hpp"
#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/EBML.hpp"
#include "MavoRemux/Medienbehaelter.hpp"

namespace mavo::remux {

class MPEGPSDatei : public Medienbehaelter {
 public:
  using Spur = remux::Spur;
  using Sprungmarke = remux::Sprungmarke;

  static constexpr std::uint64_t kopfbereich = 2097152;     // read for the tracks and the time origin
  static constexpr std::uint64_t schwanzbereich = 1048576;  // read for the duration
  // How far back from a range reading starts: to find the packet structure, and the video packet in front
  // of it.
  static constexpr std::uint64_t rueckgriff = 128 * 1024;

  std::int64_t nullpunkt = 0;         // PTS (90 kHz) of the first timed video packet; times count from it
  std::uint64_t bildtakt = 40000000;  // ns per video frame

  // Throws EBML::Fehler or the source's error.
  static MPEGPSDatei lies(const Datenquelle& quelle);

  // Cue point probe step: about 16 s of the file at its average rate, at most a third, at least 1 MiB.
  static std::uint64_t probenschritt(std::uint64_t groesse, std::uint64_t dauer);

  // The pack in front of the first video packet with a sequence header (and a time stamp) at or after `ab`,
  // timed as the block reader reading from that pack times the key picture.
  std::optional<Sprungmarke> schluesselbild(const Datenquelle& quelle, std::uint64_t ab,
                                            std::uint64_t hoechstens) const override;
  // Cue times are the key pictures' own, not their groups' first pictures'.
  bool sprungmarkenSindSchluesselbilder() const override { return false; }

 protected:
  // The time of the key picture (the first with a sequence header) read from the pack at `pack` of a window
  // of the file that begins at `ab`, as the block reader gives it; nothing when the window does not tell.
  // What lies before the window is read from `quelle` when the block reader would look there.
  std::optional<std::uint64_t> schluesselbildZeit(const Datenquelle& quelle, const Bytes& fenster,
                                                  std::uint64_t ab, std::size_t pack) const;

  void leseBloecke(const Datenquelle& quelle, std::uint64_t von, std::optional<std::uint64_t> bis,
                   const std::optional<Spurnummern>& nurSpuren, const Blockziel& ziel) const override;
};

// The program stream layer. Multi-byte fields are big-endian; time stamps are 33-bit 90 kHz counts.
namespace PS {

struct PES {
  std::uint64_t strom = 0;  // stream id; private stream 1 gives 0x100 plus its sub-stream id
  std::optional<std::int64_t> pts;
  Bytes nutzlast;  // after the PES header (and a private stream's sub-stream header), cut at the data's end
  std::size_t anfang = 0;  // offset of the packet's start code in the bytes parsed
  // AC-3 in private stream 1: the first access unit pointer (1 + the offset in `nutzlast` of the first frame
  // that begins in the packet; 0: none begins in it).
  std::optional<std::uint16_t> zugriff;
  bool operator==(const PES&) const = default;
};

// One coded picture in a video elementary stream, with the sequence or GOP header in front of it.
struct Bildbereich {
  std::size_t von = 0, bis = 0;
  std::size_t bildAb = 0;   // its picture start code
  bool schluessel = false;  // an I picture
  bool operator==(const Bildbereich&) const = default;
};

// The first start code 00 00 01 `code` at or after `ab` that lies wholly inside the bytes.
std::optional<std::size_t> naechsterStartcode(std::span<const std::uint8_t> b, std::size_t ab,
                                              std::uint8_t code);
// The 5-byte time stamp field at `o` (which must be there); marker bits ignored.
std::int64_t zeitstempel(std::span<const std::uint8_t> b, std::size_t o);
// The PES packets from `ab` to the end, in file order; resynchronises after damage and never fails.
std::vector<PES> pakete(const Bytes& b, std::size_t ab);
// The same for bytes that go on beyond `b`: stops in front of the first packet or header that the bytes cut
// off and returns where (the end of the bytes when nothing is cut); `programmende` tells whether a program
// end code stopped the walk.
std::size_t paketeBis(const Bytes& b, std::size_t ab, std::vector<PES>& aus, bool& programmende);
// Whether a video payload holds a sequence extension (MPEG-2 video).
bool hatSequenzerweiterung(std::span<const std::uint8_t> b);
// In a window of the file: the offset of the pack in front of the first video packet that carries a sequence
// header once a video time stamp has been seen, and that time stamp.
std::optional<std::pair<std::size_t, std::int64_t>> erstesSchluesselbild(const Bytes& fenster);
// The presentation time stamp of that key picture itself, from the pack at `pack` on: its packet's time stamp
// when no earlier picture took it, else the next time stamp of its group moved back by their temporal
// references (`bildtakt` in 90 kHz ticks). Nothing when the window does not tell; `ungestempelt` is set when
// its group ends in the window without a time stamp (its time then follows from the pictures before it).
// The video packet in front of the pack, when the window holds one, is read as the block reader reads it
// (a picture that began there, and its time stamp, belong before the pack); `mitDavor` tells whether it did.
std::optional<std::int64_t> schluesselbildZeit(const Bytes& fenster, std::size_t pack, std::int64_t bildtakt,
                                               bool& ungestempelt, bool* mitDavor = nullptr);
// The coded pictures of a video elementary stream. The picture still open at the end is left out, since its
// bytes may go on beyond them, unless the bytes run to the end of the stream (`amStromende`).
std::vector<Bildbereich> bilder(std::span<const std::uint8_t> b, bool amStromende = false);

}  // namespace PS

namespace Tonrahmen {
// The facts of one MPEG audio frame header.
struct MPEGKopf {
  int layer = 0;  // 1, 2 or 3
  std::int64_t abtastrate = 0;
  std::int64_t kanaele = 0;  // 1 or 2
  bool operator==(const MPEGKopf&) const = default;
};
std::optional<MPEGKopf> mpegKopf(std::span<const std::uint8_t> b, std::size_t i);
}  // namespace Tonrahmen

namespace VFW {
// A 40-byte BITMAPINFOHEADER for a stream that has none of its own.
Bytes bitmapinfo(std::string_view fourcc, std::int64_t breite, std::int64_t hoehe);
}  // namespace VFW

}  // namespace mavo::remux
