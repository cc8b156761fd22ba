// Test helpers for the converters; libavformat stands in for the container readers here.
#include "WandlungHilfen.hpp"

#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <libavformat/avformat.h>
}

#include "support/Hilfen.hpp"

namespace mavo::remux::wandlungtest {

// Demuxes one stream of a media file into a Strom, writes converted packets as elementary streams,
// and has the ffmpeg tools decode or compare files. For sound, lies supplies packets and codec
// parameters, schreibeAdts stores the converted result, dekodiereTon turns it back into samples
// and rmsDb measures them. The functions share no state and meet only through values and files.
std::string Strom::fourccText() const {
  std::string t;
  // Lowest byte first: 0x31637661 gives "avc1".
  for (int i = 0; i < 4; ++i) t.push_back(static_cast<char>((fourcc >> (8 * i)) & 0xFF));
  return t;
}

Bytes Strom::waveformatex(int formatKennung) const {
  std::vector<std::uint8_t> r;
  // Both writers emit little-endian whatever the host is, and u16 drops anything above 16 bits.
  auto u16 = [&](std::uint32_t v) {
    r.push_back(v & 0xFF);
    r.push_back((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  u16(static_cast<std::uint32_t>(formatKennung));
  u16(static_cast<std::uint32_t>(kanaele));
  u32(static_cast<std::uint32_t>(abtastrate));
  // Bits become bytes per second, with any remainder lost: 192000 is written as 24000.
  u32(static_cast<std::uint32_t>(bitrate / 8));
  u16(static_cast<std::uint32_t>(blockgroesse));
  u16(static_cast<std::uint32_t>(bits));
  // This size field ends the 18 fixed bytes and tells a reader how much extradata follows.
  u16(static_cast<std::uint32_t>(extradata.size()));
  r.insert(r.end(), extradata.begin(), extradata.end());
  return Bytes(std::move(r));
}

Strom lies(const std::filesystem::path& datei, bool bild) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, datei.c_str(), nullptr, nullptr) < 0) throw std::runtime_error("öffnen");
  if (avformat_find_stream_info(fmt, nullptr) < 0) throw std::runtime_error("stream info");
  const int index =
      av_find_best_stream(fmt, bild ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) throw std::runtime_error("kein Strom");
  // s and p point into fmt, so they must not be used after avformat_close_input.
  const AVStream* s = fmt->streams[index];
  const AVCodecParameters* p = s->codecpar;
  Strom strom;
  strom.codecId = p->codec_id;
  strom.fourcc = p->codec_tag;
  strom.abtastrate = p->sample_rate;
  strom.kanaele = p->ch_layout.nb_channels;
  strom.blockgroesse = p->block_align;
  strom.bitrate = p->bit_rate;
  strom.bits = p->bits_per_coded_sample;
  strom.breite = p->width;
  strom.hoehe = p->height;
  strom.bildrate = av_q2d(s->avg_frame_rate);
  if (p->extradata_size > 0)
    strom.extradata = Bytes::kopie({p->extradata, static_cast<std::size_t>(p->extradata_size)});
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == index) {
      // Without either time stamp the packet gets time 0. In a millisecond time base, 20 becomes
      // 1800.
      const std::int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
      strom.pakete.push_back({Bytes::kopie({pkt->data, static_cast<std::size_t>(pkt->size)}),
                              t == AV_NOPTS_VALUE ? 0 : av_rescale_q(t, s->time_base, AVRational{1, 90000}),
                              (pkt->flags & AV_PKT_FLAG_KEY) != 0});
    }
    // Packets of other streams hold a buffer too, so the release stands outside the if.
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return strom;
}

void schreibeAdts(const std::filesystem::path& ziel, const Bytes& asc, const std::vector<Bytes>& pakete) {
  if (asc.size() < 2) throw std::runtime_error("ASC zu kurz");
  // Five bits of object type, four of rate index, four of channels: 0x11 0x90 gives 2, 3 and 2,
  // which is AAC-LC at 48 kHz in stereo.
  const unsigned objekt = asc[0] >> 3;
  const unsigned index = ((asc[0] & 7) << 1) | (asc[1] >> 7);
  const unsigned kanaele = (asc[1] >> 3) & 0xF;
  std::string aus;
  for (const auto& p : pakete) {
    // The ADTS length counts its own 7-byte header. It is split 2, 8 and 3 bits over three header
    // bytes.
    const std::size_t laenge = p.size() + 7;
    // 0xF1 announces no CRC, hence 7 bytes. The profile is the object type less one, so 48 kHz
    // stereo AAC-LC gives 0x4C as third byte.
    const unsigned char kopf[7] = {
        0xFF,
        0xF1,
        static_cast<unsigned char>(((objekt - 1) << 6) | (index << 2) | (kanaele >> 2)),
        static_cast<unsigned char>(((kanaele & 3) << 6) | (laenge >> 11)),
        static_cast<unsigned char>((laenge >> 3) & 0xFF),
        static_cast<unsigned char>(((laenge & 7) << 5) | 0x1F),
        0xFC};
    aus.append(reinterpret_cast<const char*>(kopf), 7);
    aus.append(reinterpret_cast<const char*>(p.data()), p.size());
  }
  mavo::test::schreibeDatei(ziel, aus);
}

