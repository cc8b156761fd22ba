// The packager's main rendition: init segment, media playlist and one fragment per planned segment, with
// video and audio passed through or converted.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "MavoRemux/EBML.hpp"
#include "MavoRemux/Umpacker.hpp"

namespace mavo::remux {

namespace {

constexpr std::uint64_t nsJeSekunde = 1000000000ull;
// Converted audio: at most this many seconds of silence per segment (gaps and a missing end together), and
// at most this many seconds of sound decoded ahead of a segment's first packet.
constexpr std::int64_t hoechsteStille = 30;
constexpr std::int64_t hoechsterTonvorlauf = 5;
// How far into the next range converted video reads for the pictures that belong to the segment before it.
constexpr std::uint64_t hoechsteVorschau = 32ull << 20;

std::uint32_t alsDauer(std::uint64_t d) {
  if (d == 0) return 1;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(d, std::numeric_limits<std::uint32_t>::max()));
}

std::int32_t alsVersatz(std::uint64_t p, std::uint64_t d) {
  if (p <= d) return 0;
  return static_cast<std::int32_t>(std::min<std::uint64_t>(p - d, std::numeric_limits<std::int32_t>::max()));
}

// t (ns) in a timescale of `rate` per second, cut to a whole number without overflowing.
std::uint64_t inSkala(std::uint64_t t, std::uint64_t rate) {
  return t / nsJeSekunde * rate + t % nsJeSekunde * rate / nsJeSekunde;
}

std::string sekunden(std::uint64_t ns) {
  char puffer[64];
  std::snprintf(puffer, sizeof puffer, "%.3f", static_cast<double>(ns) / 1e9);
  return puffer;
}

}  // namespace

std::string HLSUmpacker::zielDauerZeile() const {
  const auto& segmente = segmente_;
  std::uint64_t laengste = 0;
  for (const auto& s : segmente) laengste = std::max(laengste, s.dauer);
  const std::uint64_t ziel = segmente.empty() ? 6 : laengste / nsJeSekunde + (laengste % nsJeSekunde ? 1 : 0);
  return "#EXT-X-TARGETDURATION:" + std::to_string(ziel) + "\n";
}

std::string HLSUmpacker::segmentZeilen(const Segmentname& segmentname) const {
  std::string r;
  // Rounded where each segment ends, not each length: the stated start of every segment stays within half
  // a millisecond of its true start however many come before it (no segment is stated shorter than 1 ms).
  std::uint64_t ende = 0, angegeben = 0;
  for (const auto& s : segmente_) {
    ende += s.dauer;
    const std::uint64_t bisMs = std::max((ende + 500000) / 1000000 * 1000000, angegeben + 1000000);
    r += "#EXTINF:" + sekunden(bisMs - angegeben) + ",\n" + segmentname(s.nummer) + "\n";
    angegeben = bisMs;
  }
  return r;
}

Bytes HLSUmpacker::kopf() const {
  std::optional<std::uint64_t> ms;
  if (datei_->dauer) ms = *datei_->dauer / 1000000ull;
  return FMP4::kopf(fmp4Spuren_, ms);
}

std::string HLSUmpacker::wiedergabeliste(const Segmentname& segmentname, const std::string& kopfname) const {
  return "#EXTM3U\n#EXT-X-VERSION:7\n" + zielDauerZeile() +
         "#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-INDEPENDENT-SEGMENTS\n#EXT-X-MAP:URI=\"" + kopfname + "\"\n" +
         segmentZeilen(segmentname) + "#EXT-X-ENDLIST\n";
}

std::vector<MatroskaBlock> HLSUmpacker::lies(const Segment& s, const Spurnummern& spuren) const {
  std::vector<MatroskaBlock> r;
  std::uint64_t summe = 0;
  datei_->bloecke(*quelle_, s.clusterVon, s.clusterBis, spuren, [&](MatroskaBlock&& b) {
    summe += b.daten.size();
    if (summe > segmentgrenze_) throw EBML::Fehler("Segment " + std::to_string(s.nummer) + " ist zu groß");
    r.push_back(std::move(b));
  });
  return r;
}

