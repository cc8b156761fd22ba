// The flash-and-beep fixtures, made by ffmpeg, and their measurement with libavformat and libavcodec.
#include "Blitzton.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>

#include "support/Hilfen.hpp"

namespace mavo::remux::test::blitzton {

namespace {

// testsrc2 with a white picture on every 125th frame (25 fps: every 5 s from 5 s on), and a 40 ms beep at the
// same moments.
std::vector<std::string> quellen(int abtastrate, double laenge) {
  // Cuts the length to whole seconds, so 20.9 becomes 20. Pictures and sound use the same string
  // and therefore end together.
  const std::string l = std::to_string(static_cast<int>(laenge));
  // Picture 0 also satisfies the modulo test, so gt(n,0) keeps it from being a flash; the first is
  // picture 125, 125 / 25 = 5 s. The sound expression likewise needs t > 1, which leaves out a
  // beep at 0 and gives the first one from 5.00 to 5.04 s.
  return {"-filter_complex",
          "testsrc2=size=320x240:rate=25:duration=" + l + "[t];color=c=white:size=320x240:rate=25:duration=" +
              l + "[w];[t][w]overlay=enable='eq(mod(n\\,125)\\,0)*gt(n\\,0)'",
          "-f",
          "lavfi",
          "-i",
          "aevalsrc='if(lt(mod(t\\,5)\\,0.04)*gt(t\\,1)\\,0.8*sin(2*PI*1000*t)\\,0)':s=" +
              std::to_string(abtastrate) + ":d=" + l};
}

// Appends b behind a. ffmpeg reads options by position, so the inputs have to be in a and the
// encoder and format options in b; swapped, the encoder options would apply to the sound input.
std::vector<std::string> mit(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Closes the input on every way out of miss, exceptions included. A failed open leaves the pointer
// null, which the close call accepts.
struct Eingang {
  AVFormatContext* f = nullptr;
  ~Eingang() { avformat_close_input(&f); }
};
// Owns one codec context. A copy would free the context twice, so miss builds each one in place in
// its map and only takes references.
struct Dekoder {
  AVCodecContext* k = nullptr;
  ~Dekoder() { avcodec_free_context(&k); }
};

// Block means of plane 0 on a grid of 80 × 60 (fewer for smaller pictures).
std::vector<std::uint8_t> kleinbild(const AVFrame& b) {
  // Never more cells than pixels in either direction, so each block holds at least one pixel. A
  // 320 × 240 picture gives blocks of 4 × 4.
  const int spalten = std::min(80, b.width), zeilen = std::min(60, b.height);
  std::vector<std::uint8_t> r(static_cast<std::size_t>(spalten * zeilen));
  for (int zy = 0; zy < zeilen; ++zy)
    for (int zx = 0; zx < spalten; ++zx) {
      // Each block ends where the next begins, so no pixel is skipped or counted twice when the
      // division leaves a remainder: at width 100 with 80 columns, column 3 covers pixels 3 and 4
      // and column 4 starts at 5.
      const int x0 = zx * b.width / spalten, x1 = (zx + 1) * b.width / spalten;
      const int y0 = zy * b.height / zeilen, y1 = (zy + 1) * b.height / zeilen;
      long summe = 0;
      // Rows are linesize bytes apart, which can be more than the width because FFmpeg pads them.
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) summe += b.data[0][static_cast<std::ptrdiff_t>(y) * b.linesize[0] + x];
      const long n = std::max(1L, static_cast<long>(x1 - x0) * (y1 - y0));
      r[static_cast<std::size_t>(zy * spalten + zx)] = static_cast<std::uint8_t>(summe / n);
    }
  return r;
}

// Reads every fourth pixel of every fourth row, 80 × 60 = 4800 samples for 320 × 240, which is
// enough to tell a white picture. miss compares the result with 200.
double mittlereHelligkeit(const AVFrame& b) {
  // Every plane layout this test decodes keeps luma (or gray) in plane 0 with 8 bits per sample.
  double summe = 0;
  long n = 0;
  for (int y = 0; y < b.height; y += 4)
    for (int x = 0; x < b.width; x += 4) {
      summe += b.data[0][static_cast<std::ptrdiff_t>(y) * b.linesize[0] + x];
      ++n;
    }
  // A picture without samples counts as black instead of dividing by zero.
  return n ? summe / static_cast<double>(n) : 0;
}

// Sample i of channel 0 as a float in −1 … 1.
float wert(const AVFrame& b, int i) {
  const auto fmt = static_cast<AVSampleFormat>(b.format);
  const int kanaele = b.ch_layout.nb_channels;
  // Interleaved samples of channel 0 lie one whole channel group apart: in stereo, sample 3 is at
  // index 6. Planar formats give channel 0 a plane of its own, so the step is 1.
  const int schritt = av_sample_fmt_is_planar(fmt) ? 1 : kanaele;
  const std::uint8_t* d = b.extended_data[0];
  // Maps a planar format to its packed twin, so one case serves both layouts; the step above
  // already holds the difference.
  switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_FLT:
      return reinterpret_cast<const float*>(d)[i * schritt];
    case AV_SAMPLE_FMT_DBL:
      return static_cast<float>(reinterpret_cast<const double*>(d)[i * schritt]);
    case AV_SAMPLE_FMT_S16:
      // Divides by the size of the negative limit: −32768 becomes −1 and 16384 becomes 0.5.
      return static_cast<float>(reinterpret_cast<const std::int16_t*>(d)[i * schritt]) / 32768.0f;
    case AV_SAMPLE_FMT_S32:
      return static_cast<float>(reinterpret_cast<const std::int32_t*>(d)[i * schritt]) / 2147483648.0f;
    case AV_SAMPLE_FMT_U8:
      // Unsigned samples rest at 128, so 128 becomes 0 and 192 becomes 0.5.
      return (static_cast<float>(d[i * schritt]) - 128.0f) / 128.0f;
    default:
      // Refuses other formats, since a wrong reading would pass for silence or noise in the
      // measurement.
      throw std::runtime_error("unbekanntes Tonformat");
  }
}

}  // namespace

