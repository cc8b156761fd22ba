// Converts the audio packets of one track the player cannot take into AAC-LC packets of 1024 samples, and
// provides what the MP4 sample entry needs: AudioSpecificConfig, channel count and the encoder's priming.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "MavoModel/Streams.hpp"
#include "MavoRemux/Bytes.hpp"
#include "MavoRemux/Tondekoder.hpp"
#include "MavoRemux/Wandlung.hpp"

namespace mavo::remux {

class Tonwandler {
 public:
  // One case: a text and a status code. Errors of the Tondekoder pass through as they are.
  class Fehler : public std::runtime_error {
   public:
    Fehler(std::string text, std::int32_t code)
        : std::runtime_error(text + ": " + std::to_string(code)), text_(std::move(text)), code_(code) {}
    const std::string& text() const { return text_; }
    std::int32_t code() const { return code_; }

   private:
    std::string text_;
    std::int32_t code_;
  };

  struct Paket {
    Bytes daten;              // as stored in the container
    std::uint32_t werte = 0;  // sample frames it decodes to (informational)
    // Where its audio belongs on the input time line, in samples, when the container says (absent: right
    // after the packet before); a gap before it is filled with silence as far as grenzeStille() allows, and
    // audio that would overlap what is there already is dropped.
    std::optional<std::int64_t> zeit;
  };

  // One AAC access unit and its place on the input time line: it decodes to the samples from `zeit` on.
  struct AAC {
    Bytes daten;
    std::int64_t zeit = 0;
  };

  // `codecID` is the track's identifier; it tells big-endian and float PCM apart. `bittiefe`: the sample size
  // of PCM without a format record (Matroska's BitDepth), 0 when unknown.
  Tonwandler(model::AudioCodec codec, double abtastrate, std::int64_t kanaele, std::uint32_t werteJePaket,
             std::span<const std::uint8_t> codecPrivate, std::string_view codecID = {},
             std::int64_t bittiefe = 0);
  Tonwandler(const Tonwandler&) = delete;
  Tonwandler& operator=(const Tonwandler&) = delete;
  ~Tonwandler();

  // The AAC packets (raw access units, no ADTS) that could be completed; PCM short of a packet waits for the
  // next call unless `abschluss` (last segment of the file), which also drains decoder and encoder.
  std::vector<Bytes> wandle(const std::vector<Paket>& pakete, bool abschluss);

  // Forgets all buffered audio, for a jump in the playback; the next PCM goes to input sample `anfang`, which
  // is also where the encoder's first frame begins. The first packet with a time after it is placed exactly.
  void zuruecksetzen(std::int64_t anfang = 0);
  // How much silence may be made up until the next call: gaps and padding together at most `menge` samples,
  // and none past input sample `bis`. A packet that lies beyond (a jump in the time stamps) is dropped, so
  // what is held never grows with the time stamps. Unbounded until first called.
  void grenzeStille(std::int64_t bis, std::int64_t menge) {
    stilleBis_ = bis;
    stilleRest_ = menge;
  }
  // Decodes the packets onto the input time line (after what is there); `abschluss` drains the decoder.
  void dekodiere(const std::vector<Paket>& pakete, bool abschluss);
  // Encodes frames of 1024 samples until every packet that begins before input sample `bis` has come out
  // (the encoder looks ahead, so frames past `bis` go in too); with `auffuellen` PCM that is short of them is
  // made up with silence (as far as grenzeStille() allows), without it they wait. `abschluss` encodes the
  // rest and drains the encoder. The packets come with their times (the first after a reset is the encoder's
  // priming, `vorlauf` samples before the first frame).
  std::vector<AAC> kodiere(std::int64_t bis, bool auffuellen, bool abschluss);
  // The input sample after the last decoded one, and the one where the next encoded frame begins.
  std::int64_t pcmEnde() const {
    return pcmAb_ + static_cast<std::int64_t>(pcmDaten_.size() / bytesJeFrame_);
  }
  std::int64_t naechsterRahmen() const { return naechsterPts_; }

  const Bytes& audioSpecificConfig() const { return audioSpecificConfig_; }
  std::uint32_t vorlauf() const { return vorlauf_; }
  std::uint32_t kanaele() const { return kanaele_; }
  double abtastrate() const { return abtastrate_; }

  // Two-byte AAC-LC AudioSpecificConfig; frequency index 3 (48 kHz) for a rate outside the table.
  static Bytes audioSpecificConfig(double abtastrate, std::uint32_t kanaele);

  // Whether a track's rate and channel count can be converted at all (checked before anything is made).
  static bool spurPasst(double abtastrate, std::int64_t kanaele) {
    return wandlung::tonPasst(abtastrate, kanaele);
  }

 private:
  void oeffneKodierer();
  void kodiereRahmen(std::size_t werte, std::size_t ab, std::vector<AAC>& aus);
  void empfange(std::vector<AAC>& aus);

  double abtastrate_ = 0;
  std::uint32_t kanaele_ = 1;
  Bytes audioSpecificConfig_;
  std::uint32_t vorlauf_ = 0;
  std::unique_ptr<Tondekoder> ffDekoder_;
  wandlung::Kontext kodierer_;
  wandlung::Bild rahmen_;
  wandlung::Paket ausgabe_;
  std::vector<std::uint8_t> pcmDaten_;  // interleaved float, from input sample pcmAb_ on
  std::int64_t pcmAb_ = 0;
  std::size_t bytesJeFrame_ = 4;
  std::int64_t naechsterPts_ = 0;
  std::int64_t toleranz_ = 0;                  // of packet times against the PCM there, in samples
  bool platziert_ = false;                     // a packet with a time was placed since the reset
  std::optional<std::int64_t> laufend_;        // where the next packet without a time of its own goes
  std::int64_t stilleBis_ = std::numeric_limits<std::int64_t>::max();
  std::int64_t stilleRest_ = std::numeric_limits<std::int64_t>::max();
  std::optional<std::int64_t> letzteAusgabe_;  // time of the last packet out since the reset
  bool kodiererBenutzt_ = false;               // frames went in since it was opened
  bool kodiererFrisch_ = true;  // it can take frames (FFmpeg's encoder cannot be reused after a drain)
  bool dekoderAusgelaufen_ = false;
};

}  // namespace mavo::remux