void HLSUmpacker::merkeUntertitel(std::int64_t n, const std::vector<MatroskaBlock>& bloecke) {
  std::erase_if(untertitelBloecke_, [n](const auto& e) { return e.first > n + 1 || e.first < n - 1; });
  std::vector<MatroskaBlock> eigene;
  for (const auto& b : bloecke) {
    bool text = false;
    for (const auto& t : textspuren_) text = text || t.nummer == b.spur;
    if (!text) continue;
    // Kept across requests: own storage, not a slice of the reader's buffer.
    MatroskaBlock k = b;
    k.daten = b.daten.eigen();
    eigene.push_back(std::move(k));
  }
  untertitelBloecke_[n] = std::move(eigene);
}

Bytes HLSUmpacker::segment(std::int64_t n) {
  return segmentteile(n).zusammen();
}

Bytefolge HLSUmpacker::segmentteile(std::int64_t n, std::stop_token halt) {
  if (n < 0 || n >= static_cast<std::int64_t>(segmente_.size()))
    throw EBML::Fehler("Segment " + std::to_string(n) + " gibt es nicht");
  const Segment& s = segmente_[static_cast<std::size_t>(n)];
  Spurnummern spuren{bildspur_.nummer, tonspur_.nummer};
  for (const auto& t : textspuren_) spuren.insert(t.nummer);
  const auto bloecke = lies(s, spuren);  // without the lock: other requests go on meanwhile
  wandlung::pruefeAbbruch(halt);
  const auto folgende = bildwandler_ ? vorschau(s) : std::vector<MatroskaBlock>{};
  wandlung::pruefeAbbruch(halt);

  std::vector<const MatroskaBlock*> bild, tonBloecke;
  for (const auto& b : bloecke) {
    if (b.spur == bildspur_.nummer) bild.push_back(&b);
    if (b.spur == tonspur_.nummer) tonBloecke.push_back(&b);
  }
  std::lock_guard sperre(mutex_);
  if (!textspuren_.empty()) merkeUntertitel(n, bloecke);
  auto v = bildwandler_ ? bildGewandelt(s, bild, folgende, halt) : bildDurchgereicht(s, bild);
  auto a = ton(s, tonBloecke);
  Bytefolge f = FMP4::fragmentteile(static_cast<std::uint32_t>(n + 1),
                                    {FMP4::Eintrag{fmp4Spuren_[0], v.start, std::move(v.werte)},
                                     FMP4::Eintrag{fmp4Spuren_[1], a.start, std::move(a.werte)}});
  // The writer gives nothing for samples its 32-bit fields cannot hold: a failure, never an empty segment.
  if (f.empty())
    throw EBML::Fehler("Segment " + std::to_string(n) + " lässt sich nicht als Fragment schreiben");
  return f;
}

HLSUmpacker::Abtastwerte HLSUmpacker::bildDurchgereicht(
    const Segment& s, const std::vector<const MatroskaBlock*>& bloecke) const {
  Abtastwerte r;
  std::vector<std::uint64_t> sortiert;
  for (const auto* b : bloecke) sortiert.push_back(b->zeit);
  std::sort(sortiert.begin(), sortiert.end());
  r.start = ticks(dekodierung(sortiert.empty() ? s.start : sortiert.front()));
  for (std::size_t i = 0; i < bloecke.size(); ++i) {
    const auto& b = *bloecke[i];
    const std::uint64_t d = ticks(dekodierung(sortiert[i]));
    const std::uint64_t naechste = i + 1 < sortiert.size() ? ticks(dekodierung(sortiert[i + 1]))
                                                           : ticks(dekodierung(sortiert[i] + bildtakt_));
    const std::uint64_t p = ticks(praesentation(b.zeit));
    r.werte.push_back(FMP4Abtastwert{b.daten, alsDauer(naechste > d ? naechste - d : 0), alsVersatz(p, d),
                                     b.schluesselbild});
  }
  return r;
}

