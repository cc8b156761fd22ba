// The fragmented-MP4 writer: the init segment of the output tracks and media fragments of their samples.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MavoRemux/Bytes.hpp"

namespace mavo::remux {

// One output track.
struct FMP4Spur {
  // The codec and its configuration bytes, stored exactly as the sample entry needs them.
  struct Inhalt {
    enum class Art { h264, hevc, mpeg4, aac, ac3, eac3, flac, opus, mp3 };
    Art art = Art::h264;
    Bytes konfiguration;  // avcC, hvcC, vol, audioSpecificConfig, dac3, dec3, streaminfo, dOps; empty for mp3

    static Inhalt h264(Bytes avcC) { return {Art::h264, std::move(avcC)}; }
    static Inhalt hevc(Bytes hvcC) { return {Art::hevc, std::move(hvcC)}; }
    static Inhalt mpeg4(Bytes vol) { return {Art::mpeg4, std::move(vol)}; }
    static Inhalt aac(Bytes audioSpecificConfig) { return {Art::aac, std::move(audioSpecificConfig)}; }
    static Inhalt ac3(Bytes dac3) { return {Art::ac3, std::move(dac3)}; }
    static Inhalt eac3(Bytes dec3) { return {Art::eac3, std::move(dec3)}; }
    static Inhalt flac(Bytes streaminfo) { return {Art::flac, std::move(streaminfo)}; }
    static Inhalt opus(Bytes dOps) { return {Art::opus, std::move(dOps)}; }
    static Inhalt mp3() { return {Art::mp3, {}}; }
    bool operator==(const Inhalt&) const = default;
  };

  std::uint32_t kennung = 1;  // track_ID
  Inhalt inhalt;
  std::uint32_t zeitskala = 90000;
  std::int64_t breite = 0;  // video, pixels
  std::int64_t hoehe = 0;
  std::uint32_t abtastrate = 0;  // audio, Hz
  std::int64_t kanaele = 0;
  std::optional<std::string> sprache;

  bool istBild() const {
    return inhalt.art == Inhalt::Art::h264 || inhalt.art == Inhalt::Art::hevc ||
           inhalt.art == Inhalt::Art::mpeg4;
  }
  bool operator==(const FMP4Spur&) const = default;
};

// One sample of a fragment.
struct FMP4Abtastwert {
  Bytes daten;
  std::uint32_t dauer = 0;   // in the track's timescale
  std::int32_t versatz = 0;  // presentation minus decode time
  bool schluessel = false;   // sync sample; every audio sample is one
};

// Pure functions of their arguments; they never throw.
struct FMP4 {
  // One track's part of a fragment: the decode time of its first sample and the samples in decode order.
  struct Eintrag {
    FMP4Spur spur;
    std::uint64_t dekodierzeit = 0;
    std::vector<FMP4Abtastwert> werte;
  };

  // "ftyp" and "moov" with empty sample tables. `dauerInMs` absent writes duration 0. A picture size outside
  // 0..65535 is clamped into it.
  static Bytes kopf(const std::vector<FMP4Spur>& spuren, std::optional<std::uint64_t> dauerInMs);
  // "moof" and "mdat"; `nummer` is the sequence number. Empty when the samples do not fit the 32-bit fields
  // of a fragment (a data offset of 2 GiB or more, or an mdat past 4 GiB).
  static Bytes fragment(std::uint32_t nummer, const std::vector<Eintrag>& spuren);
  // The same bytes as the boxes followed by the samples' own bytes, none of them copied.
  static Bytefolge fragmentteile(std::uint32_t nummer, const std::vector<Eintrag>& spuren);
  // The variable-length size of MPEG-4 descriptors: 7-bit groups, most significant first, 0x80 on all but the
  // last byte.
  static std::vector<std::uint8_t> laenge(std::uint64_t n);
};

}  // namespace mavo::remux
