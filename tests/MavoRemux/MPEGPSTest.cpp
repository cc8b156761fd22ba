// The MPEG program stream reader on hand-built streams: pack and PES parsing, picture cutting, opening
// errors, tracks, duration, cue points and the timing of pictures and audio frames.
#include <gtest/gtest.h>

#include "MavoRemux/MPEGPS.hpp"
#include "RIFFBau.hpp"
#include "Zaehlquelle.hpp"

namespace mavo::remux {
namespace {

using test::Zaehlquelle;
using test::riff::an;
using test::riff::B;
using test::riff::verbinde;

B pack2(std::uint8_t fuellung = 0) {
  B p{0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, static_cast<std::uint8_t>(0xF8 | fuellung)};
  p.resize(p.size() + fuellung, 0xFF);
  return p;
}
B pack1() {
  return {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1};
}

B zeit(std::int64_t pts, std::uint8_t marke = 0x21) {
  return {static_cast<std::uint8_t>(marke | ((pts >> 29) & 0x0E)), static_cast<std::uint8_t>(pts >> 22),
          static_cast<std::uint8_t>(((pts >> 14) & 0xFE) | 1), static_cast<std::uint8_t>(pts >> 7),
          static_cast<std::uint8_t>(((pts << 1) & 0xFE) | 1)};
}

// An MPEG-2 PES packet.
B pes(std::uint8_t id, std::optional<std::int64_t> pts, const B& nutzlast) {
  B kopf{0x81, static_cast<std::uint8_t>(pts ? 0x80 : 0), static_cast<std::uint8_t>(pts ? 5 : 0)};
  if (pts) an(kopf, zeit(*pts));
  const std::size_t laenge = kopf.size() + nutzlast.size();
  return verbinde({{0, 0, 1, id, static_cast<std::uint8_t>(laenge >> 8), static_cast<std::uint8_t>(laenge)},
                   kopf,
                   nutzlast});
}

B sequenz(unsigned breite, unsigned hoehe, std::uint8_t code, bool mpeg2 = true) {
  B s{0,
      0,
      1,
      0xB3,
      static_cast<std::uint8_t>(breite >> 4),
      static_cast<std::uint8_t>(((breite & 0xF) << 4) | (hoehe >> 8)),
      static_cast<std::uint8_t>(hoehe),
      static_cast<std::uint8_t>(0x20 | code),
      0xFF,
      0xFF,
      0xE0,
      0};
  if (mpeg2) an(s, {0, 0, 1, 0xB5, 0x14, 0x8A, 0, 1, 0, 0});
  return s;
}
B gop() {
  return {0, 0, 1, 0xB8, 0, 8, 0, 0};
}
B bild(int art, std::size_t laenge, int tr = 0) {
  B b{0,
      0,
      1,
      0,
      static_cast<std::uint8_t>(tr >> 2),
      static_cast<std::uint8_t>((tr & 3) << 6 | art << 3),
      0xFF,
      0xF8};
  b.resize(laenge, 0x11);
  return b;
}

B mp2Rahmen(std::uint8_t b1 = 0xFD, std::uint8_t b2 = 0xC4, std::size_t laenge = 768) {
  B r{0xFF, b1, b2, 0x00};
  r.resize(laenge, 0x33);
  return r;
}

// A video payload: sequence header, GOP, an I picture and a P picture, then a sequence end closing the P.
B videoNutzlast(std::uint8_t code = 3) {
  return verbinde({sequenz(720, 576, code), gop(), bild(1, 200), bild(2, 100), {0, 0, 1, 0xB7}});
}

MPEGPSDatei oeffne(const B& d) {
  return test::riff::oeffneAus<MPEGPSDatei>(d);
}

std::string fehlerVon(const B& d) {
  return test::riff::fehlerBeimOeffnen<MPEGPSDatei>(d);
}

TEST(MPEGPS, PaketeUndPackkoepfe) {
  // MPEG-1 pack and packet (stuffing, STD buffer, PTS), MPEG-2 pack with stuffing, private stream
  // sub-streams, junk in between.
  B mpeg1Paket = verbinde({{0, 0, 1, 0xC0, 0, 14, 0xFF, 0xFF, 0x40, 0x20}, zeit(1234), {1, 2, 3, 4, 5}});
  B daten = verbinde({pack1(),
                      mpeg1Paket,
                      {9, 9, 9},
                      pack2(3),
                      pes(0xBD, 5000, {0x80, 1, 0, 1, 0xAA, 0xBB}),
                      pes(0xBD, std::nullopt, {0x20, 0xCC}),
                      {0, 0, 1, 0xBE, 0, 2, 0, 0},
                      pes(0xE0, 7, {0xDD}),
                      {0, 0, 1, 0xB9},
                      pes(0xE0, 8, {0xEE})});
  auto p = PS::pakete(Bytes(std::move(daten)), 0);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].strom, 0xC0u);
  EXPECT_EQ(p[0].pts, 1234);
  EXPECT_EQ(p[0].nutzlast, Bytes({1, 2, 3, 4, 5}));
  EXPECT_EQ(p[1].strom, 0x180u);
  EXPECT_EQ(p[1].nutzlast, Bytes({0xAA, 0xBB}));
  EXPECT_EQ(p[2].strom, 0x120u);
  EXPECT_EQ(p[2].nutzlast, Bytes({0xCC}));
  EXPECT_EQ(p[3].pts, 7);  // the program end stops the walk
  EXPECT_EQ(PS::zeitstempel(zeit((1ll << 33) - 1), 0), (1ll << 33) - 1);
}