std::vector<MatroskaBlock> HLSUmpacker::vorschau(const Segment& s) const {
  if (!s.clusterBis || static_cast<std::size_t>(s.nummer + 1) >= segmente_.size()) return {};
  const Segment& naechstes = segmente_[static_cast<std::size_t>(s.nummer + 1)];
  const std::uint64_t ende = naechstes.clusterBis.value_or(datei_->inhaltEnde);
  const std::uint64_t beginn = naechstes.start;
  // Its blocks in stored order up to the first key frame, and after that those shown before the key frame
  // (the leading pictures of an open group) and the next segment's start; read in growing pieces, as far as
  // the next range goes.
  for (std::uint64_t stueck = 512u << 10;; stueck *= 4) {
    const std::uint64_t bis = std::min(ende, naechstes.clusterVon + stueck);
    std::vector<MatroskaBlock> r;
    std::optional<std::uint64_t> schluessel;
    bool vollstaendig = false;
    datei_->bloecke(*quelle_, naechstes.clusterVon, bis, Spurnummern{bildspur_.nummer},
                    [&](MatroskaBlock&& b) {
                      if (vollstaendig) return;
                      if (schluessel && (b.schluesselbild || b.zeit >= std::max(*schluessel, beginn))) {
                        vollstaendig = true;
                        return;
                      }
                      if (!schluessel && b.schluesselbild) schluessel = b.zeit;
                      r.push_back(std::move(b));
                    });
    if (vollstaendig || bis >= ende || stueck >= hoechsteVorschau) {
      // Without a key frame the next range has no segment start of its own to hand its pictures to.
      if (!schluessel) r.clear();
      return r;
    }
  }
}

std::vector<Bildwandler::Bild> HLSUmpacker::wandleBilder(const Segment& s,
                                                         const std::vector<const MatroskaBlock*>& bloecke,
                                                         const std::vector<MatroskaBlock>& folgende,
                                                         std::stop_token halt) {
  // Every picture belongs to the segment whose planned time span holds its presentation time, so that each
  // is in exactly one segment whatever was asked before, and each segment lasts as the playlist says.
  // Decoding starts at the range's first key frame; pictures stored in the next range before its key frame
  // (or shown before the next segment's time) are converted here, with that key frame decoded again as their
  // reference.
  std::vector<Bildwandler::Eingabe> eingaben;
  bool ab = false;
  for (const auto* b : bloecke) {
    ab = ab || b->schluesselbild;
    if (ab) eingaben.push_back({b->daten, ticks(praesentation(b->zeit))});
  }
  if (eingaben.empty()) return {};
  for (const auto& b : folgende) eingaben.push_back({b.daten, ticks(praesentation(b.zeit))});
  const auto k = static_cast<std::size_t>(s.nummer);
  std::optional<std::uint64_t> von, bis;
  if (k > 0)
    von = ticks(praesentation(s.start));  // the first segment keeps what is shown before its key frame
  if (k + 1 < segmente_.size()) bis = ticks(praesentation(segmente_[k + 1].start));
  return bildwandler_->wandle(eingaben, von, bis, std::move(halt));
}

