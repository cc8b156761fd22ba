// The packager's creation: codec rules, track choice, segment plan, timing, and the two output tracks with
// their converters.
#include "MavoRemux/Umpacker.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "MavoModel/Text.hpp"
#include "MavoModel/Zahlen.hpp"
#include "MavoRemux/AC3Kopf.hpp"
#include "MavoRemux/Behaelter.hpp"
#include "MavoRemux/Codeckoepfe.hpp"
#include "MavoRemux/EBML.hpp"
#include "MavoRemux/Untertitel.hpp"

namespace mavo::remux {

using model::AudioCodec;
using model::VideoCodec;

namespace {

constexpr std::string_view vfw = "V_MS/VFW/FOURCC";

// The whole-number sample rate (halves away from zero); nothing when it does not fit a positive UInt32.
std::optional<std::uint32_t> ganzeAbtastrate(double rate) {
  if (!std::isfinite(rate)) return std::nullopt;
  const double r = std::round(rate);
  if (r < 1 || r > static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
  return static_cast<std::uint32_t>(r);
}

}  // namespace

// ---- Errors ----------------------------------------------------------------------------------------------

// The names come from the file: shown with damaged bytes escaped.
HLSUmpacker::Fehler HLSUmpacker::Fehler::bildcodec(const std::string& name) {
  return Fehler(Fall::bildcodec, name,
                "Bildcodec " + model::text::druckbar(name) + " kann das Gerät nicht dekodieren.");
}
HLSUmpacker::Fehler HLSUmpacker::Fehler::toncodec(const std::string& codecID) {
  return Fehler(Fall::toncodec, codecID,
                "Toncodec " + model::text::druckbar(codecID) + " kann das Gerät nicht dekodieren.");
}
HLSUmpacker::Fehler HLSUmpacker::Fehler::keineBildspur() {
  return Fehler(Fall::keineBildspur, "", "Die Datei hat keine Bildspur.");
}
HLSUmpacker::Fehler HLSUmpacker::Fehler::keineTonspur() {
  return Fehler(Fall::keineTonspur, "", "Die Datei hat keine Tonspur, die das Gerät kennt.");
}
HLSUmpacker::Fehler HLSUmpacker::Fehler::keineSprungmarken() {
  return Fehler(Fall::keineSprungmarken, "", "Die Datei hat keine Sprungmarken.");
}

// ---- Codec rules -----------------------------------------------------------------------------------------

std::optional<VideoCodec> HLSUmpacker::bildcodec(const Spur& spur) {
  if (spur.codecID == vfw) {
    auto f = VFW::fourcc(spur.codecPrivate);
    return f ? VFW::codec(*f) : VideoCodec::other;
  }
  return spur.bildcodec();
}

bool HLSUmpacker::bildAbspielbar(const Spur& spur) {
  auto c = bildcodec(spur);
  if (!c) return false;
  const bool istVFW = spur.codecID == vfw;
  if (istVFW && !VFW::fourcc(spur.codecPrivate)) return false;
  switch (*c) {
    case VideoCodec::mpeg2:
    case VideoCodec::mpeg4:
    case VideoCodec::vc1:
    case VideoCodec::msmpeg4v1:
    case VideoCodec::msmpeg4v2:
    case VideoCodec::msmpeg4v3:
    case VideoCodec::wmv1:
    case VideoCodec::wmv2:
      return true;
    case VideoCodec::h264:
    case VideoCodec::hevc:
      // Passed through: the sample entry needs the decoder configuration record.
      return !istVFW && !spur.codecPrivate.empty();
    default:
      return false;
  }
}

std::string HLSUmpacker::bildname(const Spur& spur) {
  if (spur.codecID == vfw) return VFW::fourcc(spur.codecPrivate).value_or("VFW");
  std::string r = spur.codecID;
  for (std::size_t p; (p = r.find("V_")) != std::string::npos;) r.erase(p, 2);
  return r;
}

const std::set<AudioCodec>& HLSUmpacker::dekodierbar() {
  static const std::set<AudioCodec> s{AudioCodec::aac, AudioCodec::ac3, AudioCodec::eac3, AudioCodec::flac,
                                      AudioCodec::opus};
  return s;
}

const std::set<AudioCodec>& HLSUmpacker::wandelbar() {
  static const std::set<AudioCodec> s{AudioCodec::mp3,    AudioCodec::mp2, AudioCodec::dts,
                                      AudioCodec::truehd, AudioCodec::wma, AudioCodec::pcm};
  return s;
}

const std::set<AudioCodec>& HLSUmpacker::abspielbar() {
  static const std::set<AudioCodec> s = [] {
    auto r = dekodierbar();
    r.insert(wandelbar().begin(), wandelbar().end());
    return r;
  }();
  return s;
}

// ---- Timing estimates and codec configuration ------------------------------------------------------------

std::optional<std::uint64_t> HLSUmpacker::takt(std::vector<std::uint64_t> zeiten) {
  std::sort(zeiten.begin(), zeiten.end());
  std::map<std::uint64_t, std::size_t> anzahl;
  std::optional<std::uint64_t> bester;
  std::size_t besteAnzahl = 0;
  for (std::size_t i = 1; i < zeiten.size(); ++i) {
    if (zeiten[i] <= zeiten[i - 1]) continue;
    const auto d = zeiten[i] - zeiten[i - 1];
    const auto n = ++anzahl[d];
    if (n > besteAnzahl) {
      besteAnzahl = n;
      bester = d;
    }
  }
  return bester;
}

std::uint64_t HLSUmpacker::umordnungsvorlauf(const std::vector<std::uint64_t>& zeiten) {
  auto sortiert = zeiten;
  std::sort(sortiert.begin(), sortiert.end());
  std::uint64_t r = 0;
  for (std::size_t i = 0; i < zeiten.size(); ++i)
    if (sortiert[i] > zeiten[i]) r = std::max(r, sortiert[i] - zeiten[i]);
  return r;
}

std::optional<Bytes> HLSUmpacker::streaminfo(const Bytes& d) {
  if (d.size() < 42 || d[0] != 'f' || d[1] != 'L' || d[2] != 'a' || d[3] != 'C') return std::nullopt;
  std::size_t p = 4;
  while (p + 4 <= d.size()) {
    const bool letzter = (d[p] & 0x80) != 0;
    const int art = d[p] & 0x7F;
    const std::size_t laenge = (std::size_t{d[p + 1]} << 16) | (std::size_t{d[p + 2]} << 8) | d[p + 3];
    if (art == 0 && laenge == 34 && p + 4 + 34 <= d.size()) return Bytes::kopie(d.span().subspan(p + 4, 34));
    if (letzter) return std::nullopt;
    p += 4 + laenge;
  }
  return std::nullopt;
}

std::optional<Bytes> HLSUmpacker::dOps(const Bytes& d) {
  if (d.size() < 19 || std::string_view(reinterpret_cast<const char*>(d.data()), 8) != "OpusHead")
    return std::nullopt;
  const std::uint8_t kanaele = d[9];
  std::vector<std::uint8_t> r{0, kanaele, d[11], d[10], d[15], d[14], d[13], d[12], d[17], d[16], d[18]};
  if (d[18] != 0 && d.size() >= 21u + kanaele) {
    r.push_back(d[19]);
    r.push_back(d[20]);
    for (std::size_t i = 0; i < kanaele; ++i) r.push_back(d[21 + i]);
  }
  return Bytes(std::move(r));
}

std::uint32_t HLSUmpacker::dauer(const Bytes& p, std::optional<AudioCodec> codec) {
  if (codec == AudioCodec::flac) {
    if (p.size() < 5) return 4096;
    const int code = p[2] >> 4;
    if (code == 1) return 192;
    if (code >= 2 && code <= 5) return 576u << (code - 2);
    if (code >= 8) return 256u << (code - 8);
    if (code == 6 || code == 7) {
      const std::uint8_t erstes = p[4];
      std::size_t laenge = erstes < 0xC0   ? 1
                           : erstes < 0xE0 ? 2
                           : erstes < 0xF0 ? 3
                           : erstes < 0xF8 ? 4
                           : erstes < 0xFC ? 5
                           : erstes < 0xFE ? 6
                                           : 7;
      const std::size_t ab = 4 + laenge;
      if (code == 6) return ab < p.size() ? p[ab] + 1u : 4096;
      return ab + 1 < p.size() ? ((std::uint32_t{p[ab]} << 8) | p[ab + 1]) + 1u : 4096;
    }
    return 4096;
  }
  if (codec == AudioCodec::opus) {
    if (p.empty()) return 960;
    const int konfiguration = p[0] >> 3;
    std::uint32_t rahmen;
    if (konfiguration < 12) {
      static constexpr std::uint32_t l[4]{480, 960, 1920, 2880};
      rahmen = l[konfiguration & 3];
    } else if (konfiguration < 16) {
      rahmen = (konfiguration & 1) ? 960 : 480;
    } else {
      static constexpr std::uint32_t l[4]{120, 240, 480, 960};
      rahmen = l[konfiguration & 3];
    }
    const int c = p[0] & 3;
    const std::uint32_t anzahl = c == 0 ? 1 : c < 3 ? 2 : p.size() < 2 ? 1 : (p[1] & 0x3F);
    return rahmen * anzahl;
  }
  return 1024;
}

std::uint64_t HLSUmpacker::ticks(std::uint64_t ns) {
  // Split so the product cannot overflow; equal to ns × 90,000 ÷ 10⁹ cut to a whole number.
  return ns / 1000000000ull * 90000ull + ns % 1000000000ull * 90000ull / 1000000000ull;
}

double HLSUmpacker::dauer() const {
  if (dauer_) return static_cast<double>(*dauer_) / 1e9;
  if (segmente_.empty()) return 0;
  return static_cast<double>(segmente_.back().start + segmente_.back().dauer) / 1e9;
}

// ---- Creation --------------------------------------------------------------------------------------------

HLSUmpacker::HLSUmpacker(std::shared_ptr<const Datenquelle> quelle, std::string_view endung,
                         std::optional<std::uint64_t> tonspurNummer, std::uint64_t segmentgrenze)
    : quelle_(std::move(quelle)), segmentgrenze_(segmentgrenze) {
  datei_ = Behaelter::oeffne(*quelle_, endung);

  const auto bildspuren = datei_->bildspuren();
  if (bildspuren.empty()) throw Fehler::keineBildspur();
  bildspur_ = bildspuren.front();
  if (!bildAbspielbar(bildspur_) || !bildcodec(bildspur_)) throw Fehler::bildcodec(bildname(bildspur_));

  const auto tonspuren = datei_->tonspuren();
  std::vector<Spur> nutzbar;
  for (const auto& s : tonspuren)
    if (auto c = s.toncodec(); c && abspielbar().count(*c)) nutzbar.push_back(s);
  if (nutzbar.empty()) {
    if (!tonspuren.empty()) throw Fehler::toncodec(tonspuren.front().codecID);
    throw Fehler::keineTonspur();
  }
  const Spur* gewaehlt = nullptr;
  if (tonspurNummer)
    for (const auto& s : nutzbar)
      if (s.nummer == *tonspurNummer) gewaehlt = &s;
  if (!gewaehlt)
    for (const auto& s : nutzbar)
      if (s.standard && !gewaehlt) gewaehlt = &s;
  tonspur_ = gewaehlt ? *gewaehlt : nutzbar.front();

  for (const auto& s : datei_->spuren)
    if (s.art == Spur::Art::text && Untertitel::matroskaCodecs().count(s.codecID)) textspuren_.push_back(s);

  if (!datei_->inhaltAnfang) throw Fehler::keineSprungmarken();
  const std::uint64_t inhaltAnfang = *datei_->inhaltAnfang;
  // Cue times are moved onto the block reader's time line here, where the plan needs them, not on opening.
  const auto versatz = datei_->markenversatz(*quelle_);
  const auto marken = sprungmarken(*datei_, *quelle_, versatz.get());
  // A file that states no duration ends where its last blocks do: read from the last key frame found on.
  dauer_ = datei_->dauer;
  if (!dauer_) {
    std::uint64_t ab = inhaltAnfang;
    for (const auto& m : marken) ab = std::max(ab, m.clusterPosition);
    dauer_ = datei_->ende(*quelle_, ab);
  }
  segmente_ = plan(marken, inhaltAnfang, dauer_, versatz.get());
  // Each segment's runs take sequence numbers of their own, enough for its length in runs and one more.
  std::uint64_t folge = 1;
  for (const auto& seg : segmente_) {
    ersteFolgenummern_.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(folge, 0xFFFFFFFFu)));
    folge += seg.dauer / laufDauer + 2;
  }
  // Probe: the beginning of the first segment's video and audio, as much as the timing and the codec
  // headers need; the rest of a long first segment (a film of high rate) is read when it is asked for.
  std::vector<MatroskaBlock> probe;
  try {
    probe = probeBloecke(segmente_.front());
  } catch (const EBML::Fehler&) {
    throw Fehler::keineSprungmarken();  // a first segment too large to hold: no segment plan that works
  }
  std::vector<MatroskaBlock> probeBild, probeTon;
  for (const auto& b : probe) {
    if (b.spur == bildspur_.nummer) probeBild.push_back(b);
    if (b.spur == tonspur_.nummer) probeTon.push_back(b);
  }
  if (probeBild.empty()) throw Fehler::keineBildspur();
  const MatroskaBlock* schluessel = &probeBild.front();
  for (const auto& b : probeBild)
    if (b.schluesselbild) {
      schluessel = &b;
      break;
    }

