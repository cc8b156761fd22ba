// The HLS packager: one container file as fragmented-MP4 segments at its cue points, with media, subtitle and
// master playlists, video converted to H.264 and audio to AAC where the player cannot take them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "MavoModel/Streams.hpp"
#include "MavoRemux/Bildwandler.hpp"
#include "MavoRemux/Bytes.hpp"
#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/FMP4.hpp"
#include "MavoRemux/Medienbehaelter.hpp"
#include "MavoRemux/Tonwandler.hpp"

namespace mavo::remux {

// Thread-safe: every operation may be called from several threads. Conversions run one at a time under a
// lock of their own, held while a converted segment's runs go out; the text blocks kept for subtitle requests
// have another, held only for moments, so that a subtitle never waits for a conversion.
class HLSUmpacker {
 public:
  // Why a file cannot be repackaged; what() is the German text the player is shown.
  class Fehler : public std::runtime_error {
   public:
    enum class Fall { bildcodec, toncodec, keineBildspur, keineTonspur, keineSprungmarken };
    static Fehler bildcodec(const std::string& name);
    static Fehler toncodec(const std::string& codecID);
    static Fehler keineBildspur();
    static Fehler keineTonspur();
    static Fehler keineSprungmarken();

    Fall fall() const { return fall_; }
    const std::string& wert() const { return wert_; }  // codec name or id; empty for the other cases
    friend bool operator==(const Fehler& a, const Fehler& b) {
      return a.fall_ == b.fall_ && a.wert_ == b.wert_;
    }

   private:
    Fehler(Fall fall, std::string wert, const std::string& text)
        : std::runtime_error(text), fall_(fall), wert_(std::move(wert)) {}
    Fall fall_;
    std::string wert_;
  };

  struct Segment {
    std::int64_t nummer = 0;
    std::uint64_t start = 0;  // container time of the opening cue point
    std::uint64_t dauer = 0;  // ns up to the next segment's start
    std::uint64_t clusterVon = 0;
    std::optional<std::uint64_t> clusterBis;  // absent for the last segment
    bool operator==(const Segment&) const = default;
  };

  // One subtitle rendition of the master playlist.
  struct Untertitelangebot {
    std::string name;
    std::optional<std::string> sprache;  // two-letter code
    bool erzwungen = false;
    std::string uri;
    bool operator==(const Untertitelangebot&) const = default;
  };

  using Segmentname = std::function<std::string(std::int64_t nummer)>;
  using Spurname = std::function<std::string(std::uint64_t spur)>;

  // A segment whose blocks hold more than this many bytes is refused (and a file whose first segment does):
  // every request reads and holds them whole.
  static constexpr std::uint64_t hoechsteSegmentgroesse = 256ull << 20;
  static constexpr std::uint64_t segmentlaenge = 6000000000ull;
  static constexpr std::uint64_t standardBildtakt = 41708333ull;  // one frame at 24000/1001 fps
  static constexpr std::uint64_t untertitelHoechstdauer = 3000000000ull;
  // A segment is written as runs of at most this much video and the audio beside it, each a moof and mdat
  // of its own: an MP4 reader takes two tracks' samples in file order only while their decode times lie
  // within a second of each other, so runs this short are read front to back over one connection, and each
  // can go out as soon as it is made.
  static constexpr std::uint64_t laufDauer = 1000000000ull;
  // The creation reads this much video after the first key frame (and the first audio) for the timing.
  static constexpr std::uint64_t probeDauer = 1000000000ull;

  // Opens the file with the reader for `endung` and fixes everything later requests need. Throws Fehler, or
  // the reader's or a converter's error unchanged.
  HLSUmpacker(std::shared_ptr<const Datenquelle> quelle, std::string_view endung,
              std::optional<std::uint64_t> tonspurNummer = std::nullopt,
              std::uint64_t segmentgrenze = hoechsteSegmentgroesse);
  ~HLSUmpacker();
  HLSUmpacker(const HLSUmpacker&) = delete;
  HLSUmpacker& operator=(const HLSUmpacker&) = delete;

  // Fixed at creation; readable without waiting for a request in progress.
  const Medienbehaelter& datei() const { return *datei_; }
  const Spur& bildspur() const { return bildspur_; }
  const Spur& tonspur() const { return tonspur_; }
  const std::vector<Spur>& textspuren() const { return textspuren_; }
  const std::vector<Segment>& segmente() const { return segmente_; }
  const std::vector<FMP4Spur>& fmp4Spuren() const { return fmp4Spuren_; }
  const std::shared_ptr<const Datenquelle>& quelle() const { return quelle_; }
  std::uint64_t bildtakt() const { return bildtakt_; }
  std::uint32_t tontakt() const { return tontakt_; }
  std::uint32_t quelltakt() const { return quelltakt_; }
  std::uint64_t nullpunkt() const { return nullpunkt_; }
  std::uint64_t vorlauf() const { return vorlauf_; }
  bool wandeltBild() const { return bildwandler_ != nullptr; }
  bool wandeltTon() const { return wandler_ != nullptr; }
  // Pictures converted so far (none on creation).
  std::uint64_t gewandelteBilder() const;
  // The presentation's length in seconds: the container's duration, or where its last blocks end when it
  // states none, else the end of the last planned segment.
  double dauer() const;

