// Audio to AAC-LC: every road decodes with the Tondekoder to packed float; libavcodec's native AAC encoder
// takes 1024-sample frames from there.
#include "MavoRemux/Tonwandler.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace mavo::remux {

using model::AudioCodec;

namespace {

constexpr int kWerteJePaket = 1024;

bool wirdGewandelt(AudioCodec c) {
  switch (c) {
    case AudioCodec::dts:
    case AudioCodec::truehd:
    case AudioCodec::wma:
    case AudioCodec::mp2:
    case AudioCodec::mp3:
    case AudioCodec::pcm:
      return true;
    default:
      return false;
  }
}

}  // namespace

Bytes Tonwandler::audioSpecificConfig(double abtastrate, std::uint32_t kanaele) {
  static constexpr std::array<double, 13> raten{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                22050, 16000, 12000, 11025, 8000,  7350};
  std::uint32_t index = 3;
  for (std::uint32_t i = 0; i < raten.size(); ++i)
    if (raten[i] == abtastrate) index = i;
  const std::uint32_t konfiguration = std::min<std::uint32_t>(kanaele, 7);
  const std::uint32_t wert = (2u << 11) | (index << 7) | (konfiguration << 3);
  return Bytes{static_cast<std::uint8_t>(wert >> 8), static_cast<std::uint8_t>(wert & 0xFF)};
}

Tonwandler::Tonwandler(AudioCodec codec, double abtastrate, std::int64_t kanaele,
                       std::uint32_t /*werteJePaket*/, std::span<const std::uint8_t> codecPrivate,
                       std::string_view codecID, std::int64_t bittiefe)
    : abtastrate_(abtastrate) {
  if (!wirdGewandelt(codec)) throw Fehler("Kein Wandler für " + std::string(model::rawValue(codec)), -1);
  ffDekoder_ = std::make_unique<Tondekoder>(codec, abtastrate, kanaele, codecPrivate, codecID, bittiefe);
  kanaele_ = static_cast<std::uint32_t>(ffDekoder_->kanaele());
  bytesJeFrame_ = static_cast<std::size_t>(kanaele_) * 4;
  // Container times are often whole milliseconds; within this much a packet counts as following on.
  toleranz_ = std::max<std::int64_t>(ffDekoder_->abtastrate() / 100, 1);
  ausgabe_.reset(av_packet_alloc());
  rahmen_.reset(av_frame_alloc());
  if (!ausgabe_ || !rahmen_) throw Fehler("Kodierer", AVERROR(ENOMEM));
  oeffneKodierer();
}

Tonwandler::~Tonwandler() = default;

void Tonwandler::oeffneKodierer() {
  kodierer_.reset();
  const AVCodec* aac = avcodec_find_encoder_by_name("aac");
  if (!aac) throw Fehler("Kodierer", AVERROR_ENCODER_NOT_FOUND);
  wandlung::Kontext k(avcodec_alloc_context3(aac));
  if (!k) throw Fehler("Kodierer", AVERROR(ENOMEM));
  k->sample_rate = ffDekoder_->abtastrate();
  k->time_base = AVRational{1, k->sample_rate};
  av_channel_layout_uninit(&k->ch_layout);
  av_channel_layout_default(&k->ch_layout, static_cast<int>(kanaele_));
  k->sample_fmt = AV_SAMPLE_FMT_FLTP;
  k->bit_rate = std::min<std::int64_t>(static_cast<std::int64_t>(kanaele_) * 96000, 320000);
  k->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // the AudioSpecificConfig comes as extradata
  const int r = avcodec_open2(k.get(), aac, nullptr);
  if (r < 0) throw Fehler("Kodierer", r);

  Bytes asc = k->extradata_size > 0
                  ? Bytes::kopie({k->extradata, static_cast<std::size_t>(k->extradata_size)})
                  : audioSpecificConfig(abtastrate_, kanaele_);
  const auto priming = static_cast<std::uint32_t>(std::max(k->initial_padding, 0));
  if (audioSpecificConfig_.empty()) {
    audioSpecificConfig_ = std::move(asc);
    vorlauf_ = priming;
  } else if (!(asc == audioSpecificConfig_) || priming != vorlauf_) {
    // The sample entry was written with the first encoder's configuration; a fresh one must match it.
    throw Fehler("Kodierer", AVERROR(EINVAL));
  }
  kodierer_ = std::move(k);
  kodiererBenutzt_ = false;
  kodiererFrisch_ = true;
}

