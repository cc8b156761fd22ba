// The fragmented-MP4 writer byte by byte, and its output read back by ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "MavoRemux/FMP4.hpp"
#include "MavoRemux/Kasten.hpp"
#include "MavoRemux/Matroska.hpp"
#include "support/Hilfen.hpp"

using namespace mavo::remux;
using Puffer = std::vector<std::uint8_t>;
using Art = FMP4Spur::Inhalt::Art;

namespace {

// The bytes are widened before shifting; otherwise a first byte of 0x80 or more would be shifted
// into the sign bit of an int. The caller guarantees four readable bytes.
std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The boxes at one level: type and content (without the 8-byte head).
std::vector<std::pair<std::string, Puffer>> boxen(const std::uint8_t* p, std::size_t n) {
  std::vector<std::pair<std::string, Puffer>> r;
  std::size_t i = 0;
  while (i + 8 <= n) {
    auto groesse = be32(p + i);
    EXPECT_GE(groesse, 8u);
    EXPECT_LE(i + groesse, n);
    // The expectations above only record a failure. This break ends the walk, since a size of 0
    // would never advance and an oversized one would read past the buffer.
    if (groesse < 8 || i + groesse > n) break;
    r.emplace_back(std::string(reinterpret_cast<const char*>(p + i + 4), 4), Puffer(p + i + 8, p + i + groesse));
    i += groesse;
  }
  // The boxes must fill the range exactly; one to seven stray bytes at the end, or an early break,
  // show up here.
  EXPECT_EQ(i, n);
  return r;
}

// Lists only one level. ab skips fields in front of the first child and must not exceed the
// content's size, or the subtraction wraps.
std::vector<std::string> typen(const Puffer& inhalt, std::size_t ab = 0) {
  std::vector<std::string> t;
  for (auto& [typ, _] : boxen(inhalt.data() + ab, inhalt.size() - ab)) t.push_back(typ);
  return t;
}

// The content of the box at a path such as "moov/trak[1]/mdia/mdhd"; a step "+N" skips the first N bytes of
// the current content (the fields in front of a box's children).
Puffer finde(const Puffer& wurzel, const std::string& pfad) {
  // Each step replaces the current content with that of the box found, so every later step,
  // including a "+N", is relative to the box before it.
  Puffer aktuell = wurzel;
  std::size_t anfang = 0;
  while (anfang < pfad.size()) {
    auto ende = pfad.find('/', anfang);
    auto schritt = pfad.substr(anfang, ende == std::string::npos ? std::string::npos : ende - anfang);
    // The last step has no slash, so the start moves to the end of the path and the loop stops.
    anfang = ende == std::string::npos ? pfad.size() : ende + 1;
    if (schritt[0] == '+') {
      // In "stsd/+8/avc1" this drops version and flags (4 bytes) and the entry count (4 bytes), so
      // that the sample entry is next. At least N bytes must be left.
      aktuell.erase(aktuell.begin(), aktuell.begin() + std::stol(schritt.substr(1)));
      continue;
    }
    std::size_t index = 0;
    if (auto k = schritt.find('['); k != std::string::npos) {
      index = std::stoul(schritt.substr(k + 1));
      schritt = schritt.substr(0, k);
    }
    std::size_t gefunden = 0;
    bool da = false;
    for (auto& [typ, inhalt] : boxen(aktuell.data(), aktuell.size())) {
      // The count rises only for boxes of the wanted type, because the type is compared first. For
      // "trak[1]" the first trak compares 0 with 1 and is passed over, the second compares 1 with
      // 1 and is taken.
      if (typ == schritt && gefunden++ == index) {
        aktuell = inhalt;
        da = true;
        break;
      }
    }
    if (!da) {
      ADD_FAILURE() << "keine Box " << schritt << " in " << pfad;
      return {};
    }
  }
  return aktuell;
}

// Spaces may stand between bytes but not inside one, because two characters are read at a time.
Puffer hex(const std::string& text) {
  Puffer r;
  for (std::size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    r.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return r;
}

Puffer puffer(const Bytes& b) { return b.vektor(); }

// A video track with recognisable values: the configuration 1, 2, 3 is expected unchanged in avcC,
// and 90000 shows up as 00015f90.
FMP4Spur bild(std::uint32_t kennung = 1) {
  FMP4Spur s;
  s.kennung = kennung;
  s.inhalt = FMP4Spur::Inhalt::h264(Bytes{1, 2, 3});
  s.zeitskala = 90000;
  s.breite = 1920;
  s.hoehe = 1080;
  return s;
}

// The time scale equals the sample rate, so one tick is one audio sample and an AAC frame lasts
// 1024 ticks.
FMP4Spur ton(FMP4Spur::Inhalt inhalt, std::uint32_t kennung = 2) {
  FMP4Spur s;
  s.kennung = kennung;
  s.inhalt = std::move(inhalt);
  s.zeitskala = 48000;
  s.abtastrate = 48000;
  s.kanaele = 2;
  return s;
}

// The identity matrix shared by mvhd and tkhd: 1.0 is 00010000 in 16.16 format, while the last
// entry is 2.30 and so writes 1.0 as 40000000.
const std::string matrix = "00010000 00000000 00000000 00000000 00010000 00000000 00000000 00000000 40000000";

}  // namespace

TEST(Kasten, BoxesAndAppenders) {
  // A box's size includes its own 8-byte head: 8 + 1 = 9. The nested case below gives 8 + 8 + 1 =
  // 17, hex 11.
  EXPECT_EQ(Kasten::box("free", Puffer{9}), hex("00000009 66726565 09"));
  EXPECT_EQ(Kasten::box("moov", std::vector<Puffer>{Kasten::box("skip", Puffer{}), Puffer{1}}),
            hex("00000011 6d6f6f76 00000008 736b6970 01"));
  Puffer d;
  // Only the low 24 bits are written, so the leading AA is lost.
  Kasten::u24(d, 0xAABBCCDD);
  Kasten::u32(d, 0x01020304);
  EXPECT_EQ(d, hex("bbccdd 01020304"));
}

TEST(FMP4, Laenge) {
  // Descriptor sizes carry seven bits per byte, and a set top bit says that another byte follows.
  // 200 is 1 * 128 + 72, hence 81 48; 16384 is 2^14 and is the first value to need three bytes.
  EXPECT_EQ(FMP4::laenge(0), hex("00"));
  EXPECT_EQ(FMP4::laenge(127), hex("7f"));
  EXPECT_EQ(FMP4::laenge(128), hex("8100"));
  EXPECT_EQ(FMP4::laenge(200), hex("8148"));
  EXPECT_EQ(FMP4::laenge(16384), hex("818000"));
}

TEST(FMP4, InitSegmentWithVideoAndAudioExactly) {
  // The duration is in milliseconds: mvhd has a time scale of 1000 (3e8), so 5000 appears as 1388
  // both there and in each tkhd.
  auto kopf = puffer(FMP4::kopf({bild(1), ton(FMP4Spur::Inhalt::aac(Bytes{0x11, 0x90}), 2)}, 5000));
  EXPECT_EQ(typen(kopf), (std::vector<std::string>{"ftyp", "moov"}));
  EXPECT_EQ(finde(kopf, "ftyp"), hex("69736f36 00000001 69736f36 6d703431"));
  EXPECT_EQ(typen(finde(kopf, "moov")), (std::vector<std::string>{"mvhd", "trak", "trak", "mvex"}));
  // The last field is the next free track identifier, one above the highest in use: tracks 1 and 2
  // give 3.
  EXPECT_EQ(finde(kopf, "moov/mvhd"), hex("00000000 00000000 00000000 000003e8 00001388 00010000 0100 0000 "
                                          "00000000 00000000" +
                                          matrix + std::string(48, '0') + "00000003"));
  // Width and height are 16.16 fixed point, so 1920 (hex 780) becomes 07800000. The volume is zero
  // for video; the audio track below has volume 0100 and no size.
  EXPECT_EQ(finde(kopf, "moov/trak[0]/tkhd"), hex("00000007 00000000 00000000 00000001 00000000 00001388 "
                                                  "0000000000000000 0000 0000 0000 0000" +
                                                  matrix + "07800000 04380000"));
  EXPECT_EQ(finde(kopf, "moov/trak[1]/tkhd"), hex("00000007 00000000 00000000 00000002 00000000 00001388 "
                                                  "0000000000000000 0000 0000 0100 0000" +
                                                  matrix + "00000000 00000000"));
  EXPECT_EQ(typen(finde(kopf, "moov/trak[0]")), (std::vector<std::string>{"tkhd", "mdia"}));
  EXPECT_EQ(typen(finde(kopf, "moov/trak[0]/mdia")), (std::vector<std::string>{"mdhd", "hdlr", "minf"}));
  // The media header counts in the track's own scale, 90000, and leaves the duration at zero. 55c4
  // is the language code "und".
  EXPECT_EQ(finde(kopf, "moov/trak[0]/mdia/mdhd"),
            hex("00000000 00000000 00000000 00015f90 00000000 55c4 0000"));
  EXPECT_EQ(finde(kopf, "moov/trak[0]/mdia/hdlr"), hex("00000000 00000000 76696465 000000000000000000000000 "
                                                       "566964656f48616e646c657200"));
  EXPECT_EQ(finde(kopf, "moov/trak[1]/mdia/hdlr"), hex("00000000 00000000 736f756e 000000000000000000000000 "
                                                       "536f756e6448616e646c657200"));
  EXPECT_EQ(typen(finde(kopf, "moov/trak[0]/mdia/minf")), (std::vector<std::string>{"vmhd", "dinf", "stbl"}));
  EXPECT_EQ(finde(kopf, "moov/trak[0]/mdia/minf/vmhd"), hex("00000001 0000 000000000000"));
  EXPECT_EQ(finde(kopf, "moov/trak[1]/mdia/minf/smhd"), hex("00000000 0000 0000"));
  // One "url " entry with flag 1 and no location says that the media data is in the same file.
  EXPECT_EQ(finde(kopf, "moov/trak[0]/mdia/minf/dinf/dref"), hex("00000000 00000001 0000000c 75726c20 00000001"));
  EXPECT_EQ(typen(finde(kopf, "moov/trak[0]/mdia/minf/stbl")),
            (std::vector<std::string>{"stsd", "stts", "stsc", "stsz", "stco"}));
  // The sample tables have to exist but stay empty, since the samples are described by the trun
  // boxes of the fragments.
  EXPECT_EQ(finde(kopf, "moov/trak[0]/mdia/minf/stbl/stts"), hex("00000000 00000000"));
  EXPECT_EQ(finde(kopf, "moov/trak[0]/mdia/minf/stbl/stsz"), hex("00000000 00000000 00000000"));
  // The 64 zeros are the 32-byte compressor name. The avcC size is 8 + 3 = 11 (0b), with the three
  // configuration bytes taken over as they are.
  EXPECT_EQ(finde(kopf, "moov/trak[0]/mdia/minf/stbl/stsd/+8/avc1"),
            hex("000000000000 0001 00000000000000000000000000000000 0780 0438 00480000 00480000 00000000 0001" +
                std::string(64, '0') + "0018 ffff 0000000b 61766343 010203"));
  // The sizes nest: the decoder configuration holds 13 fixed bytes plus 2 + 2 for the AAC setup,
  // 17 (11). The ES descriptor holds 3 + (2 + 17) + 3 = 25 (19), and the box 8 + 4 + 2 + 25 = 39
  // (27). A change to an inner part changes each size around it.
  EXPECT_EQ(finde(kopf, "moov/trak[1]/mdia/minf/stbl/stsd/+8/mp4a"),
            hex("000000000000 0001 0000000000000000 0002 0010 0000 0000 bb800000 "
                "00000027 65736473 00000000 03 19 0000 00 04 11 40 15 000000 00000000 00000000 05 02 1190 060102"));
  EXPECT_EQ(typen(finde(kopf, "moov/mvex")), (std::vector<std::string>{"trex", "trex"}));
  // The default duration, size and flags are zero, so a fragment has to state them for its samples
  // itself.
  EXPECT_EQ(finde(kopf, "moov/mvex/trex[1]"), hex("00000000 00000002 00000001 00000000 00000000 00000000"));
}

TEST(FMP4, DurationLimitsAndLanguages) {
  auto ohne = puffer(FMP4::kopf({bild()}, std::nullopt));
  // In mvhd the duration follows version and flags, two times and the scale, at byte 16. In tkhd
  // the track identifier and a reserved field come before it, at byte 20.
  EXPECT_EQ(be32(finde(ohne, "moov/mvhd").data() + 16), 0u);
  EXPECT_EQ(be32(finde(ohne, "moov/trak/tkhd").data() + 20), 0u);
  auto lang = puffer(FMP4::kopf({bild()}, 5000000000));
  // 5000000000 does not fit in 32 bits and is held at the largest value instead of wrapping to a
  // short duration.
  EXPECT_EQ(be32(finde(lang, "moov/mvhd").data() + 16), 4294967295u);
  EXPECT_EQ(be32(finde(lang, "moov/trak/tkhd").data() + 20), 4294967295u);

  // Each letter is stored in five bits as its code minus 0x60: "deu" is 4, 5, 21, so 4 * 1024 + 5
  // * 32 + 21 = 0x10B5. Capitals count as small letters. A missing, two-letter or non-letter code
  // falls back to "und"; "dé" is three bytes long in UTF-8, so a check of the length alone would
  // let it through.
  std::map<std::optional<std::string>, std::uint16_t> faelle = {
      {std::nullopt, 0x55C4}, {"en", 0x55C4}, {"deu", 0x10B5}, {"eng", 0x15C7},
      {"GER", 0x1CB2},        {"ger", 0x1CB2}, {"e1g", 0x55C4}, {"dé", 0x55C4}};
  for (auto& [sprache, code] : faelle) {
    auto s = bild();
    s.sprache = sprache;
    auto mdhd = finde(puffer(FMP4::kopf({s}, 1)), "moov/trak/mdia/mdhd");
    EXPECT_EQ(mdhd[20] << 8 | mdhd[21], code) << sprache.value_or("nil");
  }
}

TEST(FMP4, AudioSampleEntries) {
  // Returns the content of the track's sample entry. An audio entry has 28 bytes of fixed fields
  // before its codec box, hence the "+28" in the paths below.
  auto eintrag = [](const FMP4Spur& s, const std::string& typ) {
    return finde(puffer(FMP4::kopf({s}, 1)), "moov/trak/mdia/minf/stbl/stsd/+8/" + typ);
  };
  auto sechs = ton(FMP4Spur::Inhalt::ac3(Bytes{0x10, 0x11, 0xC0}));
  sechs.kanaele = 6;
  auto ac3 = eintrag(sechs, "ac-3");
  // The channel field at byte 16 stays 2 although the track has six channels.
  EXPECT_EQ(Puffer(ac3.begin() + 16, ac3.begin() + 18), hex("0002"));
  EXPECT_EQ(finde(ac3, "+28/dac3"), hex("1011c0"));
  EXPECT_EQ(finde(eintrag(ton(FMP4Spur::Inhalt::eac3(Bytes{0x0C, 0, 0x20, 0x0F, 0})), "ec-3"), "+28/dec3"),
            hex("0c00200f00"));
  EXPECT_EQ(finde(eintrag(ton(FMP4Spur::Inhalt::opus(Bytes{0, 2, 1, 56})), "Opus"), "+28/dOps"), hex("00020138"));

  Puffer streaminfo(34, 0xAB);
  auto flac = finde(eintrag(ton(FMP4Spur::Inhalt::flac(Bytes(streaminfo))), "fLaC"), "+28/dfLa");
  // After version and flags comes a FLAC metadata block header: 80 marks the last block, with type
  // 0, and 000022 is the length of the 34-byte STREAMINFO.
  auto erwartet = hex("00000000 80000022");
  erwartet.insert(erwartet.end(), streaminfo.begin(), streaminfo.end());
  EXPECT_EQ(flac, erwartet);

  // MP3 needs no decoder setup, so that descriptor is absent and the sizes shrink to 13 (0d) and 3
  // + 2 + 13 + 3 = 21 (15).
  EXPECT_EQ(finde(eintrag(ton(FMP4Spur::Inhalt::mp3()), "mp4a"), "+28/esds"),
            hex("00000000 03 15 0000 00 04 0d 6b 15 000000 00000000 00000000 060102"));

  // Rates above 65535 keep only their low 16 bits in the 16.16 field.
  auto hoch = ton(FMP4Spur::Inhalt::aac(Bytes{0x11, 0x90}));
  hoch.abtastrate = 96000;
  auto mp4a = eintrag(hoch, "mp4a");
  // The shift wraps in 32 bits: 96000 - 65536 = 30464, so the field holds 0x77000000.
  EXPECT_EQ(be32(mp4a.data() + 24), (96000u << 16));

  // A configuration too long for one-byte sizes takes the long descriptor form instead of wrapping.
  auto langeKonfiguration = ton(FMP4Spur::Inhalt::aac(Bytes(Puffer(300, 7))));
  auto esds = finde(eintrag(langeKonfiguration, "mp4a"), "+28/esds");
  // The inner sizes grow to two bytes as well: 13 + (3 + 300) = 316, then 3 + (3 + 316) + 3 = 325,
  // which is 2 * 128 + 69 and so 82 45.
  EXPECT_EQ(Puffer(esds.begin() + 4, esds.begin() + 7), hex("03 82 45"));
}

TEST(FMP4, Mpeg4PartTwoEntry) {
  FMP4Spur s = bild();
  s.inhalt = FMP4Spur::Inhalt::mpeg4(Bytes(Puffer(200, 1)));
  // A visual sample entry has 78 bytes of fixed fields before its first child box.
  auto esds = finde(puffer(FMP4::kopf({s}, 1)), "moov/trak/mdia/minf/stbl/stsd/+8/mp4v/+78/esds");
  // Sizes: ES_Descriptor 225, DecoderConfigDescriptor 216, DecoderSpecificInfo 200, in the long form.
  auto erwartet = hex("00000000 03 81 61 0000 00 04 81 58 20 11 000000 00000000 00000000 05 81 48");
  EXPECT_EQ(Puffer(esds.begin(), esds.begin() + static_cast<long>(erwartet.size())), erwartet);
  // The closing descriptor must still follow the 200 configuration bytes, which shows that the
  // long sizes did not cut anything off.
  EXPECT_EQ(Puffer(esds.end() - 3, esds.end()), hex("060102"));
}

TEST(FMP4, FragmentLayoutAndOffsets) {
  // The negative composition offset needs a signed field in trun, and the third sample below is
  // the one that is not a sync sample. The three sizes differ, so a mixed-up order would be seen
  // in the offsets.
  FMP4Abtastwert a{Bytes(Puffer(1000, 0xAA)), 3000, -3000, true};
  FMP4Abtastwert b{Bytes(Puffer(300, 0xBB)), 1024, 0, true};
  FMP4Abtastwert c{Bytes(Puffer(200, 0xCC)), 1024, 5, false};
  auto frag = puffer(FMP4::fragment(
      7, {{bild(1), 900000, {a}}, {ton(FMP4Spur::Inhalt::aac(Bytes{0x11, 0x90}), 2), 48000, {b, c}}}));
  EXPECT_EQ(typen(frag), (std::vector<std::string>{"moof", "mdat"}));
  auto moof = finde(frag, "moof");
  EXPECT_EQ(typen(moof), (std::vector<std::string>{"mfhd", "traf", "traf"}));
  EXPECT_EQ(finde(frag, "moof/mfhd"), hex("00000000 00000007"));
  // Flag 020000 makes data offsets count from the start of the moof, so a fragment does not depend
  // on its place in the file.
  EXPECT_EQ(finde(frag, "moof/traf[0]/tfhd"), hex("00020000 00000001"));
  // Version 1 gives the decode time 64 bits; 900000 is hex dbba0.
  EXPECT_EQ(finde(frag, "moof/traf[0]/tfdt"), hex("01000000 00000000000dbba0"));
  // The content found lacks its box head, so 8 is added to get the full moof size. The first
  // sample lies another 8 bytes on, behind the head of mdat.
  auto s = moof.size() + 8;
  auto offset = [](std::size_t o) {
    Puffer p;
    Kasten::u32(p, static_cast<std::uint32_t>(o));
    return p;
  };
  // Version 1 makes composition offsets signed. The flags announce a data offset and, for each
  // sample, duration, size, flags and composition offset.
  auto erwartet = hex("01000f01 00000001");
  auto o1 = offset(s + 8);
  erwartet.insert(erwartet.end(), o1.begin(), o1.end());
  // 3000 is bb8, 1000 is 3e8, and -3000 in two's complement is fffff448. 02000000 marks a sync
  // sample.
  auto rest = hex("00000bb8 000003e8 02000000 fffff448");
  erwartet.insert(erwartet.end(), rest.begin(), rest.end());
  EXPECT_EQ(finde(frag, "moof/traf[0]/trun"), erwartet);
  auto trun2 = finde(frag, "moof/traf[1]/trun");
  // The second track's data starts behind the 1000 bytes of the first, so its offset is larger by
  // just that.
  EXPECT_EQ(be32(trun2.data() + 8), s + 8 + 1000);
  // Two samples of four fields each. The second is no sync sample and therefore has the flags
  // 01010000.
  EXPECT_EQ(Puffer(trun2.begin() + 12, trun2.end()),
            hex("00000400 0000012c 02000000 00000000 00000400 000000c8 01010000 00000005"));
  auto mdat = finde(frag, "mdat");
  ASSERT_EQ(mdat.size(), 1500u);
  // Samples lie track by track in the order given, at 0, 1000 and 1000 + 300.
  EXPECT_EQ(mdat[0], 0xAA);
  EXPECT_EQ(mdat[1000], 0xBB);
  EXPECT_EQ(mdat[1300], 0xCC);
}

TEST(FMP4, FragmentEdges) {
  auto leer = puffer(FMP4::fragment(1, {}));
  // With no tracks both boxes are still written: moof is 8 + 16 = 24 (18) bytes with just its
  // mfhd, and mdat is a bare head of 8.
  EXPECT_EQ(leer, hex("00000018 6d6f6f66 00000010 6d666864 00000000 00000001 00000008 6d646174"));

  // A track without samples still has its traf; its offset equals the next track's.
  FMP4Abtastwert w{Bytes(Puffer(500, 1)), 1, 0, true};
  FMP4Abtastwert tausend{Bytes(Puffer(1000, 2)), 1, 0, true};
  auto frag = puffer(FMP4::fragment(2, {{bild(1), 0, {}}, {bild(2), 0, {w}}}));
  auto t1 = finde(frag, "moof/traf[0]/trun"), t2 = finde(frag, "moof/traf[1]/trun");
  // The run has a sample count of zero, so it adds no bytes and the next track's data begins at
  // the same place.
  EXPECT_EQ(be32(t1.data() + 4), 0u);
  EXPECT_EQ(be32(t1.data() + 8), be32(t2.data() + 8));

  auto zwei = puffer(FMP4::fragment(3, {{bild(1), 0, {tausend}}, {bild(2), 0, {w}}}));
  EXPECT_EQ(be32(finde(zwei, "moof/traf[1]/trun").data() + 8), be32(finde(zwei, "moof/traf[0]/trun").data() + 8) + 1000);
  // 1000 + 500 bytes of samples plus the 8-byte head.
  EXPECT_EQ(finde(zwei, "mdat").size() + 8, 1508u);
}

TEST(FMP4, FragmentRunsAreTheSamplesThemselves) {
  const Bytes lesepuffer(Puffer(4000, 0x5A));
  // The ranges are half open: 100 to 1100 is 1000 bytes. Both samples are slices of one buffer,
  // which lets the pointer checks below tell sharing from copying.
  FMP4Abtastwert a{lesepuffer.teil(100, 1100), 3000, 0, true};
  FMP4Abtastwert b{lesepuffer.teil(2000, 2300), 1024, 0, true};
  const std::vector<FMP4::Eintrag> spuren{{bild(1), 0, {a}},
                                          {ton(FMP4Spur::Inhalt::aac(Bytes{0x11, 0x90}), 2), 0, {b}}};
  const auto teile = FMP4::fragmentteile(4, spuren);
  // One piece for everything up to the head of mdat, then one for each sample.
  ASSERT_EQ(teile.teile().size(), 3u);
  // Equal addresses prove that the sample bytes were not copied; equal contents alone would not.
  EXPECT_EQ(teile.teile()[1].data(), lesepuffer.data() + 100);
  EXPECT_EQ(teile.teile()[2].data(), lesepuffer.data() + 2000);
  // Both ways of building a fragment must agree byte for byte, or offsets computed for one would
  // be wrong for the other.
  EXPECT_EQ(puffer(teile.zusammen()), puffer(FMP4::fragment(4, spuren)));
  EXPECT_EQ(teile.groesse(), teile.zusammen().size());
}

TEST(Bytefolge, ReadsAcrossRunsAndSharesASingleOne) {
  Bytefolge f;
  f.haenge(Bytes::aus("abc"));
  // An empty run is dropped, so four appends leave three pieces.
  f.haenge(Bytes());
  f.haenge(Bytes::aus("defgh"));
  f.haenge(Bytes::aus("ij"));
  EXPECT_EQ(f.groesse(), 10u);
  EXPECT_EQ(f.teile().size(), 3u);
  struct Fall {
    std::uint64_t von, bis;
    std::string erwartet;
  };
  // The end is exclusive and is cut to the total, so 7 to 100 gives the last three bytes. A start
  // at the end, an empty range and a reversed one give an empty result.
  for (const auto& [von, bis, erwartet] : std::vector<Fall>{{0, 10, "abcdefghij"},
                                                           {0, 3, "abc"},
                                                           {2, 4, "cd"},
                                                           {3, 8, "defgh"},
                                                           {4, 6, "ef"},
                                                           {1, 9, "bcdefghi"},
                                                           {7, 100, "hij"},
                                                           {9, 10, "j"},
                                                           {10, 20, ""},
                                                           {5, 5, ""},
                                                           {6, 2, ""}})
    EXPECT_EQ(f.lies(von, bis).alsText(), erwartet) << von << "-" << bis;
  // A range inside a single run shares that run's memory. The second run starts at 3, so position
  // 4 is its byte 1.
  EXPECT_EQ(f.lies(4, 7).data(), f.teile()[1].data() + 1);
  EXPECT_TRUE(Bytefolge().zusammen().empty());
}

TEST(Bytes, LargeBuffersFromTheStoreAreReused) {
  // A size no other test reads, so the buffers given back are the ones taken next.
  const std::size_t n = Bytes::vorratAb * 3 + 17;
  // These addresses are kept outside the block so that they can be compared once the buffers
  // themselves have been given up.
  std::uint8_t* erster = nullptr;
  std::uint8_t* anderer = nullptr;
  {
    auto b = Bytes::ausVorrat(n, erster);
    std::fill(erster, erster + n, 7);
    const auto teil = b.teil(10, 20);  // a slice keeps the buffer out of the store
    // Gives up the whole buffer while the slice still refers to it. The next request must
    // therefore get other memory, and the slice must still read 7.
    b = Bytes();
    auto c = Bytes::ausVorrat(n, anderer);
    EXPECT_NE(anderer, erster);
    EXPECT_EQ(teil[0], 7);
  }
  std::uint8_t* wieder = nullptr;
  const auto d = Bytes::ausVorrat(n, wieder);
  // Both buffers went back when the block ended. Which of them is handed out first is left open.
  EXPECT_TRUE(wieder == erster || wieder == anderer);
  EXPECT_EQ(d.size(), n);
  std::uint8_t* klein = nullptr;
  // Small and empty requests go through the same call and must give the exact size too.
  EXPECT_EQ(Bytes::ausVorrat(100, klein).size(), 100u);
  EXPECT_TRUE(Bytes::ausVorrat(0, klein).empty());
}

// ----- real readers: fragments cut from an ffmpeg-made Matroska file at its cue points

namespace {

// Reads the presentation times of one stream's packets in seconds. They are sorted because packets
// come in decode order, in which B-frames make the times jump back.
std::vector<double> zeiten(const std::string& datei, const std::string& strom) {
  std::string text;
  EXPECT_EQ(mavo::test::fuehreAus({"ffprobe", "-v", "error", "-select_streams", strom, "-show_entries",
                                   "packet=pts_time", "-of", "csv=p=0", datei},
                                  &text),
            0);
  std::vector<double> r;
  std::istringstream s(text);
  for (std::string zeile; std::getline(s, zeile);)
    if (!zeile.empty()) r.push_back(std::stod(zeile));
  std::sort(r.begin(), r.end());
  return r;
}

// Multiplying first keeps the precision, and the division rounds down. At a scale of 90000 the
// product fits in 64 bits up to about 56 hours.
std::uint64_t ticks(std::uint64_t ns, std::uint64_t skala) { return ns * skala / 1000000000; }

}  // namespace

TEST(FMP4Echt, H264AndAacFromMatroskaAreReadBackWithTheSourceTimes) {
  auto mkv = mavo::test::medienDatei(
      "fmp4-h264-aac.mkv", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=48000", "-t", "4", "-c:v", "libx264", "-preset",
                            "ultrafast", "-g", "25", "-bf", "2", "-c:a", "aac", "-b:a", "64k"});
  DateiQuelle quelle(mkv);
  auto datei = MatroskaDatei::lies(quelle);
  auto bildspur = datei.bildspuren().at(0), tonspur = datei.tonspuren().at(0);
  // Without cue points the loop below would write no fragments at all.
  ASSERT_FALSE(datei.sprungmarken.empty());

