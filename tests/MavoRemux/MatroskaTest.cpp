// The Matroska reader on hand-built files: head walk, tracks, cues, blocks, lacing, header stripping, damage.
#include <gtest/gtest.h>

#include <thread>

#include "EBMLBau.hpp"
#include "MavoRemux/Matroska.hpp"
#include "Zaehlquelle.hpp"

namespace mavo::remux {
namespace {

using namespace test;

// The source lives only as long as this call. A test that wants to read blocks afterwards needs
// another source over the same bytes, as Datei::bloecke makes one.
MatroskaDatei oeffne(const B& datei) {
  SpeicherQuelle q{Bytes(datei)};
  return MatroskaDatei::lies(q);
}

// Turns the reader's exception into its message, so that a test can compare texts in one line. An
// exception of another type passes through and fails the test.
std::string fehlerBeimOeffnen(const B& datei) {
  try {
    oeffne(datei);
  } catch (const EBML::Fehler& f) {
    return f.what();
  }
  return "kein Fehler";
}

B segment(const B& inhalt) {
  return el(0x18538067, inhalt);
}
B tracks(const B& eintraege) {
  return el(0x1654AE6B, eintraege);
}
B einfacheSpuren() {
  return tracks(spurEintrag(1, 1, "V_MPEG4/ISO/AVC"));
}

TEST(MatroskaKopf, FehlerDesKopfes) {
  // The cases go one step further into the file each time: no bytes, an ID byte without a length
  // marker, a valid ID that is not the EBML header, a header with nothing after it, a header
  // followed by something other than a Segment, and a Segment without Tracks.
  EXPECT_EQ(fehlerBeimOeffnen({}), "Keine Matroska-Datei");
  EXPECT_EQ(fehlerBeimOeffnen({0x00, 0x01}), "Ungültige Kennung an Position 0");
  EXPECT_EQ(fehlerBeimOeffnen(el(0x1F43B675, {})), "Keine Matroska-Datei");
  EXPECT_EQ(fehlerBeimOeffnen(kopfEBML()), "Kein Segment");
  EXPECT_EQ(fehlerBeimOeffnen(verbinde({kopfEBML(), el(0x1654AE6B, {})})), "Kein Segment");
  EXPECT_EQ(fehlerBeimOeffnen(verbinde({kopfEBML(), segment({})})), "Keine Spuren gefunden");
  EXPECT_EQ(
      fehlerBeimOeffnen(verbinde({kopfEBML(), segment(verbinde({unbekannt(0x1254C367), einfacheSpuren()}))})),
      "Element unbekannter Länge vor dem ersten Cluster");
  // 0x4080 is a valid two-byte ID, and the 0x00 after it is no valid length. The Segment's own
  // head takes 4 bytes of ID and 8 of length, so its content starts 12 bytes on. The error names
  // the start of the broken element, not the length byte.
  EXPECT_EQ(fehlerBeimOeffnen(verbinde({kopfEBML(), segment(verbinde({B{0x40, 0x80, 0x00}}))})),
            "Ungültige Länge an Position " + std::to_string(kopfEBML().size() + 12));
}

// A Segment with nothing but Tracks can be opened. The scale falls back to 1,000,000 ns, while
// duration, first Cluster and cue points stay empty.
TEST(MatroskaKopf, OhneInfoStandardskala) {
  auto d = oeffne(verbinde({kopfEBML(), segment(einfacheSpuren())}));
  EXPECT_EQ(d.zeitskala, 1000000u);
  EXPECT_EQ(d.dauer, std::nullopt);
  EXPECT_EQ(d.segmentAnfang, kopfEBML().size() + 12);
  ASSERT_EQ(d.spuren.size(), 1u);
  EXPECT_EQ(d.ersterCluster(), std::nullopt);
  EXPECT_TRUE(d.sprungmarken.empty());
}

TEST(MatroskaKopf, DauerMitSkala) {
  auto info = el(0x1549A966, verbinde({uint(0x2AD7B1, 1000000), dbl(0x4489, 5000.0)}));
  EXPECT_EQ(oeffne(verbinde({kopfEBML(), segment(verbinde({info, einfacheSpuren()}))})).dauer, 5000000000u);
  // Here the scale follows the duration inside Info. The result 5000 × 100,000 = 500,000,000 shows
  // that the duration is worked out with the file's scale, not with the default in force when it
  // was met.
  auto spaet = el(0x1549A966, verbinde({dbl(0x4489, 5000.0), uint(0x2AD7B1, 100000)}));
  auto d = oeffne(verbinde({kopfEBML(), segment(verbinde({spaet, einfacheSpuren()}))}));
  EXPECT_EQ(d.dauer, 500000000u);
  EXPECT_EQ(d.zeitskala, 100000u);
  // A duration beyond 64 bits of nanoseconds is no duration.
  auto riesig = el(0x1549A966, verbinde({dbl(0x4489, 1e300)}));
  EXPECT_EQ(oeffne(verbinde({kopfEBML(), segment(verbinde({riesig, einfacheSpuren()}))})).dauer,
            std::nullopt);
  auto negativ = el(0x1549A966, verbinde({dbl(0x4489, -3.0)}));
  EXPECT_EQ(oeffne(verbinde({kopfEBML(), segment(verbinde({negativ, einfacheSpuren()}))})).dauer,
            std::nullopt);
}

// Builds one cue point with a separate track position entry, for track 1, per cluster position
// given. Positions are relative to the start of the Segment's content.
B cuePunkt(std::uint64_t zeit, std::initializer_list<std::uint64_t> positionen) {
  B tp;
  for (auto p : positionen) tp = verbinde({tp, el(0xB7, verbinde({uint(0xF7, 1), uint(0xF1, p)}))});
  return el(0xBB, verbinde({uint(0xB3, zeit), tp}));
}

TEST(MatroskaKopf, CuesVorInfoNutzenDieSkalaDieserStelle) {
  auto cues = el(0x1C53BB6B, verbinde({cuePunkt(3, {500})}));
  auto info = el(0x1549A966, uint(0x2AD7B1, 1000));
  auto d = oeffne(verbinde({kopfEBML(), segment(verbinde({cues, info, einfacheSpuren()}))}));
  ASSERT_EQ(d.sprungmarken.size(), 1u);
  // The Cues come first, so their time is converted with the default scale: 3 × 1,000,000. With
  // the scale of 1000 that Info brings later it would be 3000. The order of the elements therefore
  // matters to the result.
  EXPECT_EQ(d.sprungmarken[0].zeit, 3000000u);
  EXPECT_EQ(d.zeitskala, 1000u);
}

TEST(MatroskaKopf, SegmentgrenzenUndUnbekannteLaenge) {
  auto inhalt = einfacheSpuren();
  // An unknown length takes a single byte, so the content starts after 4 + 1 = 5 bytes instead of
  // 12. The end of the file stands in for the end of the Segment.
  auto unbek = verbinde({kopfEBML(), unbekannt(0x18538067), inhalt});
  auto d = oeffne(unbek);
  EXPECT_EQ(d.segmentEnde(), unbek.size());
  EXPECT_EQ(d.segmentAnfang, kopfEBML().size() + 5);
  // The Segment claims 1 GiB, far more than there is, and is cut back to the file's size without
  // an error. Other elements that reach past the end are refused.
  auto zuLang = verbinde({kopfEBML(), kennung(0x18538067), groesse(1u << 30), inhalt});
  EXPECT_EQ(oeffne(zuLang).segmentEnde(), zuLang.size());
}

TEST(MatroskaKopf, SpurFelder) {
  auto video = el(0xE0, verbinde({uint(0xB0, 640), uint(0xBA, 360)}));
  auto audio = el(0xE1, verbinde({dbl(0xB5, 48000.0), uint(0x9F, 6)}));
  // spurAus takes the content of a track entry without its own head, so fields can be combined
  // freely here, including entries that would be incomplete in a file.
  auto a = MatroskaDatei::spurAus(
      bytes(verbinde({uint(0xD7, 2), uint(0x83, 1), str(0x86, "V_VP9"), video, el(0x63A2, {1, 2, 3}),
                      uint(0x23E383, 40000000), str(0x536E, ""), uint(0x56AA, 6500000)})));
  EXPECT_EQ(a.nummer, 2u);
  EXPECT_EQ(a.art, Spur::Art::bild);
  EXPECT_EQ(a.codecID, "V_VP9");
  EXPECT_EQ(a.breite, 640);
  EXPECT_EQ(a.hoehe, 360);
  EXPECT_EQ(a.codecPrivate, (Bytes{1, 2, 3}));
  EXPECT_EQ(a.standarddauer, 40000000u);
  // A name that is present but empty stays an empty string, whereas the language, which is not
  // stored here, has no value at all. The default flag is missing too and counts as set.
  EXPECT_EQ(a.name, "");
  EXPECT_TRUE(a.standard);
  EXPECT_EQ(a.codecVerzoegerung, 6500000u);
  EXPECT_EQ(a.sprache, std::nullopt);

  // The reverse of the case above: the default flag is stored as 0, and there is no track number,
  // which leaves it at 0.
  auto t =
      MatroskaDatei::spurAus(bytes(verbinde({uint(0x83, 2), audio, uint(0x88, 0), str(0x22B59C, "ger")})));
  EXPECT_EQ(t.art, Spur::Art::ton);
  EXPECT_EQ(t.abtastrate, 48000.0);
  EXPECT_EQ(t.kanaele, 6);
  EXPECT_FALSE(t.standard);
  EXPECT_EQ(t.sprache, "ger");
  EXPECT_EQ(t.nummer, 0u);

  struct Fall {
    std::uint64_t typ;
    Spur::Art art;
  };
  for (auto [typ, art] :
       std::vector<Fall>{{17, Spur::Art::text}, {3, Spur::Art::andere}, {0x10, Spur::Art::andere}})
    EXPECT_EQ(MatroskaDatei::spurAus(bytes(uint(0x83, typ))).art, art);
  // An element without content reads as 0. For the type that is no known kind; for the flag it
  // means false, unlike a missing flag, which means true.
  EXPECT_EQ(MatroskaDatei::spurAus(bytes(el(0x83, {}))).art, Spur::Art::andere);
  EXPECT_FALSE(MatroskaDatei::spurAus(bytes(el(0x88, {}))).standard);

  // The BCP 47 language field takes precedence over the older three-letter one when both are
  // stored.
  EXPECT_EQ(MatroskaDatei::spurAus(bytes(verbinde({str(0x22B59C, "ger"), str(0x22B59D, "de-CH")}))).sprache,
            "de-CH");
  // The code for an undetermined language is kept as it stands and not turned into a missing
  // value.
  EXPECT_EQ(MatroskaDatei::spurAus(bytes(str(0x22B59C, "und"))).sprache, "und");
  // Counts of 2^63 and more keep the default.
  auto gross = el(0xE0, verbinde({uint(0xB0, 1ull << 63)}));
  EXPECT_EQ(MatroskaDatei::spurAus(bytes(gross)).breite, 0);
}

// Wraps the given fields in the three nested levels that a track entry needs for compression
// settings. An empty list gives a compression element without a method.
B kompression(std::initializer_list<B> inhalt) {
  B k;
  for (const auto& i : inhalt) k = verbinde({k, i});
  return el(0x6D80, el(0x6240, el(0x5034, k)));
}

TEST(MatroskaKopf, Kopfabzug) {
  // Method 3 strips a fixed prefix from the frames; the second field holds the bytes, which the
  // track keeps so that its blocks can be completed later.
  auto s = MatroskaDatei::spurAus(bytes(kompression({uint(0x4254, 3), el(0x4255, {0, 0, 1})})));
  EXPECT_EQ(s.kopfabzug, (Bytes{0, 0, 1}));
  auto fehler = [](const B& inhalt) -> std::string {
    try {
      MatroskaDatei::spurAus(bytes(inhalt));
    } catch (const EBML::Fehler& f) {
      return f.what();
    }
    return "kein Fehler";
  };
  EXPECT_EQ(fehler(kompression({uint(0x4254, 0)})), "Spur mit Kompression 0 wird nicht unterstützt");
  // A missing method counts as 0, the same as a stored 0, so both are refused with the same
  // message.
  EXPECT_EQ(fehler(kompression({})), "Spur mit Kompression 0 wird nicht unterstützt");
  EXPECT_EQ(fehler(kompression({uint(0x4254, 2)})), "Spur mit Kompression 2 wird nicht unterstützt");
  // An encoding that only encrypts leaves the track as it is.
  EXPECT_TRUE(MatroskaDatei::spurAus(bytes(el(0x6D80, el(0x6240, el(0x5035, {}))))).kopfabzug.empty());
}

TEST(MatroskaKopf, Sprungmarken) {
  // Covers the rules in one list: two cue points at cluster 100 leave only the earlier time, 5000
  // and 3000 in one point give 3000, and points without a time or without a position are skipped.
  auto cues = bytes(verbinde({cuePunkt(1, {100}), cuePunkt(2, {100}), cuePunkt(3, {5000, 3000}), el(0xBB, {}),
                              el(0xBB, uint(0xB3, 9)), cuePunkt(UINT64_MAX, {7000})}));
  auto m = MatroskaDatei::sprungmarkenAus(cues, 1000000, 40);
  ASSERT_EQ(m.size(), 2u);  // the overflowing time is dropped
  // Times are multiplied by the scale and positions moved by the Segment's start: 1 × 1,000,000
  // and 100 + 40 = 140.
  EXPECT_EQ(m[0], (Sprungmarke{1000000, 140}));
  EXPECT_EQ(m[1], (Sprungmarke{3000000, 3040}));
  // Here the position overflows instead of the time: the largest 64-bit value plus 40 would wrap
  // around to a small offset, so the point is dropped.
  EXPECT_TRUE(MatroskaDatei::sprungmarkenAus(bytes(cuePunkt(1, {UINT64_MAX})), 1, 40).empty());
}

TEST(MatroskaKopf, CuesHinterDenClusternUeberSeekHead) {
  // Layout: SeekHead, Tracks, Cluster, Cues; positions count from the Segment's content.
  auto spuren = einfacheSpuren();
  auto clusterEl = el(0x1F43B675, uint(0xE7, 0));
  // The position must take the same number of bytes whatever its value, because the layout below
  // measures a SeekHead built with position 0 and then builds the real one with the final
  // position.
  auto seekHead = [](std::uint64_t pos, std::uint32_t id) {
    return el(0x114D9B74, el(0x4DBB, verbinde({el(0x53AB, kennung(id)), uint8(0x53AC, pos)})));
  };
  // Computed from the parts in file order: SeekHead, then Tracks. The position of the Cues follows
  // after the Cluster, so changing the order in the file means changing these sums.
  const std::uint64_t clusterPos = seekHead(0, 0x1C53BB6B).size() + spuren.size();
  const std::uint64_t cuesPos = clusterPos + clusterEl.size();
  auto cuesEl = el(0x1C53BB6B, cuePunkt(0, {clusterPos}));
  auto datei =
      verbinde({kopfEBML(), segment(verbinde({seekHead(cuesPos, 0x1C53BB6B), spuren, clusterEl, cuesEl}))});
  auto d = oeffne(datei);
  ASSERT_EQ(d.sprungmarken.size(), 1u);
  // The stored position is relative, the one returned counts from the start of the file.
  EXPECT_EQ(d.sprungmarken[0].clusterPosition, d.segmentAnfang + clusterPos);
  EXPECT_EQ(d.ersterCluster(), d.segmentAnfang + clusterPos);

  // The same file, but the SeekHead entry carries a different ID. The Cues are still there behind
  // the Cluster, yet nothing leads to them: the reader neither searches past the first Cluster nor
  // follows an entry of another kind.
  auto anders =
      verbinde({kopfEBML(), segment(verbinde({seekHead(cuesPos, 0x1254C367), spuren, clusterEl, cuesEl}))});
  EXPECT_TRUE(oeffne(anders).sprungmarken.empty());
  // A SeekHead pointing into the Cluster: no Cues there, no cue points, no error.
  auto daneben =
      verbinde({kopfEBML(), segment(verbinde({seekHead(clusterPos, 0x1C53BB6B), spuren, clusterEl}))});
  EXPECT_TRUE(oeffne(daneben).sprungmarken.empty());
}

TEST(MatroskaKopf, LeereSpurlisteUndZweiteTracksHinterCluster) {
  // An empty Tracks element is accepted, in contrast to a missing one, which is an error.
  auto d = oeffne(verbinde({kopfEBML(), segment(tracks({}))}));
  EXPECT_TRUE(d.spuren.empty());
  // The head walk ends at the first Cluster, so the second track list behind it adds nothing.
  auto zwei = oeffne(verbinde({kopfEBML(), segment(verbinde({einfacheSpuren(), el(0x1F43B675, {}),
                                                             tracks(spurEintrag(5, 2, "A_OPUS"))}))}));
  ASSERT_EQ(zwei.spuren.size(), 1u);
  EXPECT_EQ(zwei.spuren[0].nummer, 1u);
}

TEST(MatroskaKopf, RiesigeGroessenWerdenAbgewiesenStattGelesen) {
  // A Tracks element claiming more than the file holds.
  auto zuLang =
      verbinde({kopfEBML(), segment(verbinde({kennung(0x1654AE6B), groesse(1ull << 40), B(20, 0)}))});
  EXPECT_EQ(fehlerBeimOeffnen(zuLang),
            "Element reicht über das Dateiende an Position " + std::to_string(kopfEBML().size() + 12));
  // Within the file but beyond any sane header size.
  class Gross : public Datenquelle {
   public:
    explicit Gross(B kopf) : kopf_(std::move(kopf)) {}
    // Claims 1 TiB without holding it. This gets the declared size past the check against the end
    // of the file, so that the separate limit on element sizes is reached.
    std::uint64_t groesse() const override { return 1ull << 40; }
    Bytes lies(std::uint64_t von, std::uint64_t laenge) const override {
      return SpeicherQuelle(Bytes(kopf_)).lies(von, laenge);
    }
    B kopf_;
  };
  // 2^36 bytes are 64 GiB, which fits into the claimed 1 TiB but lies over the limit for an
  // element that has to be read in one piece.
  Gross q(verbinde({kopfEBML(), segment(verbinde({kennung(0x1654AE6B), groesse(1ull << 36)}))}));
  try {
    MatroskaDatei::lies(q);
    FAIL();
  } catch (const EBML::Fehler& f) {
    EXPECT_EQ(std::string(f.what()), "Element zu groß an Position " + std::to_string(kopfEBML().size() + 12));
  }
}

// ---- Blocks -----------------------------------------------------------------------------------------------

struct Datei {
  // The bytes and the reader made from them are kept apart on purpose of the call below: it opens
  // a new source over the bytes as they are then, so a test may shorten them after opening.
  B bytes;
  MatroskaDatei d;
  // A start of 0 stands for the first Cluster, so the file must have one; otherwise an empty
  // optional is dereferenced.
  std::vector<MatroskaBlock> bloecke(std::uint64_t von = 0, std::optional<std::uint64_t> bis = std::nullopt,
                                     std::optional<Spurnummern> nur = std::nullopt) const {
    SpeicherQuelle q{Bytes(bytes)};
    return d.bloecke(q, von == 0 ? *d.ersterCluster() : von, bis, nur);
  }
};

// Puts the given bytes behind the track list and opens the file at once, so errors in the head
// surface here and errors in the blocks only in bloecke. The argument may hold several Clusters in
// a row.
Datei mitClustern(const B& cluster, const B& spuren = verbinde({spurEintrag(1, 1, "V_MPEG4/ISO/AVC"),
                                                                spurEintrag(2, 2, "A_VORBIS")})) {
  auto b = verbinde({kopfEBML(), segment(verbinde({tracks(spuren), cluster}))});
  return {b, oeffne(b)};
}

// In the flags 0x80 marks a key frame; 0x02, 0x04 and 0x06 select Xiph, fixed and EBML lacing. The
// time is relative to the Cluster's.
B sb(std::uint8_t spur, std::int16_t rel, std::uint8_t flags, const B& rest) {
  return el(0xA3, blockInhalt(spur, rel, flags, rest));
}

TEST(MatroskaBloecke, ZeitenSchluesselUndDauer) {
  auto cl = el(
      0x1F43B675,
      verbinde({uint(0xE7, 0), sb(1, -5, 0x80, {1, 2}), sb(1, 40, 0x00, {3}),
                el(0xA0, verbinde({el(0xA1, blockInhalt(2, 10, 0x80, {7})), uint(0x9B, 40), uint(0xFB, 1)})),
                el(0xA0, verbinde({el(0xA1, blockInhalt(2, 20, 0x00, {8}))})), el(0xA0, uint(0x9B, 3))}));
  auto f = mitClustern(cl);
  auto b = f.bloecke();
  ASSERT_EQ(b.size(), 4u);
  // Each frame is placed at its bytes in the file, in stored order.
  for (std::size_t i = 1; i < b.size(); ++i) EXPECT_LT(b[i - 1].position, b[i].position);
  // The position is that of the frame's payload, behind the block's head: the byte found there is
  // the first data byte of the first frame.
  EXPECT_EQ(f.bytes[b[0].position], 1);
  // Cleared so that whole blocks can be compared below without working out their offsets.
  for (auto& blk : b) blk.position = 0;
  // Cluster time 0 and relative time -5 would be negative, so the time stops at 0.
  EXPECT_EQ(b[0], (MatroskaBlock{1, 0, true, Bytes{1, 2}, std::nullopt}));
  EXPECT_EQ(b[1], (MatroskaBlock{1, 40000000, false, Bytes{3}, std::nullopt}));
  // Inside a block group the key flag in the block's head does not count. This block has it set
  // but refers to another one, so it is no key frame; the next has it clear and refers to none, so
  // it is one. The group without a block yields nothing.
  EXPECT_EQ(b[2], (MatroskaBlock{2, 10000000, false, Bytes{7}, 40000000}));
  EXPECT_EQ(b[3], (MatroskaBlock{2, 20000000, true, Bytes{8}, std::nullopt}));

  // An empty set of track numbers selects no track, whereas leaving the argument out selects every
  // one.
  EXPECT_TRUE(f.bloecke(0, std::nullopt, Spurnummern{}).empty());
  auto nurTon = f.bloecke(0, std::nullopt, Spurnummern{2});
  ASSERT_EQ(nurTon.size(), 2u);
  EXPECT_EQ(nurTon[0].spur, 2u);
}

TEST(MatroskaBloecke, BereichsgrenzenUndLeereStrecke) {
  auto cl = el(0x1F43B675, verbinde({uint(0xE7, 10), sb(1, 0, 0x80, B(10, 1)), sb(1, 1, 0, B(10, 2))}));
  auto f = mitClustern(cl);
  Zaehlquelle q{Bytes(f.bytes)};
  const auto start = *f.d.ersterCluster();
  EXPECT_TRUE(f.d.bloecke(q, start, start).empty());
  EXPECT_TRUE(f.d.bloecke(q, f.d.segmentEnde()).empty());
  // The counting source proves that an empty range is recognised before the first read, not merely
  // that it gives no blocks.
  EXPECT_TRUE(q.lesungen().empty());
  // `bis` inside the first SimpleBlock: its header starts before, so it comes whole; the next does not.
  const std::uint64_t ersterBlock = start + 12 + uint(0xE7, 10).size();
  auto b = f.d.bloecke(q, start, ersterBlock + 3);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].daten.size(), 10u);
  EXPECT_EQ(b[0].zeit, 10000000u);
}