  // ---- Codec rules, read by the playability check as well ----
  static std::optional<model::VideoCodec> bildcodec(const Spur& spur);
  static bool bildAbspielbar(const Spur& spur);
  static std::string bildname(const Spur& spur);
  static const std::set<model::AudioCodec>& dekodierbar();
  static const std::set<model::AudioCodec>& wandelbar();
  static const std::set<model::AudioCodec>& abspielbar();

  // ---- Timing estimates and codec configuration ----
  // The most frequent positive step between the sorted times.
  static std::optional<std::uint64_t> takt(std::vector<std::uint64_t> zeiten);
  // The lead that keeps every composition offset non-negative when decode times are the sorted times.
  static std::uint64_t umordnungsvorlauf(const std::vector<std::uint64_t>& zeiten);
  static std::optional<Bytes> streaminfo(const Bytes& codecPrivate);
  static std::optional<Bytes> dOps(const Bytes& codecPrivate);
  // Samples in one audio packet, read from the packet for FLAC and Opus.
  static std::uint32_t dauer(const Bytes& paket, std::optional<model::AudioCodec> codec);
  // The segment plan of cue points, each closing a segment at least 6 s after the one before; segment 0
  // begins at the content's start. With `versatz`, cue times are its moved ones, read only for the cue points
  // the choice hangs on. Never fails.
  static std::vector<Segment> plan(const std::vector<Sprungmarke>& sprungmarken, std::uint64_t inhaltAnfang,
                                   std::optional<std::uint64_t> dauer, Markenversatz* versatz = nullptr);
  // The key frames the plan is made of: the container's cue points where they are key frames at their own
  // times and all of them or close enough together, else key frames found by a light scan (headers and flags,
  // bounded in probes and bytes; where key frames lie further apart than a probe's window, on past it), with
  // the container's cue points past where the scan had to stop. Times are judged as `versatz` moves them; cue
  // points returned unmoved are for the plan to move with the same `versatz`.
  static std::vector<Sprungmarke> sprungmarken(const Medienbehaelter& datei, const Datenquelle& quelle,
                                               Markenversatz* versatz = nullptr);
  // The segments' lengths as the playlists state them, in whole milliseconds: their sum up to any segment is
  // that segment's start (from the first one's) rounded, so the stated times never drift from the true ones;
  // none is less than 1 ms.
  static std::vector<std::uint64_t> angegebeneLaengenMs(const std::vector<Segment>& plan);
  // Cue points at most this far apart count as close enough.
  static constexpr std::uint64_t hoechsterMarkenabstand = 10000000000ull;
  // ns to 90 kHz ticks, cut to a whole number.
  static std::uint64_t ticks(std::uint64_t ns);

  // ---- Init segment, media playlist, segments ----
  Bytes kopf() const;
  std::string wiedergabeliste(const Segmentname& segmentname, const std::string& kopfname) const;
  // One segment; throws EBML::Fehler for a number outside the plan, or the reader's or converters' error.
  Bytes segment(std::int64_t n);
  // The same segment as pieces that refer to the read frames instead of copying them. Once `halt` is
  // triggered it stops after the read or between pictures with wandlung::Abgebrochen.
  Bytefolge segmentteile(std::int64_t n, std::stop_token halt = {});
  // Receives a segment's runs (each a moof and its mdat) one by one, as they are made.
  using Laufziel = std::function<void(Bytefolge&&)>;
  // The same segment handed over run by run: converted video goes out as the encoder gives it.
  void segmentlaeufe(std::int64_t n, const Laufziel& ziel, std::stop_token halt = {});
  // The sequence number of segment n's first run; its runs number on from there, and the next segment's
  // begin past them.
  std::uint32_t ersteFolgenummer(std::int64_t n) const;

  // ---- Subtitles and master playlist ----
  std::vector<Untertitelangebot> eingebetteteUntertitel(const Spurname& uri) const;
  std::string untertitelListe(std::uint64_t spur, const Segmentname& segmentname) const;
  std::string untertitelSegment(std::uint64_t spur, std::int64_t nummer);
  std::string hauptliste(const std::vector<Untertitelangebot>& untertitel,
                         const std::string& medienliste) const;

 private:
  struct Abtastwerte {
    std::uint64_t start = 0;
    std::vector<FMP4Abtastwert> werte;
  };