  nullpunkt_ = schluessel->zeit;
  std::vector<std::uint64_t> zeiten;
  for (const auto& b : probeBild) zeiten.push_back(b.zeit);
  // The reorder delay over whole groups: pictures stored after the last reference picture of a cut-off probe
  // (the B-pictures shown before it) would make it look deeper than it is.
  std::vector<std::uint64_t> ganzeGruppen = zeiten;
  if (!vollstaendigeProbe_) {
    std::size_t letzteNeue = 0;
    for (std::size_t i = 1; i < zeiten.size(); ++i)
      if (zeiten[i] > *std::max_element(zeiten.begin(), zeiten.begin() + static_cast<std::ptrdiff_t>(i)))
        letzteNeue = i;
    if (letzteNeue > 0) ganzeGruppen.resize(letzteNeue);
  }
  if (bildspur_.standarddauer && *bildspur_.standarddauer > 0) {
    bildtakt_ = *bildspur_.standarddauer;
  } else {
    bildtakt_ = takt(zeiten).value_or(standardBildtakt);
  }
  vorlauf_ = std::max(4 * bildtakt_, umordnungsvorlauf(ganzeGruppen));

  richteBildEin(probeBild);
  richteTonEin(probeTon);
}

HLSUmpacker::~HLSUmpacker() = default;