const std::vector<Fixtur>& alle() {
  // Built on the first call and kept until the program ends, so references handed out by this
  // function and by fixtur stay valid.
  static const std::vector<Fixtur> f{{Art::mkvAc3, "blitzton-h264-ac3.mkv", 30},
                                     {Art::mkvMp3, "blitzton-h264-mp3.mkv", 30},
                                     {Art::avi, "blitzton-mpeg4-mp3.avi", 30},
                                     {Art::wmv, "blitzton-wmv2-wma2.wmv", 30},
                                     {Art::mpg, "blitzton-mpeg2-mp2.mpg", 30},
                                     {Art::vob, "blitzton-mpeg2-ac3.vob", 30},
                                     {Art::aviMp3Verzoegert, "blitzton-mpeg4-mp3-48k.avi", 20},
                                     {Art::wmvGestreamt, "blitzton-wmv2-wma2-gestreamt.wmv", 20},
                                     {Art::mpgOhneB, "blitzton-mpeg2-ip-mp2-44k.mpg", 20},
                                     {Art::vobOhneB, "blitzton-mpeg2-ip-ac3.vob", 20},
                                     {Art::mpgMitB, "blitzton-mpeg2-b-mp2-44k.mpg", 20},
                                     {Art::vobMitB, "blitzton-mpeg2-b-mp2.vob", 20}};
  return f;
}

const Fixtur& fixtur(Art art) {
  for (const auto& f : alle())
    if (f.art == art) return f;
  // Reached when an Art has no row in the table; a new enumerator needs one there and a case in
  // datei.
  throw std::logic_error("Art");
}

std::filesystem::path datei(Art art) {
  return datei(art, fixtur(art).laenge);
}