  class Laufschreiber;
  class Durchreichung;
  // Video that passes through: where a segment begins in its range. Every segment but the first begins at
  // the key frame that opens it, wherever its range begins; what is stored before that key frame (the end of
  // the group before, where a cluster begins a few pictures early) belongs to the segment before.
  class Anfangssuche;
  // The blocks of these tracks stored from the next segment's range start up to the key frame that opens
  // it: the end of segment s's last group. Empty for the last segment.
  std::vector<MatroskaBlock> ausklang(const Segment& s, const Spurnummern& spuren,
                                      const std::stop_token& halt) const;
  // The first segment's beginning for the creation.
  std::vector<MatroskaBlock> probeBloecke(const Segment& s);
  void richteBildEin(const std::vector<MatroskaBlock>& probeBild);
  void richteTonEin(const std::vector<MatroskaBlock>& probeTon);
  // The segment's blocks of these tracks; throws when they hold more than the segment limit.
  std::vector<MatroskaBlock> lies(const Segment& s, const Spurnummern& spuren) const;
  void merkeUntertitel(std::int64_t n, const std::vector<MatroskaBlock>& bloecke);
  // Converted video: the next range's pictures that belong to segment `s` (read without the lock), and the
  // conversion of the segment's pictures with them.
  std::vector<MatroskaBlock> vorschau(const Segment& s) const;
  void wandleBilder(const Segment& s, const std::vector<const MatroskaBlock*>& bloecke,
                    const std::vector<MatroskaBlock>& folgende, std::stop_token halt,
                    const Bildwandler::Bildziel& ziel);
  // Nothing converted: read and written run by run.
  void laeufeDurchgereicht(const Segment& s, const Spurnummern& spuren, const Laufziel& ziel,
                           const std::stop_token& halt);
  // Audio that passes through: the decode start of a segment whose first audio block is `erster` (none: 0),
  // and one block's sample.
  std::uint64_t tonStart(const MatroskaBlock* erster) const;
  FMP4Abtastwert tonWert(const MatroskaBlock& b, std::optional<model::AudioCodec> codec) const;
  // Counts a block read for segment `s` into `summe`; throws when the segment grows too large.
  void zaehle(std::uint64_t& summe, const MatroskaBlock& b, const Segment& s) const;
  // These two run under the conversion lock.
  void bildGewandelt(const Segment& s, const std::vector<const MatroskaBlock*>& bloecke,
                     const std::vector<MatroskaBlock>& folgende, const std::stop_token& halt,
                     Laufschreiber& schreiber);
  Abtastwerte ton(const Segment& s, const std::vector<const MatroskaBlock*>& bloecke);
  // The playlist lines media and subtitle playlists share.
  std::string zielDauerZeile() const;
  std::string segmentZeilen(const Segmentname& segmentname) const;
  std::uint64_t praesentation(std::uint64_t zeit) const;  // zeit − nullpunkt + vorlauf, not below 0
  std::uint64_t dekodierung(std::uint64_t zeit) const;    // zeit − nullpunkt, not below 0

  std::shared_ptr<const Datenquelle> quelle_;
  std::uint64_t segmentgrenze_ = hoechsteSegmentgroesse;
  std::shared_ptr<const Medienbehaelter> datei_;
  Spur bildspur_;
  Spur tonspur_;
  std::vector<Spur> textspuren_;
  std::vector<Segment> segmente_;
  std::vector<std::uint32_t> ersteFolgenummern_;  // of each segment's first run
  bool vollstaendigeProbe_ = false;               // the probe held the whole first segment
  // The container's duration, or where its last blocks end when it states none.
  std::optional<std::uint64_t> dauer_;
  std::vector<FMP4Spur> fmp4Spuren_;
  std::uint64_t bildtakt_ = standardBildtakt;
  std::uint32_t tontakt_ = 1024;
  std::uint32_t tonrate_ = 0;
  std::uint64_t nullpunkt_ = 0;
  std::uint64_t vorlauf_ = 0;
  std::uint32_t quelltakt_ = 0;
  // Samples by which converted sound is moved earlier: the source codec's delay.
  std::int64_t tonVersatz_ = 0;

  // Guards the text blocks kept for subtitle requests; never held while reading or converting.
  std::mutex mutex_;
  std::map<std::int64_t, std::vector<MatroskaBlock>> untertitelBloecke_;
  // Guards the converters and where they stand.
  std::mutex wandlungMutex_;
  std::unique_ptr<Bildwandler> bildwandler_;
  std::int64_t erwartetesBildSegment_ = 0;
  std::unique_ptr<Tonwandler> wandler_;
  std::int64_t erwartetesSegment_ = 0;
  std::optional<std::uint64_t> letzteTonposition_;  // of the last audio block the converter took
};

}  // namespace mavo::remux