std::uint64_t HLSUmpacker::gewandelteBilder() const {
  // Without the conversion lock: a conversion may hold it while it waits for the player.
  return bildwandler_ ? bildwandler_->kodierteBilder() : 0;
}

void HLSUmpacker::richteBildEin(const std::vector<MatroskaBlock>& probeBild) {
  FMP4Spur v;
  v.kennung = 1;
  v.zeitskala = 90000;
  v.breite = bildspur_.breite;
  v.hoehe = bildspur_.hoehe;
  v.sprache = bildspur_.sprache;
  const auto codec = *bildcodec(bildspur_);
  if (codec == VideoCodec::h264) {
    v.inhalt = FMP4Spur::Inhalt::h264(bildspur_.codecPrivate);
  } else if (codec == VideoCodec::hevc) {
    v.inhalt = FMP4Spur::Inhalt::hevc(bildspur_.codecPrivate);
  } else {
    const bool istVFW = bildspur_.codecID == vfw;
    const Bytes zusatz = istVFW ? VFW::zusatz(bildspur_.codecPrivate) : bildspur_.codecPrivate;
    std::size_t erster = probeBild.size();
    for (std::size_t i = 0; i < probeBild.size(); ++i)
      if (probeBild[i].schluesselbild) {
        erster = i;
        break;
      }
    // The key block as timing uses it: the first key frame, else the first block.
    const MatroskaBlock& schluessel = probeBild[erster < probeBild.size() ? erster : 0];
    std::optional<Bytes> konfiguration = MPEG4Kopf::konfiguration(schluessel.daten);
    // Headers before the key picture that hold no video object layer (a group-of-VOPs header alone, where the
    // muxer keeps the layer in the track's header) leave the decoder guessing it: it would show the first
    // pictures out of order, taking a stream with B-frames for one without.
    const bool ohneVOL =
        !konfiguration || (codec == VideoCodec::mpeg4 && !MPEG4Kopf::hatVOL(konfiguration->span()));
    if (ohneVOL && MPEG4Kopf::hatVOL(zusatz)) konfiguration = zusatz;
    const Bytes eingabeKonfiguration = konfiguration ? *konfiguration : zusatz;
    // A picture size the converter cannot take is this codec's failure here, not a converter stage's.
    if (!Bildwandler::groessePasst(bildspur_.breite, bildspur_.hoehe))
      throw Fehler::bildcodec(bildname(bildspur_));
    bildwandler_ = std::make_unique<Bildwandler>(
        codec, istVFW ? VFW::fourcc(bildspur_.codecPrivate) : std::nullopt, bildspur_.breite, bildspur_.hoehe,
        eingabeKonfiguration.span(), bildtakt_);
    // The encoder gives its parameter sets before any frame, so nothing is converted here: only a picture
    // is decoded from the first key frame on, to see that the decoder takes the stream at all. A resume
    // converts the one segment it starts in.
    std::vector<Bildwandler::Eingabe> eingaben;
    for (std::size_t i = erster < probeBild.size() ? erster : probeBild.size(); i < probeBild.size(); ++i)
      eingaben.push_back({probeBild[i].daten, ticks(praesentation(probeBild[i].zeit))});
    if (bildwandler_->avcC().empty() || !bildwandler_->dekodiertBild(eingaben))
      throw Fehler::bildcodec(bildname(bildspur_));
    v.inhalt = FMP4Spur::Inhalt::h264(bildwandler_->avcC());
  }
  fmp4Spuren_.push_back(std::move(v));
}

