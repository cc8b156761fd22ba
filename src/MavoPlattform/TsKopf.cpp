// Transport stream packets, the programme association and map tables, and PES headers, as far as the first
// time stamps of a segment need them. Tables are read from the packet that begins them (a segment's tables
// fit in one packet).
#include "MavoPlattform/TsKopf.hpp"

#include <algorithm>

namespace mavo::plattform::ts {

namespace {

std::uint32_t be(std::string_view d, std::size_t pos, std::size_t n) {
  std::uint32_t r = 0;
  for (std::size_t i = 0; i < n; ++i) r = (r << 8) | static_cast<unsigned char>(d[pos + i]);
  return r;
}

// What a stream of the programme map carries: pictures, sound, or neither (none).
std::optional<bool> istBild(std::uint8_t typ) {
  switch (typ) {
    case 0x01:  // MPEG-1 video
    case 0x02:  // MPEG-2 video
    case 0x10:  // MPEG-4 Part 2
    case 0x1b:  // H.264
    case 0x24:  // HEVC
    case 0xea:  // VC-1
      return true;
    case 0x03:  // MPEG-1 audio
    case 0x04:  // MPEG-2 audio
    case 0x0f:  // AAC in ADTS
    case 0x11:  // AAC in LATM
    case 0x81:  // AC-3
    case 0x87:  // E-AC-3
      return false;
    default:
      return std::nullopt;
  }
}

// The table section that a packet beginning one carries after its pointer field, up to the section's end
// (without its CRC); none when it does not fit.
std::optional<std::string_view> abschnitt(std::string_view nutzlast, std::uint8_t tabelle) {
  if (nutzlast.empty()) return std::nullopt;
  const std::size_t zeiger = static_cast<unsigned char>(nutzlast[0]);
  if (1 + zeiger + 3 > nutzlast.size()) return std::nullopt;
  const auto s = nutzlast.substr(1 + zeiger);
  if (static_cast<std::uint8_t>(s[0]) != tabelle) return std::nullopt;
  const std::size_t laenge = be(s, 1, 2) & 0x0fff;
  if (laenge < 9 || 3 + laenge > s.size()) return std::nullopt;
  return s.substr(0, 3 + laenge - 4);
}

}  // namespace

bool Kopf::genug(std::string_view bisher) {
  while (!kaputt_ && !fertig() && gelesen_ + paketGroesse <= bisher.size()) {
    liesPaket(bisher.substr(gelesen_, paketGroesse));
    gelesen_ += paketGroesse;
  }
  return kaputt_ || fertig();
}

bool Kopf::fertig() const {
  if (!pmtGelesen_) return false;
  const bool mitBild = std::any_of(stroeme_.begin(), stroeme_.end(), [](const auto& s) { return s.second; });
  return mitBild ? bilder_.size() >= bilderHoechstens : !toene_.empty() || stroeme_.empty();
}

void Kopf::liesPaket(std::string_view p) {
  if (p[0] != 0x47) {
    kaputt_ = true;
    return;
  }
  // Only packets that begin a table or a PES packet carry what is read here.
  if (!(p[1] & 0x40)) return;
  const auto pid = static_cast<std::uint16_t>(be(p, 1, 2) & 0x1fff);
  const unsigned steuerung = (static_cast<unsigned char>(p[3]) >> 4) & 3;
  std::size_t nutz = 4;
  if (steuerung & 2) nutz += 1 + static_cast<unsigned char>(p[4]);
  if (!(steuerung & 1) || nutz >= p.size()) return;
  const auto nutzlast = p.substr(nutz);
  if (pid == 0) {
    liesPat(nutzlast);
  } else if (pmt_ && pid == *pmt_) {
    liesPmt(nutzlast);
  } else if (const auto s = stroeme_.find(pid); s != stroeme_.end()) {
    liesPes(nutzlast, s->second);
  }
}

void Kopf::liesPat(std::string_view nutzlast) {
  if (pmt_) return;
  const auto s = abschnitt(nutzlast, 0x00);
  if (!s) return;
  for (std::size_t i = 8; i + 4 <= s->size(); i += 4)
    if (be(*s, i, 2) != 0) {
      pmt_ = static_cast<std::uint16_t>(be(*s, i + 2, 2) & 0x1fff);
      return;
    }
}

void Kopf::liesPmt(std::string_view nutzlast) {
  if (pmtGelesen_) return;
  const auto s = abschnitt(nutzlast, 0x02);
  if (!s || s->size() < 12) return;
  pmtGelesen_ = true;
  for (std::size_t i = 12 + (be(*s, 10, 2) & 0x0fff); i + 5 <= s->size();
       i += 5 + (be(*s, i + 3, 2) & 0x0fff)) {
    const auto pid = static_cast<std::uint16_t>(be(*s, i + 1, 2) & 0x1fff);
    if (const auto bild = istBild(static_cast<std::uint8_t>((*s)[i]))) stroeme_.emplace(pid, *bild);
  }
}

void Kopf::liesPes(std::string_view pes, bool bild) {
  // Start code, stream id, length, flags, header length, then the PTS in five bytes.
  if (pes.size() < 14 || be(pes, 0, 3) != 1 || !(static_cast<unsigned char>(pes[7]) & 0x80)) return;
  const auto b = [&](std::size_t i) {
    return static_cast<std::uint64_t>(static_cast<unsigned char>(pes[i]));
  };
  const std::uint64_t pts =
      ((b(9) >> 1) & 7) << 30 | b(10) << 22 | (b(11) >> 1) << 15 | b(12) << 7 | b(13) >> 1;
  auto& zeiten = bild ? bilder_ : toene_;
  if (zeiten.size() < bilderHoechstens) zeiten.push_back(pts);
}

std::vector<std::int64_t> Kopf::zeiten(std::string_view art) const {
  const auto& roh = art == "vide" ? bilder_ : art == "soun" ? toene_ : std::vector<std::uint64_t>{};
  constexpr std::int64_t bereich = std::int64_t{1} << 33;
  std::vector<std::int64_t> r;
  for (const auto t : roh) {
    auto z = static_cast<std::int64_t>(t);
    if (!r.empty() && z < r.front() - bereich / 2) z += bereich;
    if (!r.empty() && z > r.front() + bereich / 2) z -= bereich;
    r.push_back(z);
  }
  return r;
}

bool Kopf::hat(std::string_view art) const {
  return !zeiten(art).empty();
}

std::optional<double> Kopf::erstePraesentation(std::string_view art) const {
  const auto z = zeiten(art);
  if (z.empty()) return std::nullopt;
  return static_cast<double>(*std::min_element(z.begin(), z.end())) / 90000.0;
}

std::optional<double> Kopf::ersteDauer(std::string_view art) const {
  auto z = zeiten(art);
  std::sort(z.begin(), z.end());
  std::optional<std::int64_t> schritt;
  for (std::size_t i = 1; i < z.size(); ++i)
    if (z[i] > z[i - 1] && (!schritt || z[i] - z[i - 1] < *schritt)) schritt = z[i] - z[i - 1];
  if (!schritt) return std::nullopt;
  return static_cast<double>(*schritt) / 90000.0;
}

}  // namespace mavo::plattform::ts
