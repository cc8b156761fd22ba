// Init segment and media fragments of fragmented MP4, field by field; every integer big-endian.
#include "MavoRemux/FMP4.hpp"

#include <algorithm>
#include <limits>

#include "MavoRemux/Kasten.hpp"

namespace mavo::remux {

namespace {

using Puffer = Kasten::Puffer;
using Art = FMP4Spur::Inhalt::Art;

// Writes the identity transform that both the movie and the track header carry. The first eight
// words are 0 or 1.0 in their formats, and the last is 1.0 in 2.30 fixed point, hence 0x40000000
// rather than 0x00010000.
void matrix(Puffer& d) {
  for (std::uint32_t w : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) Kasten::u32(d, w);
}

// Packs a three-letter language code into 15 bits, first letter highest, each letter as its
// distance from 0x60. "deu" gives 4, 5, 21 and so 4 << 10 | 5 << 5 | 21 = 0x10B5. An absent code
// or one of another length becomes "und".
std::uint16_t sprachcode(const std::optional<std::string>& sprache) {
  constexpr std::uint16_t und = 0x55C4;
  if (!sprache || sprache->size() != 3) return und;
  std::uint16_t wert = 0;
  for (char c : *sprache) {
    auto b = static_cast<unsigned char>(c);
    // Capitals lie below 0x60, so without this folding "DEU" would fail the range check and end up
    // as "und".
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
    // Five bits per letter hold 0x60..0x7F only; digits and non-ASCII codes are written as "und".
    if (b < 0x60 || b > 0x7F) return und;
    wert = static_cast<std::uint16_t>(wert << 5 | (b - 0x60));
  }
  return wert;
}

std::uint16_t u16Begrenzt(std::int64_t wert) {
  return static_cast<std::uint16_t>(std::clamp<std::int64_t>(wert, 0, 65535));
}

void tonfelder(Puffer& d, const FMP4Spur& s) {
  Kasten::nullen(d, 8);
  Kasten::u16(d, static_cast<std::uint16_t>(std::clamp<std::int64_t>(s.kanaele, 0, 2)));
  Kasten::u16(d, 16);
  Kasten::u16(d, 0);
  Kasten::u16(d, 0);
  Kasten::u32(d, s.abtastrate << 16);
}

// DecoderSpecificInfo, DecoderConfigDescriptor and ES_Descriptor. `einByte` writes the sizes as single bytes.
Puffer esds(std::uint8_t objekttyp, std::uint8_t stromtyp, const Bytes* info, bool einByte) {
  auto groesse = [einByte](Puffer& d, std::size_t n) {
    if (einByte) {
      Kasten::u8(d, static_cast<std::uint8_t>(n));
    } else {
      Kasten::anhaengen(d, FMP4::laenge(n));
    }
  };
  // The descriptors nest, and each size counts everything inside it, so they are built from the
  // innermost outwards.
  Puffer dsi;
  // Without `info` the descriptor is left out altogether, not written with size 0; the mp3 entry
  // uses this.
  if (info) {
    Kasten::u8(dsi, 0x05);
    groesse(dsi, info->size());
    Kasten::anhaengen(dsi, info->span());
  }
  Puffer dcd;
  Kasten::u8(dcd, 0x04);
  // 13 is the fixed part that follows: two type bytes, a 24-bit buffer size and two 32-bit bit
  // rates, the last three written as 0.
  groesse(dcd, dsi.size() + 13);
  Kasten::u8(dcd, objekttyp);
  Kasten::u8(dcd, stromtyp);
  Kasten::u24(dcd, 0);
  Kasten::u32(dcd, 0);
  Kasten::u32(dcd, 0);
  Kasten::anhaengen(dcd, dsi);
  Puffer es;
  Kasten::u8(es, 0x03);
  // 6 covers the 16-bit ID, the flags byte and the three-byte descriptor appended at the end. With
  // single-byte sizes, a 232-byte configuration makes `dsi` 234 bytes, `dcd` 249 and this size
  // 255, the largest that one byte holds.
  groesse(es, dcd.size() + 6);
  Kasten::u16(es, 0);
  Kasten::u8(es, 0);
  Kasten::anhaengen(es, dcd);
  Kasten::anhaengen(es, Puffer{0x06, 0x01, 0x02});
  return Kasten::vollbox("esds", 0, 0, es);
}

Puffer abtastbeschreibung(const FMP4Spur& s) {
  Puffer d;
  Kasten::nullen(d, 6);
  // The data reference index, counted from 1; it points at the single "url " entry that `trak`
  // writes into "dref".
  Kasten::u16(d, 1);
  const auto& k = s.inhalt.konfiguration;
  if (s.istBild()) {
    Kasten::nullen(d, 16);
    Kasten::u16(d, u16Begrenzt(s.breite));
    Kasten::u16(d, u16Begrenzt(s.hoehe));
    // 72 dpi in 16.16 fixed point, horizontal here and vertical next.
    Kasten::u32(d, 0x00480000);
    Kasten::u32(d, 0x00480000);
    Kasten::u32(d, 0);
    Kasten::u16(d, 1);
    Kasten::nullen(d, 32);
    Kasten::u16(d, 0x0018);
    Kasten::u16(d, 0xFFFF);
    switch (s.inhalt.art) {
      case Art::h264:
        Kasten::anhaengen(d, Kasten::box("avcC", k.span()));
        return Kasten::box("avc1", d);
      case Art::hevc:
        Kasten::anhaengen(d, Kasten::box("hvcC", k.span()));
        return Kasten::box("hvc1", d);
      // `istBild` admits three codecs, so only mpeg4 gets here.
      default:
        Kasten::anhaengen(d, esds(0x20, 0x11, &k, false));
        return Kasten::box("mp4v", d);
    }
  }
  tonfelder(d, s);
  switch (s.inhalt.art) {
    case Art::aac:
      // Single-byte sizes as long as they fit (a configuration of up to 232 bytes); beyond, the long form.
      Kasten::anhaengen(d, esds(0x40, 0x15, &k, k.size() <= 232));
      return Kasten::box("mp4a", d);
    case Art::mp3:
      Kasten::anhaengen(d, esds(0x6B, 0x15, nullptr, true));
      return Kasten::box("mp4a", d);
    case Art::ac3:
      Kasten::anhaengen(d, Kasten::box("dac3", k.span()));
      return Kasten::box("ac-3", d);
    case Art::eac3:
      Kasten::anhaengen(d, Kasten::box("dec3", k.span()));
      return Kasten::box("ec-3", d);
    case Art::flac: {
      Puffer dfla;
      // A FLAC metadata block header: the top bit marks the last block, the remaining bits being 0
      // mean STREAMINFO. The header is made here, so the configuration must be the block's content
      // alone.
      Kasten::u8(dfla, 0x80);
      Kasten::u24(dfla, static_cast<std::uint32_t>(k.size()));
      Kasten::anhaengen(dfla, k.span());
      Kasten::anhaengen(d, Kasten::vollbox("dfLa", 0, 0, dfla));
      return Kasten::box("fLaC", d);
    }
    // Only opus is left at this point. A new audio codec in `Art` needs a case of its own above,
    // or it would be labelled "Opus".
    default:
      Kasten::anhaengen(d, Kasten::box("dOps", k.span()));
      return Kasten::box("Opus", d);
  }
}

Puffer trak(const FMP4Spur& s, std::uint32_t dauer) {
  bool bild = s.istBild();
  Puffer tkhd;
  Kasten::u32(tkhd, 0);
  Kasten::u32(tkhd, 0);
  Kasten::u32(tkhd, s.kennung);
  Kasten::u32(tkhd, 0);
  // Counted in the movie's timescale of 1000 set by `kopf`, not in `s.zeitskala`, which governs
  // "mdhd" and the sample durations.
  Kasten::u32(tkhd, dauer);
  Kasten::nullen(tkhd, 8);
  Kasten::u16(tkhd, 0);
  Kasten::u16(tkhd, 0);
  Kasten::u16(tkhd, bild ? 0 : 0x0100);
  Kasten::u16(tkhd, 0);
  matrix(tkhd);
  // 16.16 fixed point, so 1920 becomes 0x07800000. The cast comes before the shift because a
  // 16-bit value would be promoted to signed int, where 65535 << 16 does not fit.
  Kasten::u32(tkhd, bild ? static_cast<std::uint32_t>(u16Begrenzt(s.breite)) << 16 : 0);
  Kasten::u32(tkhd, bild ? static_cast<std::uint32_t>(u16Begrenzt(s.hoehe)) << 16 : 0);

  Puffer mdhd;
  Kasten::u32(mdhd, 0);
  Kasten::u32(mdhd, 0);
  Kasten::u32(mdhd, s.zeitskala);
  Kasten::u32(mdhd, 0);
  Kasten::u16(mdhd, sprachcode(s.sprache));
  Kasten::u16(mdhd, 0);

  Puffer hdlr;
  Kasten::u32(hdlr, 0);
  Kasten::anhaengen(hdlr, bild ? "vide" : "soun");
  Kasten::nullen(hdlr, 12);
  Kasten::anhaengen(hdlr, bild ? "VideoHandler" : "SoundHandler");
  Kasten::u8(hdlr, 0);

  Puffer kopfbox;
  if (bild) {
    Kasten::nullen(kopfbox, 8);  // graphicsmode, opcolor
    kopfbox = Kasten::vollbox("vmhd", 0, 1, kopfbox);
  } else {
    Kasten::nullen(kopfbox, 4);  // balance, reserved
    kopfbox = Kasten::vollbox("smhd", 0, 0, kopfbox);
  }

  Puffer dref;
  Kasten::u32(dref, 1);
  // Flag 1 says that the media lies in the same file, so the entry carries no location.
  Kasten::anhaengen(dref, Kasten::vollbox("url ", 0, 1, {}));
  auto dinf = Kasten::box("dinf", std::vector<Puffer>{Kasten::vollbox("dref", 0, 0, dref)});

  Puffer stsd;
  Kasten::u32(stsd, 1);
  Kasten::anhaengen(stsd, abtastbeschreibung(s));
  // Four zero bytes are an entry count of 0; "stsz" needs eight, for its common sample size and
  // its count. The samples are described by the "trun" boxes of the fragments instead.
  Puffer eineNull{0, 0, 0, 0}, zweiNullen{0, 0, 0, 0, 0, 0, 0, 0};
  auto stbl = Kasten::box(
      "stbl",
      std::vector<Puffer>{Kasten::vollbox("stsd", 0, 0, stsd), Kasten::vollbox("stts", 0, 0, eineNull),
                          Kasten::vollbox("stsc", 0, 0, eineNull), Kasten::vollbox("stsz", 0, 0, zweiNullen),
                          Kasten::vollbox("stco", 0, 0, eineNull)});
  auto minf = Kasten::box("minf", std::vector<Puffer>{kopfbox, dinf, stbl});
  auto mdia = Kasten::box("mdia", std::vector<Puffer>{Kasten::vollbox("mdhd", 0, 0, mdhd),
                                                      Kasten::vollbox("hdlr", 0, 0, hdlr), minf});
  return Kasten::box("trak", std::vector<Puffer>{Kasten::vollbox("tkhd", 0, 7, tkhd), mdia});
}

}  // namespace

std::vector<std::uint8_t> FMP4::laenge(std::uint64_t n) {
  std::vector<std::uint8_t> gruppen;
  // The body runs before the test, so 0 still yields one byte. 300 gives the groups 0x2C and 0x02,
  // turned round and marked as 0x82 0x2C.
  do {
    gruppen.push_back(static_cast<std::uint8_t>(n & 0x7F));
    n >>= 7;
  } while (n > 0);
  std::reverse(gruppen.begin(), gruppen.end());
  for (std::size_t i = 0; i + 1 < gruppen.size(); ++i) gruppen[i] |= 0x80;
  return gruppen;
}

Bytes FMP4::kopf(const std::vector<FMP4Spur>& spuren, std::optional<std::uint64_t> dauerInMs) {
  // The duration fields are 32 bits wide, so a longer time is held at the maximum instead of
  // wrapping round to a short one.
  auto dauer = static_cast<std::uint32_t>(dauerInMs ? std::min<std::uint64_t>(*dauerInMs, 0xFFFFFFFFu) : 0);

  Puffer ftyp;
  Kasten::anhaengen(ftyp, "iso6");
  Kasten::u32(ftyp, 1);
  Kasten::anhaengen(ftyp, "iso6mp41");

  Puffer mvhd;
  Kasten::u32(mvhd, 0);
  Kasten::u32(mvhd, 0);
  Kasten::u32(mvhd, 1000);
  Kasten::u32(mvhd, dauer);
  Kasten::u32(mvhd, 0x00010000);
  Kasten::u16(mvhd, 0x0100);
  Kasten::u16(mvhd, 0);
  Kasten::u32(mvhd, 0);
  Kasten::u32(mvhd, 0);
  matrix(mvhd);
  Kasten::nullen(mvhd, 24);
  Kasten::u32(mvhd, static_cast<std::uint32_t>(spuren.size() + 1));

  std::vector<Puffer> moov{Kasten::vollbox("mvhd", 0, 0, mvhd)};
  std::vector<Puffer> trex;
  for (const auto& s : spuren) {
    moov.push_back(trak(s, dauer));
    Puffer t;
    Kasten::u32(t, s.kennung);
    // Sample description 1, the only one in each track's "stsd". The zeros after it are defaults
    // for duration, size and flags, which every "trun" entry overrides with its own values.
    Kasten::u32(t, 1);
    Kasten::u32(t, 0);
    Kasten::u32(t, 0);
    Kasten::u32(t, 0);
    trex.push_back(Kasten::vollbox("trex", 0, 0, t));
  }
  // "mvex" announces that fragments follow; without it a reader may take the empty sample tables
  // for the whole film.
  moov.push_back(Kasten::box("mvex", trex));

  auto ergebnis = Kasten::box("ftyp", ftyp);
  Kasten::anhaengen(ergebnis, Kasten::box("moov", moov));
  return Bytes(std::move(ergebnis));
}

Bytes FMP4::fragment(std::uint32_t nummer, const std::vector<Eintrag>& spuren) {
  return fragmentteile(nummer, spuren).zusammen();
}

Bytefolge FMP4::fragmentteile(std::uint32_t nummer, const std::vector<Eintrag>& spuren) {
  // Builds the whole "moof" for the given data offsets, one per track in the order of `spuren`. It
  // is called twice: once to measure, once with the offsets that depend on that measurement.
  auto moofMit = [&](const std::vector<std::uint64_t>& versaetze) {
    Puffer mfhd;
    Kasten::u32(mfhd, nummer);
    std::vector<Puffer> moof{Kasten::vollbox("mfhd", 0, 0, mfhd)};
    for (std::size_t i = 0; i < spuren.size(); ++i) {
      const auto& e = spuren[i];
      Puffer tfhd, tfdt, trun;
      Kasten::u32(tfhd, e.spur.kennung);
      Kasten::u64(tfdt, e.dekodierzeit);
      Kasten::u32(trun, static_cast<std::uint32_t>(e.werte.size()));
      Kasten::u32(trun, static_cast<std::uint32_t>(versaetze[i]));
      for (const auto& w : e.werte) {
        Kasten::u32(trun, w.dauer);
        Kasten::u32(trun, static_cast<std::uint32_t>(w.daten.size()));
        // A key sample is marked as depending on no other; the rest as depending on others and not
        // being sync samples.
        Kasten::u32(trun, w.schluessel ? 0x02000000u : 0x01010000u);
        // The cast keeps the bit pattern of a negative offset, which version 1 of "trun" reads as
        // signed.
        Kasten::u32(trun, static_cast<std::uint32_t>(w.versatz));
      }
      // Flag 0x020000 makes data offsets count from the start of this "moof". 0x000F01 announces
      // the data offset and, per sample, duration, size, flags and composition offset, so it must
      // match the fields written above.
      moof.push_back(Kasten::box("traf", std::vector<Puffer>{Kasten::vollbox("tfhd", 0, 0x020000, tfhd),
                                                             Kasten::vollbox("tfdt", 1, 0, tfdt),
                                                             Kasten::vollbox("trun", 1, 0x000F01, trun)}));
    }
    return Kasten::box("moof", moof);
  };

  // Every field has a fixed width, so the moof with the real offsets is as long as the one with zeros.
  auto groesse = moofMit(std::vector<std::uint64_t>(spuren.size(), 0)).size();
  std::vector<std::uint64_t> versaetze;
  // The 8 is the "mdat" header between the "moof" and the first sample. With a "moof" of 200 bytes
  // the first track starts at 208; if its samples total 800 bytes, the second starts at 1008.
  std::uint64_t versatz = groesse + 8, nutzlast = 0;
  for (const auto& e : spuren) {
    // data_offset is a signed 32-bit field.
    if (versatz > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return {};
    versaetze.push_back(versatz);
    for (const auto& w : e.werte) {
      versatz += w.daten.size();
      nutzlast += w.daten.size();
    }
  }
  if (nutzlast + 8 > 0xFFFFFFFFu) return {};

  auto kopf = moofMit(versaetze);
  // The size of "mdat" includes its own 8 header bytes. The header goes into the same buffer as
  // the "moof", directly ahead of the samples.
  Kasten::u32(kopf, static_cast<std::uint32_t>(nutzlast + 8));
  Kasten::anhaengen(kopf, "mdat");
  Bytefolge ergebnis;
  ergebnis.haenge(Bytes(std::move(kopf)));
  // Track by track and in sample order, exactly as the offsets were summed; any other order would
  // make them point at the wrong data.
  for (const auto& e : spuren)
    for (const auto& w : e.werte) ergebnis.haenge(w.daten);
  return ergebnis;
}

}  // namespace mavo::remux
