// Test support for players: an HTTP server on 127.0.0.1 that serves media files with byte ranges, logs each
// request (path, range start, status, the connection it came on), and on command holds the bodies being sent
// while serving new ones, cuts them off, stops them half-way, sends them slowly, answers 503, or answers as a
// server without ranges or lengths; the faults apply to every file or to one.
#pragma once

#include <fcntl.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/Hilfen.hpp"
#include "support/Serverfaden.hpp"

namespace mavo::test {

class Medienserver {
 public:
  struct Anfrage {
    std::string pfad;
    std::optional<std::int64_t> bereichVon;  // the start of a "Range" header; -1 for a suffix range
    int status = 0;
    bool geschnitten = false;  // its body was cut off
    int verbindung = 0;        // the peer's port: one per connection
    std::string programm;      // its User-Agent field
  };

  // `ohneNachlauf`: its connections end without lingering on its port (reset, not closed), so that another
  // program can take the port once it is gone.
  explicit Medienserver(bool ohneNachlauf = false) {
    // Small send buffers, so that a held body really stops reaching the player. The connections it accepts
    // take these options over.
    server_.set_socket_options([ohneNachlauf](socket_t s) {
      int ja = 1;
      ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
      int puffer = 64 * 1024;
      ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &puffer, sizeof puffer);
      if (ohneNachlauf) {
        const linger sofort{1, 0};
        ::setsockopt(s, SOL_SOCKET, SO_LINGER, &sofort, sizeof sofort);
      }
    });
    // A paused player stops reading for a long time; that is no reason to drop it.
    server_.set_write_timeout(std::chrono::minutes(10));
    server_.Get(R"(/(.+))",
                [this](const httplib::Request& req, httplib::Response& res) { antworte(req, res); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    faden_ = starteServer(server_);
  }
  ~Medienserver() {
    {
      std::lock_guard sperre(m_);
      beenden_ = true;
    }
    geaendert_.notify_all();
    server_.stop();
    if (faden_.joinable()) faden_.join();
  }
  Medienserver(const Medienserver&) = delete;
  Medienserver& operator=(const Medienserver&) = delete;

  // Serves the file under "/<pfad>".
  void biete(const std::string& pfad, const std::filesystem::path& datei, std::string typ = "video/mp4") {
    std::lock_guard sperre(m_);
    dateien_[pfad] = {datei, std::filesystem::file_size(datei), std::move(typ)};
  }
  // Serves every file of the folder under "/<praefix>/<name>", typed by its extension.
  void bieteOrdner(const std::string& praefix, const std::filesystem::path& ordner) {
    for (const auto& eintrag : std::filesystem::directory_iterator(ordner)) {
      const auto endung = eintrag.path().extension().string();
      const std::string typ = endung == ".m3u8"  ? "application/vnd.apple.mpegurl"
                              : endung == ".vtt" ? "text/vtt"
                              : endung == ".ts"  ? "video/mp2t"
                                                 : "application/octet-stream";
      biete(praefix + "/" + eintrag.path().filename().string(), eintrag.path(), typ);
    }
  }
  std::string url(const std::string& pfad) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + pfad;
  }