TEST(MPEGPS, AbgeschnittenePakete) {
  B voll = pes(0xE0, 90000, B(100, 7));
  B kurz(voll.begin(), voll.end() - 40);
  auto p = PS::pakete(Bytes(B(kurz)), 0);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].nutzlast.size(), 60u);
  // Length 0 steps over the head only; header data longer than the packet gives nothing.
  EXPECT_TRUE(PS::pakete(Bytes(B{0, 0, 1, 0xE0, 0, 0, 0x81, 0x80, 5}), 0).empty());
  EXPECT_TRUE(PS::pakete(Bytes(B{0, 0, 1, 0xE0, 0, 4, 0x81, 0x80, 200, 1}), 0).empty());
}

TEST(MPEGPS, Bilder) {
  B b = verbinde({sequenz(720, 576, 3, false), gop(), bild(1, 480), bild(2, 400), bild(3, 300)});
  ASSERT_EQ(b.size(), 1200u);
  auto r = PS::bilder(b);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], (PS::Bildbereich{0, 500, 20, true}));
  EXPECT_EQ(r[1], (PS::Bildbereich{500, 900, 500, false}));
  // At the end of the stream the open picture is whole.
  auto amEnde = PS::bilder(b, true);
  ASSERT_EQ(amEnde.size(), 3u);
  EXPECT_EQ(amEnde[2], (PS::Bildbereich{900, 1200, 900, false}));
  EXPECT_TRUE(PS::hatSequenzerweiterung(sequenz(1, 1, 3, true)));
  EXPECT_FALSE(PS::hatSequenzerweiterung(sequenz(1, 1, 3, false)));
  EXPECT_FALSE(PS::hatSequenzerweiterung(B{0, 0, 1, 0xB5, 0x24, 0, 0, 1, 0xB5}));
}

TEST(MPEGPS, OeffnenFehler) {
  EXPECT_EQ(fehlerVon(verbinde({pack2(), B(50, 0)})), "Kein MPEG-Programmstrom");  // 64 bytes
  EXPECT_EQ(fehlerVon(verbinde({B(64, 0), pack2(), pes(0xE0, 90000, videoNutzlast())})),
            "Kein MPEG-Programmstrom");
  EXPECT_EQ(fehlerVon(verbinde({pack2(), pes(0xE0, std::nullopt, videoNutzlast())})),
            "Kein Bild im Programmstrom");
  EXPECT_EQ(fehlerVon(verbinde({pack2(), pes(0xE0, 9000, bild(1, 100))})), "Kein Bild im Programmstrom");
  EXPECT_EQ(fehlerVon(verbinde({pack2(), pes(0xE0, 9000, sequenz(0, 576, 3)), B(64, 0)})),
            "Kein Bild im Programmstrom");
}

