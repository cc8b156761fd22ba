// Transport stream packets, the programme association and map tables, and PES headers, as far as the first
// time stamps of a segment and moving its clock need them. Tables are read from the packet that begins them
// (a segment's tables fit in one packet).
#include "MavoPlattform/TsKopf.hpp"

#include <algorithm>
#include <cmath>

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

// A PES time stamp in its five bytes (the marker bits between its parts) and written back in place.
std::uint64_t zeitstempel(const unsigned char* z) {
  return (std::uint64_t{z[0]} >> 1 & 7) << 30 | std::uint64_t{z[1]} << 22 | (std::uint64_t{z[2]} >> 1) << 15 |
         std::uint64_t{z[3]} << 7 | z[4] >> 1;
}
void schreibeZeitstempel(unsigned char* z, std::uint64_t t) {
  z[0] = static_cast<unsigned char>((z[0] & 0xf1) | (t >> 30 & 7) << 1);
  z[1] = static_cast<unsigned char>(t >> 22);
  z[2] = static_cast<unsigned char>((z[2] & 0x01) | (t >> 15 & 0x7f) << 1);
  z[3] = static_cast<unsigned char>(t >> 7);
  z[4] = static_cast<unsigned char>((z[4] & 0x01) | (t & 0x7f) << 1);
}
// Whether the five bytes have the marker bits of a time stamp whose four leading bits are `vorsatz`.
bool istZeitstempel(const unsigned char* z, unsigned vorsatz) {
  return (z[0] >> 4) == vorsatz && (z[0] & 1) && (z[2] & 1) && (z[4] & 1);
}

std::uint64_t zurueck(std::uint64_t t, std::uint64_t ab) {
  return (t + uhrTakte - ab % uhrTakte) % uhrTakte;
}

}  // namespace

double wieGelesen(double sekunden) {
  double s = std::fmod(sekunden, uhrBereich);
  if (s < 0) s += uhrBereich;
  return s >= uhrBereich - vorDemUmlauf ? s - uhrBereich : s;
}

Umstellung Umstellung::fuer(double anfang, double dauer) {
  // Beginning at or a little after the wrap, as the clocks of files that ffmpeg writes do, and ending well
  // before the last minute: every reader reads the film's time stamps as they are.
  const double a = wieGelesen(anfang);
  if (a >= 0 && a + dauer + spielraum < uhrBereich - vorDemUmlauf) return {};
  const auto takte = static_cast<std::int64_t>(std::llround((a - spielraum) * 90000.0));
  const auto bereich = static_cast<std::int64_t>(uhrTakte);
  return {static_cast<std::uint64_t>((takte % bereich + bereich) % bereich)};
}

double Umstellung::zeit(double roh) const {
  return wieGelesen(ab ? roh - static_cast<double>(*ab) / 90000.0 : roh);
}

void stelleUm(char* paket, std::uint64_t ab) {
  auto* p = reinterpret_cast<unsigned char*>(paket);
  if (p[0] != 0x47) return;
  const unsigned steuerung = p[3] >> 4 & 3;
  std::size_t nutz = 4;
  if (steuerung & 2) {
    const std::size_t laenge = p[4];
    // The PCR: 33 bits of the 90 kHz clock, then an extension at 27 MHz that stays.
    if (laenge >= 7 && (p[5] & 0x10)) {
      const std::uint64_t basis = std::uint64_t{p[6]} << 25 | std::uint64_t{p[7]} << 17 |
                                  std::uint64_t{p[8]} << 9 | std::uint64_t{p[9]} << 1 | p[10] >> 7;
      const auto neu = zurueck(basis, ab);
      p[6] = static_cast<unsigned char>(neu >> 25);
      p[7] = static_cast<unsigned char>(neu >> 17);
      p[8] = static_cast<unsigned char>(neu >> 9);
      p[9] = static_cast<unsigned char>(neu >> 1);
      p[10] = static_cast<unsigned char>((p[10] & 0x7f) | (neu & 1) << 7);
    }
    nutz += 1 + laenge;
  }
  // A PES packet begins here, not on the programme's tables (PIDs below 0x20) nor on stuffing.
  const unsigned pid = (p[1] & 0x1fu) << 8 | p[2];
  if (!(steuerung & 1) || !(p[1] & 0x40) || pid < 0x20 || pid == 0x1fff || nutz + 14 > paketGroesse) return;
  auto* pes = p + nutz;
  if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || (pes[6] & 0xc0) != 0x80) return;
  const unsigned zeiten = pes[7] >> 6;
  const std::size_t kopfLaenge = pes[8];
  // The header's time stamps lie in this packet (a header cut by the packet's end is left as it is).
  if (nutz + 9 + kopfLaenge > paketGroesse) return;
  if (zeiten == 2 && kopfLaenge >= 5 && istZeitstempel(pes + 9, 2)) {
    schreibeZeitstempel(pes + 9, zurueck(zeitstempel(pes + 9), ab));
  } else if (zeiten == 3 && kopfLaenge >= 10 && istZeitstempel(pes + 9, 3) && istZeitstempel(pes + 14, 1)) {
    schreibeZeitstempel(pes + 9, zurueck(zeitstempel(pes + 9), ab));
    schreibeZeitstempel(pes + 14, zurueck(zeitstempel(pes + 14), ab));
  }
}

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
  const auto pts = zeitstempel(reinterpret_cast<const unsigned char*>(pes.data()) + 9);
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