TEST(MatroskaBloecke, ClusterUnbekannterLaengeGefolgtVonCluster) {
  // The first Cluster has no length of its own and ends where the next one's ID appears. Its
  // successor must bring a new base time, hence 1 ms and 2 ms for two blocks with the same
  // relative time 0.
  auto c1 = verbinde({unbekannt(0x1F43B675), uint(0xE7, 1), sb(1, 0, 0x80, {1})});
  auto c2 = el(0x1F43B675, verbinde({uint(0xE7, 2), sb(1, 0, 0x80, {2})}));
  auto b = mitClustern(verbinde({c1, c2})).bloecke();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].zeit, 1000000u);
  EXPECT_EQ(b[1].zeit, 2000000u);
}

TEST(MatroskaBloecke, ElementUnbekannterLaengeImCluster) {
  // A group without a length leaves no way to tell where the next element starts, so the reader
  // reports an error.
  auto cl = el(0x1F43B675, verbinde({uint(0xE7, 1), unbekannt(0xA0)}));
  try {
    mitClustern(cl).bloecke();
    FAIL();
  } catch (const EBML::Fehler& f) {
    EXPECT_EQ(std::string(f.what()), "Element unbekannter Länge im Cluster");
  }
}

std::vector<std::size_t> groessen(const std::vector<MatroskaBlock>& b) {
  std::vector<std::size_t> r;
  for (const auto& x : b) r.push_back(x.daten.size());
  return r;
}

