// Decodes the compressed or PCM audio of one track with FFmpeg and resamples every frame into one fixed form:
// interleaved 32-bit float at the track's rate, FFmpeg's default channel layout, at most six channels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "MavoModel/Streams.hpp"
#include "MavoRemux/Wandlung.hpp"

namespace mavo::remux {

class Tondekoder {
 public:
  class Fehler : public std::runtime_error {
   public:
    enum class Fall { keinDekoder, ffmpeg };
    static Fehler keinDekoder(const std::string& codec);
    static Fehler ffmpeg(const std::string& stufe, std::int32_t code);

    Fall fall() const { return fall_; }
    // The codec name (keinDekoder) or the stage (ffmpeg).
    const std::string& name() const { return name_; }
    std::int32_t code() const { return code_; }

   private:
    Fehler(Fall fall, std::string name, std::int32_t code, const std::string& text)
        : std::runtime_error(text), fall_(fall), name_(std::move(name)), code_(code) {}
    Fall fall_;
    std::string name_;
    std::int32_t code_;
  };

  // `codecPrivate` is the track's codec private data (a WAVEFORMATEX for WMA and for PCM from AVI and ASF);
  // `codecID` (the track's Matroska-style identifier) tells big-endian and float PCM apart; `bittiefe` is the
  // sample size of PCM that comes without a format record (Matroska), 0 when unknown.
  Tondekoder(model::AudioCodec codec, double abtastrate, std::int64_t kanaele,
             std::span<const std::uint8_t> codecPrivate, std::string_view codecID = {},
             std::int64_t bittiefe = 0);
  Tondekoder(const Tondekoder&) = delete;
  Tondekoder& operator=(const Tondekoder&) = delete;
  ~Tondekoder();

  // All PCM the packets yield, in decoding order; with `abschluss` the decoder is drained as well and then
  // takes no packets until its owner flushes `kontext()`. Packets the decoder refuses are skipped.
  std::vector<std::uint8_t> dekodiere(const std::vector<std::span<const std::uint8_t>>& pakete,
                                      bool abschluss);
  // The same, appended to `ziel`; on an error `ziel` is left as it was.
  void dekodiere(const std::vector<std::span<const std::uint8_t>>& pakete, bool abschluss,
                 std::vector<std::uint8_t>& ziel);

  std::int32_t kanaele() const { return kanaele_; }
  std::int32_t abtastrate() const { return abtastrate_; }
  AVCodecContext* kontext() const { return kontext_.get(); }

 private:
  struct Form {
    std::int32_t rate;
    std::int32_t format;
    std::int32_t kanaele;
    bool operator==(const Form&) const = default;
  };

  void empfange(std::vector<std::uint8_t>& pcm);
  void wandle(const AVFrame& bild, std::vector<std::uint8_t>& pcm);

  std::int32_t kanaele_ = 1;
  std::int32_t abtastrate_ = 0;
  bool ersterRahmenWeg_ = false;  // the decoder's first frame after a start or flush is dropped here
  // Declared in reverse order of release: the resampler goes first, the decoder context last.
  wandlung::Kontext kontext_;
  wandlung::Paket paket_;
  wandlung::Bild bild_;
  wandlung::Wandler wandler_;
  std::optional<Form> wandlerEingang_;
};

}  // namespace mavo::remux
