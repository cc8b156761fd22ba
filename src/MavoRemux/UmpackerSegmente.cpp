// The packager's main rendition: init segment, media playlist and one fragment per planned segment, with
// video and audio passed through or converted.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <limits>
#include <queue>

#include "MavoModel/Zahlen.hpp"
#include "MavoRemux/EBML.hpp"
#include "MavoRemux/Umpacker.hpp"

namespace mavo::remux {

namespace {

constexpr std::uint64_t nsJeSekunde = 1000000000ull;
// Converted audio: at most this many seconds of silence per segment (gaps and a missing end together), and
// at most this many seconds of sound decoded ahead of a segment's first packet.
constexpr std::int64_t hoechsteStille = 30;
constexpr std::int64_t hoechsterTonvorlauf = 5;
// How far into the next range converted video reads for the pictures that belong to the segment before it,
// and how far into its range a segment's key frame is looked for.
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

// Whole milliseconds as seconds with three decimals.
std::string sekunden(std::uint64_t ms) {
  char puffer[64];
  std::snprintf(puffer, sizeof puffer, "%llu.%03llu", static_cast<unsigned long long>(ms / 1000),
                static_cast<unsigned long long>(ms % 1000));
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

std::vector<std::uint64_t> HLSUmpacker::angegebeneLaengenMs(const std::vector<Segment>& plan) {
  // Rounded where each segment ends, not each length: the stated start of every segment stays within half a
  // millisecond of its true start however many come before it (lengths rounded one by one drift by up to that
  // much per segment). No segment is stated shorter than 1 ms: a length of 0 is no playable entry.
  std::vector<std::uint64_t> r;
  std::uint64_t ende = 0, angegeben = 0;
  for (const auto& s : plan) {
    ende = model::plusBegrenzt(ende, s.dauer);
    const std::uint64_t bis = std::max((ende + 500000) / 1000000, angegeben + 1);
    r.push_back(bis - angegeben);
    angegeben = bis;
  }
  return r;
}

std::string HLSUmpacker::segmentZeilen(const Segmentname& segmentname) const {
  const auto laengen = angegebeneLaengenMs(segmente_);
  std::string r;
  for (std::size_t i = 0; i < segmente_.size(); ++i)
    r += "#EXTINF:" + sekunden(laengen[i]) + ",\n" + segmentname(segmente_[i].nummer) + "\n";
  return r;
}

Bytes HLSUmpacker::kopf() const {
  std::optional<std::uint64_t> ms;
  if (dauer_) ms = *dauer_ / 1000000ull;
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
    zaehle(summe, b, s);
    r.push_back(std::move(b));
  });
  return r;
}

void HLSUmpacker::zaehle(std::uint64_t& summe, const MatroskaBlock& b, const Segment& s) const {
  summe += b.daten.size();
  if (summe > segmentgrenze_) throw EBML::Fehler("Segment " + std::to_string(s.nummer) + " ist zu groß");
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

// Cuts a segment's samples into runs of at most laufDauer of video decode time, each with the audio whose
// decode times lie beside it, and hands each run over as a moof and mdat once its video is complete. Decode
// times go on from run to run as a reader of the whole segment counts them: each sample's is its track's
// start plus the durations before it.
class HLSUmpacker::Laufschreiber {
 public:
  Laufschreiber(const HLSUmpacker& u, std::int64_t n, const Laufziel& ziel) : u_(u), n_(n), ziel_(ziel) {
    const auto& s = u.segmente_[static_cast<std::size_t>(n)];
    anzahl_ = static_cast<std::size_t>(s.dauer / laufDauer + 2);
  }

  // The audio's decode start in its time scale, before any of its samples.
  void tonAb(std::uint64_t start) {
    ton_.start = start;
    tonEnde_ = start;
  }
  // The next audio sample; each run takes those whose decode times lie beside its video, so a run goes out
  // only once the audio up to its end is here.
  void ton(FMP4Abtastwert&& w) {
    tonZeiten_.push_back(tonEnde_);
    tonEnde_ += w.dauer;
    ton_.werte.push_back(std::move(w));
  }
  void ton(Abtastwerte&& a) {
    tonAb(a.start);
    for (auto& w : a.werte) ton(std::move(w));
  }
  // The decode time in 90 kHz ticks up to which the audio is here.
  std::uint64_t tonBis() const { return alsTicks(tonEnde_); }

  // The next video sample in decode order, with its decode time in 90 kHz ticks.
  void bild(FMP4Abtastwert&& w, std::uint64_t dekodierzeit) {
    if (!anfang_) {
      anfang_ = dekodierzeit;
      bildZeit_ = dekodierzeit;
    }
    const std::size_t k = lauf(dekodierzeit);
    while (lauf_ < k) schreibe(false);
    if (bilder_.empty()) laufBildStart_ = bildZeit_;
    bildZeit_ += w.dauer;
    bilder_.push_back(std::move(w));
  }

  // The last run, and runs of the audio left after the video; `ohneBilder` is the video's decode start when
  // the segment has none.
  void ende(std::uint64_t ohneBilder) {
    if (!anfang_) {
      anfang_ = ohneBilder;
      bildZeit_ = ohneBilder;
    }
    while (lauf_ + 1 < anzahl_ && tonNaechster_ < ton_.werte.size() &&
           lauf(alsTicks(tonZeiten_[tonNaechster_])) > lauf_)
      schreibe(false);
    schreibe(true);
  }

 private:
  // An audio decode time in 90 kHz ticks.
  std::uint64_t alsTicks(std::uint64_t t) const {
    const std::uint64_t rate = std::max<std::uint32_t>(u_.tonrate_, 1);
    return t / rate * 90000 + t % rate * 90000 / rate;
  }
  // The run a decode time (90 kHz ticks) belongs to.
  std::size_t lauf(std::uint64_t ticks) const {
    const std::uint64_t l = HLSUmpacker::ticks(laufDauer);
    const std::uint64_t k = ticks > *anfang_ ? (ticks - *anfang_) / l : 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(k, anzahl_ - 1));
  }

  void schreibe(bool letzter) {
    std::vector<FMP4Abtastwert> ton;
    const std::uint64_t tonStart = tonNaechster_ < tonZeiten_.size() ? tonZeiten_[tonNaechster_] : tonEnde_;
    while (tonNaechster_ < ton_.werte.size() &&
           (letzter || lauf(alsTicks(tonZeiten_[tonNaechster_])) <= lauf_))
      ton.push_back(std::move(ton_.werte[tonNaechster_++]));
    const std::uint64_t bildStart = bilder_.empty() ? bildZeit_ : laufBildStart_;
    const std::uint32_t nummer = u_.ersteFolgenummer(n_) + static_cast<std::uint32_t>(lauf_);
    ++lauf_;
    if (bilder_.empty() && ton.empty()) return;
    Bytefolge f =
        FMP4::fragmentteile(nummer, {FMP4::Eintrag{u_.fmp4Spuren_[0], bildStart, std::move(bilder_)},
                                     FMP4::Eintrag{u_.fmp4Spuren_[1], tonStart, std::move(ton)}});
    bilder_.clear();
    // The writer gives nothing for samples its 32-bit fields cannot hold: a failure, never an empty segment.
    if (f.empty())
      throw EBML::Fehler("Segment " + std::to_string(n_) + " lässt sich nicht als Fragment schreiben");
    ziel_(std::move(f));
  }

  const HLSUmpacker& u_;
  const std::int64_t n_;
  const Laufziel& ziel_;
  std::size_t anzahl_ = 1;
  std::size_t lauf_ = 0;                 // the run being filled
  std::optional<std::uint64_t> anfang_;  // the video's decode start: run 0 begins there
  std::uint64_t bildZeit_ = 0;           // decode time after the last video sample taken
  std::uint64_t laufBildStart_ = 0;
  std::vector<FMP4Abtastwert> bilder_;  // of the current run
  Abtastwerte ton_;
  std::vector<std::uint64_t> tonZeiten_;  // decode time of each audio sample, in the audio's time scale
  std::uint64_t tonEnde_ = 0;
  std::size_t tonNaechster_ = 0;
};

// Video that passes through, as its blocks come: the k-th block in stored order is decoded at the k-th
// smallest time of the segment. H.264 and HEVC show a picture at most 16 places from where it is stored, so
// that time is known once 16 more blocks have been read; a block stamped further off is decoded no earlier
// than the one before it.
class HLSUmpacker::Durchreichung {
 public:
  static constexpr std::size_t umordnung = 16;
  using Ziel = std::function<void(FMP4Abtastwert&&, std::uint64_t dekodierzeit)>;

