// Audio decoding with libavcodec and resampling to packed float with libswresample.
#include "MavoRemux/Tondekoder.hpp"

#include <algorithm>
#include <climits>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include "MavoRemux/Bytes.hpp"
#include "MavoRemux/Codeckoepfe.hpp"

namespace mavo::remux {

using model::AudioCodec;

Tondekoder::Fehler Tondekoder::Fehler::keinDekoder(const std::string& codec) {
  return Fehler(Fall::keinDekoder, codec, 0, "FFmpeg kennt keinen Dekoder für " + codec + ".");
}

Tondekoder::Fehler Tondekoder::Fehler::ffmpeg(const std::string& stufe, std::int32_t code) {
  return Fehler(Fall::ffmpeg, stufe, code,
                stufe + ": " + wandlung::ffmpegText(code) + " (" + std::to_string(code) + ")");
}

namespace {

constexpr std::int64_t kWmaV1 = 0x0160;
constexpr std::int64_t kFormatPcm = 0x0001;
constexpr std::int64_t kFormatFloat = 0x0003;
constexpr std::int64_t kFormatErweitert = 0xFFFE;

// The WAVEFORMATEX format tag; for WAVE_FORMAT_EXTENSIBLE the tag in the first bytes of its sub-format GUID.
std::int64_t formatKennung(std::span<const std::uint8_t> r) {
  const auto kennung = WAVEFORMATEX::u16(r, 0);
  // The size test covers both bytes read at offset 24. An extensible record too short for its
  // sub-format keeps the tag 0xFFFE, which pcmDekoder then refuses.
  if (kennung == kFormatErweitert && r.size() >= 26) return WAVEFORMATEX::u16(r, 24);
  return kennung;
}

// The PCM decoder for the track's real sample format, from its identifier and the record's bit depth.
std::optional<AVCodecID> pcmDekoder(std::string_view codecID, std::span<const std::uint8_t> codecPrivate,
                                    std::int64_t bittiefe) {
  // Sixteen bytes reach just past the bit depth at offset 14. A shorter record is ignored
  // altogether: the tag counts as integer PCM and the depth comes from bittiefe.
  const bool mitKopf = codecPrivate.size() >= 16;
  const std::int64_t kennung = mitKopf ? formatKennung(codecPrivate) : kFormatPcm;
  // Either source is enough to select float, so an identifier of A_PCM/FLOAT wins even over a
  // record tagged as integer PCM.
  const bool gleitkomma = codecID.starts_with("A_PCM/FLOAT") || kennung == kFormatFloat;
  const bool grossEndian = codecID.starts_with("A_PCM/INT/BIG");
  // Any other tag names a coding that is not plain samples; the empty result becomes keinDekoder
  // in the constructor.
  if (mitKopf && kennung != kFormatPcm && kennung != kFormatFloat) return std::nullopt;
  std::int64_t bits = mitKopf ? WAVEFORMATEX::u16(codecPrivate, 14) : bittiefe;
  if (bits < 1) bits = gleitkomma ? 32 : 16;
  // A depth of 20 bits gives 27 / 8 = 3 bytes and so the 24-bit decoder; 12 bits give 19 / 8 = 2
  // bytes and the 16-bit one.
  const std::int64_t bytes = (bits + 7) / 8;  // samples fill whole bytes
  if (gleitkomma) {
    if (bytes == 4) return grossEndian ? AV_CODEC_ID_PCM_F32BE : AV_CODEC_ID_PCM_F32LE;
    if (bytes == 8) return grossEndian ? AV_CODEC_ID_PCM_F64BE : AV_CODEC_ID_PCM_F64LE;
    return std::nullopt;
  }
  switch (bytes) {
    case 1:
      return AV_CODEC_ID_PCM_U8;  // 8-bit PCM is unsigned in both byte orders
    case 2:
      return grossEndian ? AV_CODEC_ID_PCM_S16BE : AV_CODEC_ID_PCM_S16LE;
    case 3:
      return grossEndian ? AV_CODEC_ID_PCM_S24BE : AV_CODEC_ID_PCM_S24LE;
    case 4:
      return grossEndian ? AV_CODEC_ID_PCM_S32BE : AV_CODEC_ID_PCM_S32LE;
    default:
      return std::nullopt;
  }
}

std::string rohwert(AudioCodec c) {
  return std::string(model::rawValue(c));
}

}  // namespace

Tondekoder::Tondekoder(AudioCodec codec, double abtastrate, std::int64_t kanaele,
                       std::span<const std::uint8_t> codecPrivate, std::string_view codecID,
                       std::int64_t bittiefe) {
  // Checked before anything is allocated: the decoder would otherwise size its buffers from them.
  const auto rate = wandlung::ganzeRate(abtastrate);
  if (!rate || kanaele > wandlung::kMaxKanaele) throw Fehler::ffmpeg("Spur", AVERROR(EINVAL));
  // A channel count of zero or less is not refused but opened as mono.
  const int dekoderKanaele = static_cast<int>(std::max<std::int64_t>(kanaele, 1));

  AVCodecID id = AV_CODEC_ID_NONE;
  std::span<const std::uint8_t> zusatz;
  // Declared outside the switch because zusatz only points into these bytes, and they must live
  // until they are copied into the extradata below.
  Bytes wmaZusatz;
  switch (codec) {
    case AudioCodec::dts:
      id = AV_CODEC_ID_DTS;
      zusatz = codecPrivate;
      break;
    case AudioCodec::truehd:
      id = AV_CODEC_ID_TRUEHD;
      zusatz = codecPrivate;
      break;
    case AudioCodec::mp2:
      id = AV_CODEC_ID_MP2;
      zusatz = codecPrivate;
      break;
    case AudioCodec::mp3:
      id = AV_CODEC_ID_MP3;
      zusatz = codecPrivate;
      break;
    case AudioCodec::wma:
      id = WAVEFORMATEX::u16(codecPrivate, 0) == kWmaV1 ? AV_CODEC_ID_WMAV1 : AV_CODEC_ID_WMAV2;
      wmaZusatz = WAVEFORMATEX::zusatz(Bytes::kopie(codecPrivate));
      zusatz = wmaZusatz.span();
      break;
    case AudioCodec::pcm:
      // The PCM decoders get no extradata: the record has served its purpose once the decoder is
      // chosen. If pcmDekoder refuses, id stays AV_CODEC_ID_NONE.
      if (auto p = pcmDekoder(codecID, codecPrivate, bittiefe)) id = *p;
      break;
    default:
      break;
  }
  // Reached by codecs without a case above and by refused PCM formats. A decoder left out of the
  // FFmpeg build gives the same error just below.
  if (id == AV_CODEC_ID_NONE) throw Fehler::keinDekoder(rohwert(codec));
  const AVCodec* dekoder = avcodec_find_decoder(id);
  if (!dekoder) throw Fehler::keinDekoder(rohwert(codec));

  kontext_.reset(avcodec_alloc_context3(dekoder));
  if (!kontext_) throw Fehler::ffmpeg("Kontext", -1);
  if (codec == AudioCodec::wma) {
    // The WMA decoder takes its block size and bit rate from the context, not from the packets, so
    // both must be set before avcodec_open2.
    kontext_->block_align = static_cast<int>(WAVEFORMATEX::u16(codecPrivate, 12));
    kontext_->bit_rate = WAVEFORMATEX::bytesJeSekunde(codecPrivate) * 8;
    // FFmpeg's WMA decoder drops two frames at its start and after every flush (libavcodec/wmadec.c; no
    // upstream fix as of 5.1). A stream without the bit reservoir, as FFmpeg's own encoder writes, is delayed
    // by one frame only: the sound's first frame went with the second. Such a stream drops just its first.
    const std::size_t flagsAb = id == AV_CODEC_ID_WMAV1 ? 2 : 4;
    // The field takes two bytes at flagsAb, hence the + 2. With the reservoir bit clear,
    // SKIP_MANUAL makes libavcodec export its skip as side data instead of trimming the samples
    // itself, and empfange uses that mark to drop exactly one frame.
    if (zusatz.size() >= flagsAb + 2 && (WAVEFORMATEX::u16(zusatz, flagsAb) & 0x0002) == 0) {
      kontext_->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
      ersterRahmenWeg_ = true;
    }
  }
  if (!zusatz.empty()) {
    if (zusatz.size() > static_cast<std::size_t>(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
      throw Fehler::ffmpeg("Spur", AVERROR(EINVAL));
    // The buffer must come from FFmpeg's allocator because the context frees it, and the zeroed
    // padding is needed because bitstream readers may read past the end of the data.
    auto* puffer = static_cast<std::uint8_t*>(av_mallocz(zusatz.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!puffer) throw Fehler::ffmpeg("Kontext", AVERROR(ENOMEM));
    std::memcpy(puffer, zusatz.data(), zusatz.size());
    kontext_->extradata = puffer;  // the context frees it
    kontext_->extradata_size = static_cast<int>(zusatz.size());
  }
  // Raw PCM has no headers, so its decoder knows rate and channels only from here; they have to be
  // in place before the decoder is opened.
  kontext_->sample_rate = *rate;
  av_channel_layout_uninit(&kontext_->ch_layout);
  av_channel_layout_default(&kontext_->ch_layout, dekoderKanaele);

  const int r = avcodec_open2(kontext_.get(), dekoder, nullptr);
  if (r < 0) throw Fehler::ffmpeg("Dekoder öffnen", r);

  paket_.reset(av_packet_alloc());
  bild_.reset(av_frame_alloc());
  if (!paket_ || !bild_) throw Fehler::ffmpeg("Kontext", AVERROR(ENOMEM));
  // Only the output is capped. An eight-channel track is still decoded with eight channels and
  // mixed down to six by the resampler in wandle.
  kanaele_ = std::min(dekoderKanaele, 6);
  abtastrate_ = *rate;
  wandlung::stelleProtokollEin();
}

Tondekoder::~Tondekoder() = default;

std::vector<std::uint8_t> Tondekoder::dekodiere(const std::vector<std::span<const std::uint8_t>>& pakete,
                                                bool abschluss) {
  std::vector<std::uint8_t> pcm;
  dekodiere(pakete, abschluss, pcm);
  return pcm;
}

void Tondekoder::dekodiere(const std::vector<std::span<const std::uint8_t>>& pakete, bool abschluss,
                           std::vector<std::uint8_t>& pcm) {
  if (!kontext_ || !paket_ || !bild_) return;
  const std::size_t vorher = pcm.size();
  try {
    for (const auto& eingabe : pakete) {
      if (eingabe.size() > static_cast<std::size_t>(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        throw Fehler::ffmpeg("Paket", AVERROR(EINVAL));
      // The packet owns a padded copy, so the caller's spans need no padding and need not outlive
      // the call.
      const int r = av_new_packet(paket_.get(), static_cast<int>(eingabe.size()));
      if (r < 0) throw Fehler::ffmpeg("Paket", r);
      // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
      if (!eingabe.empty()) std::memcpy(paket_->data, eingabe.data(), eingabe.size());
      const int gesendet = avcodec_send_packet(kontext_.get(), paket_.get());
      av_packet_unref(paket_.get());
      if (gesendet < 0) continue;  // a damaged packet costs only its own audio
      // Taking out every finished frame after each packet keeps the decoder ready to accept the
      // next one.
      empfange(pcm);
    }
    if (abschluss) {
      // A null packet starts draining: the decoder gives out the frames it held back, then reports
      // AVERROR_EOF, which ends empfange.
      avcodec_send_packet(kontext_.get(), nullptr);
      empfange(pcm);
    }
  } catch (...) {
    // Only the output is rolled back. Packets already sent stay consumed, and the decoder keeps
    // the state they left.
    pcm.resize(vorher);
    throw;
  }
}

void Tondekoder::empfange(std::vector<std::uint8_t>& pcm) {
  for (;;) {
    const int r = avcodec_receive_frame(kontext_.get(), bild_.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    if (r < 0) throw Fehler::ffmpeg("Empfangen", r);
    if (ersterRahmenWeg_) {
      // The decoder marks the first frame after its start or a flush with what it would skip.
      bool erster = false;
      for (int i = 0; i < bild_->nb_side_data; ++i) {
        const AVFrameSideData* s = bild_->side_data[i];
        // The side data begins with the 32-bit count of samples to skip at the start. Joining its
        // four bytes with OR tests for non-zero without regard to byte order; the count itself is
        // not used, since the whole frame goes.
        erster = erster || (s->type == AV_FRAME_DATA_SKIP_SAMPLES && s->size >= 4 &&
                            (s->data[0] | s->data[1] | s->data[2] | s->data[3]) != 0);
      }
      if (erster) {
        av_frame_unref(bild_.get());
        continue;
      }
    }
    try {
      wandle(*bild_, pcm);
    } catch (...) {
      av_frame_unref(bild_.get());
      throw;
    }
    av_frame_unref(bild_.get());
  }
}

// Converts one decoded frame and appends it to pcm. The resampler is built from the first frame,
// because only that shows the decoder's real output form, and is kept until rate, sample format or
// channel count changes.
void Tondekoder::wandle(const AVFrame& bild, std::vector<std::uint8_t>& pcm) {
  const Form eingang{bild.sample_rate, bild.format, bild.ch_layout.nb_channels};
  if (wandler_ && wandlerEingang_ != eingang) {
    wandler_.reset();
    wandlerEingang_.reset();
  }
  if (!wandler_) {
    AVChannelLayout aus{};
    AVChannelLayout ein{};
    av_channel_layout_default(&aus, kanaele_);
    // A decoder that names no layout gets the default one of its channel count.
    if (bild.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&bild.ch_layout) == 0)
      av_channel_layout_default(&ein, bild.ch_layout.nb_channels);
    else
      av_channel_layout_copy(&ein, &bild.ch_layout);
    SwrContext* w = nullptr;
    const int r = swr_alloc_set_opts2(&w, &aus, AV_SAMPLE_FMT_FLT, abtastrate_, &ein,
                                      static_cast<AVSampleFormat>(bild.format), bild.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&aus);
    av_channel_layout_uninit(&ein);
    // Taken into the owning handle before any check, so the throws below cannot leak the
    // resampler.
    wandlung::Wandler neu(w);
    if (r < 0 || !neu) throw Fehler::ffmpeg("Wandler", r < 0 ? r : 0);
    const int e = swr_init(neu.get());
    if (e < 0) throw Fehler::ffmpeg("Wandler einrichten", e);
    // Stored only once initialised: after a failure wandler_ stays empty and the next frame tries
    // to build it again.
    wandler_ = std::move(neu);
    wandlerEingang_ = eingang;
  }
  // An upper bound that also counts samples buffered in the resampler, so the output buffer can be
  // sized before converting.
  const int grenze = swr_get_out_samples(wandler_.get(), bild.nb_samples);
  if (grenze <= 0) return;
  const std::size_t bytesJeFrame = static_cast<std::size_t>(kanaele_) * 4;
  const std::size_t vorher = pcm.size();
  pcm.resize(vorher + static_cast<std::size_t>(grenze) * bytesJeFrame);
  // Taken after the resize, which may have moved the buffer. Packed output has a single plane, so
  // one pointer is enough for swr_convert.
  std::uint8_t* ziel = pcm.data() + vorher;
  const int n = swr_convert(wandler_.get(), &ziel, grenze,
                            const_cast<const std::uint8_t**>(bild.extended_data), bild.nb_samples);
  if (n < 0) {
    pcm.resize(vorher);
    throw Fehler::ffmpeg("Wandeln", n);
  }
  // Cuts the buffer back to what was really written: in stereo, a bound of 1056 frames reserves
  // 8448 bytes, and 1024 converted frames keep 8192 of them.
  pcm.resize(vorher + static_cast<std::size_t>(n) * bytesJeFrame);
}

}  // namespace mavo::remux