void Tonwandler::dekodiere(const std::vector<Paket>& pakete, bool abschluss) {
  if (dekoderAusgelaufen_) {
    // A drained decoder takes packets again only after a flush.
    avcodec_flush_buffers(ffDekoder_->kontext());
    dekoderAusgelaufen_ = false;
  }
  std::vector<std::uint8_t> stueck;
  auto anhaengen = [&](std::optional<std::int64_t> zeit) {
    const auto werte = static_cast<std::int64_t>(stueck.size() / bytesJeFrame_);
    // Frames cut from one stored unit share its time: the ones after the first follow on from it.
    if (!zeit) zeit = laufend_;
    std::size_t weg = 0;
    bool verworfen = false;
    if (zeit) {
      const std::int64_t ende = pcmEnde();
      // Container times are often whole milliseconds: within this much a packet counts as following on, but
      // the first one after a reset goes exactly where its time says.
      const std::int64_t toleranz = platziert_ ? toleranz_ : 0;
      if (*zeit > ende + toleranz) {
        const std::int64_t luecke = *zeit - ende;
        if (*zeit > stilleBis_ || luecke > stilleRest_) {
          verworfen = true;  // a jump further than silence may bridge: the packet is dropped
        } else {
          // A gap in the source: silence, so what follows stays where it belongs.
          stilleRest_ -= luecke;
          pcmDaten_.resize(pcmDaten_.size() + static_cast<std::size_t>(luecke) * bytesJeFrame_, 0);
        }
      } else if (*zeit < ende - toleranz) {
        const auto ueber = static_cast<std::uint64_t>(ende - *zeit);
        weg = ueber >= stueck.size() / bytesJeFrame_ ? stueck.size()
                                                     : static_cast<std::size_t>(ueber) * bytesJeFrame_;
      }
      laufend_ = *zeit + werte;
      platziert_ = platziert_ || !verworfen;
    }
    if (!verworfen)
      pcmDaten_.insert(pcmDaten_.end(), stueck.begin() + static_cast<std::ptrdiff_t>(weg), stueck.end());
    stueck.clear();
  };
  for (const auto& p : pakete) {
    ffDekoder_->dekodiere({p.daten.span()}, false, stueck);
    anhaengen(p.zeit);
  }
  if (abschluss) {
    ffDekoder_->dekodiere({}, true, stueck);
    anhaengen(std::nullopt);
    dekoderAusgelaufen_ = true;
  }
}