  explicit Durchreichung(const HLSUmpacker& u) : u_(u) {}

  void nimm(const MatroskaBlock& b) {
    wartend_.push_back(b);
    zeiten_.push(b.zeit);
  }
  // Hands each sample whose decode time is known to `ziel`, with that time in 90 kHz ticks: at the `ende` of
  // the segment all that are left.
  void gib(bool ende, const Ziel& ziel) {
    while (!wartend_.empty() && (ende || wartend_.size() > umordnung + 1)) {
      const std::uint64_t zeit = std::max(zeiten_.top(), letzte_);
      zeiten_.pop();
      letzte_ = zeit;
      const std::uint64_t d = ticks(u_.dekodierung(zeit));
      const std::uint64_t naechste = zeiten_.empty() ? ticks(u_.dekodierung(zeit + u_.bildtakt_))
                                                     : ticks(u_.dekodierung(std::max(zeiten_.top(), zeit)));
      MatroskaBlock b = std::move(wartend_.front());
      wartend_.pop_front();
      if (!start_) {
        start_ = d;
        bis_ = d;
      }
      FMP4Abtastwert w{std::move(b.daten), alsDauer(naechste > d ? naechste - d : 0),
                       alsVersatz(ticks(u_.praesentation(b.zeit)), d), b.schluesselbild};
      // Decode times as a reader of the whole segment counts them: the start plus the durations before.
      const std::uint64_t t = *bis_;
      *bis_ += w.dauer;
      ziel(std::move(w), t);
    }
  }
  // The video's decode start in 90 kHz ticks, once a sample has been given.
  std::optional<std::uint64_t> start() const { return start_; }