TEST(MPEGPS, OeffnenSpurenDauerSprungmarken) {
  B ac3{0x0B, 0x77, 0, 0, 0x04, 0x40, 0xE1, 0x80};  // 48 kHz, 96 words, bsid 8, acmod 7 (3/2), LFE on
  ac3.resize(192, 0);
  B datei =
      verbinde({B(10, 0x47), pack2(), pes(0xE0, 90000, videoNutzlast(4)), pack2(),
                pes(0xC0, 90000, verbinde({mp2Rahmen(), mp2Rahmen()})), pack2(),
                pes(0xC1, 90000, verbinde({mp2Rahmen(0xFF, 0xC4, 384), mp2Rahmen(0xFF, 0xC4, 384)})), pack2(),
                pes(0xBD, 90000, verbinde({{0x80, 1, 0, 1}, ac3})), pack2(), pes(0xE0, 990000, bild(2, 50))});
  auto d = oeffne(datei);
  EXPECT_EQ(d.inhaltAnfang, 10u);
  EXPECT_EQ(d.inhaltEnde, datei.size());
  EXPECT_EQ(d.nullpunkt, 90000);
  EXPECT_EQ(d.bildtakt, 33366667u);
  ASSERT_EQ(d.spuren.size(), 4u);
  EXPECT_EQ(d.spuren[0].nummer, 0xE0u);
  EXPECT_EQ(d.spuren[0].breite, 720);
  EXPECT_EQ(d.spuren[0].hoehe, 576);
  EXPECT_EQ(d.spuren[0].standarddauer, 33366667u);
  EXPECT_EQ(d.spuren[0].codecPrivate.size(), 40u);
  EXPECT_EQ(d.spuren[0].bildcodec(), model::VideoCodec::mpeg2);
  EXPECT_EQ(d.spuren[1].codecID, "A_MPEG/L2");
  EXPECT_EQ(d.spuren[1].abtastrate, 48000.0);
  EXPECT_EQ(d.spuren[1].kanaele, 2);
  EXPECT_TRUE(d.spuren[1].standard);
  EXPECT_EQ(d.spuren[2].codecID, "A_MPEG/L2");  // layer I counts as layer II
  EXPECT_FALSE(d.spuren[2].standard);
  EXPECT_EQ(d.spuren[3].nummer, 0x180u);
  EXPECT_EQ(d.spuren[3].codecID, "A_AC3");
  EXPECT_EQ(d.spuren[3].abtastrate, 48000.0);
  EXPECT_EQ(d.spuren[3].kanaele, 6);
  EXPECT_EQ(d.dauer, 10000000000u + 33366667u);
  ASSERT_EQ(d.sprungmarken.size(), 1u);
  EXPECT_EQ(d.sprungmarken[0], (Sprungmarke{0, 10}));
}

TEST(MPEGPS, Probenschritt) {
  EXPECT_EQ(MPEGPSDatei::probenschritt(100ull << 20, 100000000000ull), 16777216u);
  EXPECT_EQ(MPEGPSDatei::probenschritt(100ull << 20, 0), 34952533u);
  EXPECT_EQ(MPEGPSDatei::probenschritt(1000, ~0ull), 1048576u);
}

// A program stream value set up by hand around a stream of bytes.
MPEGPSDatei handgemacht(std::uint64_t ende, std::vector<Spur> spuren) {
  MPEGPSDatei d;
  d.spuren = std::move(spuren);
  d.nullpunkt = 90000;
  d.bildtakt = 40000000;
  d.inhaltAnfang = 0;
  d.inhaltEnde = ende;
  return d;
}

Spur videoSpur() {
  Spur s;
  s.nummer = 0xE0;
  s.art = Spur::Art::bild;
  s.codecID = "V_MS/VFW/FOURCC";
  return s;
}
Spur mp2Spur() {
  Spur s;
  s.nummer = 0xC0;
  s.art = Spur::Art::ton;
  s.codecID = "A_MPEG/L2";
  s.abtastrate = 48000;
  return s;
}

