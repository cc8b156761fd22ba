// Audio decoding and AAC conversion against fixtures made by ffmpeg; ffmpeg decodes our AAC back to measure
// it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "MavoRemux/Behaelter.hpp"
#include "MavoRemux/Tondekoder.hpp"
#include "MavoRemux/Tonwandler.hpp"
#include "WandlungHilfen.hpp"
#include "support/Hilfen.hpp"

namespace mavo::remux {
namespace {

using model::AudioCodec;
using namespace wandlungtest;
namespace fs = std::filesystem;

const std::string kSinus = "aevalsrc=0.5*sin(2*PI*1000*t)|0.5*sin(2*PI*1000*t):s=48000:d=3";

fs::path tonDatei(const std::string& name, const std::string& quelle,
                  const std::vector<std::string>& argumente) {
  std::vector<std::string> a{"-f", "lavfi", "-i", quelle};
  a.insert(a.end(), argumente.begin(), argumente.end());
  return mavo::test::medienDatei(name, a);
}

std::vector<Tonwandler::Paket> paketeAus(const Strom& s) {
  std::vector<Tonwandler::Paket> p;
  for (const auto& r : s.pakete) p.push_back({r.daten, 0, std::nullopt});
  return p;
}

// Hands the packets over in segments of `jeAufruf`, the last one marked as the end of the file.
std::vector<Bytes> wandleAlles(Tonwandler& w, const std::vector<Tonwandler::Paket>& pakete,
                               std::size_t jeAufruf) {
  std::vector<Bytes> aus;
  for (std::size_t i = 0; i < pakete.size(); i += jeAufruf) {
    const std::size_t bis = std::min(pakete.size(), i + jeAufruf);
    auto teil = w.wandle(
        {pakete.begin() + static_cast<std::ptrdiff_t>(i), pakete.begin() + static_cast<std::ptrdiff_t>(bis)},
        bis == pakete.size());
    aus.insert(aus.end(), teil.begin(), teil.end());
  }
  return aus;
}

struct Tonfall {
  std::string name;
  std::string datei;
  std::vector<std::string> argumente;
  AudioCodec codec;
  std::string codecID;
  int formatKennung;      // 0: no WAVEFORMATEX (Matroska keeps none for these)
  std::int64_t bittiefe;  // Matroska's BitDepth for PCM without a format record
};

void PrintTo(const Tonfall& f, std::ostream* os) {
  *os << f.name;
}

class SinusNachAac : public ::testing::TestWithParam<Tonfall> {};

struct Messung {
  double rms;
  double verzerrung;   // above 1.5 kHz, relative to the whole signal
  double dauerFehler;  // seconds
};

// One ffmpeg run decodes our AAC twice side by side: as it is, and through a steep high-pass at 1.5 kHz.
Messung miss(const Tonwandler& w, const std::vector<Bytes>& aac, const std::string& name) {
  const auto adts = mavo::test::frischerOrdner("aac") / (name + ".aac");
  schreibeAdts(adts, w.audioSpecificConfig(), aac);
  std::string hochpass;
  for (int i = 0; i < 8; ++i) hochpass += std::string(i ? "," : "") + "highpass=f=1500";
  const auto a = dekodiereTon(adts, "asplit[a][b];[b]" + hochpass + "[h];[a][h]amerge=inputs=2");
  const std::size_t v = w.vorlauf();
  const std::size_t von = 24000;
  const std::size_t bis = 120000;
  Messung m{};
  m.rms = rmsDb(a, 4, 0, v + von, v + bis);
  m.verzerrung = rmsDb(a, 4, 2, v + von, v + bis) - m.rms;
  m.dauerFehler = (static_cast<double>(a.size() / 4) - static_cast<double>(v)) / 48000.0 - 3.0;
  return m;
}

TEST_P(SinusNachAac, PegelDauerUndVerzerrung) {
  const auto& f = GetParam();
  const auto quelle = tonDatei(f.datei, kSinus, f.argumente);
  const auto strom = lies(quelle, false);
  const Bytes privat = f.formatKennung ? strom.waveformatex(f.formatKennung) : strom.extradata;
  if (f.bittiefe) {  // the Matroska reader hands on what the file says
    const auto behaelter = mavo::remux::Behaelter::oeffne(mavo::remux::DateiQuelle(quelle), "mka");
    ASSERT_EQ(behaelter->tonspuren().size(), 1u);
    EXPECT_EQ(behaelter->tonspuren()[0].bittiefe, f.bittiefe);
    EXPECT_EQ(behaelter->tonspuren()[0].codecID, f.codecID);
  }
  Tonwandler w(f.codec, strom.abtastrate, strom.kanaele, 0, privat, f.codecID, f.bittiefe);
  EXPECT_EQ(w.kanaele(), 2u);
  ASSERT_GE(w.audioSpecificConfig().size(), 2u);
  EXPECT_EQ(w.audioSpecificConfig()[0] >> 3, 2) << "AAC-LC";
  const auto aac = wandleAlles(w, paketeAus(strom), 20);
  ASSERT_FALSE(aac.empty());
  const auto m = miss(w, aac, f.name);
  EXPECT_NEAR(m.rms, -9.03, 1.0);  // the source: a sine at -6 dBFS peak, 3 s long
  EXPECT_LT(m.verzerrung, -40.0);
  EXPECT_LT(std::abs(m.dauerFehler), 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Formate, SinusNachAac,
    ::testing::Values(
        Tonfall{"mp2", "sinus-mp2.mka", {"-c:a", "mp2", "-b:a", "192k"}, AudioCodec::mp2, "A_MPEG/L2", 0, 0},
        Tonfall{"mp3",
                "sinus-mp3.mka",
                {"-c:a", "libmp3lame", "-b:a", "192k"},
                AudioCodec::mp3,
                "A_MPEG/L3",
                0,
                0},
        Tonfall{"dts", "sinus-dts.mka", {"-c:a", "dca", "-strict", "-2"}, AudioCodec::dts, "A_DTS", 0, 0},
        Tonfall{"truehd",
                "sinus-truehd.mka",
                {"-c:a", "truehd", "-strict", "-2"},
                AudioCodec::truehd,
                "A_TRUEHD",
                0,
                0},
        Tonfall{"wmav1", "sinus-wmav1.wma", {"-c:a", "wmav1"}, AudioCodec::wma, "A_MS/ACM", 0x160, 0},
        Tonfall{"wmav2", "sinus-wmav2.wma", {"-c:a", "wmav2"}, AudioCodec::wma, "A_MS/ACM", 0x161, 0},
        Tonfall{"s16le", "sinus-s16le.wav", {"-c:a", "pcm_s16le"}, AudioCodec::pcm, "A_PCM/INT/LIT", 1, 0},
        Tonfall{"s24le", "sinus-s24le.wav", {"-c:a", "pcm_s24le"}, AudioCodec::pcm, "A_PCM/INT/LIT", 1, 0},
        Tonfall{"u8", "sinus-u8.wav", {"-c:a", "pcm_u8"}, AudioCodec::pcm, "A_PCM/INT/LIT", 1, 0},
        Tonfall{"f32le", "sinus-f32le.wav", {"-c:a", "pcm_f32le"}, AudioCodec::pcm, "A_PCM/FLOAT/IEEE", 3, 0},
        Tonfall{"s16be", "sinus-s16be.mka", {"-c:a", "pcm_s16be"}, AudioCodec::pcm, "A_PCM/INT/BIG", 0, 0},
        // Matroska keeps PCM's sample size only in BitDepth
        Tonfall{
            "s24le_mka", "sinus-s24le.mka", {"-c:a", "pcm_s24le"}, AudioCodec::pcm, "A_PCM/INT/LIT", 0, 24},
        Tonfall{
            "s32be_mka", "sinus-s32be.mka", {"-c:a", "pcm_s32be"}, AudioCodec::pcm, "A_PCM/INT/BIG", 0, 32},
        Tonfall{"u8_mka", "sinus-u8.mka", {"-c:a", "pcm_u8"}, AudioCodec::pcm, "A_PCM/INT/LIT", 0, 8},
        Tonfall{"f64le_mka",
                "sinus-f64le.mka",
                {"-c:a", "pcm_f64le"},
                AudioCodec::pcm,
                "A_PCM/FLOAT/IEEE",
                0,
                64}),
    [](const auto& info) { return info.param.name; });

// The measurement itself catches a wrong sample format: float PCM read as 32-bit integers is noise.
TEST(Tonwandler, FalschesPcmFormatFaelltInDerMessungAuf) {
  const auto quelle = tonDatei("sinus-f32le.wav", kSinus, {"-c:a", "pcm_f32le"});
  const auto strom = lies(quelle, false);
  Tonwandler w(AudioCodec::pcm, strom.abtastrate, strom.kanaele, 0, strom.waveformatex(1), "A_PCM/INT/LIT");
  const auto m = miss(w, wandleAlles(w, paketeAus(strom), 20), "falsch");
  EXPECT_GT(m.verzerrung, -40.0);
}

TEST(Tondekoder, PcmFormatAusKennungUndBittiefe) {
  struct Fall {
    std::vector<std::uint8_t> privat;
    std::string codecID;
    AVCodecID erwartet;
  };
  auto wfx = [](int kennung, int bits) {
    std::vector<std::uint8_t> r(18, 0);
    r[0] = kennung & 0xFF;
    r[1] = kennung >> 8;
    r[2] = 2;
    r[14] = static_cast<std::uint8_t>(bits);
    return r;
  };
  auto erweitert = [&](int unterformat, int bits) {
    auto r = wfx(0xFFFE, bits);
    r[16] = 22;
    r.resize(40, 0);
    r[24] = static_cast<std::uint8_t>(unterformat);
    return r;
  };
  for (const auto& f : std::vector<Fall>{
           {{}, "A_PCM/INT/LIT", AV_CODEC_ID_PCM_S16LE},
           {{}, "A_PCM/INT/BIG", AV_CODEC_ID_PCM_S16BE},
           {{}, "A_PCM/FLOAT/IEEE", AV_CODEC_ID_PCM_F32LE},
           {{}, "", AV_CODEC_ID_PCM_S16LE},
           {wfx(1, 8), "A_PCM/INT/LIT", AV_CODEC_ID_PCM_U8},
           {wfx(1, 16), "A_PCM/INT/LIT", AV_CODEC_ID_PCM_S16LE},
           {wfx(1, 24), "A_PCM/INT/LIT", AV_CODEC_ID_PCM_S24LE},
           {wfx(1, 32), "A_PCM/INT/LIT", AV_CODEC_ID_PCM_S32LE},
           {wfx(1, 0), "A_PCM/INT/LIT", AV_CODEC_ID_PCM_S16LE},
           {wfx(3, 32), "A_PCM/FLOAT/IEEE", AV_CODEC_ID_PCM_F32LE},
           {wfx(3, 64), "A_PCM/FLOAT/IEEE", AV_CODEC_ID_PCM_F64LE},
           {wfx(3, 32), "", AV_CODEC_ID_PCM_F32LE},
           {erweitert(1, 24), "", AV_CODEC_ID_PCM_S24LE},
           {erweitert(3, 32), "", AV_CODEC_ID_PCM_F32LE},
       }) {
    Tondekoder d(AudioCodec::pcm, 48000, 2, f.privat, f.codecID);
    EXPECT_EQ(d.kontext()->codec_id, f.erwartet) << f.codecID << " " << f.privat.size();
  }
  // Float samples of 16 bits and integer samples wider than 32 bits do not exist.
  for (const auto& [privat, id] : std::vector<std::pair<std::vector<std::uint8_t>, std::string>>{
           {wfx(3, 16), "A_PCM/FLOAT/IEEE"}, {wfx(1, 48), "A_PCM/INT/LIT"}, {wfx(0x55, 16), "A_MS/ACM"}}) {
    try {
      Tondekoder d(AudioCodec::pcm, 48000, 2, privat, id);
      ADD_FAILURE() << id;
    } catch (const Tondekoder::Fehler& e) {
      EXPECT_STREQ(e.what(), "FFmpeg kennt keinen Dekoder für pcm.");
    }
  }
}

TEST(Tondekoder, CodecsOhneDekoder) {
  for (auto c : {AudioCodec::aac, AudioCodec::ac3, AudioCodec::eac3, AudioCodec::flac, AudioCodec::opus,
                 AudioCodec::other}) {
    try {
      Tondekoder d(c, 48000, 2, {});
      ADD_FAILURE();
    } catch (const Tondekoder::Fehler& e) {
      EXPECT_EQ(e.fall(), Tondekoder::Fehler::Fall::keinDekoder);
      EXPECT_EQ(std::string(e.what()),
                "FFmpeg kennt keinen Dekoder für " + std::string(model::rawValue(c)) + ".");
    }
  }
}

TEST(Tondekoder, GroessenWerdenVorDemAnlegenGeprueft) {
  for (const auto& [rate, kanaele] : std::vector<std::pair<double, std::int64_t>>{
           {NAN, 2}, {INFINITY, 2}, {0, 2}, {-48000, 2}, {0.4, 2}, {3e9, 2}, {48000, 33}, {48000, 1000000}}) {
    try {
      Tondekoder d(AudioCodec::mp2, rate, kanaele, {});
      ADD_FAILURE() << rate << " " << kanaele;
    } catch (const Tondekoder::Fehler& e) {
      EXPECT_EQ(e.name(), "Spur");
      EXPECT_EQ(std::string(e.what()), "Spur: Invalid argument (" + std::to_string(AVERROR(EINVAL)) + ")");
    }
    EXPECT_FALSE(Tonwandler::spurPasst(rate, kanaele));
  }
  EXPECT_TRUE(Tonwandler::spurPasst(48000, 1));
  EXPECT_TRUE(Tonwandler::spurPasst(44100.5, 32));
  EXPECT_FALSE(Tonwandler::spurPasst(48000, 0));
}

TEST(Tondekoder, KanaeleUndRate) {
  Tondekoder null(AudioCodec::mp2, 44100.5, 0, {});
  EXPECT_EQ(null.kanaele(), 1);
  EXPECT_EQ(null.abtastrate(), 44101);
  Tondekoder acht(AudioCodec::pcm, 48000, 8, {}, "A_PCM/INT/LIT");
  EXPECT_EQ(acht.kanaele(), 6);
  EXPECT_EQ(acht.kontext()->ch_layout.nb_channels, 8);  // the decoder is told the whole track
  EXPECT_TRUE(null.dekodiere({}, false).empty());
}

TEST(Tondekoder, WmaVersionAusDerFormatkennung) {
  const auto wma1 = lies(tonDatei("sinus-wmav1.wma", kSinus, {"-c:a", "wmav1"}), false);
  Tondekoder v1(AudioCodec::wma, 48000, 2, wma1.waveformatex(0x160));
  EXPECT_EQ(v1.kontext()->codec_id, AV_CODEC_ID_WMAV1);
  EXPECT_EQ(v1.kontext()->block_align, wma1.blockgroesse);
  const auto wma2 = lies(tonDatei("sinus-wmav2.wma", kSinus, {"-c:a", "wmav2"}), false);
  Tondekoder v2(AudioCodec::wma, 48000, 2, wma2.waveformatex(0x161));
  EXPECT_EQ(v2.kontext()->codec_id, AV_CODEC_ID_WMAV2);
  EXPECT_EQ(v2.kontext()->bit_rate, wma2.bitrate / 8 * 8);
  // Without a format tag the second version is assumed; without block alignment it cannot open.
  try {
    Tondekoder kurz(AudioCodec::wma, 48000, 2, std::vector<std::uint8_t>{0x60});
    ADD_FAILURE();
  } catch (const Tondekoder::Fehler& e) {
    EXPECT_EQ(e.name(), "Dekoder öffnen");
    EXPECT_TRUE(std::string(e.what()).starts_with("Dekoder öffnen: ")) << e.what();
  }
}

// FFmpeg's WMA encoder delays the sound by one frame and its decoder drops two, so the decoded sound lacked
// its first frame. A tone from the first sample to 0.2 s comes out whole and in place, whatever the frame
// length (1,024 samples at 22,050 Hz, 2,048 above).
TEST(Tondekoder, WmaVomErstenWert) {
  struct Fall {
    std::string name;
    std::string codec;
    int rate;
    int kanaele;
    int kennung;
  };
  for (const auto& f :
       {Fall{"wmav1-44100", "wmav1", 44100, 1, 0x160}, Fall{"wmav2-44100", "wmav2", 44100, 1, 0x161},
        Fall{"wmav2-22050", "wmav2", 22050, 2, 0x161}, Fall{"wmav2-48000", "wmav2", 48000, 2, 0x161}}) {
    SCOPED_TRACE(f.name);
    const auto quelle =
        tonDatei("anfang-" + f.name + ".wma",
                 "aevalsrc='if(lt(t\\,0.2)\\,0.8*sin(2*PI*1000*t)\\,0)':s=" + std::to_string(f.rate) + ":d=1",
                 {"-ac", std::to_string(f.kanaele), "-c:a", f.codec});
    const auto strom = lies(quelle, false);
    Tondekoder d(AudioCodec::wma, strom.abtastrate, strom.kanaele, strom.waveformatex(f.kennung));
    std::vector<std::span<const std::uint8_t>> pakete;
    for (const auto& p : strom.pakete) pakete.push_back(p.daten.span());
    const auto pcm = d.dekodiere(pakete, true);
    std::vector<float> werte(pcm.size() / sizeof(float));
    std::memcpy(werte.data(), pcm.data(), werte.size() * sizeof(float));
    const auto k = static_cast<std::size_t>(d.kanaele());
    std::optional<std::size_t> erster, letzter;
    for (std::size_t i = 0; i < werte.size() / k && i < static_cast<std::size_t>(f.rate) / 2; ++i)
      if (std::fabs(werte[i * k]) > 0.1f) {
        erster = erster.value_or(i);
        letzter = i;
      }
    ASSERT_TRUE(erster && letzter);
    EXPECT_LE(*erster, 3u);
    EXPECT_NEAR(static_cast<double>(*letzter), 0.2 * f.rate, 4.0);
  }
}

TEST(Tondekoder, ProtokollstufeAusDerUmgebung) {
  ::setenv("MAVO_TONDEBUG", "", 1);
  { Tondekoder d(AudioCodec::mp2, 48000, 2, {}); }
  EXPECT_EQ(av_log_get_level(), 48);
  ::unsetenv("MAVO_TONDEBUG");
  { Tondekoder d(AudioCodec::mp2, 48000, 2, {}); }
  EXPECT_EQ(av_log_get_level(), 16);
}

// A stream that changes rate and channel count midway keeps coming out in the one form.
TEST(Tondekoder, WandlerWirdBeiNeuerFormNeuGebaut) {
  const auto a = lies(tonDatei("sinus-mp2.mka", kSinus, {"-c:a", "mp2", "-b:a", "192k"}), false);
  const auto b =
      lies(tonDatei("mono-44k-mp2.mka", "aevalsrc=0.5*sin(2*PI*1000*t):s=44100:d=2", {"-c:a", "mp2"}), false);
  Tondekoder d(AudioCodec::mp2, 48000, 2, {});
  std::vector<std::span<const std::uint8_t>> pakete;
  for (const auto& p : a.pakete) pakete.push_back(p.daten.span());
  for (const auto& p : b.pakete) pakete.push_back(p.daten.span());
  const auto pcm = d.dekodiere(pakete, true);
  const double sekunden = static_cast<double>(pcm.size()) / (2 * 4) / 48000.0;
  EXPECT_NEAR(sekunden, 5.0, 0.1);
}

TEST(Tonwandler, AbgelehnteCodecs) {
  for (auto c : {AudioCodec::aac, AudioCodec::ac3, AudioCodec::eac3, AudioCodec::flac, AudioCodec::opus,
                 AudioCodec::other}) {
    try {
      Tonwandler w(c, 48000, 2, 0, {});
      ADD_FAILURE();
    } catch (const Tonwandler::Fehler& e) {
      EXPECT_EQ(std::string(e.what()), "Kein Wandler für " + std::string(model::rawValue(c)) + ": -1");
      EXPECT_EQ(e.code(), -1);
    }
  }
}

TEST(Tonwandler, ErsatzAudioSpecificConfig) {
  EXPECT_EQ(Tonwandler::audioSpecificConfig(48000, 2), (Bytes{0x11, 0x90}));
  EXPECT_EQ(Tonwandler::audioSpecificConfig(44100, 2), (Bytes{0x12, 0x10}));
  EXPECT_EQ(Tonwandler::audioSpecificConfig(44100.5, 2), (Bytes{0x11, 0x90}));
  EXPECT_EQ(Tonwandler::audioSpecificConfig(7350, 1), (Bytes{0x16, 0x08}));
  EXPECT_EQ(Tonwandler::audioSpecificConfig(48000, 8)[1] >> 3 & 0xF, 7);
}

// PCM short of a packet waits; at the end of the file it goes out, padded.
TEST(Tonwandler, RestWartetBisZumAbschluss) {
  Tonwandler w(AudioCodec::pcm, 48000, 2, 0, {}, "A_PCM/INT/LIT");
  const Bytes tausend(std::vector<std::uint8_t>(1000 * 4, 0));
  EXPECT_TRUE(w.wandle({{tausend, 1000, std::nullopt}}, false).empty());
  const auto ende = w.wandle({}, true);
  EXPECT_EQ(ende.size(), 2u);  // 1024 priming + 1000 samples
  // After the end the converter takes a new start (another encoder with the same configuration).
  const Bytes asc = w.audioSpecificConfig();
  w.zuruecksetzen();
  EXPECT_EQ(w.wandle({{tausend, 1000, std::nullopt}}, true).size(), 2u);
  EXPECT_EQ(w.audioSpecificConfig(), asc);
}

// Where decoded sound goes on the input time line: the first packet after a reset exactly at its time (also
// within the tolerance that lets later packets with millisecond times follow on), gaps filled with silence as
// far as allowed, and packets beyond that (a damaged or jumping time stamp) dropped, so that what is held
// never grows with the stamps.
TEST(Tonwandler, ZeitenLueckenUndSpruenge) {
  Tonwandler w(AudioCodec::pcm, 48000, 1, 0, {}, "A_PCM/INT/LIT");
  const Bytes tausend(std::vector<std::uint8_t>(1000 * 2, 0));
  auto paket = [&](std::optional<std::int64_t> zeit) { return Tonwandler::Paket{tausend, 1000, zeit}; };
  w.zuruecksetzen(0);
  w.dekodiere({paket(400)}, false);
  EXPECT_EQ(w.pcmEnde(), 1400);  // 400 samples of silence first, though 400 is within the tolerance
  w.dekodiere({paket(1700)}, false);
  EXPECT_EQ(w.pcmEnde(), 2400);  // 300 samples late: follows on
  w.dekodiere({paket(1900)}, false);
  EXPECT_EQ(w.pcmEnde(), 2900);  // overlapping: the first 500 samples dropped

  w.grenzeStille(100000, 10000);
  w.dekodiere({paket(8000)}, false);
  EXPECT_EQ(w.pcmEnde(), 9000);  // a gap of 5100 filled
  // Bit 31 flipped: dropped, and so are the frames cut from the same unit after it.
  w.dekodiere({paket(9000 + (std::int64_t{1} << 31)), paket(std::nullopt)}, false);
  EXPECT_EQ(w.pcmEnde(), 9000);
  w.dekodiere({paket(9000), paket(std::nullopt)}, false);
  EXPECT_EQ(w.pcmEnde(), 11000);
  // Past the end silence may reach, or a gap larger than what is left of it (4900): dropped.
  w.dekodiere({paket(100001), paket(16000)}, false);
  EXPECT_EQ(w.pcmEnde(), 11000);
  w.dekodiere({paket(14000)}, false);
  EXPECT_EQ(w.pcmEnde(), 15000);  // 3000 of silence: 1900 left
  // Padding for the encoder stops where the allowance ends.
  const auto aac = w.kodiere(60000, true, false);
  EXPECT_LE(w.naechsterRahmen(), 15000 + 1900 + 1024);
  EXPECT_LT(aac.size(), 20u);
  // Ten hours back: nothing of it stays.
  w.zuruecksetzen(0);
  w.dekodiere({paket(-36000LL * 48000)}, false);
  EXPECT_EQ(w.pcmEnde(), 0);
}

TEST(Tonwandler, LfeBleibtAufLfe) {
  const auto quelle = tonDatei("lfe-dts.mka", "aevalsrc=0|0|0|0.5*sin(2*PI*60*t)|0|0:c=5.1:s=48000:d=2",
                               {"-c:a", "dca", "-strict", "-2"});
  const auto strom = lies(quelle, false);
  ASSERT_EQ(strom.kanaele, 6);
  Tonwandler w(AudioCodec::dts, strom.abtastrate, strom.kanaele, 0, strom.extradata, "A_DTS");
  ASSERT_EQ(w.kanaele(), 6u);
  EXPECT_EQ((w.audioSpecificConfig()[1] >> 3) & 0xF, 6);
  const auto adts = mavo::test::frischerOrdner("lfe") / "lfe.aac";
  schreibeAdts(adts, w.audioSpecificConfig(), wandleAlles(w, paketeAus(strom), 16));
  const auto a = dekodiereTon(adts);  // FFmpeg's 5.1 order: FL FR FC LFE BL BR
  const double lfe = rmsDb(a, 6, 3, 24000, 72000);
  EXPECT_GT(lfe, -30.0);
  for (int k : {0, 1, 2, 4, 5}) EXPECT_LT(rmsDb(a, 6, k, 24000, 72000), lfe - 30.0) << "Kanal " << k;
}

TEST(Tonwandler, AchtKanaeleWerdenSechs) {
  const auto quelle =
      tonDatei("acht-s16le.wav", "aevalsrc=0.3*sin(2*PI*440*t):c=7.1:s=48000:d=1", {"-c:a", "pcm_s16le"});
  const auto strom = lies(quelle, false);
  ASSERT_EQ(strom.kanaele, 8);
  Tonwandler w(AudioCodec::pcm, strom.abtastrate, strom.kanaele, 0, strom.waveformatex(1), "A_PCM/INT/LIT");
  EXPECT_EQ(w.kanaele(), 6u);
  const auto adts = mavo::test::frischerOrdner("acht") / "acht.aac";
  schreibeAdts(adts, w.audioSpecificConfig(), wandleAlles(w, paketeAus(strom), 8));
  std::string aus;
  mavo::test::fuehreAus(
      {"ffprobe", "-v", "error", "-show_entries", "stream=channels", "-of", "csv=p=0", adts.string()}, &aus);
  EXPECT_EQ(std::atoi(aus.c_str()), 6);
}

// Best lag of `y` against `x` around `erwartet`, by normalised cross-correlation.
long besterVersatz(const std::vector<float>& x, const std::vector<float>& y, std::size_t yAb, long erwartet,
                   long suche, std::size_t laenge) {
  long bester = 0;
  double wert = -2;
  for (long d = -suche; d <= suche; ++d) {
    double xy = 0, xx = 0, yy = 0;
    for (std::size_t i = 0; i < laenge; ++i) {
      const long xi = static_cast<long>(yAb + i) + erwartet + d;
      if (xi < 0 || static_cast<std::size_t>(xi) >= x.size()) continue;
      const double a = x[static_cast<std::size_t>(xi)];
      const double b = y[yAb + i];
      xy += a * b;
      xx += a * a;
      yy += b * b;
    }
    const double r = xy / std::sqrt(xx * yy + 1e-30);
    if (r > wert) {
      wert = r;
      bester = d;
    }
  }
  return bester;
}

// The packager's bookkeeping over segments 0, 1, 2 and then 5: packet counts follow from the PCM handed in
// (the encoder keeps one frame back until the end), and after the jump the output starts at the segment's
// own audio time less the priming. ffmpeg decodes what we made; it lines up with the source sample-exactly.
TEST(Tonwandler, SegmentfolgeMitSprung) {
  const auto quelle = tonDatei("chirp-s16le.wav", "aevalsrc=0.5*sin(2*PI*(300+200*t)*t):s=48000:d=8",
                               {"-c:a", "pcm_s16le", "-ac", "1"});
  const auto strom = lies(quelle, false);
  std::vector<std::uint8_t> roh;
  for (const auto& p : strom.pakete) roh.insert(roh.end(), p.daten.begin(), p.daten.end());
  ASSERT_EQ(roh.size(), 8u * 48000 * 2);
  // Container packets of 1200 samples, 40 of them per one-second segment.
  auto segment = [&](int n) {
    std::vector<Tonwandler::Paket> p;
    for (int i = 0; i < 40; ++i) {
      const std::size_t von = (static_cast<std::size_t>(n) * 40 + static_cast<std::size_t>(i)) * 2400;
      p.push_back({Bytes::kopie({roh.data() + von, 2400}), 1200, std::nullopt});
    }
    return p;
  };
  const auto x = dekodiereTon(quelle);
  Tonwandler w(AudioCodec::pcm, 48000, 1, 40, {}, "A_PCM/INT/LIT");
  const std::uint64_t vorlauf = w.vorlauf();
  ASSERT_EQ(vorlauf, 1024u);
  const std::uint64_t lead = 7680;  // the packager's presentation lead, 160 ms
  int erwartet = 0;
  std::uint64_t gewandelt = 0, basis = 0;
  std::vector<Bytes> folge, nachSprung;
  std::vector<std::size_t> anzahlen;
  std::vector<std::uint64_t> starts;
  for (int n : {0, 1, 2, 5}) {
    const std::uint64_t a = lead + static_cast<std::uint64_t>(n) * 48000;
    if (n != erwartet) {
      w.zuruecksetzen();
      gewandelt = 0;
      basis = a >= vorlauf ? a - vorlauf : 0;
    } else if (n == 0) {
      basis = a - vorlauf;
    }
    const auto pakete = w.wandle(segment(n), n == 7);
    starts.push_back(basis + gewandelt);
    gewandelt += pakete.size() * 1024;
    anzahlen.push_back(pakete.size());
    (n == 5 ? nachSprung : folge).insert((n == 5 ? nachSprung : folge).end(), pakete.begin(), pakete.end());
    erwartet = n + 1;
  }
  // Cumulative input S after each call: floor(S / 1024) frames went in, all but the last came out.
  EXPECT_EQ(anzahlen, (std::vector<std::size_t>{45, 47, 47, 45}));
  EXPECT_EQ(starts, (std::vector<std::uint64_t>{lead - vorlauf, lead - vorlauf + 45 * 1024,
                                                lead - vorlauf + 92 * 1024, lead + 5 * 48000 - vorlauf}));
  const auto ordner = mavo::test::frischerOrdner("folge");
  schreibeAdts(ordner / "folge.aac", w.audioSpecificConfig(), folge);
  schreibeAdts(ordner / "sprung.aac", w.audioSpecificConfig(), nachSprung);
  const auto y = dekodiereTon(ordner / "folge.aac");
  const auto z = dekodiereTon(ordner / "sprung.aac");
  // Output sample j of a run lies at decode time start + j, i.e. at source sample start + j − lead.
  EXPECT_EQ(besterVersatz(x, y, 120000, -static_cast<long>(vorlauf), 300, 4800), 0);
  EXPECT_EQ(besterVersatz(x, z, 20000, 5 * 48000 - static_cast<long>(vorlauf), 300, 4800), 0);
}

// Hundreds of calls with resets and ends in between (the sanitizer build shows leaks).
TEST(Tonwandler, VieleAufrufe) {
  const auto strom = lies(tonDatei("sinus-mp2.mka", kSinus, {"-c:a", "mp2", "-b:a", "192k"}), false);
  const auto pakete = paketeAus(strom);
  Tonwandler w(AudioCodec::mp2, 48000, 2, 1152, {});
  std::size_t summe = 0;
  for (int i = 0; i < 300; ++i) {
    if (i % 7 == 0) w.zuruecksetzen();
    const std::size_t von = static_cast<std::size_t>(i * 2) % (pakete.size() - 2);
    summe += w.wandle({pakete[von], pakete[von + 1]}, i % 50 == 49).size();
  }
  EXPECT_GT(summe, 300u);
}

}  // namespace
}  // namespace mavo::remux
