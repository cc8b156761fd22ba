// Flash-and-beep fixtures (a white picture and a 1 kHz beep together every 5 s) and the check a player would
// make of them: decode a file or an HLS address with FFmpeg and measure each flash against its beep.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mavo::remux::test::blitzton {

inline constexpr double abstand = 5.0;  // seconds between flashes
inline constexpr double bildrate = 25.0;

// The first six are 30 s long; the others, made the way other tools and settings make such files, 20 s.
enum class Art {
  mkvAc3,
  mkvMp3,
  avi,
  wmv,
  mpg,
  vob,
  aviMp3Verzoegert,  // the MP3 encoder's delay left in the sound, as AVI cannot declare it
  wmvGestreamt,      // written to a pipe: the broadcast flag, no sizes, no index
  mpgOhneB,          // I and P pictures only, at the encoder's own bit rate
  vobOhneB,
  mpgMitB,  // B-pictures at the encoder's own bit rate: small pictures share packets
  vobMitB,  // the same with the VOB muxer's own audio codec (MPEG audio layer II)
};

struct Fixtur {
  Art art;
  const char* name;  // file name with extension
  double laenge;     // seconds
};

// All of them, in a fixed order.
const std::vector<Fixtur>& alle();
const Fixtur& fixtur(Art art);
// Made once per build folder.
std::filesystem::path datei(Art art);
// The same kind of file with another length (its name says the length).
std::filesystem::path datei(Art art, double laenge);
// The same pictures and sound encoded with other settings (`kodierung`: the ffmpeg options after the inputs,
// output format included), under a name of its own.
std::filesystem::path datei(const std::string& name, double laenge, int abtastrate,
                            const std::vector<std::string>& kodierung);

struct Messung {
  std::vector<double> blitze;  // presentation times (s) of the white pictures
  std::vector<double> toene;   // presentation times (s) of the beeps' onsets
  long bilder = 0;             // decoded pictures
  double tonEnde = 0;          // end of the decoded audio (s)
  // Every decoded picture in output order: its presentation time (s) and its luma shrunk to a small grid
  // (block means), to tell one source picture from its neighbours.
  std::vector<double> bildzeiten;
  std::vector<std::vector<std::uint8_t>> kleinbilder;
};

// Decodes all video and audio of `adresse` (a file path or an http:// address of a playlist). A beep is
// sound above `tonschwelle` (full scale 1) after a second of silence.
Messung miss(const std::string& adresse, double tonschwelle = 0.2);

// Mean absolute difference of two shrunk pictures (0 … 255).
double bildabstand(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// For every flash the beep nearest to it, as beep − flash in seconds.
std::vector<double> versaetze(const Messung& m);

}  // namespace mavo::remux::test::blitzton
