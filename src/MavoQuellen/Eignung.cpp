// The playability rules: by extension, by container tracks, by MP4 sample-entry codes.
#include "MavoQuellen/Eignung.hpp"

#include "MavoModel/Text.hpp"
#include "MavoQuellen/MP4Spuren.hpp"
#include "MavoQuellen/Pfadendung.hpp"
#include "MavoRemux/Umpacker.hpp"

namespace mavo::quellen::Eignungspruefung {

// Judges a file in up to two stages: nachEndung sorts out by extension, and what it leaves as
// `ungeprueft` can be judged by nachBehaelter or nachSpuren from its tracks. The code sets are
// built once on first call and then only read. Both track checks look at video before audio, so a
// file failing on both is reported for its video.
const std::set<std::string>& behaelter() {
  static const std::set<std::string> s{"mp4", "m4v", "mov", "mkv", "avi", "divx", "wmv", "mpg", "mpeg"};
  return s;
}

const std::set<std::string>& unmittelbar() {
  static const std::set<std::string> s{"mp4", "m4v", "mov"};
  return s;
}

const std::set<std::string>& bild() {
  static const std::set<std::string> s{"avc1", "avc3", "hvc1", "hev1", "dvh1", "dvhe"};
  return s;
}

// Codes are compared exactly, so the trailing blank in "mp3 " belongs to the entry; nachSpuren
// trims codes only for the verdict's text.
const std::set<std::string>& ton() {
  static const std::set<std::string> s{"mp4a", "ac-3", "ec-3", "alac", "lpcm",
                                       "sowt", "twos", ".mp3", "mp3 "};
  return s;
}

const std::set<std::string>& tonUnmoeglich() {
  static const std::set<std::string> s{"dtsc", "dtse", "dtsh", "dtsl", "DTS ", "mlpa"};
  return s;
}

Eignung nachEndung(std::string_view name) {
  const std::string endung = kleineEndung(name);
  if (behaelter().contains(endung)) return Eignung::ungeprueft();
  return Eignung::behaelter(endung.empty() ? "?" : endung);
}

Eignung nachBehaelter(const remux::Medienbehaelter& datei) {
  const auto bildspuren = datei.bildspuren();
  if (bildspuren.empty()) return Eignung::bild(std::string(Eignung::keineSpur));
  // Only the first video track is ever delivered, so only it decides.
  if (!remux::HLSUmpacker::bildAbspielbar(bildspuren.front()))
    return Eignung::bild(model::text::druckbar(remux::HLSUmpacker::bildname(bildspuren.front())));

  const auto tonspuren = datei.tonspuren();
  if (tonspuren.empty()) return Eignung::ton(std::string(Eignung::keineSpur));
  // One playable audio track is enough here, wherever it stands in the list.
  for (const auto& s : tonspuren) {
    const auto codec = s.toncodec();
    if (codec && remux::HLSUmpacker::abspielbar().contains(*codec)) return Eignung::spielt();
  }
  // The refusal names the first audio track, with each "A_" taken out: "A_DTS" becomes "DTS".
  std::string name;
  const std::string& id = tonspuren.front().codecID;
  for (std::size_t i = 0; i < id.size();) {
    if (id.compare(i, 2, "A_") == 0) {
      i += 2;
    } else {
      name.push_back(id[i++]);
    }
  }
  return Eignung::ton(model::text::druckbar(name));
}

// Matroska files follow the general container rules.
Eignung nachMatroska(const remux::MatroskaDatei& datei) {
  return nachBehaelter(datei);
}

Eignung nachSpuren(const MP4Spuren& spuren) {
  for (const auto& code : spuren.bild)
    if (!bild().contains(code))
      return Eignung::bild(model::text::ohneRandLeerzeichen(model::text::druckbar(code)));
  // The file goes to the player as it is, so every audio entry has to play, not just one.
  for (const auto& code : spuren.ton)
    if (tonUnmoeglich().contains(code) || !ton().contains(code))
      return Eignung::ton(model::text::ohneRandLeerzeichen(model::text::druckbar(code)));
  // Missing video is checked last, so an unplayable audio code is named first. Missing audio does
  // not refuse the file here, unlike in nachBehaelter.
  if (spuren.bild.empty()) return Eignung::bild(std::string(Eignung::keineSpur));
  return Eignung::spielt();
}

}  // namespace mavo::quellen::Eignungspruefung