// Turns an Art into a file name and ffmpeg options and leaves the making to the media helpers.
std::filesystem::path datei(Art art, double laenge) {
  const std::vector<std::string> h264{"-c:v", "libx264", "-preset", "veryfast", "-g", "50"};
  const std::vector<std::string> mpeg2{"-c:v", "mpeg2video", "-g", "12", "-bf", "2", "-b:v", "1500k"};
  const Fixtur& f = fixtur(art);
  std::string name = f.name;
  // The exact comparison holds for the one-argument overload, which passes the table's own value.
  // Otherwise 12 s turns blitzton-mpeg2-mp2.mpg into blitzton-mpeg2-mp2-12s.mpg. The name drops
  // fractions just as quellen does.
  if (laenge != f.laenge) {
    const auto punkt = name.rfind('.');
    name = name.substr(0, punkt) + "-" + std::to_string(static_cast<int>(laenge)) + "s" + name.substr(punkt);
  }
  auto q = [&](int abtastrate) { return quellen(abtastrate, laenge); };
  switch (art) {
    case Art::mkvAc3:
      return mavo::test::medienDatei(name, mit(q(48000), mit(h264, {"-c:a", "ac3"})));
    case Art::mkvMp3:
      return mavo::test::medienDatei(name, mit(q(44100), mit(h264, {"-c:a", "libmp3lame"})));
    // At 44.1 kHz the 1105 samples are about 25 ms. asetpts starts the stamps at zero again;
    // without it the trimmed sound would keep its old times and nothing would move.
    case Art::avi:
      // AVI cannot carry the MP3 encoder's delay (576 + 529 samples): the sound is moved earlier by it, so
      // the file itself plays in sync.
      return mavo::test::medienDatei(
          name, mit(q(44100), {"-c:v", "mpeg4", "-vtag", "XVID", "-bf", "2", "-g", "50", "-af",
                               "atrim=start_sample=1105,asetpts=PTS-STARTPTS", "-c:a", "libmp3lame"}));
    case Art::wmv:
      return mavo::test::medienDatei(name, mit(q(44100), {"-c:v", "wmv2", "-g", "50", "-c:a", "wmav2"}));
    case Art::mpg:
      return mavo::test::medienDatei(name, mit(q(48000), mit(mpeg2, {"-c:a", "mp2", "-f", "mpeg"})));
    case Art::vob:
      return mavo::test::medienDatei(name, mit(q(48000), mit(mpeg2, {"-c:a", "ac3", "-f", "vob"})));
    // Without the trim of the case above the sound stays late by the encoder's delay, 1105 / 48000
    // or about 23 ms.
    case Art::aviMp3Verzoegert:
      return mavo::test::medienDatei(name, mit(q(48000), {"-c:v", "mpeg4", "-vtag", "XVID", "-bf", "2", "-g",
                                                          "50", "-c:a", "libmp3lame"}));
    case Art::wmvGestreamt:
      return mavo::test::gestreamteMedienDatei(name, "asf",
                                               mit(q(44100), {"-c:v", "wmv2", "-g", "50", "-c:a", "wmav2"}));
    case Art::mpgOhneB:
      return mavo::test::medienDatei(
          name, mit(q(44100), {"-c:v", "mpeg2video", "-g", "12", "-c:a", "mp2", "-f", "mpeg"}));
    case Art::vobOhneB:
      return mavo::test::medienDatei(
          name, mit(q(48000), {"-c:v", "mpeg2video", "-g", "12", "-c:a", "ac3", "-f", "vob"}));
    case Art::mpgMitB:
      return mavo::test::medienDatei(
          name, mit(q(44100), {"-c:v", "mpeg2video", "-g", "12", "-bf", "2", "-c:a", "mp2", "-f", "mpeg"}));
    case Art::vobMitB:
      return mavo::test::medienDatei(
          name, mit(q(48000), {"-c:v", "mpeg2video", "-g", "12", "-bf", "2", "-c:a", "mp2", "-f", "vob"}));
  }
  // The switch has no default, so a compiler can warn about an enumerator without a case; a value
  // outside the enum ends here.
  throw std::logic_error("Art");
}

// The name is used as given and does not reflect length, rate or options, so each combination
// needs its own.
std::filesystem::path datei(const std::string& name, double laenge, int abtastrate,
                            const std::vector<std::string>& kodierung) {
  return mavo::test::medienDatei(name, mit(quellen(abtastrate, laenge), kodierung));
}

double bildabstand(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Pictures of different grids, or empty ones, count as far apart as possible, so they never pass
  // for the same picture. Otherwise {10, 20} against {13, 18} gives (3 + 2) / 2 = 2.5.
  if (a.size() != b.size() || a.empty()) return 255;
  long summe = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    summe += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
  return static_cast<double>(summe) / static_cast<double>(a.size());
}