HLSUmpacker::Abtastwerte HLSUmpacker::bildGewandelt(const Segment& s,
                                                    const std::vector<const MatroskaBlock*>& bloecke,
                                                    const std::vector<MatroskaBlock>& folgende,
                                                    const std::stop_token& halt) {
  const std::int64_t n = s.nummer;
  std::vector<Bildwandler::Bild> bilder;
  if (erwartetesBildSegment_ != n) bildwandler_->springe();
  if (vorgewandelt_ && vorgewandelt_->nummer == n) {
    bilder = std::move(vorgewandelt_->bilder);
    vorgewandelt_.reset();
  } else {
    bilder = wandleBilder(s, bloecke, folgende, halt);
  }
  erwartetesBildSegment_ = n + 1;

  Abtastwerte r;
  const std::uint64_t v = ticks(vorlauf_);
  auto dekodier = [v](const Bildwandler::Bild& b) { return b.dekodierzeit > v ? b.dekodierzeit - v : 0; };
  if (bilder.empty()) {
    std::uint64_t kleinste = s.start;
    if (!bloecke.empty()) {
      kleinste = bloecke.front()->zeit;
      for (const auto* b : bloecke) kleinste = std::min(kleinste, b->zeit);
    }
    r.start = ticks(dekodierung(kleinste));
    return r;
  }
  r.start = dekodier(bilder.front());
  for (std::size_t i = 0; i < bilder.size(); ++i) {
    const std::uint64_t d = dekodier(bilder[i]);
    const std::uint64_t naechste = i + 1 < bilder.size() ? dekodier(bilder[i + 1]) : d + bildwandler_->takt();
    r.werte.push_back(FMP4Abtastwert{bilder[i].daten, alsDauer(naechste > d ? naechste - d : 0),
                                     alsVersatz(bilder[i].zeit, d), bilder[i].schluessel});
  }
  return r;
}