  // Bodies being sent now stop until gibFrei(); later requests are served as usual.
  void halteOffene() {
    std::lock_guard sperre(m_);
    haltenBis_ = naechsterKoerper_ - 1;
  }
  // Every body, also of later requests, stops until gibFrei().
  void halteAlle() {
    std::lock_guard sperre(m_);
    haltenBis_ = std::numeric_limits<std::uint64_t>::max();
  }
  void gibFrei() {
    {
      std::lock_guard sperre(m_);
      haltenBis_ = 0;
    }
    geaendert_.notify_all();
  }
  // Every body ends (the connection closes) once it reaches this byte of its file; with `dannVerweigern`
  // every request after the first cut is answered with 503.
  void schneideBei(std::uint64_t byte, bool dannVerweigern) {
    std::lock_guard sperre(m_);
    schnitt_ = byte;
    dannVerweigern_ = dannVerweigern;
  }
  // Sends each body at most this fast (0: as fast as the peer reads), so that socket buffers stay small.
  void drossele(std::uint64_t bytesProSekunde) {
    std::lock_guard sperre(m_);
    rate_ = bytesProSekunde;
  }
  // Every body stops once it reaches this byte of its file, its connection left open, until the server ends.
  void stockeBei(std::uint64_t byte) {
    std::lock_guard sperre(m_);
    stocken_ = byte;
  }
  // The cut, the stop and the rate above apply only to the file under this path (empty: to every file).
  void stoereNur(std::string pfad) {
    std::lock_guard sperre(m_);
    gestoert_ = std::move(pfad);
  }
  void verweigere(bool ja) {
    std::lock_guard sperre(m_);
    verweigern_ = ja;
  }
  // Every request is answered with the whole file (200), whatever range it asks for; `ohneLaenge` sends it
  // chunked, without a Content-Length.
  void ohneBereiche(bool ohneLaenge = false) {
    std::lock_guard sperre(m_);
    ohneBereiche_ = true;
    ohneLaenge_ = ohneLaenge;
  }

  std::vector<Anfrage> anfragen() const {
    std::lock_guard sperre(m_);
    return anfragen_;
  }
  // Bodies that are held right now.
  std::size_t gehalten() const {
    std::lock_guard sperre(m_);
    return gehalten_;
  }
  std::size_t geschnitten() const {
    std::lock_guard sperre(m_);
    return geschnitten_;
  }

 private:
  struct Koerper {
    std::uint64_t kennung = 0;
    std::size_t anfrage = 0;
    std::chrono::steady_clock::time_point beginn = std::chrono::steady_clock::now();
    std::uint64_t gesendet = 0;
    bool gestoert = true;  // the faults asked for apply to it
  };
  struct Datei {
    std::filesystem::path pfad;
    std::uint64_t groesse = 0;
    std::string typ;
  };

  void antworte(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock sperre(m_);
    Anfrage anfrage;
    anfrage.pfad = req.matches[1];
    if (!req.ranges.empty()) anfrage.bereichVon = req.ranges.front().first;
    anfrage.verbindung = req.remote_port;
    anfrage.programm = req.get_header_value("User-Agent");
    // The library would answer a range itself; the request is the server's own object.
    if (ohneBereiche_) const_cast<httplib::Request&>(req).ranges.clear();
    const auto it = dateien_.find(anfrage.pfad);
    if (verweigern_ || it == dateien_.end()) {
      anfrage.status = verweigern_ ? 503 : 404;
      anfragen_.push_back(anfrage);
      res.status = anfrage.status;
      res.set_content("", "text/plain");
      return;
    }
    anfrage.status = req.ranges.empty() ? 200 : 206;
    const bool ohneLaenge = ohneLaenge_;
    const std::size_t index = anfragen_.size();
    anfragen_.push_back(anfrage);
    const Datei datei = it->second;
    const std::uint64_t kennung = naechsterKoerper_++;
    const bool gestoert = gestoert_.empty() || gestoert_ == anfrage.pfad;
    sperre.unlock();

    auto fd = std::make_shared<int>(::open(datei.pfad.c_str(), O_RDONLY | O_CLOEXEC));
    auto koerper = std::make_shared<Koerper>();
    koerper->kennung = kennung;
    koerper->anfrage = index;
    koerper->gestoert = gestoert;
    if (ohneLaenge) {
      res.set_chunked_content_provider(
          datei.typ,
          [this, fd, koerper, groesse = datei.groesse](std::size_t von, httplib::DataSink& senke) {
            if (von < groesse) return sende(*fd, *koerper, von, groesse - von, senke);
            senke.done();
            return true;
          },
          [fd](bool) { ::close(*fd); });
      return;
    }
    res.set_content_provider(
        datei.groesse, datei.typ,
        [this, fd, koerper](std::size_t von, std::size_t laenge, httplib::DataSink& senke) {
          return sende(*fd, *koerper, von, laenge, senke);
        },
        [fd](bool) { ::close(*fd); });
  }