TEST(MatroskaBloecke, Lacing) {
  // An empty map means no track has a stripped prefix, so the sizes found below are exactly those
  // of the lace.
  std::map<std::uint64_t, Bytes> keinAbzug;
  auto zerlege = [&](const B& inhalt) {
    return MatroskaDatei::zerlege(bytes(inhalt), 0, 1000000, true, keinAbzug, std::nullopt);
  };
  // Xiph: count 2, sizes 255 255 10 and 7, 1000 bytes of data.
  EXPECT_EQ(groessen(zerlege(blockInhalt(1, 0, 0x02, verbinde({B{2, 255, 255, 10, 7}, B(1000, 9)})))),
            (std::vector<std::size_t>{520, 7, 473}));
  // Fixed: count 2, 10 bytes.
  EXPECT_EQ(groessen(zerlege(blockInhalt(1, 0, 0x04, verbinde({B{2}, B(10, 9)})))),
            (std::vector<std::size_t>{3, 3, 4}));
  // EBML: count 2, first 1, difference +1.
  EXPECT_EQ(groessen(zerlege(blockInhalt(1, 0, 0x06, verbinde({B{2, 0x81, 0xC0}, B(10, 9)})))),
            (std::vector<std::size_t>{1, 2, 7}));
  // The same difference coding with two bytes: 0x83 is 3, and 0x5FFF holds 8191, less the two-byte
  // bias of 8191 gives 0. The second frame is 3 bytes again and the last takes the other 4.
  EXPECT_EQ(groessen(zerlege(blockInhalt(1, 0, 0x06, verbinde({B{2, 0x83, 0x5F, 0xFF}, B(10, 9)})))),
            (std::vector<std::size_t>{3, 3, 4}));
  // A count byte of 0 means one frame. No sizes follow, and it takes all 10 bytes.
  EXPECT_EQ(groessen(zerlege(blockInhalt(1, 0, 0x06, verbinde({B{0}, B(10, 9)})))),
            (std::vector<std::size_t>{10}));
  // A negative EBML-laced size stops the cutting there.
  EXPECT_EQ(groessen(zerlege(blockInhalt(1, 0, 0x06, verbinde({B{2, 0x82, 0x80}, B(10, 9)})))),
            (std::vector<std::size_t>{2}));
  // Sizes beyond the data: no frames.
  EXPECT_TRUE(zerlege(blockInhalt(1, 0, 0x02, verbinde({B{1, 200}, B(10, 9)}))).empty());
  // A block ending right before the lace count, or too short for the header.
  EXPECT_TRUE(zerlege(blockInhalt(1, 0, 0x02, {})).empty());
  // A block's head needs at least four bytes: track number, two for the time, and the flags. The
  // cases below have a track number without a valid length marker and a first lace size without
  // one.
  EXPECT_TRUE(zerlege(B{0x81, 0}).empty());
  EXPECT_TRUE(zerlege(B{0x00, 0, 0, 0}).empty());
  EXPECT_TRUE(zerlege(blockInhalt(1, 0, 0x06, B{2, 0x00})).empty());
}

