// The MP4 track reader on boxes built byte by byte: what it finds, what it reads, where it gives up.
#include <gtest/gtest.h>

#include "Kaesten.hpp"
#include "MavoQuellen/MP4Spuren.hpp"

namespace mavo::quellen {
namespace {

using namespace test;
using MP4Leser::Fehlerfall;

MP4Spuren spurenAus(const Roh& datei) {
  Speicherleser l(datei);
  return MP4Leser::spuren(l.groesse(), l.funktion());
}

Fehlerfall fehlerAus(const Roh& datei) {
  Speicherleser l(datei);
  try {
    MP4Leser::spuren(l.groesse(), l.funktion());
  } catch (const MP4Leser::Fehler& f) {
    return f.fall();
  }
  ADD_FAILURE() << "kein Fehler";
  return Fehlerfall::zuVerschachtelt;
}

const Roh ftyp = box("ftyp", text("isom") + Roh(4, 0) + text("isomavc1"));

TEST(MP4Leser, VideoUndTonMitMehrerenEintraegen) {
  const auto datei =
      ftyp + box("moov", box("mvhd", Roh(100, 0)) + trak("vide", {"avc1"}) + trak("soun", {"mp4a", "ac-3"}));
  EXPECT_EQ(spurenAus(datei), (MP4Spuren{{"avc1"}, {"mp4a", "ac-3"}}));
}

TEST(MP4Leser, MoovAmEndeLiestNurKoepfeUndMoov) {
  const Roh mdat = box("mdat", Roh(100000, 0xAB));
  const Roh moov = box("moov", trak("vide", {"avc1"}) + trak("soun", {"mp4a"}));
  Speicherleser l(ftyp + mdat + moov);
  EXPECT_EQ(MP4Leser::spuren(l.groesse(), l.funktion()), (MP4Spuren{{"avc1"}, {"mp4a"}}));
  const std::uint64_t a = ftyp.size(), b = a + mdat.size();
  EXPECT_EQ(l.lesungen(), (std::vector<Lesung>{{0, 16}, {a, a + 16}, {b, b + 16}, {b + 8, b + moov.size()}}));
}

TEST(MP4Leser, AchtByteSindAbgeschnittenOhneLesen) {
  Speicherleser l(box("ftyp"));
  ASSERT_EQ(l.groesse(), 8u);
  EXPECT_THROW(MP4Leser::spuren(l.groesse(), l.funktion()), MP4Leser::Fehler);
  EXPECT_TRUE(l.lesungen().empty());
}

TEST(MP4Leser, MoovGrenzeSechzehnMebibyte) {
  const std::uint64_t grenze = 16777216;
  for (std::uint64_t inhalt : {grenze, grenze + 1}) {
    const Roh spur = trak("vide", {"hvc1"});
    Speicherleser l(ftyp + kopf("moov", 8 + inhalt, spur) + Roh(inhalt - spur.size(), 0));
    const auto m = ftyp.size();
    if (inhalt == grenze) {
      // Read whole, and walked: the track stands at its head, zero padding behind it ends the level.
      EXPECT_EQ(MP4Leser::spuren(l.groesse(), l.funktion()), (MP4Spuren{{"hvc1"}, {}}));
      EXPECT_EQ(l.lesungen().back(), (Lesung{m + 8, l.groesse()}));
    } else {
      try {
        MP4Leser::spuren(l.groesse(), l.funktion());
        ADD_FAILURE();
      } catch (const MP4Leser::Fehler& f) {
        EXPECT_EQ(f.fall(), Fehlerfall::abgeschnitten);
      }
      EXPECT_EQ(l.lesungen().size(), 2u);  // the two headers, never the content
    }
  }
}

TEST(MP4Leser, Fehlerfaelle) {
  const std::vector<std::pair<Roh, Fehlerfall>> faelle{
      {ftyp + box("free", Roh(20, 0)), Fehlerfall::abgeschnitten},    // ends without moov
      {text("Hallo Welt, das ist kein Film."), Fehlerfall::keinMP4},  // first size points past the end
      {kopf("abcd", 4, Roh(16, 1)), Fehlerfall::keinMP4},             // size below 8
      {ftyp + kopf("moov", 4, Roh(16, 0)), Fehlerfall::keinMP4},      // moov below its header
      {ftyp + kopf("mdat", 1u << 30, Roh(16, 0)), Fehlerfall::abgeschnitten},  // size past the end
      {ftyp + kopf("mdat", 1, Roh(4, 0)), Fehlerfall::abgeschnitten},          // 64-bit size not all there
      {ftyp + kopf("junk", 0, Roh(16, 0)), Fehlerfall::abgeschnitten},  // size 0 other than moov ends it
      {kopf("junk", 0, Roh(16, 0)), Fehlerfall::keinMP4},
      // A 64-bit size that wraps the position around counts as too large.
      {ftyp + kopf("free", 1, Roh{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xf0} + Roh(16, 0)),
       Fehlerfall::abgeschnitten},
  };
  for (std::size_t i = 0; i < faelle.size(); ++i)
    EXPECT_EQ(fehlerAus(faelle[i].first), faelle[i].second) << "Fall " << i;
}

TEST(MP4Leser, KurzeLesungenSindAbgeschnitten) {
  Speicherleser l(ftyp + box("moov", trak("vide", {"avc1"})), 7);
  try {
    MP4Leser::spuren(l.groesse(), l.funktion());
    ADD_FAILURE();
  } catch (const MP4Leser::Fehler& f) {
    EXPECT_EQ(f.fall(), Fehlerfall::abgeschnitten);
  }
}

TEST(MP4Leser, GroessenformenDesMoov) {
  const Roh inhalt = trak("vide", {"avc1"});
  EXPECT_EQ(spurenAus(ftyp + box64("moov", inhalt)).bild, std::vector<std::string>{"avc1"});
  EXPECT_EQ(spurenAus(ftyp + kopf("moov", 0, inhalt)).bild, std::vector<std::string>{"avc1"});
  // Cut off: what is there is walked.
  const auto ganz = ftyp + box("moov", inhalt + trak("soun", {"mp4a"}));
  EXPECT_EQ(spurenAus(Roh(ganz.begin(), ganz.end() - 40)), (MP4Spuren{{"avc1"}, {}}));
  // Another top-level box with size 0 runs to the end and ends the walk.
  EXPECT_EQ(fehlerAus(ftyp + kopf("free", 0) + box("moov", inhalt)), Fehlerfall::abgeschnitten);
}

TEST(MP4Leser, UnbekannteArtenUndFruehesStsd) {
  // A text track adds nothing; an stsd before its track's hdlr adds nothing either.
  const Roh frueh =
      box("trak", box("mdia", box("minf", box("stbl", stsd({eintrag("avc1")}))) + hdlr("vide")));
  EXPECT_EQ(spurenAus(ftyp + box("moov", trak("text", {"tx3g"}) + frueh + trak("soun", {"mp4a"}))),
            (MP4Spuren{{}, {"mp4a"}}));
}

TEST(MP4Leser, JedeSpurBeginntOhneArt) {
  const Roh ohneHdlr = box("trak", box("mdia", box("minf", box("stbl", stsd({eintrag("xxxx")})))));
  EXPECT_EQ(spurenAus(ftyp + box("moov", trak("vide", {"avc1"}) + ohneHdlr)), (MP4Spuren{{"avc1"}, {}}));
}

TEST(MP4Leser, TiefeVerschachtelungWirdUebergangen) {
  // Track at depths 1..5 is found; the same track below a chain of udta boxes past depth 11 is skipped.
  Roh tief = trak("soun", {"ac-3"});
  for (int i = 0; i < 11; ++i) tief = box("udta", tief);
  Roh flach = trak("soun", {"mp4a"});
  for (int i = 0; i < 6; ++i) flach = box("udta", flach);
  EXPECT_EQ(spurenAus(ftyp + box("moov", trak("vide", {"avc1"}) + tief + flach)),
            (MP4Spuren{{"avc1"}, {"mp4a"}}));
}

TEST(MP4Leser, EintragslisteEndetAmFehlerhaftenEintrag) {
  Roh null;
  u32(null, 0);
  null = null + text("mp4a");
  const Roh spur = box(
      "trak",
      box("mdia", hdlr("soun") + box("minf", box("stbl", stsd({eintrag("mp4a"), null, eintrag("ac-3")})))));
  EXPECT_EQ(spurenAus(ftyp + box("moov", spur)).ton, std::vector<std::string>{"mp4a"});
  // An entry that runs past its stsd ends the list too.
  Roh lang;
  u32(lang, 400);
  lang = lang + text("alac");
  const Roh spur2 =
      box("trak", box("mdia", hdlr("soun") + box("minf", box("stbl", stsd({eintrag("lpcm"), lang})))));
  EXPECT_EQ(spurenAus(ftyp + box("moov", spur2)).ton, std::vector<std::string>{"lpcm"});
}

TEST(MP4Leser, CodesMitLeerzeichenUndUngueltigenBytes) {
  const auto s = spurenAus(ftyp + box("moov", trak("soun", {"mp3 ", "DTS "}) + trak("vide", {"\xff\xfe"
                                                                                             "ab"})));
  EXPECT_EQ(s.ton, (std::vector<std::string>{"mp3 ", "DTS "}));
  EXPECT_EQ(s.bild, std::vector<std::string>{"\xEF\xBF\xBD\xEF\xBF\xBD"
                                             "ab"});
}

TEST(MP4Leser, FehlerDesLesersGehenDurch) {
  EXPECT_THROW(MP4Leser::spuren(100,
                                [](std::uint64_t, std::uint64_t) -> remux::Bytes {
                                  throw std::system_error(std::make_error_code(std::errc::io_error));
                                }),
               std::system_error);
}

TEST(MP4Leser, FehlertexteSindDeutsch) {
  EXPECT_STREQ(MP4Leser::Fehler(Fehlerfall::abgeschnitten).what(), "Die MP4-Datei ist abgeschnitten.");
  EXPECT_STREQ(MP4Leser::Fehler(Fehlerfall::keinMP4).what(), "Die Datei ist keine MP4-Datei.");
}

}  // namespace
}  // namespace mavo::quellen