  // One piece of a body, after whatever the commands ask of it.
  bool sende(int fd, Koerper& koerper, std::size_t von, std::size_t laenge, httplib::DataSink& senke) {
    constexpr std::size_t stueck = 32 * 1024;
    const auto kennung = koerper.kennung;
    std::size_t n = std::min(laenge, stueck);
    {
      std::unique_lock sperre(m_);
      const auto rate = koerper.gestoert ? rate_ : 0;
      if (rate > 0) {
        const auto frueh = koerper.beginn + std::chrono::microseconds(koerper.gesendet * 1000000 / rate);
        geaendert_.wait_until(sperre, frueh, [&] { return beenden_; });
        // A slow rate a tenth of a second's worth at a time: 32 KiB at 1 byte/s would all come at once.
        n = std::min<std::size_t>(n, std::max<std::uint64_t>(rate / 10, 1));
      }
      if (kennung <= haltenBis_) {
        ++gehalten_;
        geaendert_.wait(sperre, [&] { return beenden_ || kennung > haltenBis_; });
        --gehalten_;
      }
      if (beenden_) return false;
      if (koerper.gestoert && stocken_) {
        if (von >= *stocken_) geaendert_.wait(sperre, [&] { return beenden_; });
        if (beenden_) return false;
        n = std::min<std::size_t>(n, *stocken_ - von);
      }
      if (koerper.gestoert && schnitt_) {
        if (von >= *schnitt_) {
          ++geschnitten_;
          anfragen_[koerper.anfrage].geschnitten = true;
          if (dannVerweigern_) verweigern_ = true;
          return false;
        }
        n = std::min<std::size_t>(n, *schnitt_ - von);
      }
    }
    std::string puffer(n, '\0');
    const auto gelesen = ::pread(fd, puffer.data(), n, static_cast<off_t>(von));
    if (gelesen <= 0) return false;
    koerper.gesendet += static_cast<std::uint64_t>(gelesen);
    return senke.write(puffer.data(), static_cast<std::size_t>(gelesen));
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread faden_;

  mutable std::mutex m_;
  std::condition_variable geaendert_;
  std::map<std::string, Datei> dateien_;
  std::vector<Anfrage> anfragen_;
  std::uint64_t naechsterKoerper_ = 1;
  std::uint64_t haltenBis_ = 0;
  std::size_t gehalten_ = 0;
  std::optional<std::uint64_t> schnitt_;
  std::optional<std::uint64_t> stocken_;
  std::string gestoert_;
  bool dannVerweigern_ = false;
  bool verweigern_ = false;
  bool ohneBereiche_ = false;
  bool ohneLaenge_ = false;
  std::uint64_t rate_ = 0;
  std::size_t geschnitten_ = 0;
  bool beenden_ = false;
};

// Clips for players, made once by ffmpeg: H.264 320x240 with a key frame each second and AAC, the index at
// the front. Noise keeps the video near 3 Mbit/s, so that socket buffers hold only seconds of it.
// Twice what such a clip needs at speed 8, as a rate for drossele().
inline constexpr std::uint64_t spielclipRate = 6'000'000;
inline std::filesystem::path spielclip(int sekunden) {
  return medienDatei("spielclip-" + std::to_string(sekunden) + "s.mp4",
                     {"-f",
                      "lavfi",
                      "-i",
                      "testsrc2=size=320x240:rate=25,noise=alls=40:allf=t",
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=frequency=440:sample_rate=48000",
                      "-t",
                      std::to_string(sekunden),
                      "-c:v",
                      "libx264",
                      "-preset",
                      "ultrafast",
                      "-b:v",
                      "3M",
                      "-maxrate",
                      "3M",
                      "-bufsize",
                      "1M",
                      "-g",
                      "25",
                      "-keyint_min",
                      "25",
                      "-sc_threshold",
                      "0",
                      "-pix_fmt",
                      "yuv420p",
                      "-c:a",
                      "aac",
                      "-b:a",
                      "96k",
                      "-movflags",
                      "+faststart"});
}

// 6 s of pictures alone (Matroska) whose clock leaps 1000 s after the second second, as a clock that wraps
// does for a reader that takes the wrap the wrong way: mpv holds the picture before the leap as long, and
// its position stands still while it plays, with everything read.
inline std::filesystem::path sprungclip() {
  return medienDatei("sprungclip.mkv", {"-f", "lavfi", "-t", "6", "-i", "testsrc2=size=160x120:rate=25",
                                        "-vf", "setpts='if(gte(N,50),PTS+1000/TB,PTS)'", "-c:v", "libx264",
                                        "-preset", "ultrafast", "-g", "25", "-fps_mode", "vfr"});
}

// Two short SRT files, "de" and "en", beside the media fixtures.
inline std::pair<std::filesystem::path, std::filesystem::path> spielUntertitel() {
  const auto ordner = arbeitsordner() / "medien";
  std::filesystem::create_directories(ordner);
  const auto de = ordner / "spiel.de.srt";
  const auto en = ordner / "spiel.en.srt";
  if (!std::filesystem::exists(de))
    schreibeDatei(de, "1\n00:00:01,000 --> 00:00:04,000\nHallo\n\n2\n00:00:06,000 --> 00:00:09,000\nWelt\n");
  if (!std::filesystem::exists(en))
    schreibeDatei(en, "1\n00:00:01,000 --> 00:00:04,000\nHello\n\n2\n00:00:06,000 --> 00:00:09,000\nWorld\n");
  return {de, en};
}

// A Matroska film with H.264, AAC and the SRT tracks "de" and "en".
inline std::filesystem::path spielMkv(int sekunden, int bilderProSekunde = 25) {
  const auto [de, en] = spielUntertitel();
  const auto takt = std::to_string(bilderProSekunde);
  return medienDatei("spiel-" + std::to_string(sekunden) + "s-" + takt + "fps.mkv",
                     {"-f",
                      "lavfi",
                      "-i",
                      "testsrc2=size=320x240:rate=" + takt,
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=frequency=440:sample_rate=48000",
                      "-i",
                      de.string(),
                      "-i",
                      en.string(),
                      "-map",
                      "0:v",
                      "-map",
                      "1:a",
                      "-map",
                      "2:s",
                      "-map",
                      "3:s",
                      "-t",
                      std::to_string(sekunden),
                      "-c:v",
                      "libx264",
                      "-preset",
                      "ultrafast",
                      "-g",
                      takt,
                      "-keyint_min",
                      takt,
                      "-sc_threshold",
                      "0",
                      "-pix_fmt",
                      "yuv420p",
                      "-c:a",
                      "aac",
                      "-b:a",
                      "64k",
                      "-c:s",
                      "srt",
                      "-metadata:s:s:0",
                      "language=ger",
                      "-metadata:s:s:1",
                      "language=eng"});
}

// HLS made by ffmpeg from the 30 s clip with the German SRT as a WebVTT rendition: media playlists
// "v_0.m3u8" and "v_0_vtt.m3u8" with their segments, in a folder of their own (made once).
inline std::filesystem::path spielHls() {
  const auto ordner = arbeitsordner() / "medien" / "spiel-hls";
  if (std::filesystem::exists(ordner / "v_0_vtt.m3u8")) return ordner;
  const auto clip = spielclip(30);
  const auto [de, en] = spielUntertitel();
  const auto tmp = frischerOrdner("spiel-hls");
  if (fuehreAus({"ffmpeg",
                 "-nostdin",
                 "-hide_banner",
                 "-loglevel",
                 "error",
                 "-y",
                 "-i",
                 clip.string(),
                 "-i",
                 de.string(),
                 "-map",
                 "0:v",
                 "-map",
                 "0:a",
                 "-map",
                 "1",
                 "-c:v",
                 "copy",
                 "-c:a",
                 "copy",
                 "-c:s",
                 "webvtt",
                 "-f",
                 "hls",
                 "-hls_time",
                 "6",
                 "-hls_playlist_type",
                 "vod",
                 "-var_stream_map",
                 "v:0,a:0,s:0,sgroup:ut",
                 "-hls_segment_filename",
                 (tmp / "v_%v_%d.ts").string(),
                 (tmp / "v_%v.m3u8").string()}) != 0)
    throw std::runtime_error("ffmpeg konnte die HLS-Probe nicht erzeugen");
  legeErstesAb(tmp, ordner);
  return ordner;
}

// The clip of `sekunden` as HLS made by ffmpeg into the folder `name` (made once), the streams copied in 6 s
// segments "seg<n>.<endung>" of a complete playlist "liste.m3u8"; `art` are ffmpeg's options for the streams
// and the kind of segment.
inline std::filesystem::path spielHlsAus(const std::string& name, int sekunden,
                                         const std::vector<std::string>& art, const std::string& endung) {
  const auto ordner = arbeitsordner() / "medien" / name;
  if (std::filesystem::exists(ordner / "liste.m3u8")) return ordner;
  const auto clip = spielclip(sekunden);
  const auto tmp = frischerOrdner(name);
  std::vector<std::string> argumente{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel",
                                     "error",  "-y",       "-i",           clip.string()};
  argumente.insert(argumente.end(), art.begin(), art.end());
  argumente.insert(argumente.end(), {"-c", "copy", "-f", "hls", "-hls_time", "6", "-hls_playlist_type", "vod",
                                     "-hls_segment_filename", (tmp / ("seg%d." + endung)).string(),
                                     (tmp / "liste.m3u8").string()});
  if (fuehreAus(argumente) != 0)
    throw std::runtime_error("ffmpeg konnte die HLS-Probe " + name + " nicht erzeugen");
  legeErstesAb(tmp, ordner);
  return ordner;
}

// The clip of `sekunden` (30: "seg0.m4s" to "seg4.m4s") as fragmented-MP4 HLS made by ffmpeg (6 s segments):
// "liste.m3u8", "init.mp4" and the segments, in a folder of its own (made once).
inline std::filesystem::path spielHlsFmp4(int sekunden = 30) {
  return spielHlsAus(sekunden == 30 ? "spiel-hls-fmp4" : "spiel-hls-fmp4-" + std::to_string(sekunden) + "s",
                     sekunden, {"-hls_segment_type", "fmp4"}, "m4s");
}

// The clip of `sekunden` (30: "seg0.ts" to "seg4.ts") as MPEG-TS HLS made by ffmpeg (6 s segments, pictures
// and sound in each): "liste.m3u8" and the segments, in a folder of its own (made once).
inline std::filesystem::path spielHlsTs(int sekunden = 30) {
  return spielHlsAus("spiel-hls-ts-" + std::to_string(sekunden) + "s", sekunden, {}, "ts");
}

// The clip of 60 s as spielHlsTs() makes it, its transport stream clock moved on by `uhr` seconds (ffmpeg's
// -output_ts_offset; its muxer begins the clock 1.4 s after that): the clock of a broadcast recording.
inline std::filesystem::path spielHlsTsUhr(double uhr) {
  const auto sekunden = std::to_string(uhr);
  return spielHlsAus("spiel-hls-ts-uhr-" + sekunden, 60, {"-output_ts_offset", sekunden}, "ts");
}

// The sound of the 30 s clip alone as fragmented-MP4 HLS, as spielHlsFmp4() names it.
inline std::filesystem::path spielHlsFmp4Ton() {
  return spielHlsAus("spiel-hls-fmp4-ton", 30, {"-map", "0:a", "-hls_segment_type", "fmp4"}, "m4s");
}

}  // namespace mavo::test