TEST(MatroskaBloecke, LacingImDateiweg) {
  // The first lace announces a frame of 250 bytes with 10 in the block. It is skipped without an
  // exception, and the reading goes on with the next block.
  auto cl = el(0x1F43B675, verbinde({uint(0xE7, 0), sb(2, 0, 0x82, verbinde({B{1, 250}, B(10, 9)})),
                                     sb(2, 5, 0x84, verbinde({B{2}, B(10, 9)}))}));
  auto b = mitClustern(cl).bloecke();
  EXPECT_EQ(groessen(b), (std::vector<std::size_t>{3, 3, 4}));  // the broken first block adds nothing
  EXPECT_EQ(b[0].zeit, 5000000u);
  EXPECT_TRUE(b[0].schluesselbild);
}

TEST(MatroskaBloecke, Kopfabzug) {
  auto spuren =
      verbinde({spurEintrag(1, 1, "V_MPEG4/ISO/AVC", kompression({uint(0x4254, 3), el(0x4255, {0, 0, 1})})),
                spurEintrag(2, 2, "A_AC3")});
  // The second block laces two frames of one byte each. The prefix goes in front of both after
  // cutting, not once in front of the block. Track 2 has no prefix and keeps its single byte.
  auto cl = el(0x1F43B675, verbinde({uint(0xE7, 0), sb(1, 0, 0x80, {0x65, 1}),
                                     sb(1, 0, 0x04, verbinde({B{1}, B{7, 8}})), sb(2, 0, 0x80, {5})}));
  auto b = mitClustern(cl, spuren).bloecke();
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0].daten, (Bytes{0, 0, 1, 0x65, 1}));
  EXPECT_EQ(b[1].daten, (Bytes{0, 0, 1, 7}));
  EXPECT_EQ(b[2].daten, (Bytes{0, 0, 1, 8}));
  EXPECT_EQ(b[3].daten, (Bytes{5}));
}