void schreibeH264(const std::filesystem::path& ziel, const Bytes& avcC,
                  const std::vector<Bildwandler::Bild>& bilder) {
  static const char start[4] = {0, 0, 0, 1};
  std::string aus;
  // avcC: 5 bytes, SPS count, length, SPS, PPS count, length, PPS.
  std::size_t i = 5;
  // The first pass copies the SPS, the second the PPS. The mask removes the reserved bits above
  // the SPS count.
  for (int art = 0; art < 2 && i < avcC.size(); ++art) {
    const unsigned anzahl = avcC[i++] & 0x1F;
    for (unsigned n = 0; n < anzahl && i + 2 <= avcC.size(); ++n) {
      const std::size_t l = (avcC[i] << 8) | avcC[i + 1];
      i += 2;
      aus.append(start, 4);
      aus.append(reinterpret_cast<const char*>(avcC.data() + i), l);
      i += l;
    }
  }
  for (const auto& b : bilder) {
    std::size_t j = 0;
    // Each big-endian 4-byte length is replaced by a start code: 00 00 00 05 and five bytes become
    // 00 00 00 01 and the same five.
    while (j + 4 <= b.daten.size()) {
      const std::size_t l =
          (std::size_t(b.daten[j]) << 24) | (b.daten[j + 1] << 16) | (b.daten[j + 2] << 8) | b.daten[j + 3];
      j += 4;
      if (j + l > b.daten.size()) throw std::runtime_error("NAL-Länge zu groß");
      aus.append(start, 4);
      aus.append(reinterpret_cast<const char*>(b.daten.data() + j), l);
      j += l;
    }
    // One to three bytes left over cannot hold a length, so the frame is malformed.
    if (j != b.daten.size()) throw std::runtime_error("Rest im Bild");
  }
  mavo::test::schreibeDatei(ziel, aus);
}

std::vector<float> dekodiereTon(const std::filesystem::path& datei, const std::string& filter) {
  std::vector<std::string> argv{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel",
                                "error",  "-i",       datei.string()};
  if (!filter.empty()) argv.insert(argv.end(), {"-filter_complex", filter});
  argv.insert(argv.end(), {"-f", "f32le", "-"});
  std::string roh;
  if (mavo::test::fuehreAus(argv, &roh) != 0) throw std::runtime_error("ffmpeg dekodiert nicht");
  // An incomplete last sample is dropped by the division.
  std::vector<float> werte(roh.size() / 4);
  std::memcpy(werte.data(), roh.data(), werte.size() * 4);
  return werte;
}

double rmsDb(const std::vector<float>& werte, int kanaele, int kanal, std::size_t von, std::size_t bis) {
  const std::size_t rahmen = werte.size() / static_cast<std::size_t>(kanaele);
  bis = std::min(bis, rahmen);
  // -200 stands for silence and for an empty range, which also keeps the division below from
  // dividing by zero.
  if (von >= bis) return -200;
  double summe = 0;
  for (std::size_t i = von; i < bis; ++i) {
    const double w = werte[i * static_cast<std::size_t>(kanaele) + static_cast<std::size_t>(kanal)];
    summe += w * w;
  }
  const double rms = std::sqrt(summe / static_cast<double>(bis - von));
  // A sine of amplitude 0.5 has an RMS of 0.354, giving -9.03 dB.
  return rms > 0 ? 20 * std::log10(rms) : -200;
}

Psnr psnr(const std::filesystem::path& quelle, const std::filesystem::path& test) {
  std::string aus;
  // setpts gives frame N the time N/25 s in both inputs, so frames pair by position whatever their
  // own time stamps.
  const int rc = mavo::test::fuehreAus(
      {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", quelle.string(), "-i", test.string(),
       "-lavfi", "[0:v]setpts=N/(25*TB)[a];[1:v]setpts=N/(25*TB)[b];[a][b]psnr=stats_file=-:shortest=1", "-f",
       "null", "-"},
      &aus);
  if (rc != 0) throw std::runtime_error("ffmpeg psnr");
  Psnr p;
  double summe = 0;
  std::istringstream zeilen(aus);
  std::string zeile;
  while (std::getline(zeilen, zeile)) {
    const auto pos = zeile.find("psnr_avg:");
    if (pos == std::string::npos) continue;
    const std::string wert = zeile.substr(pos + 9, zeile.find(' ', pos) - pos - 9);
    // Identical frames report inf. Counting them as 100 keeps the mean finite: inf and 40 average
    // to 70.
    summe += wert == "inf" ? 100.0 : std::stod(wert);
    ++p.bilder;
  }
  p.mittel = p.bilder > 0 ? summe / p.bilder : 0;
  return p;
}

int bildanzahl(const std::filesystem::path& datei) {
  std::string aus;
  // With -count_frames ffprobe decodes the stream and counts, so the result doesn't depend on a
  // count in the container.
  mavo::test::fuehreAus({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                         "stream=nb_read_frames", "-of", "csv=p=0", datei.string()},
                        &aus);
  return std::atoi(aus.c_str());
}

}  // namespace mavo::remux::wandlungtest
