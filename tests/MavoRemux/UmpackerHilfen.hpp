// Test helpers for the packager: Matroska files built by hand with exact block times, and ffmpeg fixtures.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "EBMLBau.hpp"
#include "MavoRemux/Datenquelle.hpp"
#include "support/Hilfen.hpp"

namespace mavo::remux::test {

struct BauBlock {
  std::uint8_t spur = 1;
  std::int64_t zeitMs = 0;
  bool schluessel = false;
  B daten{0};
  std::optional<std::uint64_t> dauerMs;  // written as a BlockGroup
};

struct BauCluster {
  std::uint64_t zeitMs = 0;
  std::vector<BauBlock> bloecke;
  bool cue = true;
};

inline B bildSpur(std::uint64_t nummer = 1, std::optional<std::uint64_t> standarddauerNs = std::nullopt,
                  const std::string& codec = "V_MPEG4/ISO/AVC", B privat = {1, 0x64, 0, 0x1F, 0xFF}) {
  B mehr = el(0xE0, verbinde({uint(0xB0, 320), uint(0xBA, 240)}));
  if (!privat.empty()) mehr = verbinde({mehr, el(0x63A2, privat)});
  if (standarddauerNs) mehr = verbinde({mehr, uint(0x23E383, *standarddauerNs)});
  return spurEintrag(nummer, 1, codec, mehr);
}

inline B tonSpur(std::uint64_t nummer = 2, const std::string& codec = "A_AAC", B privat = {0x11, 0x90},
                 bool standard = false) {
  B mehr = verbinde({el(0xE1, verbinde({dbl(0xB5, 48000.0), uint(0x9F, 2)})), uint(0x88, standard ? 1 : 0)});
  if (!privat.empty()) mehr = verbinde({mehr, el(0x63A2, privat)});
  return spurEintrag(nummer, 2, codec, mehr);
}

inline B textSpur(std::uint64_t nummer, const std::string& codec = "S_TEXT/UTF8",
                  std::optional<std::string> sprache = std::nullopt,
                  std::optional<std::string> name = std::nullopt) {
  B mehr = uint(0x88, 0);
  if (sprache) mehr = verbinde({mehr, str(0x22B59C, *sprache)});
  if (name) mehr = verbinde({mehr, str(0x536E, *name)});
  return spurEintrag(nummer, 0x11, codec, mehr);
}

// EBML head, then a Segment with Info (1 ms time scale), Tracks, Cues (one per cluster marked) and Clusters.
inline B mkv(const B& spuren, const std::vector<BauCluster>& cluster, std::optional<double> dauerMs) {
  B info = uint(0x2AD7B1, 1000000);
  if (dauerMs) info = verbinde({info, dbl(0x4489, *dauerMs)});
  std::vector<B> clusterBytes;
  for (const auto& c : cluster) {
    B inhalt = uint(0xE7, c.zeitMs);
    for (const auto& b : c.bloecke) {
      const auto rel = static_cast<std::int16_t>(b.zeitMs - static_cast<std::int64_t>(c.zeitMs));
      if (b.dauerMs) {
        B gruppe = verbinde({el(0xA1, blockInhalt(b.spur, rel, 0, b.daten)), uint(0x9B, *b.dauerMs)});
        if (!b.schluessel) gruppe = verbinde({gruppe, uint(0xFB, 1)});
        inhalt = verbinde({inhalt, el(0xA0, gruppe)});
      } else {
        inhalt = verbinde({inhalt, el(0xA3, blockInhalt(b.spur, rel, b.schluessel ? 0x80 : 0, b.daten))});
      }
    }
    clusterBytes.push_back(el(0x1F43B675, inhalt));
  }
  auto cues = [&](const std::vector<std::uint64_t>& positionen) {
    B punkte;
    for (std::size_t i = 0; i < cluster.size(); ++i) {
      if (!cluster[i].cue) continue;
      punkte = verbinde(
          {punkte, el(0xBB, verbinde({uint(0xB3, cluster[i].zeitMs),
                                      el(0xB7, verbinde({uint(0xF7, 1), uint8(0xF1, positionen[i])}))}))});
    }
    return el(0x1C53BB6B, punkte);
  };
  const B kopf = verbinde({el(0x1549A966, info), el(0x1654AE6B, spuren)});
  // Positions count from the segment's content; the cue positions are 8 bytes wide, so the size is fixed.
  std::vector<std::uint64_t> positionen(cluster.size(), 0);
  std::uint64_t p = kopf.size() + cues(positionen).size();
  for (std::size_t i = 0; i < cluster.size(); ++i) {
    positionen[i] = p;
    p += clusterBytes[i].size();
  }
  B inhalt = verbinde({kopf, cues(positionen)});
  for (const auto& c : clusterBytes) inhalt.insert(inhalt.end(), c.begin(), c.end());
  return verbinde({kopfEBML(), el(0x18538067, inhalt)});
}

inline std::shared_ptr<const Datenquelle> speicher(B b) {
  return std::make_shared<SpeicherQuelle>(Bytes(std::move(b)));
}

// ---- ffmpeg fixtures ----

// 25 s of H.264 (key frames at 0, 2, 4, 7, 13, 20 s) with AC-3, and SRT "deu" forced, SRT "eng" and an ASS
// track.
std::filesystem::path mkvH264Ac3MitUntertiteln();
std::filesystem::path mkvH264Aac();
// H.264 with two AAC tracks, the second one flagged default.
std::filesystem::path mkvZweiAac();
std::filesystem::path mkvVorbis();
std::filesystem::path mkvVorbisAc3();
std::filesystem::path aviH264();
std::filesystem::path aviMpeg4Mp3();
std::filesystem::path wmvWmv2Wma2();
// The same written into a pipe: the broadcast flag, no sizes, no index.
std::filesystem::path wmvGestreamt();
std::filesystem::path mpgMpeg2Mp2();
// The SRT file that the "deu" track was made from.
std::filesystem::path srtDeutsch();

}  // namespace mavo::remux::test