TEST(MatroskaBloecke, UeberlaufendeZeitenSaettigen) {
  // The cluster time times the scale, and likewise the duration, exceeds 64 bits. Wrapping around
  // would place the block at some small, plausible time; stopping at the largest value keeps it at
  // the end.
  auto cl = el(0x1F43B675,
               verbinde({uint(0xE7, UINT64_MAX), sb(1, 100, 0x80, {1}),
                         el(0xA0, verbinde({el(0xA1, blockInhalt(1, 0, 0, {2})), uint(0x9B, UINT64_MAX)}))}));
  auto b = mitClustern(cl).bloecke();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].zeit, UINT64_MAX);
  EXPECT_EQ(b[1].dauer, UINT64_MAX);
}

TEST(MatroskaBloecke, AbgeschnitteneDateiLiefertNurGanzeBloecke) {
  auto cl = el(0x1F43B675, verbinde({uint(0xE7, 0), sb(1, 0, 0x80, B(100, 1)), sb(1, 1, 0, B(100, 2))}));
  auto f = mitClustern(cl);
  // Shortened after opening, so the reader still works with the old Segment end while the source
  // is 50 bytes shorter. The cut halves the second block's data, and that block is left out
  // entirely.
  f.bytes.resize(f.bytes.size() - 50);
  auto b = f.bloecke();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].daten.size(), 100u);
}

}  // namespace
}  // namespace mavo::remux

