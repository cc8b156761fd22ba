// Video to H.264: libavcodec decodes, libx264 (through libavcodec) encodes Main profile without B-frames.
#include "MavoRemux/Bildwandler.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
}

#include "MavoModel/Text.hpp"
#include "MavoModel/Zahlen.hpp"
#include "MavoRemux/Codeckoepfe.hpp"

namespace mavo::remux {

using model::VideoCodec;

Bildwandler::Fehler Bildwandler::Fehler::keinDekoder(const std::string& codec) {
  return Fehler(Fall::keinDekoder, codec, 0, "FFmpeg kennt keinen Dekoder für " + codec + ".");
}
Bildwandler::Fehler Bildwandler::Fehler::ffmpeg(const std::string& stufe, std::int32_t code) {
  return Fehler(Fall::ffmpeg, stufe, code, stufe + ": FFmpeg-Fehler " + std::to_string(code));
}
Bildwandler::Fehler Bildwandler::Fehler::bildformat(std::int32_t format) {
  return Fehler(Fall::bildformat, {}, format,
                "Bildformat " + std::to_string(format) + " wird nicht gewandelt (nur YUV 4:2:0).");
}
Bildwandler::Fehler Bildwandler::Fehler::kodierer(const std::string& stufe, std::int32_t code) {
  return Fehler(Fall::kodierer, stufe, code, stufe + ": Kodierer-Fehler " + std::to_string(code));
}

namespace {

constexpr std::int64_t kTicks = 90000;
constexpr std::uint64_t kNsJeSekunde = 1'000'000'000;

std::optional<AVCodecID> dekoderFuer(VideoCodec codec, const std::optional<std::string>& fourcc) {
  const std::string f = fourcc ? model::text::gross(*fourcc) : std::string();
  switch (codec) {
    case VideoCodec::mpeg2:
      return f == "MPG1" ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO;
    case VideoCodec::mpeg4:
      return AV_CODEC_ID_MPEG4;
    case VideoCodec::vc1:
      return f == "WMV3" ? AV_CODEC_ID_WMV3 : AV_CODEC_ID_VC1;
    case VideoCodec::msmpeg4v1:
      return AV_CODEC_ID_MSMPEG4V1;
    case VideoCodec::msmpeg4v2:
      return AV_CODEC_ID_MSMPEG4V2;
    case VideoCodec::msmpeg4v3:
      return AV_CODEC_ID_MSMPEG4V3;
    case VideoCodec::wmv1:
      return AV_CODEC_ID_WMV1;
    case VideoCodec::wmv2:
      return AV_CODEC_ID_WMV2;
    default:
      return std::nullopt;
  }
}

double bildrateAus(std::uint64_t bildtaktNs) {
  return static_cast<double>(kNsJeSekunde) / static_cast<double>(std::max<std::uint64_t>(bildtaktNs, 1));
}

}  // namespace

std::optional<int> Bildwandler::dekoderkennung(VideoCodec codec, const std::optional<std::string>& fourcc) {
  if (auto id = dekoderFuer(codec, fourcc)) return static_cast<int>(*id);
  return std::nullopt;
}

std::uint64_t Bildwandler::taktAus(std::uint64_t bildtaktNs) {
  // Split so that ns × 90000 cannot overflow.
  const std::uint64_t t =
      bildtaktNs / kNsJeSekunde * kTicks + bildtaktNs % kNsJeSekunde * kTicks / kNsJeSekunde;
  return std::max<std::uint64_t>(t, 1);
}

std::int64_t Bildwandler::bitrate(std::int32_t breite, std::int32_t hoehe, double bildrate) {
  const double flaeche = static_cast<double>(static_cast<std::int64_t>(breite) * hoehe);
  const auto b = model::ganzzahlBegrenzt<std::int64_t>(flaeche * bildrate * 0.15);
  return std::clamp<std::int64_t>(b, 1'500'000, 8'000'000);
}

Bildwandler::Bildwandler(VideoCodec codec, const std::optional<std::string>& fourcc, std::int64_t breite,
                         std::int64_t hoehe, std::span<const std::uint8_t> konfiguration,
                         std::uint64_t bildtaktNs) {
  const auto id = dekoderFuer(codec, fourcc);
  if (!id) throw Fehler::keinDekoder(std::string(model::rawValue(codec)));
  const AVCodec* dekoder = avcodec_find_decoder(*id);
  if (!dekoder) throw Fehler::keinDekoder(std::string(model::rawValue(codec)));
  // Checked before anything is allocated: the decoder sizes its buffers from them.
  if (!wandlung::bildPasst(breite, hoehe)) throw Fehler::ffmpeg("Bildgröße", AVERROR(EINVAL));

  kontext_.reset(avcodec_alloc_context3(dekoder));
  if (!kontext_) throw Fehler::ffmpeg("Kontext", -1);
  kontext_->width = static_cast<int>(breite);
  kontext_->height = static_cast<int>(hoehe);
  kontext_->time_base = AVRational{1, kTicks};
  kontext_->pkt_timebase = AVRational{1, kTicks};
  const unsigned prozessoren = std::thread::hardware_concurrency();
  kontext_->thread_count = static_cast<int>(std::clamp(prozessoren / 2, 1u, 4u));
  if (!konfiguration.empty()) {
    if (konfiguration.size() > static_cast<std::size_t>(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
      throw Fehler::ffmpeg("Kontext", AVERROR(EINVAL));
    auto* puffer =
        static_cast<std::uint8_t*>(av_mallocz(konfiguration.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!puffer) throw Fehler::ffmpeg("Kontext", AVERROR(ENOMEM));
    std::memcpy(puffer, konfiguration.data(), konfiguration.size());
    kontext_->extradata = puffer;
    kontext_->extradata_size = static_cast<int>(konfiguration.size());
  }
  const int r = avcodec_open2(kontext_.get(), dekoder, nullptr);
  if (r < 0) throw Fehler::ffmpeg("Dekoder öffnen", r);

  paket_.reset(av_packet_alloc());
  bild_.reset(av_frame_alloc());
  kodierBild_.reset(av_frame_alloc());
  kodierPaket_.reset(av_packet_alloc());
  letztesBild_.reset(av_frame_alloc());
  if (!paket_ || !bild_ || !kodierBild_ || !kodierPaket_ || !letztesBild_)
    throw Fehler::ffmpeg("Kontext", AVERROR(ENOMEM));
  breite_ = static_cast<std::int32_t>(breite);
  hoehe_ = static_cast<std::int32_t>(hoehe);
  mpeg4_ = codec == VideoCodec::mpeg4;
  bildtaktNs_ = bildtaktNs;
  takt_ = taktAus(bildtaktNs);
  wandlung::stelleProtokollEin();  // libx264 would otherwise report to standard error at every start
  baueKodierer();
}

Bildwandler::~Bildwandler() = default;

void Bildwandler::baueKodierer() {
  kodierer_.reset();
  const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
  if (!x264) throw Fehler::kodierer("Kodierer anlegen", AVERROR_ENCODER_NOT_FOUND);
  wandlung::Kontext k(avcodec_alloc_context3(x264));
  if (!k) throw Fehler::kodierer("Kodierer anlegen", AVERROR(ENOMEM));
  const double bildrate = bildrateAus(bildtaktNs_);
  k->width = breite_;
  k->height = hoehe_;
  k->pix_fmt = AV_PIX_FMT_YUV420P;
  k->time_base = AVRational{1, kTicks};
  int zaehler = 0;
  int nenner = 0;
  av_reduce(
      &zaehler, &nenner, static_cast<std::int64_t>(kNsJeSekunde),
      static_cast<std::int64_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(bildtaktNs_, 1), INT64_MAX)),
      INT_MAX);
  k->framerate = AVRational{zaehler, std::max(nenner, 1)};
  k->max_b_frames = 0;  // decoding order equals presentation order
  k->gop_size = 600;
  k->bit_rate = bitrate(breite_, hoehe_, bildrate);
  k->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // parameter sets for the avcC, not repeated in the frames
  // As many threads as the decoder: x264 on its own takes one and a half per core, each holding frames.
  k->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
  av_opt_set(k->priv_data, "profile", "main", 0);
  av_opt_set(k->priv_data, "forced-idr", "1", 0);
  const int r = avcodec_open2(k.get(), x264, nullptr);
  if (r < 0) throw Fehler::kodierer("Kodierer anlegen", r);
  const Bytes saetze = Bytes::kopie({k->extradata, static_cast<std::size_t>(std::max(k->extradata_size, 0))});
  if (parameterSaetze_.empty()) {
    parameterSaetze_ = saetze;
    avcC_ = avcC(nalEinheiten(parameterSaetze_.span()));
  } else if (!(saetze == parameterSaetze_)) {
    // The track's avcC was taken from the first encoder; a fresh one must describe the same stream.
    throw Fehler::kodierer("Kodierer anlegen", AVERROR(EINVAL));
  }
  kodierer_ = std::move(k);
  kodiererBenutzt_ = false;
}

std::vector<Bildwandler::Bild> Bildwandler::wandle(const std::vector<Eingabe>& eingaben,
                                                   std::optional<std::uint64_t> ab,
                                                   std::optional<std::uint64_t> bis, std::stop_token halt,
                                                   const Bildziel& ziel) {
  if (!kontext_ || !paket_ || !bild_) return {};
  ziel_ = ziel ? &ziel : nullptr;
  struct Ende {
    const Bildziel*& z;
    ~Ende() { z = nullptr; }
  } ende{ziel_};
  // FFmpeg's libx264 cannot be reused once drained: the previous call's encoder is replaced.
  if (!kodierer_ || kodiererBenutzt_) baueKodierer();
  ausgabe_.clear();
  // A call that ended in an error left the decoder in the middle of that segment.
  if (unterbrochen_) avcodec_flush_buffers(kontext_.get());
  unterbrochen_ = true;

  auto alsZeit = [](std::uint64_t t) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(t, INT64_MAX));
  };
  fensterAb_ = ab ? alsZeit(*ab) : 0;
  fensterBis_ = bis ? alsZeit(*bis) : std::numeric_limits<std::int64_t>::max();
  std::int64_t letzteZeit = -1;
  bool gegeben = false;
  // Every packet's time in the window should leave with a picture: a picture the decoder cannot make (a
  // leading B-frame of an open group whose reference lies before the segment, a not-coded frame) is stood in
  // for by its neighbour, so no frame goes missing at a segment's start.
  erwartet_.clear();
  for (const auto& e : eingaben) {
    const std::int64_t t = alsZeit(e.zeit);
    if (t >= fensterAb_ && t < fensterBis_) erwartet_.push_back(t);
  }
  std::sort(erwartet_.begin(), erwartet_.end());
  naechsterErwartet_ = 0;
  // In a packed MPEG-4 bitstream a stored unit holds a P-picture and the B-picture shown before it, and a
  // small unit later stands for the P-picture: one picture per packet, shown in packet order. The decoder
  // gives each picture the time of a later packet (the one with which it decodes the held-back picture),
  // so the pictures take the packets' times in the order they come out.
  gepackt_ = mpeg4_ && std::any_of(eingaben.begin(), eingaben.end(), [](const Eingabe& e) {
               return MPEG4Kopf::vopArten(e.daten.span()).size() >= 2;
             });
  reihe_.clear();
  if (gepackt_) {
    // B-pictures shown before the first key picture (packed into its unit, and the units of B-pictures
    // right behind it) refer to a picture this call does not have: the decoder makes none for their times.
    std::size_t ohne = 0;
    if (const auto erste = MPEG4Kopf::vopArten(eingaben.front().daten.span());
        erste.size() >= 2 && std::find(erste.begin() + 1, erste.end(), std::uint8_t{2}) != erste.end()) {
      ohne = 1;
      while (ohne < eingaben.size()) {
        const auto a = MPEG4Kopf::vopArten(eingaben[ohne].daten.span());
        if (a.empty() || a.front() != 2) break;
        ++ohne;
      }
    }
    for (std::size_t i = ohne; i < eingaben.size(); ++i) reihe_.push_back(alsZeit(eingaben[i].zeit));
    std::sort(reihe_.begin(), reihe_.end());
  }
  naechsteInReihe_ = 0;
  auto sende = [&](std::span<const std::uint8_t> daten, std::uint64_t zeitpunkt) {
    if (halt.stop_requested()) {
      // Half a segment's pictures: none of them may stand in for the next call's first times.
      av_frame_unref(letztesBild_.get());
      throw wandlung::Abgebrochen();
    }
    if (daten.size() > static_cast<std::size_t>(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
      throw Fehler::ffmpeg("Paket", AVERROR(EINVAL));
    const int r = av_new_packet(paket_.get(), static_cast<int>(daten.size()));
    if (r < 0) throw Fehler::ffmpeg("Paket", r);
    if (!daten.empty()) std::memcpy(paket_->data, daten.data(), daten.size());
    const auto zeit = alsZeit(zeitpunkt);
    paket_->pts = zeit;
    paket_->dts = zeit;
    const int gesendet = avcodec_send_packet(kontext_.get(), paket_.get());
    av_packet_unref(paket_.get());
    if (gesendet >= 0) empfangeBilder(letzteZeit, gegeben);
  };
  for (const auto& e : eingaben) sende(e.daten.span(), e.zeit);
  // A packed unit holds its second picture back until another packet comes. Where the stream goes on past
  // the window, that picture is sent once more on its own to bring it out; at the stream's end it stays
  // held, as the decoder of the whole file keeps it. A unit of one picture (headers before it, as some
  // encoders repeat them before every key picture) holds nothing back.
  if (gepackt_ && bis && !eingaben.empty()) {
    const auto d = eingaben.back().daten.span();
    if (const auto zweites = MPEG4Kopf::zweitesBild(d)) sende(d.subspan(*zweites), eingaben.back().zeit);
  }
  // The pictures the decoder still holds (a reference frame waits for the next one) come out here and stay
  // in this segment.
  avcodec_send_packet(kontext_.get(), nullptr);
  empfangeBilder(letzteZeit, gegeben);
  avcodec_flush_buffers(kontext_.get());
  // Times after the last picture the decoder gave: the last picture stands in. It is kept for the next
  // segment, whose first times may need it.
  if (letztesBild_->data[0]) {
    for (; naechsterErwartet_ < erwartet_.size(); ++naechsterErwartet_) {
      const std::int64_t t = erwartet_[naechsterErwartet_];
      if (t <= letzteZeit) continue;
      kodiere(*letztesBild_, t, !gegeben);
      letzteZeit = t;
      gegeben = true;
    }
  }

  if (kodiererBenutzt_) {
    const int r = avcodec_send_frame(kodierer_.get(), nullptr);
    if (r < 0) throw Fehler::kodierer("Abschliessen", r);
    empfangePakete();
    // Drained, it takes no more pictures: its frames go now, not when the next segment is asked for.
    kodierer_.reset();
  }
  unterbrochen_ = false;
  std::vector<Bild> aus = std::move(ausgabe_);
  ausgabe_.clear();
  std::stable_sort(aus.begin(), aus.end(),
                   [](const Bild& a, const Bild& b) { return a.dekodierzeit < b.dekodierzeit; });
  return aus;
}

void Bildwandler::empfangeBilder(std::int64_t& letzteZeit, bool& gegeben) {
  for (;;) {
    const int r = avcodec_receive_frame(kontext_.get(), bild_.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    if (r < 0) throw Fehler::ffmpeg("Empfangen", r);
    std::int64_t zeit = bild_->best_effort_timestamp;
    if (gepackt_) {
      if (naechsteInReihe_ >= reihe_.size()) {
        av_frame_unref(bild_.get());  // a picture the packets leave no time for (a unit after them shows it)
        continue;
      }
      zeit = reihe_[naechsteInReihe_++];
    }
    if (zeit < 0 || zeit <= letzteZeit)
      zeit = gegeben ? letzteZeit + static_cast<std::int64_t>(std::min<std::uint64_t>(takt_, INT32_MAX)) : 0;
    if (zeit >= fensterBis_) {
      av_frame_unref(bild_.get());  // the next segment's, decoded only as a reference
      continue;
    }
    if (zeit < fensterAb_) {
      // The previous segment's, decoded only as a reference; it stands in for times before the first
      // picture of the window.
      av_frame_unref(letztesBild_.get());
      av_frame_move_ref(letztesBild_.get(), bild_.get());
      continue;
    }
    try {
      // Packet times before this picture that no picture took (the leading B-frames of an open group after
      // a segment boundary): the picture shown before them stands in, the last of the previous segment when
      // this one follows on, else this picture.
      const bool vorigesDa = !gegeben && letztesBild_->data[0];
      for (; naechsterErwartet_ < erwartet_.size() && erwartet_[naechsterErwartet_] <= zeit;
           ++naechsterErwartet_) {
        const std::int64_t t = erwartet_[naechsterErwartet_];
        if (t == zeit || t <= letzteZeit) continue;
        kodiere(vorigesDa ? *letztesBild_ : *bild_, t, !gegeben);
        letzteZeit = t;
        gegeben = true;
      }
      kodiere(*bild_, zeit, !gegeben);
    } catch (...) {
      av_frame_unref(bild_.get());
      throw;
    }
    letzteZeit = zeit;
    gegeben = true;
    av_frame_unref(letztesBild_.get());
    av_frame_move_ref(letztesBild_.get(), bild_.get());
  }
}

void Bildwandler::kodiere(AVFrame& bild, std::int64_t zeit, bool schluessel) {
  if (bild.format != AV_PIX_FMT_YUV420P && bild.format != AV_PIX_FMT_YUVJ420P)
    throw Fehler::bildformat(bild.format);
  AVFrame* ziel = kodierBild_.get();
  if (bild.width == breite_ && bild.height == hoehe_) {
    // Same layout in memory as the encoder's input: hand the decoded planes over without copying.
    const int r = av_frame_ref(ziel, &bild);
    if (r < 0) throw Fehler::kodierer("Bildpuffer", r);
    ziel->format = AV_PIX_FMT_YUV420P;
  } else {
    // A picture of another size than the track declared: copied into the top left corner, the rest black.
    ziel->format = AV_PIX_FMT_YUV420P;
    ziel->width = breite_;
    ziel->height = hoehe_;
    int r = av_frame_get_buffer(ziel, 0);
    if (r < 0) {
      av_frame_unref(ziel);
      throw Fehler::kodierer("Bildpuffer", r);
    }
    for (int ebene = 0; ebene < 3; ++ebene) {
      const int teiler = ebene == 0 ? 1 : 2;
      const int zeilen = (hoehe_ + teiler - 1) / teiler;
      const int spalten = (breite_ + teiler - 1) / teiler;
      const int quellZeilen = std::min(zeilen, (bild.height + teiler - 1) / teiler);
      const int quellSpalten = std::min({spalten, (bild.width + teiler - 1) / teiler, bild.linesize[ebene]});
      for (int z = 0; z < zeilen; ++z) {
        std::uint8_t* zeile = ziel->data[ebene] + static_cast<std::ptrdiff_t>(z) * ziel->linesize[ebene];
        const std::uint8_t schwarz = ebene == 0 ? 16 : 128;
        if (z < quellZeilen && bild.data[ebene]) {
          std::memcpy(zeile, bild.data[ebene] + static_cast<std::ptrdiff_t>(z) * bild.linesize[ebene],
                      static_cast<std::size_t>(quellSpalten));
          std::memset(zeile + quellSpalten, schwarz, static_cast<std::size_t>(spalten - quellSpalten));
        } else {
          std::memset(zeile, schwarz, static_cast<std::size_t>(spalten));
        }
      }
    }
  }
  ziel->pts = zeit;
  ziel->pict_type = schluessel ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  const int r = avcodec_send_frame(kodierer_.get(), ziel);
  av_frame_unref(ziel);
  if (r < 0) throw Fehler::kodierer("Bild übergeben", r);
  kodiererBenutzt_ = true;
  ++kodierteBilder_;
  empfangePakete();
}

void Bildwandler::empfangePakete() {
  for (;;) {
    const int r = avcodec_receive_packet(kodierer_.get(), kodierPaket_.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    if (r < 0) throw Fehler::kodierer("Kodieren", r);
    const AVPacket& p = *kodierPaket_;
    std::vector<std::uint8_t> daten;
    daten.reserve(static_cast<std::size_t>(p.size) + 16);
    for (auto nal : nalEinheiten({p.data, static_cast<std::size_t>(p.size)})) {
      const auto l = static_cast<std::uint32_t>(nal.size());
      daten.insert(daten.end(), {static_cast<std::uint8_t>(l >> 24), static_cast<std::uint8_t>(l >> 16),
                                 static_cast<std::uint8_t>(l >> 8), static_cast<std::uint8_t>(l)});
      daten.insert(daten.end(), nal.begin(), nal.end());
    }
    Bild b;
    b.daten = Bytes(std::move(daten));
    b.zeit = p.pts > 0 ? static_cast<std::uint64_t>(p.pts) : 0;
    const std::int64_t dts = p.dts != AV_NOPTS_VALUE ? p.dts : p.pts;
    b.dekodierzeit = dts > 0 ? static_cast<std::uint64_t>(dts) : 0;
    b.schluessel = (p.flags & AV_PKT_FLAG_KEY) != 0;
    av_packet_unref(kodierPaket_.get());
    if (ziel_) {
      (*ziel_)(std::move(b));
    } else {
      ausgabe_.push_back(std::move(b));
    }
  }
}

bool Bildwandler::dekodiertBild(const std::vector<Eingabe>& eingaben) {
  if (!kontext_ || !paket_ || !bild_) return false;
  bool bild = false;
  struct Leeren {
    AVCodecContext* k;
    ~Leeren() { avcodec_flush_buffers(k); }
  } leeren{kontext_.get()};
  auto nimm = [&] {
    const int r = avcodec_receive_frame(kontext_.get(), bild_.get());
    if (r < 0) return;
    const int format = bild_->format;
    av_frame_unref(bild_.get());
    if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P) throw Fehler::bildformat(format);
    bild = true;
  };
  for (const auto& e : eingaben) {
    if (e.daten.size() > static_cast<std::size_t>(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) continue;
    if (av_new_packet(paket_.get(), static_cast<int>(e.daten.size())) < 0) return false;
    if (!e.daten.empty()) std::memcpy(paket_->data, e.daten.data(), e.daten.size());
    paket_->pts = paket_->dts = static_cast<std::int64_t>(std::min<std::uint64_t>(e.zeit, INT64_MAX));
    const int gesendet = avcodec_send_packet(kontext_.get(), paket_.get());
    av_packet_unref(paket_.get());
    if (gesendet >= 0) nimm();
    if (bild) return true;
  }
  avcodec_send_packet(kontext_.get(), nullptr);
  nimm();
  return bild;
}

void Bildwandler::springe() {
  if (kontext_) avcodec_flush_buffers(kontext_.get());
  if (letztesBild_) av_frame_unref(letztesBild_.get());
}

std::vector<std::span<const std::uint8_t>> Bildwandler::nalEinheiten(std::span<const std::uint8_t> s) {
  std::vector<std::span<const std::uint8_t>> aus;
  const std::size_t n = s.size();
  std::size_t i = 0;
  auto startcode = [&](std::size_t j) { return j + 3 <= n && s[j] == 0 && s[j + 1] == 0 && s[j + 2] == 1; };
  while (i < n && !startcode(i)) ++i;
  while (i < n) {
    const std::size_t anfang = i + 3;
    std::size_t j = anfang;
    while (j < n && !startcode(j)) ++j;
    std::size_t ende = j;
    while (ende > anfang && s[ende - 1] == 0) --ende;  // zero bytes before a start code belong to no unit
    if (ende > anfang) aus.push_back(s.subspan(anfang, ende - anfang));
    i = j;
  }
  return aus;
}

Bytes Bildwandler::avcC(const std::vector<std::span<const std::uint8_t>>& saetze, int laengenBytes) {
  std::optional<std::span<const std::uint8_t>> sps;
  std::optional<std::span<const std::uint8_t>> pps;
  for (auto s : saetze) {
    if (s.empty()) continue;
    if (!sps && (s[0] & 0x1F) == 7) sps = s;
    if (!pps && (s[0] & 0x1F) == 8) pps = s;
  }
  if (!sps || !pps || sps->size() < 4 || sps->size() > 0xFFFF || pps->size() > 0xFFFF) return {};
  std::vector<std::uint8_t> r{1,
                              (*sps)[1],
                              (*sps)[2],
                              (*sps)[3],
                              static_cast<std::uint8_t>(0xFC | ((laengenBytes - 1) & 3)),
                              0xE1,
                              static_cast<std::uint8_t>(sps->size() >> 8),
                              static_cast<std::uint8_t>(sps->size())};
  r.insert(r.end(), sps->begin(), sps->end());
  r.insert(r.end(), {1, static_cast<std::uint8_t>(pps->size() >> 8), static_cast<std::uint8_t>(pps->size())});
  r.insert(r.end(), pps->begin(), pps->end());
  return Bytes(std::move(r));
}

}  // namespace mavo::remux
