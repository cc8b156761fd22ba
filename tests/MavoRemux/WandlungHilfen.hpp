// Helpers of the conversion tests: demuxing ffmpeg-made fixtures into packets, writing our output where the
// ffmpeg command can read it back (ADTS, H.264 Annex B), and reading ffmpeg's measurements.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "MavoRemux/Bildwandler.hpp"
#include "MavoRemux/Bytes.hpp"

namespace mavo::remux::wandlungtest {

struct Rohpaket {
  Bytes daten;
  std::int64_t zeit90k = 0;  // presentation time, else decode time, in 90 kHz ticks
  bool schluessel = false;
};

// The first audio (or video) stream of a file as its container describes it, and its packets.
struct Strom {
  int codecId = 0;  // AVCodecID
  std::uint32_t fourcc = 0;
  int abtastrate = 0;
  int kanaele = 0;
  int blockgroesse = 0;
  std::int64_t bitrate = 0;
  int bits = 0;
  int breite = 0;
  int hoehe = 0;
  double bildrate = 0;
  Bytes extradata;
  std::vector<Rohpaket> pakete;

  std::string fourccText() const;
  // The WAVEFORMATEX an AVI or ASF stream header carries.
  Bytes waveformatex(int formatKennung) const;
};

Strom lies(const std::filesystem::path& datei, bool bild);

// AAC access units with ADTS headers, so that ffmpeg can decode them.
void schreibeAdts(const std::filesystem::path& ziel, const Bytes& asc, const std::vector<Bytes>& pakete);
// Length-prefixed frames as an Annex B stream, parameter sets from the avcC in front.
void schreibeH264(const std::filesystem::path& ziel, const Bytes& avcC,
                  const std::vector<Bildwandler::Bild>& bilder);

// ffmpeg decodes `datei` (optionally through `filter`) to interleaved float samples.
std::vector<float> dekodiereTon(const std::filesystem::path& datei, const std::string& filter = {});
// RMS in dBFS of one channel over [von, bis) frames.
double rmsDb(const std::vector<float>& werte, int kanaele, int kanal, std::size_t von, std::size_t bis);

// Average PSNR (dB) of `test` against `quelle`, frame by frame in order, and the frame count compared.
struct Psnr {
  double mittel = 0;
  int bilder = 0;
};
Psnr psnr(const std::filesystem::path& quelle, const std::filesystem::path& test);
int bildanzahl(const std::filesystem::path& datei);

}  // namespace mavo::remux::wandlungtest