std::vector<Tonwandler::AAC> Tonwandler::kodiere(std::int64_t bis, bool auffuellen, bool abschluss) {
  std::vector<AAC> aus;
  if (!kodiererFrisch_) oeffneKodierer();
  if (!kodierer_) return aus;
  std::size_t gelesen = 0;  // bytes at the front of pcmDaten_ handed to the encoder in this call
  auto verfuegbar = [&] { return (pcmDaten_.size() - gelesen) / bytesJeFrame_; };
  // The encoder looks ahead: a packet comes out only frames after the one it was made from, so frames go in
  // until every packet before `bis` has come out.
  auto fertig = [&] { return !abschluss && letzteAusgabe_ && *letzteAusgabe_ + kWerteJePaket >= bis; };
  while (!fertig() && (abschluss || naechsterPts_ < bis + 4 * kWerteJePaket)) {
    std::size_t werte = kWerteJePaket;
    if (verfuegbar() < werte) {
      if (abschluss) {
        werte = verfuegbar();
        if (werte == 0) break;
      } else if (auffuellen) {
        const auto fehlt = static_cast<std::int64_t>(werte - verfuegbar());
        if (fehlt > stilleRest_) break;
        stilleRest_ -= fehlt;
        pcmDaten_.resize(gelesen + werte * bytesJeFrame_, 0);
      } else {
        break;
      }
    }
    kodiereRahmen(werte, gelesen, aus);
    gelesen += werte * bytesJeFrame_;
    pcmAb_ += static_cast<std::int64_t>(werte);
    if (werte < static_cast<std::size_t>(kWerteJePaket)) break;
  }
  // What went to the encoder is cut away once, at the end.
  pcmDaten_.erase(pcmDaten_.begin(), pcmDaten_.begin() + static_cast<std::ptrdiff_t>(gelesen));
  if (abschluss && kodiererBenutzt_) {
    // The encoder holds frames back; at the end of the file it gives them (and the padded rest) out.
    const int r = avcodec_send_frame(kodierer_.get(), nullptr);
    if (r < 0) throw Fehler("Kodieren", r);
    kodiererFrisch_ = false;
    empfange(aus);
  }
  return aus;
}

std::vector<Bytes> Tonwandler::wandle(const std::vector<Paket>& pakete, bool abschluss) {
  dekodiere(pakete, abschluss);
  std::vector<Bytes> r;
  for (auto& p : kodiere(std::numeric_limits<std::int64_t>::max() / 2, false, abschluss))
    r.push_back(std::move(p.daten));
  return r;
}

void Tonwandler::kodiereRahmen(std::size_t werte, std::size_t ab, std::vector<AAC>& aus) {
  AVFrame* f = rahmen_.get();
  f->nb_samples = static_cast<int>(werte);
  f->format = AV_SAMPLE_FMT_FLTP;
  f->sample_rate = kodierer_->sample_rate;
  av_channel_layout_copy(&f->ch_layout, &kodierer_->ch_layout);
  int r = av_frame_get_buffer(f, 0);
  if (r < 0) {
    av_frame_unref(f);
    throw Fehler("Kodieren", r);
  }
  // Packed float to the encoder's planar float.
  const auto* quelle = reinterpret_cast<const float*>(pcmDaten_.data() + ab);
  for (std::uint32_t k = 0; k < kanaele_; ++k) {
    auto* ziel = reinterpret_cast<float*>(f->data[k]);
    for (std::size_t i = 0; i < werte; ++i) ziel[i] = quelle[i * kanaele_ + k];
  }
  f->pts = naechsterPts_;
  naechsterPts_ += static_cast<std::int64_t>(werte);
  r = avcodec_send_frame(kodierer_.get(), f);
  av_frame_unref(f);
  if (r < 0) throw Fehler("Kodieren", r);
  kodiererBenutzt_ = true;
  empfange(aus);
}

void Tonwandler::empfange(std::vector<AAC>& aus) {
  for (;;) {
    const int r = avcodec_receive_packet(kodierer_.get(), ausgabe_.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    if (r < 0) throw Fehler("Kodieren", r);
    if (ausgabe_->size > 0) {
      aus.push_back(
          {Bytes::kopie({ausgabe_->data, static_cast<std::size_t>(ausgabe_->size)}), ausgabe_->pts});
      letzteAusgabe_ = ausgabe_->pts;
    }
    av_packet_unref(ausgabe_.get());
  }
}

void Tonwandler::zuruecksetzen(std::int64_t anfang) {
  // FFmpeg's AAC encoder cannot be flushed and reused: a used one is replaced before the next frame.
  if (kodiererBenutzt_) kodiererFrisch_ = false;
  if (ffDekoder_ && ffDekoder_->kontext()) avcodec_flush_buffers(ffDekoder_->kontext());
  dekoderAusgelaufen_ = false;
  pcmDaten_.clear();
  pcmAb_ = anfang;
  naechsterPts_ = anfang;
  letzteAusgabe_.reset();
  platziert_ = false;
  laufend_.reset();
}

}  // namespace mavo::remux