HLSUmpacker::Abtastwerte HLSUmpacker::ton(const Segment& s,
                                          const std::vector<const MatroskaBlock*>& bloecke) {
  const std::int64_t n = s.nummer;
  Abtastwerte r;
  if (!wandler_) {
    const std::uint64_t anfang = bloecke.empty() ? 0 : praesentation(bloecke.front()->zeit);
    const std::uint64_t verzoegert =
        anfang > tonspur_.codecVerzoegerung ? anfang - tonspur_.codecVerzoegerung : 0;
    r.start = inSkala(verzoegert, tonrate_);
    const auto codec = tonspur_.toncodec();
    for (const auto* b : bloecke)
      r.werte.push_back(FMP4Abtastwert{b->daten, tontakt_ ? tontakt_ : dauer(b->daten, codec), 0, true});
    return r;
  }

  // Converted audio lies on one grid of 1024-sample frames, counted from the offer's zero point. Segment k
  // owns the AAC packets that begin from the grid point below its opening picture (less the encoder's
  // priming) up to that of the next segment: fixed by the plan, whatever was asked for before.
  constexpr std::int64_t raster = 1024;
  const auto priming = static_cast<std::int64_t>(wandler_->vorlauf());
  auto aufRaster = [&](std::uint64_t zeit) {
    return static_cast<std::int64_t>(inSkala(praesentation(zeit), tonrate_));
  };
  // Where a block's sound belongs: the decoded sound still holds the source codec's delay, which comes off.
  auto index = [&](std::uint64_t zeit) { return aufRaster(zeit) - tonVersatz_; };
  auto abrunden = [](std::int64_t i) {
    return i >= 0 ? i / raster * raster : -((-i + raster - 1) / raster) * raster;
  };
  auto grenze = [&](std::size_t k) { return abrunden(aufRaster(segmente_[k].start)) - priming; };
  const bool letztes = n + 1 == static_cast<std::int64_t>(segmente_.size());
  const std::int64_t unten =
      n == 0 ? std::numeric_limits<std::int64_t>::min() : grenze(static_cast<std::size_t>(n));
  const std::int64_t oben =
      letztes ? std::numeric_limits<std::int64_t>::max() : grenze(static_cast<std::size_t>(n + 1));
  const std::int64_t toleranz = std::max<std::int64_t>(tonrate_ / 100, 1);
  // What the segment's last frame needs past its end (the encoder looks ahead).
  const std::int64_t nachlauf = priming + 3 * raster;

  // Blocks decoded already (read past the previous segment's end) are not decoded again.
  auto neu = [&](const MatroskaBlock* b) { return !letzteTonposition_ || b->position > *letzteTonposition_; };
  bool fortsetzen = erwartetesSegment_ == n && letzteTonposition_.has_value();
  if (fortsetzen) {
    for (const auto* b : bloecke)
      if (neu(b)) {
        fortsetzen = std::llabs(index(b->zeit) - wandler_->pcmEnde()) <= toleranz;
        break;
      }
  }
  if (!fortsetzen) {
    // A fresh start at the first packet the segment keeps (its first valid one comes out there), earlier
    // when the segment's sound begins before it, but never far from it whatever the time stamps say; the
    // earliest block counts, so one stamped far ahead does not move the start.
    std::optional<std::int64_t> frueheste;
    for (const auto* b : bloecke) frueheste = std::min(frueheste.value_or(index(b->zeit)), index(b->zeit));
    const std::int64_t unterste = n == 0 ? 0 : unten - hoechsterTonvorlauf * tonrate_;
    const std::int64_t oberste = n == 0 ? std::max<std::int64_t>(oben, 0) : unten;
    wandler_->zuruecksetzen(frueheste ? std::clamp(abrunden(*frueheste), unterste, oberste)
                                      : std::max<std::int64_t>(unterste, unten));
    letzteTonposition_.reset();
  }
  // Silence makes up gaps and a missing end, up to the segment's own end and never more than a bounded
  // stretch: a packet further away is a jump in the time stamps and is dropped.
  wandler_->grenzeStille(letztes ? std::numeric_limits<std::int64_t>::max() : oben + nachlauf + raster,
                         hoechsteStille * tonrate_);

  std::optional<std::uint64_t> vorige;
  auto dekodiere = [&](const std::vector<const MatroskaBlock*>& liste) {
    std::vector<Tonwandler::Paket> pakete;
    for (const auto* b : liste) {
      if (!neu(b)) continue;
      // Frames cut from one stored unit share its time: only the first says where it goes.
      std::optional<std::int64_t> zeit;
      if (b->zeit != vorige) zeit = index(b->zeit);
      vorige = b->zeit;
      pakete.push_back({b->daten, quelltakt_, zeit});
    }
    wandler_->dekodiere(pakete, false);
    for (const auto* b : liste) letzteTonposition_ = std::max(letzteTonposition_.value_or(0), b->position);
  };
  dekodiere(bloecke);
  // The last frame the segment encodes ends at the next segment's grid point: audio stored past the range is
  // fetched for it.
  if (!letztes && s.clusterBis) {
    std::uint64_t stueck = 1 << 20;
    while (wandler_->pcmEnde() < oben + nachlauf && stueck <= (16u << 20)) {
      std::vector<MatroskaBlock> weiter;
      datei_->bloecke(*quelle_, *s.clusterBis, *s.clusterBis + stueck, Spurnummern{tonspur_.nummer},
                      [&weiter](MatroskaBlock&& b) { weiter.push_back(std::move(b)); });
      std::vector<const MatroskaBlock*> zeiger;
      for (const auto& b : weiter) zeiger.push_back(&b);
      dekodiere(zeiger);
      stueck *= 4;
    }
  }
  if (letztes) wandler_->dekodiere({}, true);
  auto aac = wandler_->kodiere(letztes ? std::numeric_limits<std::int64_t>::max() : oben, !letztes, letztes);
  for (auto& p : aac) {
    if (p.zeit < std::max<std::int64_t>(unten, 0) || p.zeit >= oben) continue;
    if (r.werte.empty()) r.start = static_cast<std::uint64_t>(p.zeit);
    r.werte.push_back(FMP4Abtastwert{std::move(p.daten), tontakt_, 0, true});
  }
  if (r.werte.empty()) r.start = static_cast<std::uint64_t>(std::max<std::int64_t>(unten + priming, 0));
  erwartetesSegment_ = n + 1;
  return r;
}

}  // namespace mavo::remux