  // Segments from cue point to cue point; the time line as the packager sets it up.
  const std::uint64_t bildtakt = 40000000;
  // The time line starts at the first video keyframe, so the blocks are searched from the
  // beginning of the content for its time.
  auto alle = datei.bloecke(quelle, *datei.inhaltAnfang);
  std::uint64_t nullpunkt = 0;
  for (auto& b : alle)
    if (b.spur == bildspur.nummer && b.schluesselbild) {
      nullpunkt = b.zeit;
      break;
    }
  // Four frames of 40 ms, 160 ms in all, are added to presentation times but not to decode times.
  // For frames stored as 0, 3, 1, 2 the third gets decode time 2 but is shown at 1; the lead turns
  // its offset from -1 into +3 frames.
  const std::uint64_t vorlauf = 4 * bildtakt;

  FMP4Spur v{1, FMP4Spur::Inhalt::h264(bildspur.codecPrivate), 90000, bildspur.breite, bildspur.hoehe, 0, 0, {}};
  FMP4Spur a{2, FMP4Spur::Inhalt::aac(tonspur.codecPrivate), 48000, 0, 0, 48000, tonspur.kanaele, "eng"};
  auto ordner = mavo::test::frischerOrdner("fmp4-echt");
  // The source's duration is in nanoseconds, while the header wants milliseconds. The header comes
  // first and the fragments are appended to it.
  std::string gesamt = FMP4::kopf({v, a}, *datei.dauer / 1000000).alsText();
  for (std::size_t n = 0; n < datei.sprungmarken.size(); ++n) {
    auto von = datei.sprungmarken[n].clusterPosition;
    // Stays empty for the last cue point, so that the final segment runs to the end of the file.
    std::optional<std::uint64_t> bis;
    if (n + 1 < datei.sprungmarken.size()) bis = datei.sprungmarken[n + 1].clusterPosition;
    auto bloecke = datei.bloecke(quelle, von, bis);
    std::vector<MatroskaBlock> bilder, toene;
    // Whatever is not video counts as audio, which holds because the file was made with just two
    // streams. Blocks keep their file order, which is decode order.
    for (auto& b : bloecke) (b.spur == bildspur.nummer ? bilder : toene).push_back(b);
    ASSERT_FALSE(bilder.empty());

    // The decode times are derived: the block at place i in file order gets the i-th smallest
    // presentation time, so they rise even where B-frames are reordered.
    std::vector<std::uint64_t> sortiert;
    for (auto& b : bilder) sortiert.push_back(b.zeit);
    std::sort(sortiert.begin(), sortiert.end());
    std::vector<FMP4Abtastwert> vw;
    for (std::size_t i = 0; i < bilder.size(); ++i) {
      auto d = ticks(sortiert[i] - nullpunkt, 90000);
      // The duration is the gap to the next decode time; the last frame has no successor and gets
      // one frame length, 3600 ticks. Subtracting converted times, not converting the difference,
      // keeps rounding from adding up.
      auto naechste = ticks((i + 1 < sortiert.size() ? sortiert[i + 1] : sortiert[i] + bildtakt) - nullpunkt, 90000);
      auto p = ticks(bilder[i].zeit - nullpunkt + vorlauf, 90000);
      vw.push_back({bilder[i].daten, static_cast<std::uint32_t>(naechste - d), static_cast<std::int32_t>(p - d),
                    bilder[i].schluesselbild});
    }
    std::vector<FMP4Abtastwert> aw;
    // An AAC frame has 1024 samples, one tick each at this scale, and can be decoded on its own.
    for (auto& b : toene) aw.push_back({b.daten, 1024, 0, true});
    // Audio gets the same lead as the picture, or the two would drift apart by 160 ms. Only the
    // first block's time is used; the later ones follow from the durations.
    auto tonstart = toene.empty() ? 0 : ticks(toene[0].zeit - nullpunkt + vorlauf, 48000);
    // Sequence numbers start at 1. The video's base decode time is the smallest time in the
    // segment, without the lead.
    auto fragment = FMP4::fragment(static_cast<std::uint32_t>(n + 1),
                                   {{v, ticks(sortiert[0] - nullpunkt, 90000), vw}, {a, tonstart, aw}});
    ASSERT_FALSE(fragment.empty());
    gesamt += fragment.alsText();
  }
  auto ziel = ordner / "alle.mp4";
  mavo::test::schreibeDatei(ziel, gesamt);