 private:
  const HLSUmpacker& u_;
  std::deque<MatroskaBlock> wartend_;  // read, in stored order, not yet given
  std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> zeiten_;
  std::uint64_t letzte_ = 0;  // the last decode time taken (container time)
  std::optional<std::uint64_t> start_, bis_;
};

class HLSUmpacker::Anfangssuche {
 public:
  Anfangssuche(const HLSUmpacker& u, const Segment& s)
      : u_(u),
        s_(s),
        grenze_(std::min(s.clusterBis.value_or(u.datei_->inhaltEnde),
                         model::plusBegrenzt(s.clusterVon, hoechsteVorschau))) {
    if (s.nummer == 0) schnitt_ = s.clusterVon;  // the first segment holds all from the content's start
  }

  // The range's next video block in stored order. The first key frame shown from the segment's start on
  // opens it (earlier ones in the range open groups of the segment before); none within the bound leaves the
  // range as it is.
  void sieh(const MatroskaBlock& b) {
    if (schnitt_) return;
    if (b.position >= grenze_)
      schnitt_ = s_.clusterVon;
    else if (b.schluesselbild && model::plusBegrenzt(b.zeit, u_.bildtakt_ / 2) >= s_.start)
      schnitt_ = b.position;
  }
  // Every video block stored before `bis` has been seen.
  void gelesenBis(std::uint64_t bis) {
    if (!schnitt_ && bis >= grenze_) schnitt_ = s_.clusterVon;
  }
  // Where the segment's blocks begin, once known: those stored before belong to the segment before.
  const std::optional<std::uint64_t>& schnitt() const { return schnitt_; }
  // How far the search reads at most.
  std::uint64_t grenze() const { return grenze_; }