TEST(MPEGPS, BildzeitenAusMarken) {
  B video = verbinde({sequenz(720, 576, 3, false), gop(), bild(1, 480), bild(2, 400), bild(3, 300)});
  B strom = verbinde({pack2(), pes(0xE0, 93600, video)});
  Zaehlquelle q{Bytes(B(strom))};
  auto d = handgemacht(strom.size(), {videoSpur()});
  // One packet per picture: a range that ends inside the second packet gives the pictures that begin in it
  // whole (the second is read past the range's end), the third not.
  B erstesPaket = pes(0xE0, 93600, verbinde({sequenz(720, 576, 3, false), gop(), bild(1, 480)}));
  B einzeln = verbinde(
      {pack2(), erstesPaket, pes(0xE0, std::nullopt, bild(2, 400)), pes(0xE0, std::nullopt, bild(3, 300))});
  SpeicherQuelle e{Bytes(B(einzeln))};
  auto bl =
      handgemacht(einzeln.size(), {videoSpur()}).bloecke(e, 0, pack2().size() + erstesPaket.size() + 20);
  ASSERT_EQ(bl.size(), 2u);
  EXPECT_EQ(bl[0].zeit, 40000000u);
  EXPECT_TRUE(bl[0].schluesselbild);
  EXPECT_EQ(bl[0].daten.size(), 500u);
  EXPECT_EQ(bl[1].zeit, 80000000u);
  EXPECT_EQ(bl[1].daten.size(), 400u);
  EXPECT_FALSE(bl[1].schluesselbild);
  // A mark before the origin gives no time: with none known yet, no block.
  B frueh = verbinde({pack2(), pes(0xE0, 1000, video)});
  SpeicherQuelle f{Bytes(B(frueh))};
  EXPECT_TRUE(handgemacht(frueh.size(), {videoSpur()}).bloecke(f, 0).empty());
  // Without a pack header nothing is read out; nurSpuren filters; an empty range reads nothing.
  B ohnePack = pes(0xE0, 93600, video);
  SpeicherQuelle o{Bytes(B(ohnePack))};
  EXPECT_TRUE(handgemacht(ohnePack.size(), {videoSpur()}).bloecke(o, 0).empty());
  EXPECT_TRUE(d.bloecke(q, 0, std::nullopt, Spurnummern{}).empty());
  const auto vorher = q.lesungen().size();
  EXPECT_TRUE(d.bloecke(q, d.inhaltEnde).empty());
  EXPECT_EQ(q.lesungen().size(), vorher);
  // Up to the end of the file the last picture is whole and timed on from the one before.
  auto ganz = handgemacht(strom.size(), {videoSpur()}).bloecke(q, 0);
  ASSERT_EQ(ganz.size(), 3u);
  EXPECT_EQ(ganz[2].zeit, 120000000u);
  EXPECT_EQ(ganz[2].daten.size(), 300u);
}

// I and P pictures only, one frame (3,600 ticks) apart from 40 ms on, in small packets shared by several
// pictures, as a multiplexer writes them: a time stamp belongs to the first picture that begins in its
// packet, and a picture begins with the sequence and GOP headers in front of it. The key picture's time that
// the plan is made of is the block reader's.
TEST(MPEGPS, GeteiltePaketeUndSchluesselbilder) {
  const B kopf = verbinde({sequenz(720, 576, 3), gop()});
  auto pts = [](int bildnummer) { return 93600 + 3600 * bildnummer; };
  struct Fall {
    const char* name;
    std::vector<B> packs;          // each a pack header and one video packet
    std::size_t schluesselPack;    // the pack the key picture is probed from
    std::uint64_t schluesselZeit;  // ms
    std::size_t bilder;
  };
  const std::vector<Fall> faelle{
      // The headers of picture 3 close the packet whose time stamp picture 2 took; the next packet's stamp
      // belongs to picture 4, which begins in it, not to picture 3, whose picture start code lies there.
      {"Kopf im Paket davor",
       {pes(0xE0, pts(0), verbinde({kopf, bild(1, 300), bild(2, 200, 1)})),
        pes(0xE0, pts(2), verbinde({bild(2, 200, 2), kopf})),
        pes(0xE0, pts(4), verbinde({bild(1, 300), kopf, bild(1, 300), bild(2, 200, 1)}))},
       1,
       160,
       6},
      // Picture 4 and its group begin in the packet of pictures 2 and 3, which took its time stamp; its group
      // ends in it: it is shown a frame after picture 3, not at that packet's stamp.
      {"Gruppe ohne Zeitstempel",
       {pes(0xE0, pts(0), verbinde({kopf, bild(1, 300), bild(2, 200, 1)})),
        pes(0xE0, pts(2), verbinde({bild(2, 200, 2), bild(2, 200, 3), kopf, bild(1, 300)})),
        pes(0xE0, pts(5), verbinde({kopf, bild(1, 300), bild(2, 200, 1)}))},
       1,
       200,
       7},
      // The sequence header start code of picture 3 is cut by the packet boundary: its first two bytes end
      // the packet before, so picture 3 began there, and the next packet's stamp belongs to picture 4. Read
      // from that packet's pack, picture 3 is the range before's, and the key picture is picture 6.
      {"Startcode über die Paketgrenze",
       {pes(0xE0, pts(0), verbinde({kopf, bild(1, 300), bild(2, 200, 1), bild(2, 200, 2), B{0, 0}})),
        pes(0xE0, pts(4),
            verbinde({B(kopf.begin() + 2, kopf.end()), bild(1, 300), bild(2, 200, 1), bild(2, 200, 2), kopf,
                      bild(1, 300)})),
        pes(0xE0, pts(7), verbinde({bild(2, 200, 1), kopf, bild(1, 300)}))},
       1,
       280,
       9},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    B strom;
    std::vector<std::uint64_t> packAb;
    for (const auto& p : f.packs) {
      packAb.push_back(strom.size());
      an(strom, verbinde({pack2(), p}));
    }
    SpeicherQuelle q{Bytes(B(strom))};
    auto d = handgemacht(strom.size(), {videoSpur()});
    const auto bl = d.bloecke(q, 0);
    ASSERT_EQ(bl.size(), f.bilder);
    for (std::size_t i = 0; i < bl.size(); ++i) EXPECT_EQ(bl[i].zeit, 40000000u * (i + 1)) << i;
    const auto m = d.schluesselbild(q, packAb[f.schluesselPack], 1 << 20);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->clusterPosition, packAb[f.schluesselPack]);
    EXPECT_EQ(m->zeit, f.schluesselZeit * 1000000);
    // Read from there, the first key picture has that time.
    const auto ab = d.bloecke(q, m->clusterPosition);
    const auto k =
        std::find_if(ab.begin(), ab.end(), [](const MatroskaBlock& b) { return b.schluesselbild; });
    ASSERT_NE(k, ab.end());
    EXPECT_EQ(k->zeit, m->zeit);
    // The range before and the range from there give every picture once, with its time.
    auto teile = d.bloecke(q, 0, m->clusterPosition);
    teile.insert(teile.end(), ab.begin(), ab.end());
    ASSERT_EQ(teile.size(), bl.size());
    for (std::size_t i = 0; i < bl.size(); ++i) {
      EXPECT_EQ(teile[i].zeit, bl[i].zeit) << i;
      EXPECT_EQ(teile[i].daten, bl[i].daten) << i;
    }
  }
}