void HLSUmpacker::richteTonEin(const std::vector<MatroskaBlock>& probeTon) {
  const auto codec = *tonspur_.toncodec();
  const auto rate = ganzeAbtastrate(tonspur_.abtastrate);
  auto scheitere = [&] { return Fehler::toncodec(tonspur_.codecID); };
  FMP4Spur a;
  a.kennung = 2;
  a.sprache = tonspur_.sprache;
  a.kanaele = tonspur_.kanaele;
  std::uint32_t zeitskala = rate.value_or(0);
  tontakt_ = 1024;
  quelltakt_ = 0;
  switch (codec) {
    case AudioCodec::aac:
      if (tonspur_.codecPrivate.empty()) throw scheitere();
      a.inhalt = FMP4Spur::Inhalt::aac(tonspur_.codecPrivate);
      break;
    case AudioCodec::ac3:
    case AudioCodec::eac3: {
      const bool eac3 = codec == AudioCodec::eac3;
      if (probeTon.empty()) throw scheitere();
      const auto box = eac3 ? AC3Kopf::dec3(probeTon.front().daten) : AC3Kopf::dac3(probeTon.front().daten);
      if (!box) throw scheitere();
      a.inhalt = eac3 ? FMP4Spur::Inhalt::eac3(*box) : FMP4Spur::Inhalt::ac3(*box);
      if (auto t = AC3Kopf::takt(probeTon.front().daten, eac3)) {
        zeitskala = t->rate;
        tontakt_ = t->werte;
      }
      break;
    }
    case AudioCodec::flac: {
      auto info = streaminfo(tonspur_.codecPrivate);
      if (!info) throw scheitere();
      a.inhalt = FMP4Spur::Inhalt::flac(*info);
      const std::uint32_t kleinste = (std::uint32_t{(*info)[0]} << 8) | (*info)[1];
      const std::uint32_t groesste = (std::uint32_t{(*info)[2]} << 8) | (*info)[3];
      tontakt_ = kleinste == groesste ? kleinste : 0;
      break;
    }
    case AudioCodec::opus: {
      auto ops = dOps(tonspur_.codecPrivate);
      if (!ops) throw scheitere();
      a.inhalt = FMP4Spur::Inhalt::opus(*ops);
      zeitskala = 48000;
      tontakt_ = 0;
      break;
    }
    default: {
      // Converted to AAC: mp3, mp2, dts, truehd, wma, pcm.
      // Channel counts the decoder refuses are this codec's failure here, not a converter stage's (0: from
      // the stream).
      if (!rate || tonspur_.kanaele < 0 || tonspur_.kanaele > wandlung::kMaxKanaele) throw scheitere();
      switch (codec) {
        case AudioCodec::mp2:
          quelltakt_ = 1152;
          break;
        case AudioCodec::mp3:
          quelltakt_ = *rate < 32000 ? 576 : 1152;
          break;
        case AudioCodec::dts:
          quelltakt_ = 512;
          break;
        default:
          quelltakt_ = 40;
          break;
      }
      const bool ohneKonfiguration = codec == AudioCodec::mp3 || codec == AudioCodec::mp2;
      wandler_ = std::make_unique<Tonwandler>(
          codec, static_cast<double>(*rate), tonspur_.kanaele, quelltakt_,
          ohneKonfiguration ? std::span<const std::uint8_t>{} : tonspur_.codecPrivate.span(),
          tonspur_.codecID, tonspur_.bittiefe);
      a.inhalt = FMP4Spur::Inhalt::aac(wandler_->audioSpecificConfig());
      a.kanaele = wandler_->kanaele();
      // The decoded sound begins with the source codec's delay: what the track declares (a second at most),
      // and where the times do not make room for it, the delay of the MPEG audio decoders' filter banks.
      tonVersatz_ = static_cast<std::int64_t>(std::min<std::uint64_t>(
          model::malDurchBegrenzt(tonspur_.codecVerzoegerung, *rate, 1000000000), *rate));
      if (datei_->tonzeitenMitCodecverzoegerung()) {
        if (codec == AudioCodec::mp3) tonVersatz_ += 529;
        if (codec == AudioCodec::mp2) tonVersatz_ += 481;
      }
      break;
    }
  }
  // A rate the output cannot carry (zero, not finite, beyond 32 bits) makes the track unusable.
  if (zeitskala == 0) throw scheitere();
  a.zeitskala = zeitskala;
  a.abtastrate = zeitskala;
  tonrate_ = zeitskala;
  fmp4Spuren_.push_back(std::move(a));
}

