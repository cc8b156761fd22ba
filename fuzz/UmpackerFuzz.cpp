// Fuzz target: the packager over a small file (MPEG-PS, VOB, streamed WMV, AVI or Matroska, told apart by
// their first bytes) whose packets the fuzzer mutates: creation, the playlist and the segments with video
// and audio conversion, in order and after a jump. It must never crash, hang or take memory that the time
// stamps ask for (run with an RSS limit); the packager's, the readers' and the converters' errors are the
// only acceptable failures.

// Laenge: 49152
// Speicher: 1024
// Sekunden: 15
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "MavoRemux/Behaelter.hpp"
#include "MavoRemux/Bildwandler.hpp"
#include "MavoRemux/EBML.hpp"
#include "MavoRemux/Tondekoder.hpp"
#include "MavoRemux/Tonwandler.hpp"
#include "MavoRemux/Umpacker.hpp"

namespace {

using namespace mavo::remux;

const char* endung(const std::uint8_t* d, std::size_t n) {
  if (n >= 4 && std::memcmp(d, "RIFF", 4) == 0) return "avi";
  if (n >= 4 && d[0] == 0x30 && d[1] == 0x26 && d[2] == 0xB2 && d[3] == 0x75) return "wmv";
  if (n >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0xBA) return "mpg";
  return "mkv";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  auto quelle = std::make_shared<SpeicherQuelle>(Bytes::kopie({daten, groesse}));
  const char* e = endung(daten, groesse);
  try {
    // Converting large pictures is slow, not wrong: the fuzzer stays with small ones.
    const auto d = Behaelter::oeffne(*quelle, e);
    for (const auto& s : d->bildspuren())
      if (s.breite * s.hoehe > 320 * 240) return 0;
    HLSUmpacker u(quelle, e);
    (void)u.kopf();
    (void)u.wiedergabeliste([](std::int64_t n) { return "seg" + std::to_string(n) + ".m4s"; }, "init.mp4");
    const auto anzahl = static_cast<std::int64_t>(u.segmente().size());
    auto segment = [&](std::int64_t n) {
      if (n >= anzahl) return;
      try {
        (void)u.segment(n);
      } catch (const EBML::Fehler&) {
      } catch (const Bildwandler::Fehler&) {
      } catch (const Tondekoder::Fehler&) {
      } catch (const Tonwandler::Fehler&) {
      }
    };
    // In order (the first one converted at creation), then back to the start: a jump.
    for (std::int64_t n = 0; n < anzahl && n < 3; ++n) segment(n);
    segment(0);
  } catch (const HLSUmpacker::Fehler&) {
  } catch (const EBML::Fehler&) {
  } catch (const Bildwandler::Fehler&) {
  } catch (const Tondekoder::Fehler&) {
  } catch (const Tonwandler::Fehler&) {
  }
  return 0;
}