TEST(MPEGPS, TonzeitenAusMarken) {
  // Frames of 768 bytes; the first mark lies at offset 1000 of the joined payloads, 500 ms after the origin.
  B rahmen;
  for (int i = 0; i < 4; ++i) an(rahmen, mp2Rahmen());
  B erster(rahmen.begin(), rahmen.begin() + 1000), rest(rahmen.begin() + 1000, rahmen.end());
  B strom = verbinde({pack2(), pes(0xC0, std::nullopt, erster), pes(0xC0, 90000 + 45000, rest)});
  SpeicherQuelle q{Bytes(B(strom))};
  auto bl = handgemacht(strom.size(), {videoSpur(), mp2Spur()}).bloecke(q, 0);
  // The time stamp belongs to the first frame that begins in its packet (the third, at 1536); the two
  // before it count back from it.
  ASSERT_EQ(bl.size(), 4u);
  EXPECT_EQ(bl[0].zeit, 452000000u);
  EXPECT_EQ(bl[1].zeit, 476000000u);
  EXPECT_EQ(bl[2].zeit, 500000000u);
  EXPECT_EQ(bl[3].zeit, 524000000u);

  // The first frame that begins in a packet takes its time stamp, wherever in the packet it begins.
  for (std::size_t versatz : {3u, 4u, 700u}) {
    B drei = verbinde({mp2Rahmen(), mp2Rahmen(), mp2Rahmen()});
    const auto schnitt = static_cast<std::ptrdiff_t>(768 - versatz);
    B s = verbinde({pack2(), pes(0xC0, 90000, B(drei.begin(), drei.begin() + schnitt)),
                    pes(0xC0, 90000 + 900000, B(drei.begin() + schnitt, drei.end()))});
    SpeicherQuelle qs{Bytes(B(s))};
    auto b = handgemacht(s.size(), {mp2Spur()}).bloecke(qs, 0);
    ASSERT_EQ(b.size(), 3u) << versatz;
    EXPECT_EQ(b[0].zeit, 0u);
    EXPECT_EQ(b[1].zeit, 10000000000u) << versatz;
  }
}

TEST(MPEGPS, BeschaedigteStroemeStuerzenNicht) {
  B heil = verbinde({pack2(), pes(0xE0, 90000, videoNutzlast()), pack2(),
                     pes(0xC0, 90000, verbinde({mp2Rahmen(), mp2Rahmen()})), pack1(),
                     pes(0xE0, 93600, bild(2, 50))});
  for (std::size_t o = 0; o < heil.size(); o += 7) {
    for (std::uint8_t w : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{0xFF}, std::uint8_t{0xBA}}) {
      B kaputt = heil;
      kaputt[o] = w;
      SpeicherQuelle q{Bytes(std::move(kaputt))};
      try {
        auto d = MPEGPSDatei::lies(q);
        for (const auto& m : d.sprungmarken) (void)d.bloecke(q, m.clusterPosition);
      } catch (const EBML::Fehler&) {
      }
    }
  }
}

}  // namespace
}  // namespace mavo::remux