 private:
  const HLSUmpacker& u_;
  const Segment& s_;
  const std::uint64_t grenze_;
  std::optional<std::uint64_t> schnitt_;
};

std::vector<MatroskaBlock> HLSUmpacker::ausklang(const Segment& s, const Spurnummern& spuren,
                                                 const std::stop_token& halt) const {
  const auto k = static_cast<std::size_t>(s.nummer) + 1;
  if (k >= segmente_.size()) return {};
  const Segment& naechstes = segmente_[k];
  // Usually a few pictures: read in growing pieces from the next range's start, each piece decided by the
  // video blocks stored inside it alone, so that it finds the key frame the next segment finds itself.
  for (std::uint64_t stueck = 512u << 10;; stueck *= 4) {
    Anfangssuche anfang(*this, naechstes);
    const std::uint64_t bis = std::min(anfang.grenze(), model::plusBegrenzt(naechstes.clusterVon, stueck));
    std::vector<MatroskaBlock> r;
    datei_->bloecke(*quelle_, naechstes.clusterVon, bis, spuren, [&](MatroskaBlock&& b) {
      if (b.position >= bis) return;
      if (b.spur == bildspur_.nummer) anfang.sieh(b);
      r.push_back(std::move(b));
    });
    wandlung::pruefeAbbruch(halt);
    anfang.gelesenBis(bis);
    if (const auto schnitt = anfang.schnitt()) {
      std::erase_if(r, [&](const MatroskaBlock& b) { return b.position >= *schnitt; });
      std::uint64_t summe = 0;
      for (const auto& b : r) zaehle(summe, b, s);
      return r;
    }
  }
}

std::uint32_t HLSUmpacker::ersteFolgenummer(std::int64_t n) const {
  return n >= 0 && static_cast<std::size_t>(n) < ersteFolgenummern_.size()
             ? ersteFolgenummern_[static_cast<std::size_t>(n)]
             : 1;
}

Bytes HLSUmpacker::segment(std::int64_t n) {
  return segmentteile(n).zusammen();
}

Bytefolge HLSUmpacker::segmentteile(std::int64_t n, std::stop_token halt) {
  Bytefolge r;
  segmentlaeufe(
      n,
      [&r](Bytefolge&& lauf) {
        for (auto& t : lauf.teile()) r.haenge(t);
      },
      std::move(halt));
  return r;
}

void HLSUmpacker::segmentlaeufe(std::int64_t n, const Laufziel& ziel, std::stop_token halt) {
  if (n < 0 || n >= static_cast<std::int64_t>(segmente_.size()))
    throw EBML::Fehler("Segment " + std::to_string(n) + " gibt es nicht");
  const Segment& s = segmente_[static_cast<std::size_t>(n)];
  Spurnummern spuren{bildspur_.nummer, tonspur_.nummer};
  for (const auto& t : textspuren_) spuren.insert(t.nummer);
  if (!bildwandler_ && !wandler_) return laeufeDurchgereicht(s, spuren, ziel, halt);
  const auto bloecke = lies(s, spuren);  // without the lock: other requests go on meanwhile
  wandlung::pruefeAbbruch(halt);
  const auto folgende = bildwandler_ ? vorschau(s) : std::vector<MatroskaBlock>{};
  wandlung::pruefeAbbruch(halt);
  // Video that passes through runs from the segment's key frame to the next one's; converted video takes
  // its pictures by their times instead, and converted audio its packets.
  std::optional<std::uint64_t> schnitt;
  std::vector<MatroskaBlock> ausklang;
  if (!bildwandler_) {
    Anfangssuche anfang(*this, s);
    for (const auto& b : bloecke)
      if (b.spur == bildspur_.nummer) anfang.sieh(b);
    anfang.gelesenBis(s.clusterBis.value_or(datei_->inhaltEnde));
    schnitt = anfang.schnitt();
    ausklang = this->ausklang(s, Spurnummern{bildspur_.nummer}, halt);
  }

  std::vector<const MatroskaBlock*> bild, tonBloecke;
  for (const auto& b : bloecke) {
    if (b.spur == bildspur_.nummer && (!schnitt || b.position >= *schnitt)) bild.push_back(&b);
    if (b.spur == tonspur_.nummer) tonBloecke.push_back(&b);
  }
  for (const auto& b : ausklang) bild.push_back(&b);
  if (!textspuren_.empty()) {
    std::lock_guard sperre(mutex_);
    merkeUntertitel(n, bloecke);
  }
  // The converters go on from segment to segment: one conversion at a time. Their runs go out (and may wait
  // for the player) under this lock, which nothing but another conversion takes.
  std::unique_lock wandlung(wandlungMutex_);
  // The audio first: it is quick, and the runs need it beside the pictures as they come.
  Laufschreiber schreiber(*this, n, ziel);
  schreiber.ton(ton(s, tonBloecke));
  std::uint64_t kleinste = s.start;
  if (!bild.empty()) {
    kleinste = bild.front()->zeit;
    for (const auto* b : bild) kleinste = std::min(kleinste, b->zeit);
  }
  if (bildwandler_) {
    bildGewandelt(s, bild, folgende, halt, schreiber);
    schreiber.ende(ticks(dekodierung(kleinste)));
    return;
  }
  // Video that passes through needs nothing of the converters.
  wandlung.unlock();
  Durchreichung video(*this);
  for (const auto* b : bild) video.nimm(*b);
  video.gib(true, [&](FMP4Abtastwert&& w, std::uint64_t t) { schreiber.bild(std::move(w), t); });
  schreiber.ende(ticks(dekodierung(kleinste)));
}

void HLSUmpacker::laeufeDurchgereicht(const Segment& s, const Spurnummern& spuren, const Laufziel& ziel,
                                      const std::stop_token& halt) {
  // Nothing is converted: the runs go out while the range is read, each once its video and the audio beside
  // it are in, so that a player reads the segment's beginning before its end has been read from the file.
  Laufschreiber schreiber(*this, s.nummer, ziel);
  Durchreichung video(*this);
  const auto codec = tonspur_.toncodec();
  bool tonBegonnen = false;
  std::deque<std::pair<FMP4Abtastwert, std::uint64_t>> bereit;  // video samples with their decode times
  std::vector<MatroskaBlock> texte;
  std::uint64_t summe = 0;
  auto weiter = [&](bool ende) {
    video.gib(ende, [&](FMP4Abtastwert&& w, std::uint64_t t) { bereit.emplace_back(std::move(w), t); });
    while (!bereit.empty() && (ende || (tonBegonnen && schreiber.tonBis() >= bereit.front().second))) {
      schreiber.bild(std::move(bereit.front().first), bereit.front().second);
      bereit.pop_front();
    }
  };
  auto nimm = [&](MatroskaBlock&& b) {
    if (b.spur == bildspur_.nummer) {
      video.nimm(b);
    } else {
      if (!tonBegonnen) schreiber.tonAb(tonStart(&b));
      tonBegonnen = true;
      schreiber.ton(tonWert(b, codec));
    }
    weiter(false);
  };
  // The segment begins at its key frame: blocks read before it is found wait, and those stored before it are
  // left to the segment before.
  Anfangssuche anfang(*this, s);
  std::vector<MatroskaBlock> vorher;
  // Without the lock: other requests go on meanwhile.
  datei_->bloecke(*quelle_, s.clusterVon, s.clusterBis, spuren, [&](MatroskaBlock&& b) {
    wandlung::pruefeAbbruch(halt);
    zaehle(summe, b, s);
    if (b.spur != bildspur_.nummer && b.spur != tonspur_.nummer) {
      texte.push_back(std::move(b));
      return;
    }
    if (!anfang.schnitt()) {
      if (b.spur == bildspur_.nummer) anfang.sieh(b);
      if (!anfang.schnitt()) {
        vorher.push_back(std::move(b));
        return;
      }
      for (auto& v : vorher)
        if (v.position >= *anfang.schnitt()) nimm(std::move(v));
      vorher.clear();
    }
    if (b.position >= *anfang.schnitt()) nimm(std::move(b));
  });
  anfang.gelesenBis(s.clusterBis.value_or(datei_->inhaltEnde));
  for (auto& v : vorher) nimm(std::move(v));
  for (auto& b : ausklang(s, Spurnummern{bildspur_.nummer, tonspur_.nummer}, halt)) nimm(std::move(b));
  if (!tonBegonnen) schreiber.tonAb(tonStart(nullptr));
  weiter(true);
  schreiber.ende(video.start().value_or(ticks(dekodierung(s.start))));
  if (!textspuren_.empty()) {
    std::lock_guard sperre(mutex_);
    merkeUntertitel(s.nummer, texte);
  }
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

void HLSUmpacker::wandleBilder(const Segment& s, const std::vector<const MatroskaBlock*>& bloecke,
                               const std::vector<MatroskaBlock>& folgende, std::stop_token halt,
                               const Bildwandler::Bildziel& ziel) {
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
  if (eingaben.empty()) return;
  for (const auto& b : folgende) eingaben.push_back({b.daten, ticks(praesentation(b.zeit))});
  const auto k = static_cast<std::size_t>(s.nummer);
  std::optional<std::uint64_t> von, bis;
  if (k > 0)
    von = ticks(praesentation(s.start));  // the first segment keeps what is shown before its key frame
  if (k + 1 < segmente_.size()) bis = ticks(praesentation(segmente_[k + 1].start));
  bildwandler_->wandle(eingaben, von, bis, std::move(halt), ziel);
}

void HLSUmpacker::bildGewandelt(const Segment& s, const std::vector<const MatroskaBlock*>& bloecke,
                                const std::vector<MatroskaBlock>& folgende, const std::stop_token& halt,
                                Laufschreiber& schreiber) {
  const std::int64_t n = s.nummer;
  if (erwartetesBildSegment_ != n) bildwandler_->springe();
  const std::uint64_t v = ticks(vorlauf_);
  auto dekodier = [v](const Bildwandler::Bild& b) { return b.dekodierzeit > v ? b.dekodierzeit - v : 0; };
  // Each frame waits for the next one, whose decode time gives its duration; frames go on to the runs as
  // the encoder gives them out.
  std::optional<Bildwandler::Bild> wartend;
  std::optional<std::uint64_t> zeit;  // decode time of the next sample, counted on from the first frame's
  auto gib = [&](Bildwandler::Bild&& b, std::uint64_t naechste) {
    const std::uint64_t d = dekodier(b);
    if (!zeit) zeit = d;
    FMP4Abtastwert w{std::move(b.daten), alsDauer(naechste > d ? naechste - d : 0), alsVersatz(b.zeit, d),
                     b.schluessel};
    const auto dauer = w.dauer;
    schreiber.bild(std::move(w), *zeit);
    *zeit += dauer;
  };
  wandleBilder(s, bloecke, folgende, halt, [&](Bildwandler::Bild&& b) {
    if (wartend) gib(std::move(*wartend), dekodier(b));
    wartend = std::move(b);
  });
  if (wartend) gib(std::move(*wartend), dekodier(*wartend) + bildwandler_->takt());
  erwartetesBildSegment_ = n + 1;
}

std::uint64_t HLSUmpacker::tonStart(const MatroskaBlock* erster) const {
  const std::uint64_t anfang = erster ? praesentation(erster->zeit) : 0;
  const std::uint64_t verzoegert =
      anfang > tonspur_.codecVerzoegerung ? anfang - tonspur_.codecVerzoegerung : 0;
  return inSkala(verzoegert, tonrate_);
}

FMP4Abtastwert HLSUmpacker::tonWert(const MatroskaBlock& b, std::optional<model::AudioCodec> codec) const {
  return FMP4Abtastwert{b.daten, tontakt_ ? tontakt_ : dauer(b.daten, codec), 0, true};
}

HLSUmpacker::Abtastwerte HLSUmpacker::ton(const Segment& s,
                                          const std::vector<const MatroskaBlock*>& bloecke) {
  const std::int64_t n = s.nummer;
  Abtastwerte r;
  if (!wandler_) {
    r.start = tonStart(bloecke.empty() ? nullptr : bloecke.front());
    const auto codec = tonspur_.toncodec();
    for (const auto* b : bloecke) r.werte.push_back(tonWert(*b, codec));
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