std::vector<MatroskaBlock> HLSUmpacker::probeBloecke(const Segment& s) {
  const std::uint64_t ende = s.clusterBis.value_or(datei_->inhaltEnde);
  const Spurnummern spuren{bildspur_.nummer, tonspur_.nummer};
  // Read in growing pieces from the segment's start: a key frame and the pictures of the second after it, and
  // the first audio, or the whole segment when it holds less.
  for (std::uint64_t stueck = 512u << 10;; stueck *= 2) {
    const std::uint64_t bis = std::min(ende, model::plusBegrenzt(s.clusterVon, stueck));
    vollstaendigeProbe_ = bis >= ende;
    Segment teil = s;
    teil.clusterBis = bis;
    auto r = lies(teil, spuren);
    std::optional<std::uint64_t> schluessel, spaeteste;
    bool ton = false;
    for (const auto& b : r) {
      if (b.spur == tonspur_.nummer) ton = true;
      if (b.spur != bildspur_.nummer) continue;
      if (!schluessel && b.schluesselbild) schluessel = b.zeit;
      if (schluessel) spaeteste = std::max(spaeteste.value_or(0), b.zeit);
    }
    if (vollstaendigeProbe_ ||
        (ton && schluessel && *spaeteste >= model::plusBegrenzt(*schluessel, probeDauer)))
      return r;
  }
}

std::uint64_t HLSUmpacker::praesentation(std::uint64_t zeit) const {
  // Times before the zero point (open GOPs, leading B-frames) are clamped to 0 rather than wrapped.
  const std::uint64_t t = zeit > std::numeric_limits<std::uint64_t>::max() - vorlauf_
                              ? std::numeric_limits<std::uint64_t>::max()
                              : zeit + vorlauf_;
  return t > nullpunkt_ ? t - nullpunkt_ : 0;
}

std::uint64_t HLSUmpacker::dekodierung(std::uint64_t zeit) const {
  return zeit > nullpunkt_ ? zeit - nullpunkt_ : 0;
}

}  // namespace mavo::remux
