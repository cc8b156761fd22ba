// Converts the video of one track the player cannot decode into H.264 Main without B-frames: FFmpeg decodes
// the packets to YUV 4:2:0 pictures and libx264 encodes them; frames come with 90 kHz times and key flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "MavoModel/Streams.hpp"
#include "MavoRemux/Bytes.hpp"
#include "MavoRemux/Wandlung.hpp"

namespace mavo::remux {

class Bildwandler {
 public:
  class Fehler : public std::runtime_error {
   public:
    enum class Fall { keinDekoder, ffmpeg, bildformat, kodierer };
    static Fehler keinDekoder(const std::string& codec);
    static Fehler ffmpeg(const std::string& stufe, std::int32_t code);
    static Fehler bildformat(std::int32_t format);
    static Fehler kodierer(const std::string& stufe, std::int32_t code);

    Fall fall() const { return fall_; }
    const std::string& name() const { return name_; }  // codec name or stage; empty for bildformat
    std::int32_t code() const { return code_; }        // result code, or the pixel format number

   private:
    Fehler(Fall fall, std::string name, std::int32_t code, const std::string& text)
        : std::runtime_error(text), fall_(fall), name_(std::move(name)), code_(code) {}
    Fall fall_;
    std::string name_;
    std::int32_t code_;
  };

  // One encoded frame: NAL units with 4-byte length prefixes, times in 90 kHz ticks.
  struct Bild {
    Bytes daten;
    std::uint64_t zeit = 0;
    std::uint64_t dekodierzeit = 0;
    bool schluessel = false;
  };

  // One container packet in decoding order; `zeit` in 90 kHz ticks.
  struct Eingabe {
    Bytes daten;
    std::uint64_t zeit = 0;
  };

  // `fourcc` only for tracks stored the Video-for-Windows way; `konfiguration` is the decoder's extradata.
  Bildwandler(model::VideoCodec codec, const std::optional<std::string>& fourcc, std::int64_t breite,
              std::int64_t hoehe, std::span<const std::uint8_t> konfiguration, std::uint64_t bildtaktNs);
  Bildwandler(const Bildwandler&) = delete;
  Bildwandler& operator=(const Bildwandler&) = delete;
  ~Bildwandler();

  // Receives the frames of a call one by one, as the encoder gives them out (in decoding order).
  using Bildziel = std::function<void(Bild&&)>;

  // Converts one segment's packets, complete in itself: the decoder is drained and flushed, the encoder gives
  // out all its frames, and the first picture is a key frame. Frames are ordered by decoding time. Only
  // pictures from `ab` (inclusive) up to `bis` (exclusive) are encoded: packets around them are decoded for
  // their references alone. Every packet time in that window gets a frame: where the decoder makes no picture
  // for one, the nearest picture stands in. Once `halt` is triggered the call ends before the next packet
  // with wandlung::Abgebrochen; the next call starts afresh. With `ziel` the frames go there as they come
  // out, and none are returned.
  std::vector<Bild> wandle(const std::vector<Eingabe>& eingaben,
                           std::optional<std::uint64_t> ab = std::nullopt,
                           std::optional<std::uint64_t> bis = std::nullopt, std::stop_token halt = {},
                           const Bildziel& ziel = {});

  // Whether the decoder makes a picture from these packets (a key frame and what follows it): decodes until
  // the first picture, without encoding. Throws Fehler::bildformat for a picture it could not convert; the
  // decoder is flushed afterwards.
  bool dekodiertBild(const std::vector<Eingabe>& eingaben);

  // Before a segment that does not follow the one converted last: flushes the decoder and forgets the last
  // picture, which would otherwise stand in for pictures missing at the segment's start.
  void springe();

  // The encoder's parameter sets as an AVCDecoderConfigurationRecord, known from the start (the encoder
  // gives them before any frame); never changes.
  const Bytes& avcC() const { return avcC_; }
  std::int32_t breite() const { return breite_; }
  std::int32_t hoehe() const { return hoehe_; }
  std::uint64_t takt() const { return takt_; }
  // Pictures handed to the encoder so far, over all calls; readable from any thread while a call runs.
  std::uint64_t kodierteBilder() const { return kodierteBilder_.load(std::memory_order_relaxed); }
  AVCodecContext* kontext() const { return kontext_.get(); }

  // An AVCDecoderConfigurationRecord from H.264 parameter sets (NAL units without start codes); empty when
  // there is no SPS of at least 4 bytes or no PPS.
  static Bytes avcC(const std::vector<std::span<const std::uint8_t>>& parameterSaetze, int laengenBytes = 4);
  // The NAL units of an Annex B byte stream.
  static std::vector<std::span<const std::uint8_t>> nalEinheiten(std::span<const std::uint8_t> annexB);
  // The encoder's average bit rate: w × h × rate × 0.15, clamped to 1.5 … 8 Mbit/s.
  static std::int64_t bitrate(std::int32_t breite, std::int32_t hoehe, double bildrate);
  // Frame duration in 90 kHz ticks, at least 1.
  static std::uint64_t taktAus(std::uint64_t bildtaktNs);
  // The FFmpeg decoder (an AVCodecID) for a codec and Video-for-Windows code; nothing for codecs not
  // converted.
  static std::optional<int> dekoderkennung(model::VideoCodec codec, const std::optional<std::string>& fourcc);
  // Whether a track's picture size can be converted at all (checked before anything is made).
  static bool groessePasst(std::int64_t breite, std::int64_t hoehe) {
    return wandlung::bildPasst(breite, hoehe);
  }

 private:
  void baueKodierer();
  void empfangeBilder(std::int64_t& letzteZeit, bool& gegeben);
  void kodiere(AVFrame& bild, std::int64_t zeit, bool schluessel);
  void empfangePakete();

  std::int32_t breite_ = 0;
  std::int32_t hoehe_ = 0;
  std::uint64_t takt_ = 1;
  std::uint64_t bildtaktNs_ = 0;
  Bytes avcC_;
  Bytes parameterSaetze_;  // the first encoder's extradata; every later encoder must produce the same
  wandlung::Kontext kontext_;
  wandlung::Paket paket_;
  wandlung::Bild bild_;
  wandlung::Kontext kodierer_;
  wandlung::Bild kodierBild_;
  wandlung::Bild letztesBild_;          // the last decoded picture of the current call
  std::vector<std::int64_t> erwartet_;  // the packets' times of the current call within its window, sorted
  std::int64_t fensterAb_ = 0;          // the window of the current call, in ticks
  std::int64_t fensterBis_ = std::numeric_limits<std::int64_t>::max();
  std::size_t naechsterErwartet_ = 0;
  bool mpeg4_ = false;
  // A packed bitstream in the current call: its pictures take the packets' times in order.
  bool gepackt_ = false;
  std::vector<std::int64_t> reihe_;  // every packet time of the current call, sorted
  std::size_t naechsteInReihe_ = 0;
  wandlung::Paket kodierPaket_;
  bool kodiererBenutzt_ = false;
  bool unterbrochen_ = false;
  std::atomic<std::uint64_t> kodierteBilder_ = 0;
  std::vector<Bild> ausgabe_;
  const Bildziel* ziel_ = nullptr;  // of the current call
};

}  // namespace mavo::remux