namespace mavo::remux {
namespace {

using namespace test;

TEST(MatroskaKinder, BrichtBeiUnbekannterLaengeAbUndKapptDasLetzte) {
  // The child after the one of unknown length is lost too, since its start cannot be found. What
  // came before is kept, and no exception is thrown.
  auto k = MatroskaDatei::kinder(bytes(verbinde({uint(0xD7, 1), unbekannt(0x83), uint(0x86, 2)})));
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k[0].kennung, 0xD7u);
  // The last child claims 10 bytes and has 3; it is returned with those 3.
  auto kurz = verbinde({uint(0xD7, 1), kennung(0x86), groesse(10), B{1, 2, 3}});
  auto k2 = MatroskaDatei::kinder(bytes(kurz));
  ASSERT_EQ(k2.size(), 2u);
  EXPECT_EQ(k2[1].inhalt, (Bytes{1, 2, 3}));
  // An ID that cannot be read at the very start gives an empty list, as does empty input.
  EXPECT_TRUE(MatroskaDatei::kinder(bytes(B{0x00, 0x81})).empty());
  EXPECT_TRUE(MatroskaDatei::kinder(Bytes{}).empty());
}

TEST(MatroskaKopf, LeereCuesLassenDenSeekHeadVersuchen) {
  auto spuren = tracks(spurEintrag(1, 1, "V_VP9"));
  auto leer = el(0x1C53BB6B, el(0xBB, uint(0xB3, 1)));  // a CuePoint without a position
  auto clusterEl = el(0x1F43B675, uint(0xE7, 0));
  auto seekHead = [](std::uint64_t pos) {
    return el(0x114D9B74, el(0x4DBB, verbinde({el(0x53AB, kennung(0x1C53BB6B)), uint8(0x53AC, pos)})));
  };
  // The empty Cues stand between Tracks and Cluster and have to be counted in as well; otherwise
  // the SeekHead would point beside the real Cues.
  const std::uint64_t clusterPos = seekHead(0).size() + spuren.size() + leer.size();
  const std::uint64_t cuesPos = clusterPos + clusterEl.size();
  auto cuesEl = el(0x1C53BB6B, el(0xBB, verbinde({uint(0xB3, 7), el(0xB7, uint(0xF1, clusterPos))})));
  auto b =
      verbinde({kopfEBML(), el(0x18538067, verbinde({seekHead(cuesPos), spuren, leer, clusterEl, cuesEl}))});
  SpeicherQuelle q{Bytes(b)};
  auto d = MatroskaDatei::lies(q);
  ASSERT_EQ(d.sprungmarken.size(), 1u);
  // The time 7 belongs to the Cues behind the Cluster. Cues that were found but gave no usable
  // point must not end the search.
  EXPECT_EQ(d.sprungmarken[0].zeit, 7000000u);
}

TEST(MatroskaBloecke, RiesigerBlockIstEinFehlerKeinRiesigesLesen) {
  // A 1 TiB source whose Cluster holds a SimpleBlock claiming 1 GiB: refused before anything is allocated.
  auto kopf = verbinde(
      {kopfEBML(), el(0x18538067, verbinde({tracks(spurEintrag(1, 1, "V_VP9")), kennung(0x1F43B675), B{0xFF},
                                            uint(0xE7, 0), kennung(0xA3), groesse(1ull << 30)}))});
  class Gross : public Datenquelle {
   public:
    explicit Gross(B kopf) : kopf_(std::move(kopf)) {}
    // The claimed size keeps the check against the end of the file from catching the block first.
    std::uint64_t groesse() const override { return 1ull << 40; }
    Bytes lies(std::uint64_t von, std::uint64_t laenge) const override {
      // Limits a single read to 1 MiB, so that the test itself does not ask for huge amounts of
      // memory whatever length is requested.
      return SpeicherQuelle(Bytes(kopf_)).lies(von, std::min<std::uint64_t>(laenge, 1 << 20));
    }
    B kopf_;
  };
  Gross q(kopf);
  auto d = MatroskaDatei::lies(q);
  ASSERT_TRUE(d.ersterCluster());
  try {
    d.bloecke(q, *d.ersterCluster());
    FAIL();
  } catch (const EBML::Fehler& f) {
    // Only the beginning of the message is compared; the position after it is left open.
    EXPECT_EQ(std::string(f.what()).rfind("Element zu groß an Position ", 0), 0u) << f.what();
  }
}

TEST(MatroskaBloecke, GleichzeitigAufEinerQuelle) {
  B cluster;
  // Eight Clusters of 50 blocks make 400 blocks, the count that each thread has to reach on its
  // own.
  for (int c = 0; c < 8; ++c) {
    B inhalt = uint(0xE7, static_cast<std::uint64_t>(c) * 100);
    for (int i = 0; i < 50; ++i)
      inhalt = verbinde({inhalt, el(0xA3, blockInhalt(1, static_cast<std::int16_t>(i), 0x80,
                                                      B(1000, static_cast<std::uint8_t>(i))))});
    cluster = verbinde({cluster, el(0x1F43B675, inhalt)});
  }
  auto b = verbinde({kopfEBML(), el(0x18538067, verbinde({tracks(spurEintrag(1, 1, "V_VP9")), cluster}))});
  SpeicherQuelle q{Bytes(b)};
  const auto d = MatroskaDatei::lies(q);
  // Sized before the threads start and not changed afterwards, so each thread can write its own
  // slot without a lock. The reader is const and shared, as is the source.
  std::vector<std::size_t> anzahl(8);
  std::vector<std::thread> faeden;
  for (std::size_t t = 0; t < anzahl.size(); ++t)
    faeden.emplace_back([&, t] { anzahl[t] = d.bloecke(q, *d.ersterCluster()).size(); });
  // The counts may be read only after all threads have been joined.
  for (auto& f : faeden) f.join();
  for (auto n : anzahl) EXPECT_EQ(n, 400u);
}

}  // namespace
}  // namespace mavo::remux
