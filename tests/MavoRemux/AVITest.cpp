// The AVI reader on hand-built files: header list, idx1 forms, OpenDML indexes, times, blocks, damage.
#include <gtest/gtest.h>

#include "MavoRemux/AVI.hpp"
#include "RIFFBau.hpp"
#include "Zaehlquelle.hpp"

namespace mavo::remux {
namespace {

using namespace test::riff;
using test::Zaehlquelle;

AVIDatei oeffne(const B& d) {
  return test::riff::oeffneAus<AVIDatei>(d);
}

std::string fehlerVon(const B& d) {
  return test::riff::fehlerBeimOeffnen<AVIDatei>(d);
}

B videoStrl(std::uint32_t skala = 1, std::uint32_t rate = 25, std::uint32_t start = 0,
            std::uint32_t laenge = 10, const std::string& fourcc = "XVID", std::int32_t hoehe = 240) {
  return liste("strl", {strh("vids", skala, rate, start, laenge), bih(320, hoehe, fourcc)});
}
B mp3Strl() {
  return liste("strl", {strh("auds", 1152, 44100, 0, 0, 0), wfx(0x55, 2, 44100, 1)});
}

B vop(std::uint8_t art, std::size_t laenge = 16) {
  B b{0, 0, 1, 0xB6, static_cast<std::uint8_t>(art << 6)};
  b.resize(laenge, 0x55);
  return b;
}

TEST(AVI, KeineAVIDatei) {
  EXPECT_EQ(fehlerVon(B(7, 0)), "Keine AVI-Datei");
  EXPECT_EQ(fehlerVon(verbinde({text("RIFX"), le(4, 4), text("AVI ")})), "Keine AVI-Datei");
  EXPECT_EQ(fehlerVon(verbinde({text("RIFF"), le(4, 4), text("WAVE")})), "Keine AVI-Datei");
  EXPECT_EQ(fehlerVon(verbinde({text("RIFF"), le(4, 4), text("AV")})), "Keine AVI-Datei");
}

TEST(AVI, FehlerInDerReihenfolgeDerPruefungen) {
  // No stream list at all, then no movi, then no index.
  EXPECT_EQ(fehlerVon(stueck("RIFF", verbinde({text("AVI "), hdrl({})}))), "Keine Spuren gefunden");
  EXPECT_EQ(fehlerVon(stueck("RIFF", verbinde({text("AVI "), hdrl({videoStrl()})}))), "Kein Inhalt (movi)");
  EXPECT_EQ(fehlerVon(avi(hdrl({videoStrl()}), {{"00dc", vop(0)}}, Index::keiner)), "Kein Index (idx1)");
  // An idx1 whose records are all unusable counts as none.
  EXPECT_EQ(fehlerVon(avi(hdrl({videoStrl()}), {{"JUNK", vop(0)}})), "Kein Index (idx1)");
}

TEST(AVI, SpurenZeitenUndSprungmarken) {
  // Stream 1 has a 40-byte header and is dropped; its chunks stay in the index without time.
  B kurz = liste("strl", {stueck("strh", B(40, 0)), bih(1, 1, "XVID")});
  std::vector<std::uint64_t> pos;
  auto d = [&] {
    SpeicherQuelle q(Bytes(avi(hdrl({videoStrl(), kurz, mp3Strl()}),
                               {{"00dc", vop(0)},
                                {"01dc", vop(0)},
                                {"02wb", B(400, 1)},
                                {"00dc", vop(1), 0},
                                {"00dc", {}, 0x10},
                                {"00dc", vop(0)},
                                {"02wb", B(400, 1)}},
                               Index::relativ, &pos)));
    return AVIDatei::lies(q);
  }();
  ASSERT_EQ(d.spuren.size(), 2u);
  EXPECT_EQ(d.spuren[0].nummer, 0u);
  EXPECT_EQ(d.spuren[0].codecID, "V_MS/VFW/FOURCC");
  EXPECT_EQ(d.spuren[0].breite, 320);
  EXPECT_EQ(d.spuren[0].hoehe, 240);
  EXPECT_EQ(d.spuren[0].standarddauer, 40000000u);
  EXPECT_TRUE(d.spuren[0].standard);
  EXPECT_EQ(d.spuren[1].nummer, 2u);
  EXPECT_EQ(d.spuren[1].codecID, "A_MPEG/L3");
  EXPECT_TRUE(d.spuren[1].standard);
  EXPECT_FALSE(d.takte.contains(1));
  EXPECT_EQ(d.dauer, 400000000u);  // dwLength 10 at 25 fps
  EXPECT_EQ(d.inhaltAnfang, pos[0]);

  ASSERT_EQ(d.eintraege.size(), 7u);
  std::vector<std::uint64_t> zeiten;
  for (const auto& e : d.eintraege) zeiten.push_back(e.zeit);
  // The empty video chunk keeps its frame slot; MP3 advances 1152/44100 s per chunk.
  EXPECT_EQ(zeiten, (std::vector<std::uint64_t>{0, 0, 0, 40000000, 80000000, 120000000, 26122448}));
  EXPECT_EQ(d.eintraege[1].spur, 1u);
  EXPECT_FALSE(d.eintraege[3].schluessel);
  // Cue points: key frames of the first video track that are not empty.
  ASSERT_EQ(d.sprungmarken.size(), 2u);
  EXPECT_EQ(d.sprungmarken[0], (Sprungmarke{0, pos[0]}));
  EXPECT_EQ(d.sprungmarken[1], (Sprungmarke{120000000, pos[5]}));
}

TEST(AVI, BildtaktUndKopfwerte) {
  struct Fall {
    std::uint32_t skala, rate;
    std::optional<std::uint64_t> dauer;
  };
  for (const auto& f : {Fall{1, 25, 40000000}, Fall{1001, 30000, 33366666}, Fall{1, 0, std::nullopt}}) {
    auto d = oeffne(avi(hdrl({videoStrl(f.skala, f.rate)}), {{"00dc", vop(0)}}));
    EXPECT_EQ(d.spuren[0].standarddauer, f.dauer) << f.skala << "/" << f.rate;
    if (f.rate == 0) {
      EXPECT_FALSE(d.dauer);
      EXPECT_TRUE(d.sprungmarken.empty());
    }
  }
  auto umgedreht = oeffne(avi(hdrl({videoStrl(1, 25, 0, 10, "XVID", -480)}), {{"00dc", vop(0)}}));
  EXPECT_EQ(umgedreht.spuren[0].hoehe, 480);
  auto kleinste = oeffne(avi(
      hdrl({videoStrl(1, 25, 0, 10, "XVID", std::numeric_limits<std::int32_t>::min())}), {{"00dc", vop(0)}}));
  EXPECT_EQ(kleinste.spuren[0].hoehe, 2147483648);

  auto text = oeffne(avi(hdrl({videoStrl(), liste("strl", {strh("txts", 1, 1)})}), {{"00dc", vop(0)}}));
  ASSERT_EQ(text.spuren.size(), 2u);
  EXPECT_EQ(text.spuren[1].art, Spur::Art::andere);
  EXPECT_EQ(text.spuren[1].codecID, "V_MS/VFW/txts");
  EXPECT_FALSE(text.spuren[1].standard);

  // dwStart moves the first chunk; the duration uses dwLength alone.
  auto spaet = oeffne(avi(hdrl({videoStrl(1, 25, 2, 10)}), {{"00dc", vop(0)}}));
  EXPECT_EQ(spaet.eintraege[0].zeit, 80000000u);
  EXPECT_EQ(spaet.dauer, 400000000u);
}

TEST(AVI, KonstanteAbtastgroesse) {
  B pcm = liste("strl", {strh("auds", 1, 48000, 0, 0, 4), wfx(1, 2, 48000, 4)});
  auto d =
      oeffne(avi(hdrl({videoStrl(), pcm}),
                 {{"00dc", vop(0)}, {"01wb", B(19200, 0)}, {"01wb", B(19200, 0)}, {"01wb", B(19200, 0)}}));
  std::vector<std::uint64_t> zeiten;
  for (const auto& e : d.eintraege)
    if (e.spur == 1) zeiten.push_back(e.zeit);
  EXPECT_EQ(zeiten, (std::vector<std::uint64_t>{0, 100000000, 200000000}));
}

TEST(AVI, Idx1RelativAbsolutUndUnpassend) {
  std::vector<std::uint64_t> pos;
  const std::vector<Chunk> chunks{{"00dc", vop(0)}, {"00dc", vop(1), 0}};
  for (auto art : {Index::relativ, Index::absolut}) {
    const B datei = avi(hdrl({videoStrl()}), chunks, art, &pos);
    auto d = oeffne(datei);
    ASSERT_EQ(d.eintraege.size(), 2u);
    EXPECT_EQ(d.eintraege[0].position, pos[0]);
    EXPECT_EQ(d.eintraege[1].position, pos[1]);
  }
  // Neither probe matches: the offsets are taken as relative.
  B datei = avi(hdrl({videoStrl()}), chunks, Index::relativ, &pos);
  const std::size_t idx = datei.size() - 32;  // the first record
  datei[idx + 8] = static_cast<std::uint8_t>(datei[idx + 8] + 2);
  auto d = oeffne(datei);
  const std::uint64_t M = pos[0] - 4;
  EXPECT_EQ(d.eintraege[0].position, M + 4 + 2);
}

TEST(AVI, Idx1Filter) {
  auto rec = [](const std::string& id, std::uint8_t flags) {
    return verbinde({text(id), le(flags, 4), le(4, 4), le(16, 4)});
  };
  B idx = verbinde({rec("00dc", 0x11), rec("rec ", 0x10), rec("ix00", 0x10), rec("JUNK", 0x10),
                    rec("01wb", 0x10), rec("0Adc", 0), rec("a1tx", 0), rec("00xx", 0)});
  auto roh = AVIDatei::idx1(Bytes(std::move(idx)));
  ASSERT_EQ(roh.size(), 3u);
  EXPECT_EQ(roh[0], (AVIDatei::RohEintrag{"01wb", 1, 4, 16, true}));
  EXPECT_EQ(roh[1].spur, 10u);
  EXPECT_EQ(roh[2].spur, 101u);
  EXPECT_FALSE(roh[2].schluessel);
}

// An OpenDML file by hand: a super index in the header list, a standard index chunk "ix00" in movi, and an
// idx1 that disagrees with it on key frames (chunk 2 is a key frame only for the standard index).
B openDML(std::vector<std::uint64_t>& pos, bool mitKopf, std::uint64_t superPosition = 0,
          std::uint32_t anzahlSuper = 1) {
  const std::vector<Chunk> chunks{{"00dc", vop(0)}, {"00dc", vop(1), 0}, {"00dc", vop(0), 0}};
  // The index sizes do not depend on the values, so a first pass gives the final positions.
  auto bau = [&](std::uint64_t ixPosition, std::uint64_t basis) {
    B indx = verbinde({le(4, 2), B{0, 0}, le(anzahlSuper, 4), text("00dc"), B(12, 0)});
    for (std::uint32_t i = 0; i < anzahlSuper; ++i)
      an(indx,
         verbinde({le(superPosition ? superPosition : ixPosition, 8), le(mitKopf ? 56 : 48, 4), le(3, 4)}));
    B kopf = hdrl({liste("strl", {strh("vids", 1, 25, 0, 3), bih(320, 240, "XVID"), stueck("indx", indx)})});
    B ix = verbinde({le(2, 2), B{0, 1}, le(3, 4), text("00dc"), le(basis, 8), B(4, 0)});
    for (std::size_t i = 0; i < 3; ++i) {
      const std::uint64_t o = pos.empty() ? 0 : pos[i] + 8 - basis;
      an(ix, verbinde({le(o, 4), le(chunks[i].daten.size() | (i == 1 ? 0x80000000u : 0), 4)}));
    }
    auto alle = chunks;
    alle.push_back({"ix00", ix, 0});
    return avi(kopf, alle, Index::relativ, &pos);
  };
  bau(0, 0);
  const std::uint64_t basis = pos[0] - 100;
  return bau(mitKopf ? pos[3] : pos[3] + 8, basis);
}

TEST(AVI, OpenDMLVorIdx1MitUndOhneKopf) {
  for (bool mitKopf : {true, false}) {
    std::vector<std::uint64_t> pos;
    auto d = oeffne(openDML(pos, mitKopf));
    // Three entries from the standard index; the idx1 (which also lists ix00) is not used.
    ASSERT_EQ(d.eintraege.size(), 3u) << mitKopf;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(d.eintraege[i].position, pos[i]);
      EXPECT_EQ(d.eintraege[i].groesse, 16u);
      EXPECT_EQ(d.eintraege[i].schluessel, i != 1);
      EXPECT_EQ(d.eintraege[i].zeit, i * 40000000u);
    }
  }
}

TEST(AVI, SuperindexHinterDemEndeWirdUebersprungen) {
  std::vector<std::uint64_t> pos;
  auto d = oeffne(openDML(pos, true, 1ull << 40));
  // The OpenDML index leads nowhere; the idx1 takes over (its "ix00" record is no media chunk).
  ASSERT_EQ(d.eintraege.size(), 3u);
  EXPECT_FALSE(d.eintraege[2].schluessel);
}

TEST(AVI, WiederholterSuperindexLiestNichtUnbegrenzt) {
  std::vector<std::uint64_t> pos;
  const B datei = openDML(pos, true, 0, 5000);
  Zaehlquelle q{Bytes(B(datei))};
  auto d = AVIDatei::lies(q);
  EXPECT_LE(q.gelesen(), 3 * datei.size());
  EXPECT_LE(d.eintraege.size(), datei.size() / 8);
}

TEST(AVI, StandardindexGrenzen) {
  // Header and one entry needed; type must be 1; base plus offset below 8 points nowhere.
  B zuKurz = verbinde({le(2, 2), B{0, 1}, le(1, 4), B(16, 0), B(4, 0)});
  EXPECT_TRUE(AVIDatei::standardindex(Bytes(std::move(zuKurz)), 0).empty());
  B falscherTyp = verbinde({le(2, 2), B{0, 0}, le(1, 4), B(16, 0), le(100, 4), le(5, 4)});
  EXPECT_TRUE(AVIDatei::standardindex(Bytes(std::move(falscherTyp)), 0).empty());
  B riesig = verbinde({le(2, 2), B{0, 1}, le(0xFFFFFFFF, 4), B(4, 0), le(0, 8), B(4, 0), le(4, 4), le(5, 4),
                       le(100, 4), le(5, 4)});
  auto e = AVIDatei::standardindex(Bytes(std::move(riesig)), 3);
  ASSERT_EQ(e.size(), 1u);  // the count claims billions; only what fits is read, and offset 4 is dropped
  EXPECT_EQ(e[0], (AVIDatei::Eintrag{3, 92, 5, true, 0}));
  B ueberlauf = verbinde({le(2, 2), B{0, 1}, le(1, 4), B(4, 0), le(~0ull, 8), B(4, 0), le(100, 4), le(5, 4)});
  EXPECT_TRUE(AVIDatei::standardindex(Bytes(std::move(ueberlauf)), 0).empty());
}

TEST(AVI, AbgeschnitteneDatei) {
  std::vector<std::uint64_t> pos;
  B datei = openDML(pos, true);
  // Cut inside the movi list, after the index chunk: OpenDML still opens.
  const std::size_t schnitt = pos[3] + 8 + 48;
  B kurz(datei.begin(), datei.begin() + static_cast<std::ptrdiff_t>(schnitt));
  auto d = oeffne(kurz);
  EXPECT_EQ(d.inhaltEnde, schnitt);
  EXPECT_EQ(d.eintraege.size(), 3u);
  // Without OpenDML the same cut loses the idx1.
  B ohne = avi(hdrl({videoStrl()}), {{"00dc", vop(0)}, {"00dc", vop(1)}}, Index::relativ, &pos);
  ohne.resize(pos[1] + 4);
  EXPECT_EQ(fehlerVon(ohne), "Kein Index (idx1)");
}

TEST(AVI, BloeckeBereichUndSpuren) {
  std::vector<std::uint64_t> pos;
  B pcm = liste("strl", {strh("auds", 1, 48000, 0, 0, 4), wfx(1, 2, 48000, 4)});
  const B datei =
      avi(hdrl({liste("strl", {strh("vids", 1, 25, 0, 3), bih(320, 240, "DIV3")}), pcm}),
          {{"00dc", vop(0)}, {"01wb", B(10, 1)}, {"00dc", vop(1), 0}, {"00dc", {}, 0}, {"00dc", vop(1)}},
          Index::relativ, &pos);
  Zaehlquelle q{Bytes(B(datei))};
  auto d = AVIDatei::lies(q);
  std::vector<MatroskaBlock> alle, ton;
  for (auto& b : d.bloecke(q, *d.inhaltAnfang)) (b.spur == 0 ? alle : ton).push_back(std::move(b));
  // Video in file order; the empty chunk gives no block but keeps its slot.
  ASSERT_EQ(alle.size(), 3u);
  EXPECT_EQ(alle[0].zeit, 0u);
  EXPECT_EQ(alle[1].zeit, 40000000u);
  EXPECT_EQ(alle[2].zeit, 120000000u);
  EXPECT_EQ(alle[2].daten, Bytes(vop(1)));
  EXPECT_EQ(alle[2].position, pos[4]);
  ASSERT_EQ(ton.size(), 1u);
  EXPECT_EQ(ton[0].daten.size(), 10u);  // PCM: one block per chunk
  EXPECT_FALSE(ton[0].dauer);

  EXPECT_EQ(d.bloecke(q, *d.inhaltAnfang, std::nullopt, Spurnummern{1}).size(), 1u);
  EXPECT_TRUE(d.bloecke(q, *d.inhaltAnfang, std::nullopt, Spurnummern{}).empty());
  // A range that ends inside a chunk gives the chunks that begin before its end, whole.
  EXPECT_EQ(d.bloecke(q, pos[0], pos[2] + 10).size(), 3u);
  EXPECT_EQ(d.bloecke(q, pos[0], pos[2]).size(), 2u);
  const auto vorher = q.lesungen().size();
  EXPECT_TRUE(d.bloecke(q, d.inhaltEnde).empty());
  EXPECT_TRUE(d.bloecke(q, pos[2], pos[2]).empty());
  EXPECT_EQ(q.lesungen().size(), vorher);
  // bis past the content end is cut to it.
  EXPECT_EQ(d.bloecke(q, pos[4], 1ull << 40).size(), 1u);
  EXPECT_EQ(q.lesungen().back().first + q.lesungen().back().second, d.inhaltEnde);
  // A source that returns less than asked ends the walk there.
  Zaehlquelle knapp{Bytes(B(datei)), 40};
  EXPECT_EQ(d.bloecke(knapp, pos[0]).size(), 1u);
}

TEST(AVI, MP3RahmenUeberChunkgrenzen) {
  B rahmen{0xFF, 0xFB, 0x90, 0x00};
  rahmen.resize(417, 0);
  B drei;
  for (int i = 0; i < 3; ++i) an(drei, rahmen);
  B a(drei.begin(), drei.begin() + 625), b(drei.begin() + 625, drei.end());
  auto d = [&] {
    SpeicherQuelle q{
        Bytes(avi(hdrl({videoStrl(), mp3Strl()}), {{"01wb", a}, {"00dc", vop(0)}, {"01wb", b}}))};
    auto datei = AVIDatei::lies(q);
    std::vector<MatroskaBlock> ton;
    for (auto& b : datei.bloecke(q, *datei.inhaltAnfang))
      if (b.spur == 1) ton.push_back(std::move(b));
    return ton;
  }();
  // Frames are placed where they begin: the one that straddles the chunks belongs to the first.
  ASSERT_EQ(d.size(), 3u);
  d.insert(d.begin(), MatroskaBlock{});
  EXPECT_EQ(d[1].daten.size(), 417u);
  EXPECT_EQ(d[1].zeit, 0u);
  EXPECT_EQ(d[2].zeit, 0u);  // begins in the first chunk
  EXPECT_EQ(d[3].zeit, 26122448u);
  EXPECT_TRUE(d[3].schluesselbild);
}

TEST(AVI, WMAInBloeckenDerBlockgroesse) {
  for (std::uint16_t block : {std::uint16_t{100}, std::uint16_t{0}}) {
    B wma = liste("strl", {strh("auds", 1, 16000, 0, 0, block), wfx(0x161, 2, 16000, block)});
    SpeicherQuelle q{Bytes(avi(hdrl({videoStrl(), wma}), {{"01wb", B(150, 1)}, {"01wb", B(150, 2)}}))};
    auto d = AVIDatei::lies(q);
    auto bl = d.bloecke(q, *d.inhaltAnfang);
    if (block == 100) {
      ASSERT_EQ(bl.size(), 3u);
      EXPECT_EQ(bl[1].zeit, 0u);
      EXPECT_EQ(bl[2].zeit, 62500u);  // begins in the second chunk, one 100-byte sample later
    } else {
      ASSERT_EQ(bl.size(), 1u);
      EXPECT_EQ(bl[0].daten.size(), 300u);
    }
  }
}

TEST(AVI, Darstellungszeiten) {
  constexpr std::uint64_t T = 40000000;
  auto bloecke = [](std::vector<std::uint8_t> arten, std::uint64_t ab = 0) {
    std::vector<MatroskaBlock> r;
    for (std::size_t i = 0; i < arten.size(); ++i)
      r.push_back({0, ab + i * T, arten[i] == 0, Bytes(vop(arten[i])), std::nullopt});
    r.push_back({1, 7, true, Bytes(vop(2)), std::nullopt});  // another track stays as it is
    return r;
  };
  auto zeiten = [](const std::vector<MatroskaBlock>& b) {
    std::vector<std::uint64_t> z;
    for (const auto& x : b) z.push_back(x.zeit);
    return z;
  };
  auto ipbbp = bloecke({0, 1, 2, 2, 1});
  AVIDatei::darstellungszeiten(ipbbp, 0, T);
  EXPECT_EQ(zeiten(ipbbp), (std::vector<std::uint64_t>{0, 3 * T, T, 2 * T, 4 * T, 7}));

  auto anfangB = bloecke({2, 1});
  AVIDatei::darstellungszeiten(anfangB, 0, T);
  EXPECT_EQ(zeiten(anfangB)[0], 0u);  // never before zero

  auto ohneB = bloecke({0, 1, 1});
  AVIDatei::darstellungszeiten(ohneB, 0, T);
  EXPECT_EQ(zeiten(ohneB), (std::vector<std::uint64_t>{0, T, 2 * T, 7}));

  // Packed bitstream: a chunk holding a P and a B VOP leaves everything in decode order.
  auto gepackt = bloecke({0, 1, 2});
  B pb = vop(1);
  an(pb, vop(2));
  gepackt[1].daten = Bytes(std::move(pb));
  AVIDatei::darstellungszeiten(gepackt, 0, T);
  EXPECT_EQ(zeiten(gepackt), (std::vector<std::uint64_t>{0, T, 2 * T, 7}));

  auto riesig = bloecke({0, 2, 2});
  AVIDatei::darstellungszeiten(riesig, 0, 1ull << 63);
  EXPECT_EQ(riesig[0].zeit, ~0ull);  // saturates instead of wrapping
}

TEST(AVI, XVIDMitBBildernAberNichtDIV3) {
  for (std::string fourcc : {"XVID", "DIV3"}) {
    SpeicherQuelle q(Bytes(avi(hdrl({videoStrl(1, 25, 0, 5, fourcc)}), {{"00dc", vop(0)},
                                                                        {"00dc", vop(1), 0},
                                                                        {"00dc", vop(2), 0},
                                                                        {"00dc", vop(2), 0},
                                                                        {"00dc", vop(1), 0}})));
    auto d = AVIDatei::lies(q);
    std::vector<std::uint64_t> z;
    for (const auto& b : d.bloecke(q, *d.inhaltAnfang)) z.push_back(b.zeit);
    if (fourcc == "XVID") {
      EXPECT_EQ(z, (std::vector<std::uint64_t>{0, 120000000, 40000000, 80000000, 160000000}));
    } else {
      EXPECT_EQ(z, (std::vector<std::uint64_t>{0, 40000000, 80000000, 120000000, 160000000}));
    }
  }
}

TEST(AVI, SprungmarkenZurZeitIhresSchluesselbilds) {
  // A cue point, once moved, lies where its key frame is shown, on the block reader's time line: MPEG-4
  // Part 2 stored in decode order shows a key frame after the B-frames stored behind it; a packed bitstream
  // shows its units in stored order, a key unit that also holds a B-frame (an open group) one unit later,
  // where a small not-coded unit stands for it.
  constexpr std::uint64_t T = 40000000;
  const B I = vop(0), P = vop(1), BB = vop(2), N = vop(1, 6);
  auto zusammen = [](B a, const B& b) {
    an(a, b);
    return a;
  };
  B divx{0, 0, 1, 0xB2};
  an(divx, text("DivX503b1393p"));
  const B gepacktI = zusammen(divx, I);
  const B ohneB = zusammen(B{0, 0, 1, 0x20, 0x00, 0x86, 0xC0, 0x00}, I);
  const B IB = zusammen(I, BB), PB = zusammen(P, BB);
  struct Fall {
    const char* name;
    std::string fourcc;
    std::vector<B> bilder;  // the first and those named I/IB below are key frames
    std::vector<std::size_t> schluessel;
    std::vector<std::uint64_t> marken;
    bool wieBloecke;  // the key block's own time is the cue's
  };
  for (const auto& f : std::vector<Fall>{
           {"B-Bilder", "XVID", {I, P, BB, BB, P, I, BB, BB, P}, {0, 5}, {0, 7 * T}, true},
           {"DX50", "DX50", {I, P, BB, P, I, BB, P}, {0, 4}, {0, 5 * T}, true},
           {"ohne B-Bilder", "XVID", {I, P, P, I, P}, {0, 3}, {0, 3 * T}, true},
           {"low delay erklärt", "XVID", {ohneB, P, P, I, BB, P}, {0, 3}, {0, 3 * T}, false},
           {"gepackt, geschlossen", "XVID", {gepacktI, PB, BB, N, I, PB, N}, {0, 4}, {0, 4 * T}, true},
           {"gepackt, offen", "XVID", {gepacktI, PB, N, IB, N, PB, N}, {0, 3}, {0, 4 * T}, false},
           {"gepackt, offen, zwei B", "XVID", {gepacktI, PB, BB, N, IB, BB, N}, {0, 4}, {0, 6 * T}, false},
           {"DIV3", "DIV3", {I, P, BB, BB, P, I, BB, BB, P}, {0, 5}, {0, 5 * T}, true}}) {
    SCOPED_TRACE(f.name);
    std::vector<Chunk> chunks;
    for (std::size_t i = 0; i < f.bilder.size(); ++i)
      chunks.push_back(
          {"00dc", f.bilder[i],
           static_cast<std::uint8_t>(std::count(f.schluessel.begin(), f.schluessel.end(), i) ? 0x10 : 0)});
    SpeicherQuelle q(Bytes(avi(hdrl({videoStrl(1, 25, 0, 10, f.fourcc)}), chunks)));
    const auto d = AVIDatei::lies(q);
    const auto versatz = d.markenversatz(q);
    std::vector<Sprungmarke> marken;
    for (const auto& m : d.sprungmarken) marken.push_back(versatz ? versatz->verschiebe(m) : m);
    std::vector<std::uint64_t> zeiten;
    for (const auto& m : marken) zeiten.push_back(m.zeit);
    EXPECT_EQ(zeiten, f.marken);
    if (!f.wieBloecke) continue;
    for (const auto& m : marken) {
      const auto bl = d.bloecke(q, m.clusterPosition);
      ASSERT_FALSE(bl.empty());
      EXPECT_EQ(bl.front().zeit, m.zeit);
    }
  }
}

TEST(AVI, OeffnenLiestNichtBeiJedemSchluesselbild) {
  // Moving cue points onto the presentation time line costs a read per key frame: opening leaves that to
  // whoever needs the times, so that a look at the tracks reads only heads and indexes.
  constexpr std::size_t gruppen = 200;
  std::vector<Chunk> chunks;
  for (std::size_t i = 0; i < gruppen; ++i) {
    chunks.push_back({"00dc", vop(0, 20000), 0x10});
    chunks.push_back({"00dc", vop(2), 0});
    chunks.push_back({"00dc", vop(1, 20000), 0});
  }
  Zaehlquelle q(Bytes(avi(hdrl({videoStrl(1, 25, 0, 3 * gruppen, "XVID")}), chunks)));
  const auto d = AVIDatei::lies(q);
  ASSERT_EQ(d.sprungmarken.size(), gruppen);
  EXPECT_LE(q.lesungen().size(), 10u);
  const auto versatz = d.markenversatz(q);
  ASSERT_TRUE(versatz);
  const auto vorher = q.lesungen().size();
  const Sprungmarke m = d.sprungmarken[100];
  EXPECT_EQ(versatz->verschiebe(m), (Sprungmarke{m.zeit + 40000000, m.clusterPosition}));
  EXPECT_LE(q.lesungen().size() - vorher, 2u);
  EXPECT_EQ(versatz->verschiebe(versatz->verschiebe(m)), versatz->verschiebe(m));
  EXPECT_GE(versatz->spaetestens(m), m.zeit + 40000000);
}

TEST(AVI, BeschaedigteGroessenStuerzenNicht) {
  std::vector<std::uint64_t> pos;
  const B heil = avi(hdrl({videoStrl(), mp3Strl()}), {{"00dc", vop(0)}, {"01wb", B(30, 1)}, {"00dc", vop(1)}},
                     Index::relativ, &pos);
  // Every 4-byte field set to huge values in turn: the reader opens or fails with its own error.
  for (std::size_t o = 4; o + 4 <= heil.size(); o += 4) {
    for (std::uint32_t w : {0xFFFFFFFFu, 0x7FFFFFFFu, 0u, 3u}) {
      B kaputt = heil;
      for (std::size_t i = 0; i < 4; ++i) kaputt[o + i] = static_cast<std::uint8_t>(w >> (8 * i));
      SpeicherQuelle q(Bytes(std::move(kaputt)));
      try {
        auto d = AVIDatei::lies(q);
        if (d.inhaltAnfang) (void)d.bloecke(q, *d.inhaltAnfang);
        for (const auto& m : d.sprungmarken) EXPECT_LT(m.clusterPosition, heil.size());
      } catch (const EBML::Fehler&) {
      }
    }
  }
}

TEST(AVI, VieleLeereChunksKostenWenigeLesungen) {
  // Tens of thousands of empty JUNK chunks before movi: the walk over their heads reads in pieces.
  B kopf = hdrl({videoStrl()});
  for (int i = 0; i < 20000; ++i) an(kopf, stueck("JUNK", {}));
  Zaehlquelle q(Bytes(avi(kopf, {{"00dc", vop(0)}, {"00dc", vop(1), 0}})));
  auto d = AVIDatei::lies(q);
  EXPECT_EQ(d.eintraege.size(), 2u);
  EXPECT_LT(q.lesungen().size(), 50u);
}

TEST(AVI, Idx1MitWiederholungenUndZuVielenEintraegen) {
  // A stream of two frames and one 20000-byte chunk; the idx1 is rebuilt by hand.
  std::vector<std::uint64_t> pos;
  const B ohne = avi(hdrl({videoStrl(1, 25, 0, 2)}), {{"00dc", vop(0, 20000)}, {"00dc", vop(1), 0}},
                     Index::keiner, &pos);
  const std::uint64_t moviTyp = pos[0] - 4;
  auto mitIndex = [&](const B& idx) {
    B inhalt(ohne.begin() + 8, ohne.end());
    an(inhalt, stueck("idx1", idx));
    return stueck("RIFF", inhalt);
  };
  auto rec = [](std::uint64_t o, std::uint32_t flags, std::uint32_t groesse) {
    return verbinde({text("00dc"), le(flags, 4), le(o, 4), le(groesse, 4)});
  };
  // The same two chunks named thousands of times: one entry and at most one cue point each.
  B doppelt;
  for (int i = 0; i < 5000; ++i) an(doppelt, verbinde({rec(4, 0x10, 20000), rec(pos[1] - moviTyp, 0, 16)}));
  auto d = oeffne(mitIndex(doppelt));
  EXPECT_EQ(d.eintraege.size(), 2u);
  EXPECT_EQ(d.sprungmarken.size(), 1u);
  // Thousands of distinct key-frame places inside one chunk: cut to what the stream header allows.
  B viele;
  for (std::uint64_t i = 0; i < 5000; ++i) an(viele, rec(4 + 2 * i, 0x10, 4));
  auto v = oeffne(mitIndex(viele));
  EXPECT_LE(v.eintraege.size(), 2u * 2 + 1000);
  EXPECT_LE(v.sprungmarken.size(), v.eintraege.size());
  // Records that point outside the movi list are dropped.
  B draussen = verbinde({rec(4, 0x10, 20000), rec(ohne.size() + 100, 0x10, 16)});
  EXPECT_EQ(oeffne(mitIndex(draussen)).eintraege.size(), 1u);
}

}  // namespace
}  // namespace mavo::remux