  std::string codecs;
  ASSERT_EQ(mavo::test::fuehreAus({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0",
                                   ziel.string()},
                                  &codecs),
            0);
  // Also fixes the order: the tracks come out as they were passed to the header.
  EXPECT_EQ(codecs, "h264\naac\n");
  // With -xerror a decoding error ends ffmpeg with a failure, so exit code 0 covers every fragment
  // and not just the header.
  EXPECT_EQ(mavo::test::fuehreAus({"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", ziel.string(), "-f",
                                   "null", "-"}),
            0);

  // Every packet keeps its time, moved by the lead the time line puts before presentation.
  const double schub = (static_cast<double>(vorlauf) - static_cast<double>(nullpunkt)) / 1e9;
  // Video may be off by one tick of its scale. Audio gets 1.5 ms, because its output times count
  // on in steps of 1024 samples while the source stores a rounded time for each block.
  for (auto [strom, toleranz] : {std::pair{"v", 1.0 / 90000}, std::pair{"a", 0.0015}}) {
    SCOPED_TRACE(strom);
    auto vorher = zeiten(mkv.string(), strom), nachher = zeiten(ziel.string(), strom);
    // Stops here on a lost or doubled packet, since the loop below uses one index for both lists.
    ASSERT_EQ(vorher.size(), nachher.size());
    for (std::size_t i = 0; i < vorher.size(); ++i) EXPECT_NEAR(nachher[i], vorher[i] + schub, toleranz) << i;
  }
}