// Opens one decoder for the best video and one for the best audio stream, passes packets through
// them in file order, drains both and then merges neighbouring flashes. Throws if the input, a
// stream or a decoder is unavailable.
Messung miss(const std::string& adresse, double tonschwelle) {
  avformat_network_init();
  Eingang e;
  if (avformat_open_input(&e.f, adresse.c_str(), nullptr, nullptr) < 0)
    throw std::runtime_error("nicht zu öffnen: " + adresse);
  if (avformat_find_stream_info(e.f, nullptr) < 0) throw std::runtime_error("keine Ströme: " + adresse);
  const int bild = av_find_best_stream(e.f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int ton = av_find_best_stream(e.f, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (bild < 0 || ton < 0) throw std::runtime_error("Bild oder Ton fehlt: " + adresse);
  // Declared after the input, so the decoders are freed before it.
  std::map<int, Dekoder> dekoder;
  for (int s : {bild, ton}) {
    const AVCodecParameters* p = e.f->streams[s]->codecpar;
    const AVCodec* c = avcodec_find_decoder(p->codec_id);
    if (!c) throw std::runtime_error("kein Dekoder");
    auto& d = dekoder[s];
    d.k = avcodec_alloc_context3(c);
    avcodec_parameters_to_context(d.k, p);
    d.k->thread_count = 1;
    // Gives the decoder the unit of the packet stamps, which it needs to move a frame's time when
    // it drops samples at the start of the sound.
    d.k->pkt_timebase = e.f->streams[s]->time_base;
    if (avcodec_open2(d.k, c, nullptr) < 0) throw std::runtime_error("Dekoder öffnet nicht");
  }

  Messung m;
  bool laut = false;
  // Despite its name this holds the time of the last loud sample. The far past lets the very first
  // loud sample count as a beep.
  double leiseSeit = -1e9;
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> b(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> pk(av_packet_alloc(),
                                                    [](AVPacket* p) { av_packet_free(&p); });
  // Takes every frame the decoder has ready. Emptying it after each packet matters because a
  // decoder refuses new input while its output is full.
  auto nimm = [&](int s) {
    auto& d = dekoder.at(s);
    const AVRational tb = e.f->streams[s]->time_base;
    while (avcodec_receive_frame(d.k, b.get()) == 0) {
      const std::int64_t pts = b->best_effort_timestamp;
      // Stamps become seconds through the stream's time base: 450000 at 1/90000 is 5 s. A frame
      // without a stamp is put at 0.
      const double t = pts == AV_NOPTS_VALUE ? 0 : static_cast<double>(pts) * av_q2d(tb);
      if (s == bild) {
        ++m.bilder;
        m.bildzeiten.push_back(t);
        m.kleinbilder.push_back(kleinbild(*b));
        if (mittlereHelligkeit(*b) > 200) m.blitze.push_back(t);
      } else {
        for (int i = 0; i < b->nb_samples; ++i) {
          const double ti = t + static_cast<double>(i) / b->sample_rate;
          const bool jetztLaut = std::fabs(wert(*b, i)) > tonschwelle;
          // A sine falls below the threshold in every half wave, so laut changes many times within
          // one beep; the second of quiet keeps those from counting as new onsets. The test must
          // come before leiseSeit is updated, or the difference would be 0 and no beep would
          // count.
          if (jetztLaut && !laut && ti - leiseSeit > 1.0) m.toene.push_back(ti);
          if (jetztLaut) leiseSeit = ti;
          laut = jetztLaut;
        }
        m.tonEnde = t + static_cast<double>(b->nb_samples) / b->sample_rate;
      }
      av_frame_unref(b.get());
    }
  };
  while (av_read_frame(e.f, pk.get()) >= 0) {
    const int s = pk->stream_index;
    if (dekoder.count(s)) {
      avcodec_send_packet(dekoder.at(s).k, pk.get());
      nimm(s);
    }
    av_packet_unref(pk.get());
  }
  for (auto& [s, d] : dekoder) {
    // A null packet makes the decoder give out what it still holds, such as the last pictures kept
    // back for reordering.
    avcodec_send_packet(d.k, nullptr);
    nimm(s);
  }
  // A flash shown on two pictures in a row counts once.
  std::vector<double> einzeln;
  // Compares with the last flash kept: 5.00 and 5.04 leave 5.00. The picture count and the picture
  // lists keep both.
  for (double t : m.blitze)
    if (einzeln.empty() || t - einzeln.back() > 1.0) einzeln.push_back(t);
  m.blitze = std::move(einzeln);
  return m;
}

std::vector<double> versaetze(const Messung& m) {
  std::vector<double> r;
  for (double f : m.blitze) {
    // Remains 1e9 when there are no beeps, so a limit on the offset fails instead of passing
    // unnoticed. With a flash at 5.00 and beeps at 5.02 and 10.02 the entry is 0.02; positive
    // means late sound.
    double bester = 1e9;
    for (double t : m.toene)
      if (std::fabs(t - f) < std::fabs(bester)) bester = t - f;
    r.push_back(bester);
  }
  return r;
}

}  // namespace mavo::remux::test::blitzton
