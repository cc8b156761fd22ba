// The sample-entry codes of the video and audio tracks of an MP4 or QuickTime file, found with a few small
// reads: the top-level box headers up to `moov`, then `moov` once; media data is never read.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "MavoRemux/Bytes.hpp"

namespace mavo::quellen {

struct MP4Spuren {
  std::vector<std::string> bild;  // codes of the "vide" tracks, in file order, one per sample entry
  std::vector<std::string> ton;   // codes of the "soun" tracks
  bool operator==(const MP4Spuren&) const = default;
};

namespace MP4Leser {

enum class Fehlerfall { keinMP4, abgeschnitten, zuVerschachtelt };

class Fehler : public std::runtime_error {
 public:
  explicit Fehler(Fehlerfall fall);
  Fehlerfall fall() const noexcept { return fall_; }

 private:
  Fehlerfall fall_;
};

// Reads the bytes [von, bis) of the file; may return fewer. Its errors pass through spuren() unchanged.
using Lesefunktion = std::function<remux::Bytes(std::uint64_t von, std::uint64_t bis)>;

// `moov` contents larger than this are not read.
inline constexpr std::uint64_t hoechsteMoovGroesse = 0x1000000;
// Box levels below `moov` that are walked (0 to 11); deeper boxes are skipped.
inline constexpr int hoechsteTiefe = 11;

// Every range asked for lies within [0, groesse). Throws Fehler (keinMP4, abgeschnitten) or the reader's
// error.
MP4Spuren spuren(std::uint64_t groesse, const Lesefunktion& lies);

}  // namespace MP4Leser

}  // namespace mavo::quellen
