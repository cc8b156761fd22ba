// Whether the device can play a file: the verdict, and the rules that reach it from the extension, from the
// tracks of an opened container, or from the sample-entry codes of an MP4 file. Pure; nothing here throws.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "MavoRemux/Matroska.hpp"
#include "MavoRemux/Medienbehaelter.hpp"

namespace mavo::quellen {

struct MP4Spuren;

// The verdict on one file. The refusing cases name what stands in the way: the lower-case extension ("?"
// without one), the video codec, or the audio codec; "—" when the file has no track of that kind.
class Eignung {
 public:
  enum class Fall { behaelter, bild, ton, spielt, ungeprueft };

  static constexpr std::string_view keineSpur = "\u2014";

  static Eignung behaelter(std::string text) { return {Fall::behaelter, std::move(text)}; }
  static Eignung bild(std::string text) { return {Fall::bild, std::move(text)}; }
  static Eignung ton(std::string text) { return {Fall::ton, std::move(text)}; }
  static Eignung spielt() { return {Fall::spielt, {}}; }
  // Not judged yet, or judging failed.
  static Eignung ungeprueft() { return {Fall::ungeprueft, {}}; }

  Fall fall() const { return fall_; }
  // The container or codec; empty for `spielt` and `ungeprueft`.
  const std::string& text() const { return text_; }

  bool operator==(const Eignung&) const = default;

 private:
  Eignung(Fall fall, std::string text) : fall_(fall), text_(std::move(text)) {}
  Fall fall_;
  std::string text_;
};

namespace Eignungspruefung {

// Extensions worth a closer look; every other one is refused at once.
const std::set<std::string>& behaelter();
// Containers the player opens without repackaging.
const std::set<std::string>& unmittelbar();
// MP4 sample-entry codes of video that plays (H.264, HEVC, Dolby Vision over HEVC).
const std::set<std::string>& bild();
// MP4 sample-entry codes of audio that plays.
const std::set<std::string>& ton();
// MP4 sample-entry codes of audio that never plays (DTS, TrueHD).
const std::set<std::string>& tonUnmoeglich();

// The verdict from the extension of a file name or path alone: `ungeprueft` for a container in behaelter().
Eignung nachEndung(std::string_view name);
// The verdict from the tracks of an opened container that gets repackaged.
Eignung nachBehaelter(const remux::Medienbehaelter& datei);
Eignung nachMatroska(const remux::MatroskaDatei& datei);
// The verdict from the sample-entry codes of an MP4 file.
Eignung nachSpuren(const MP4Spuren& spuren);

}  // namespace Eignungspruefung

}  // namespace mavo::quellen
