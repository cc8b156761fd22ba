// The ASF reader on hand-built files: header errors, duration and preroll, Simple Index cue points, packet
// parsing with every payload form, the joining of fragmented media objects, and the presentation times of
// MPEG-4 Part 2 pictures stored with B-frames.
#include <gtest/gtest.h>

#include "MavoRemux/ASF.hpp"
#include "RIFFBau.hpp"
#include "Zaehlquelle.hpp"

namespace mavo::remux {
namespace {

using test::Zaehlquelle;
using test::riff::an;
using test::riff::B;
using test::riff::le;
using test::riff::text;
using test::riff::verbinde;

B guid(std::uint32_t a, std::uint16_t b, std::uint16_t c, std::uint64_t d) {
  B g = verbinde({le(a, 4), le(b, 2), le(c, 2)});
  for (int i = 7; i >= 0; --i) g.push_back(static_cast<std::uint8_t>(d >> (8 * i)));
  return g;
}
const B kopfGuid = guid(0x75B22630, 0x668E, 0x11CF, 0xA6D900AA0062CE6C);
const B dateiGuid = guid(0x8CABDCA1, 0xA947, 0x11CF, 0x8EE400C00C205365);
const B stromGuid = guid(0xB7DC0791, 0xA9B7, 0x11CF, 0x8EE600C00C205365);
const B tonGuid = guid(0xF8699E40, 0x5B4D, 0x11CF, 0xA8FD00805F5C442B);
const B bildGuid = guid(0xBC19EFC0, 0x5B4D, 0x11CF, 0xA8FD00805F5C442B);
const B skriptGuid = guid(0x59DACFC0, 0x59E6, 0x11D0, 0xA3AC00A0C90348F6);
const B datenGuid = guid(0x75B22636, 0x668E, 0x11CF, 0xA6D900AA0062CE6C);
const B indexGuid = guid(0x33000890, 0xE5B1, 0x11CF, 0x89F400A0C90349CB);

B objekt(const B& g, const B& inhalt) {
  return verbinde({g, le(24 + inhalt.size(), 8), inhalt});
}

B dateiEigenschaften(std::uint64_t pakete, std::uint64_t spiel, std::uint64_t vorlauf, std::uint32_t kleinste,
                     std::uint32_t groesste, std::uint32_t flaggen = 2) {
  return objekt(dateiGuid, verbinde({B(32, 0), le(pakete, 8), le(spiel, 8), le(0, 8), le(vorlauf, 8),
                                     le(flaggen, 4), le(kleinste, 4), le(groesste, 4), le(0, 4)}));
}

B strom(const B& typ, std::uint8_t nummer, const B& daten) {
  return objekt(stromGuid, verbinde({typ, B(16, 0), le(0, 8), le(daten.size(), 4), le(0, 4), le(nummer, 2),
                                     le(0, 4), daten}));
}

B wma(std::uint16_t block) {
  return verbinde({le(0x161, 2), le(2, 2), le(44100, 4), le(16000, 4), le(block, 2), le(16, 2), le(0, 2)});
}

B wmv(std::uint32_t breite, std::uint32_t hoehe, const std::string& fourcc = "WMV2") {
  return verbinde({le(breite, 4), le(hoehe, 4), B{2}, le(40, 2), le(40, 4), le(breite, 4), le(hoehe, 4),
                   le(1, 2), le(24, 2), text(fourcc), B(20, 0)});
}

B kopf(const std::vector<B>& objekte) {
  B inhalt;
  for (const auto& o : objekte) an(inhalt, o);
  return verbinde({kopfGuid, le(30 + inhalt.size(), 8), le(objekte.size(), 4), B{1, 2}, inhalt});
}

B daten(const std::vector<B>& pakete) {
  B inhalt;
  for (const auto& p : pakete) an(inhalt, p);
  return verbinde({datenGuid, le(50 + inhalt.size(), 8), B(16, 0), le(pakete.size(), 8), B{1, 1}, inhalt});
}

B simpleIndex(std::uint64_t abstand, const std::vector<std::uint32_t>& pakete) {
  B inhalt = verbinde({B(16, 0), le(abstand, 8), le(1, 4), le(pakete.size(), 4)});
  for (auto p : pakete) an(inhalt, verbinde({le(p, 4), le(1, 2)}));
  return objekt(indexGuid, inhalt);
}

// One payload of a packet: stream byte, object number, offset and 8 bytes of replicated data.
struct Teil {
  std::uint8_t strom = 1;
  std::uint8_t objekt = 0;
  std::uint32_t versatz = 0;
  std::uint32_t objektGroesse = 0;
  std::uint32_t zeitMs = 0;
  B daten;
  bool schluessel = false;
};

// A packet of `groesse` bytes: error correction data, padding length as a byte, payloads with byte object
// numbers, dword offsets and byte replicated lengths; several payloads with word lengths.
B paket(std::size_t groesse, const std::vector<Teil>& teile) {
  const bool mehrere = teile.size() > 1;
  B kopf{0x82, 0, 0, static_cast<std::uint8_t>(0x08 | (mehrere ? 1 : 0)), 0x5D};
  B rumpf;
  if (mehrere) rumpf.push_back(static_cast<std::uint8_t>(0x80 | teile.size()));
  for (const auto& t : teile) {
    an(rumpf, verbinde({B{static_cast<std::uint8_t>(t.strom | (t.schluessel ? 0x80 : 0)), t.objekt},
                        le(t.versatz, 4), B{8}, le(t.objektGroesse, 4), le(t.zeitMs, 4)}));
    if (mehrere) an(rumpf, le(t.daten.size(), 2));
    an(rumpf, t.daten);
  }
  const std::size_t belegt = kopf.size() + 1 + 6 + rumpf.size();
  B p = verbinde({kopf, B{static_cast<std::uint8_t>(groesse - belegt)}, B(6, 0), rumpf});
  p.resize(groesse, 0);
  return p;
}

constexpr std::size_t P = 256;

B datei(const std::vector<B>& pakete, std::optional<B> index = std::nullopt, std::uint64_t vorlauf = 0,
        std::uint16_t block = 100, const std::string& fourcc = "WMV2") {
  B k = kopf({dateiEigenschaften(pakete.size(), 600000000, vorlauf, P, P),
              strom(bildGuid, 2, wmv(320, 240, fourcc)), strom(tonGuid, 1, wma(block))});
  B r = verbinde({k, daten(pakete)});
  if (index) an(r, *index);
  return r;
}

ASFDatei oeffne(const B& d) {
  return test::riff::oeffneAus<ASFDatei>(d);
}

std::string fehlerVon(const B& d) {
  return test::riff::fehlerBeimOeffnen<ASFDatei>(d);
}

TEST(ASF, Kopffehler) {
  EXPECT_EQ(fehlerVon(B(30, 0)), "Keine ASF-Datei");
  EXPECT_EQ(fehlerVon(B(64, 0)), "Keine ASF-Datei");
  EXPECT_EQ(fehlerVon(verbinde({kopfGuid, le(29, 8), B(40, 0)})), "ASF-Kopf unbrauchbar");
  EXPECT_EQ(fehlerVon(verbinde({kopfGuid, le(1 << 24, 8), B(40, 0)})), "ASF-Kopf unbrauchbar");
  EXPECT_EQ(fehlerVon(verbinde({kopfGuid, le(40, 8), B(14, 0)})), "ASF ohne Spuren");
  EXPECT_EQ(fehlerVon(verbinde(
                {kopf({dateiEigenschaften(0, 0, 0, P, P), strom(skriptGuid, 1, B(20, 0))}), daten({})})),
            "ASF ohne Spuren");
  EXPECT_EQ(fehlerVon(verbinde({kopf({strom(tonGuid, 1, wma(100))}), daten({})})), "ASF ohne Spuren");
  for (auto [k, g] : {std::pair{3200u, 3000u}, std::pair{0u, 0u}}) {
    EXPECT_EQ(fehlerVon(verbinde(
                  {kopf({dateiEigenschaften(0, 0, 0, k, g), strom(tonGuid, 1, wma(100))}), daten({})})),
              "ASF mit wechselnder Paketgrösse");
  }
  B ohneDaten = kopf({dateiEigenschaften(0, 0, 0, P, P), strom(tonGuid, 1, wma(100))});
  EXPECT_EQ(fehlerVon(verbinde({ohneDaten, B(49, 0)})), "ASF ohne Daten");
  EXPECT_EQ(fehlerVon(verbinde({ohneDaten, B(50, 0)})), "ASF: kein Datenobjekt hinter dem Kopf");
}

TEST(ASF, SpurenDauerUndVorlauf) {
  auto d = oeffne(datei({}, std::nullopt, 3000));
  ASSERT_EQ(d.spuren.size(), 2u);
  EXPECT_EQ(d.spuren[0].nummer, 2u);
  EXPECT_EQ(d.spuren[0].art, Spur::Art::bild);
  EXPECT_EQ(d.spuren[0].codecID, "V_MS/VFW/FOURCC");
  EXPECT_EQ(d.spuren[0].bildcodec(), model::VideoCodec::wmv2);
  EXPECT_EQ(d.spuren[0].breite, 320);
  EXPECT_EQ(d.spuren[0].hoehe, 240);
  EXPECT_TRUE(d.spuren[0].standard);
  EXPECT_EQ(d.spuren[1].toncodec(), model::AudioCodec::wma);
  EXPECT_TRUE(d.spuren[1].standard);
  EXPECT_EQ(d.dauer, 57000000000u);
  EXPECT_EQ(d.vorlaufMs, 3000u);
  EXPECT_EQ(d.paketgroesse, P);
  EXPECT_EQ(oeffne(datei({}, std::nullopt, 70000)).dauer, 60000000000u);
  // No Simple Index: one cue point at the first packet.
  ASSERT_EQ(d.sprungmarken.size(), 1u);
  EXPECT_EQ(d.sprungmarken[0], (Sprungmarke{0, *d.inhaltAnfang}));
}

TEST(ASF, SprungmarkenAusDemIndex) {
  std::vector<B> pakete(12, paket(P, {}));
  auto d = oeffne(datei(pakete, simpleIndex(10000000, {0, 0, 5, 5, 9, 12, 11})));
  const std::uint64_t a = *d.inhaltAnfang;
  // Repeated packet numbers and numbers at or past the packet count give nothing.
  EXPECT_EQ(d.sprungmarken,
            (std::vector<Sprungmarke>{
                {0, a}, {2000000000, a + 5 * P}, {4000000000, a + 9 * P}, {6000000000, a + 11 * P}}));
  // The preroll comes off the index times as it comes off the block times.
  auto mitVorlauf = oeffne(datei(pakete, simpleIndex(10000000, {0, 0, 5, 5, 9}), 3000));
  EXPECT_EQ(mitVorlauf.sprungmarken,
            (std::vector<Sprungmarke>{{0, a}, {0, a + 5 * P}, {1000000000, a + 9 * P}}));
  // A cut index: only entries inside the object's bytes count.
  B kurz = datei(pakete, simpleIndex(10000000, {0, 5, 9}));
  kurz.resize(kurz.size() - 3);
  EXPECT_EQ(oeffne(kurz).sprungmarken.size(), 2u);
}

// A live stream written into a pipe: the broadcast flag set, and the header's sizes, counts and duration as
// they stood before the first packet (ffmpeg leaves a Data Object size of 50 and a play duration of the
// preroll). The packets run to the end of the file, and the duration comes from their times.
TEST(ASF, GestreamtLaufenDiePaketeBisZumEnde) {
  std::vector<B> pakete;
  for (std::uint8_t i = 0; i < 10; ++i)
    pakete.push_back(
        paket(P, {{2, i, 0, 20, 3000u + 40u * i, B(20, i), i == 0}, {1, i, 0, 8, 3000u + 40u * i, B(8, i)}}));
  B inhalt;
  for (const auto& p : pakete) an(inhalt, p);
  auto gestreamt = [&](std::uint32_t flaggen, std::uint64_t groesse) {
    const B k = kopf({dateiEigenschaften(0, 30000000, 3000, P, P, flaggen), strom(bildGuid, 2, wmv(320, 240)),
                      strom(tonGuid, 1, wma(8))});
    return verbinde({k, datenGuid, le(groesse, 8), B(16, 0), le(0, 8), B{1, 1}, inhalt});
  };
  const auto d = oeffne(gestreamt(3, 50));
  EXPECT_EQ(d.inhaltEnde, *d.inhaltAnfang + 10 * P);
  Zaehlquelle q(Bytes(gestreamt(3, 50)));
  std::size_t bild = 0, ton = 0;
  for (const auto& b : d.bloecke(q, *d.inhaltAnfang)) (b.spur == 2 ? bild : ton)++;
  EXPECT_EQ(bild, 10u);
  EXPECT_EQ(ton, 10u);
  // The last picture at 360 ms after the preroll, and one frame of 40 ms after it.
  EXPECT_EQ(d.dauer, 400000000u);
  ASSERT_EQ(d.sprungmarken.size(), 1u);
  // Without the flag a Data Object too small for one packet runs to the end as well, with the header's
  // duration.
  const auto ohneFlagge = oeffne(gestreamt(2, 50));
  EXPECT_EQ(ohneFlagge.inhaltEnde, *ohneFlagge.inhaltAnfang + 10 * P);
  EXPECT_EQ(ohneFlagge.dauer, 3000000000u);
  // A Data Object that holds its packets keeps its end.
  EXPECT_EQ(oeffne(gestreamt(2, 50 + 4 * P)).inhaltEnde, *d.inhaltAnfang + 4 * P);
}

TEST(ASF, NutzlastenEinzelnMehrfachKomprimiert) {
  const B einzeln = paket(P, {{1, 7, 10, 100, 5000, B(20, 3), true}});
  auto n = ASFPaket::nutzlasten(Bytes(B(einzeln)), 0, P);
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].spur, 1u);
  EXPECT_EQ(n[0].objekt, 7);
  EXPECT_EQ(n[0].versatz, 10);
  EXPECT_EQ(n[0].objektGroesse, 100);
  EXPECT_EQ(n[0].zeitMs, 5000u);
  EXPECT_TRUE(n[0].schluessel);
  // Single payload: its data runs to the padding.
  EXPECT_EQ(n[0].daten.size(), 20u);

  const B mehrere = paket(P, {{1, 1, 0, 5, 0, B(5, 1)}, {2, 9, 0, 30, 40, B(30, 2)}});
  n = ASFPaket::nutzlasten(Bytes(B(mehrere)), 0, P);
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[1].spur, 2u);
  EXPECT_EQ(n[1].daten, Bytes(B(30, 2)));

  // Compressed payload: replicated length 1, the offset field holds the time, then a delta and sub-payloads.
  // No error correction data here: the packet starts with its length type flags.
  B komprimiert{0x08, 0x5D, 0x00, 0, 0, 0, 0, 0, 0, 0x81, 4};
  an(komprimiert, le(5000, 4));
  an(komprimiert, B{1, 40, 3, 'a', 'b', 'c', 2, 'd', 'e', 4, 'f', 'g', 'h', 'i'});
  komprimiert[2] = static_cast<std::uint8_t>(P - komprimiert.size());
  komprimiert.resize(P, 0);
  n = ASFPaket::nutzlasten(Bytes(B(komprimiert)), 0, P);
  ASSERT_EQ(n.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(n[k].objekt, 4 + static_cast<std::int64_t>(k));
    EXPECT_EQ(n[k].zeitMs, 5000 + 40 * k);
    EXPECT_EQ(n[k].versatz, 0);
    EXPECT_TRUE(n[k].schluessel);
  }
  EXPECT_EQ(n[1].daten, Bytes(B{'d', 'e'}));
  EXPECT_EQ(n[2].objektGroesse, 4);

  // Damage: a payload length past the packet ends it after the payloads before.
  B kaputt = mehrere;
  kaputt[28] =
      0xFF;  // first payload's length, low byte: behind 13 bytes of packet head and 15 of payload head
  EXPECT_TRUE(ASFPaket::nutzlasten(Bytes(std::move(kaputt)), 0, P).empty());
  (void)ASFPaket::nutzlasten(Bytes(B(P, 0xFF)), 0, P);
}

TEST(ASF, ObjekteUeberPaketeHinweg) {
  B obj(600);
  for (std::size_t i = 0; i < obj.size(); ++i) obj[i] = static_cast<std::uint8_t>(i);
  auto stueck = [&obj](std::size_t von, std::size_t bis) {
    return B(obj.begin() + static_cast<std::ptrdiff_t>(von), obj.begin() + static_cast<std::ptrdiff_t>(bis));
  };
  std::vector<B> pakete{paket(P, {{2, 3, 0, 600, 4000, stueck(0, 220), true}}),
                        paket(P, {{2, 3, 220, 600, 4000, stueck(220, 440), true}}),
                        paket(P, {{2, 3, 440, 600, 4000, stueck(440, 600), true}})};
  const B d = datei(pakete, std::nullopt, 1000);
  Zaehlquelle q{Bytes(B(d))};
  auto a = ASFDatei::lies(q);
  auto bl = a.bloecke(q, *a.inhaltAnfang);
  ASSERT_EQ(bl.size(), 1u);
  EXPECT_EQ(bl[0].daten, Bytes(B(obj)));
  EXPECT_EQ(bl[0].zeit, 3000000000u);
  EXPECT_TRUE(bl[0].schluesselbild);
  // Objects count from where their data begins: one byte into the first packet still finds it, the next
  // packet (which holds only later fragments) nothing.
  EXPECT_EQ(a.bloecke(q, *a.inhaltAnfang + 1).size(), 1u);
  EXPECT_EQ(q.lesungen().back().first, *a.inhaltAnfang);
  EXPECT_TRUE(a.bloecke(q, *a.inhaltAnfang + P).empty());
  // A range that ends after the object's first packet still gives it whole: its rest is read past the end.
  EXPECT_EQ(a.bloecke(q, *a.inhaltAnfang, *a.inhaltAnfang + P).size(), 1u);
  EXPECT_TRUE(a.bloecke(q, a.inhaltEnde).empty());
  EXPECT_TRUE(a.bloecke(q, *a.inhaltAnfang, std::nullopt, Spurnummern{1}).empty());
}

TEST(ASF, UnterbrochenesObjektWirdVerworfen) {
  std::vector<B> pakete{paket(P, {{2, 7, 0, 300, 0, B(100, 1)}}), paket(P, {{2, 7, 100, 300, 0, B(100, 1)}}),
                        paket(P, {{2, 8, 0, 50, 40, B(50, 2)}})};
  SpeicherQuelle q{Bytes(datei(pakete))};
  auto a = ASFDatei::lies(q);
  auto bl = a.bloecke(q, *a.inhaltAnfang);
  ASSERT_EQ(bl.size(), 1u);
  EXPECT_EQ(bl[0].daten, Bytes(B(50, 2)));
  EXPECT_EQ(bl[0].zeit, 40000000u);
}

TEST(ASF, TonobjekteInBloecken) {
  // WMA objects are cut into nBlockAlign blocks, all with the object's time; a time within the preroll is 0.
  std::vector<B> pakete{paket(P, {{1, 1, 0, 150, 500, B(150, 1)}}),
                        paket(P, {{1, 2, 0, 200, 3200, B(200, 2)}})};
  SpeicherQuelle q{Bytes(datei(pakete, std::nullopt, 3000, 50))};
  auto a = ASFDatei::lies(q);
  auto bl = a.bloecke(q, *a.inhaltAnfang);
  ASSERT_EQ(bl.size(), 7u);
  EXPECT_EQ(bl[0].zeit, 0u);
  EXPECT_EQ(bl[2].zeit, 0u);
  EXPECT_EQ(bl[3].zeit, 200000000u);
  EXPECT_EQ(bl[6].daten.size(), 50u);
}

TEST(ASF, BeschaedigteGroessenStuerzenNicht) {
  std::vector<B> pakete{paket(P, {{2, 3, 0, 300, 4000, B(150, 1), true}}),
                        paket(P, {{2, 3, 150, 300, 4000, B(150, 1)}, {1, 1, 0, 20, 4000, B(20, 1)}})};
  const B heil = datei(pakete, simpleIndex(10000000, {0, 1}));
  for (std::size_t o = 0; o + 4 <= heil.size(); o += 3) {
    for (std::uint32_t w : {0xFFFFFFFFu, 0x7FFFFFFFu, 0u, 0x3Fu}) {
      B kaputt = heil;
      for (std::size_t i = 0; i < 4; ++i) kaputt[o + i] = static_cast<std::uint8_t>(w >> (8 * i));
      SpeicherQuelle q{Bytes(std::move(kaputt))};
      try {
        auto d = ASFDatei::lies(q);
        for (const auto& m : d.sprungmarken) {
          EXPECT_LT(m.clusterPosition, std::max<std::uint64_t>(d.inhaltEnde, *d.inhaltAnfang + 1));
          (void)d.bloecke(q, m.clusterPosition);
        }
      } catch (const EBML::Fehler&) {
      }
    }
  }
}

// A video object plane of MPEG-4 Part 2 with its coding type (0 I, 1 P, 2 B).
B vop(std::uint8_t art, std::size_t laenge = 16) {
  B b{0, 0, 1, 0xB6, static_cast<std::uint8_t>(art << 6)};
  b.resize(laenge, 0x55);
  return b;
}

std::vector<std::uint64_t> zeitenVon(const std::vector<MatroskaBlock>& bloecke) {
  std::vector<std::uint64_t> r;
  for (const auto& b : bloecke) r.push_back(b.zeit);
  return r;
}

// Muxers store decode times, which for an anchor are the time of the anchor before it: each anchor is shown
// at the time stored with the next one, each B-picture at its own.
TEST(ASF, Mpeg4DarstellungszeitenEinerGruppe) {
  constexpr std::uint64_t T = 40000000;
  struct Fall {
    const char* name;
    std::vector<std::uint8_t> arten;  // 3: a unit of a P and a B picture (packed bitstream)
    std::vector<std::uint64_t> gespeichert;
    std::optional<std::uint64_t> danach;
    std::optional<bool> mitB;
    std::vector<std::uint64_t> erwartet;
  };
  const std::vector<Fall> faelle{
      {"I P B B P",
       {0, 1, 2, 2, 1},
       {0, T, 2 * T, 3 * T, 4 * T},
       5 * T,
       std::nullopt,
       {T, 4 * T, 2 * T, 3 * T, 5 * T}},
      {"ohne danach: ein Schritt weiter",
       {0, 1, 2, 2, 1},
       {0, T, 2 * T, 3 * T, 4 * T},
       std::nullopt,
       true,
       {T, 4 * T, 2 * T, 3 * T, 5 * T}},
      {"offene Gruppe",
       {0, 2, 2, 1},
       {T, 2 * T, 3 * T, 4 * T},
       7 * T,
       std::nullopt,
       {4 * T, 2 * T, 3 * T, 7 * T}},
      {"B am Anfang", {2, 1, 2}, {T, 2 * T, 3 * T}, 4 * T, std::nullopt, {T, 4 * T, 3 * T}},
      {"allein, B-Bilder erklärt", {0}, {5 * T}, 6 * T, true, {6 * T}},
      {"allein, nichts erklärt", {0}, {5 * T}, 6 * T, std::nullopt, {5 * T}},
      {"ohne B, nichts erklärt", {0, 1, 1}, {0, T, 2 * T}, 3 * T, std::nullopt, {0, T, 2 * T}},
      {"ohne B-Bilder erklärt", {0, 1, 2, 2}, {0, T, 2 * T, 3 * T}, 4 * T, false, {0, T, 2 * T, 3 * T}},
      {"schon Darstellungszeiten",
       {0, 1, 2, 2},
       {0, 3 * T, T, 2 * T},
       4 * T,
       std::nullopt,
       {0, 3 * T, T, 2 * T}},
      {"gepackt", {0, 3, 2}, {0, T, 2 * T}, 3 * T, true, {0, T, 2 * T}},
      {"danach zurück: ein Schritt weiter", {0, 1, 2}, {0, T, 2 * T}, T, std::nullopt, {T, 3 * T, 2 * T}},
      {"Millisekunden",
       {0, 1, 2, 2, 1},
       {0, 33, 67, 100, 133},
       std::nullopt,
       std::nullopt,
       {33, 133, 67, 100, 166}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    std::vector<MatroskaBlock> bilder;
    for (std::size_t i = 0; i < f.arten.size(); ++i) {
      B daten = vop(f.arten[i] == 3 ? 1 : f.arten[i]);
      if (f.arten[i] == 3) an(daten, vop(2));
      bilder.push_back(
          {2, f.gespeichert[i], i == 0 && f.arten[i] == 0, Bytes(std::move(daten)), std::nullopt});
    }
    ASFDatei::darstellungszeiten(bilder, f.danach, f.mitB);
    EXPECT_EQ(zeitenVon(bilder), f.erwartet);
  }
}

// Two groups in decode order, one object per packet: read whole, read in the packager's ranges (which end
// where the next key picture begins), and the key pictures the scan finds, all at presentation times.
TEST(ASF, Mpeg4MitBBildernInDarstellungszeit) {
  const std::vector<std::pair<std::uint8_t, std::uint32_t>> gespeichert{
      {0, 0},   {1, 40},  {2, 80},  {2, 120}, {1, 160}, {2, 200},
      {2, 240}, {0, 280}, {2, 320}, {2, 360}, {1, 400}};
  std::vector<B> pakete;
  for (std::size_t i = 0; i < gespeichert.size(); ++i) {
    const auto [art, ms] = gespeichert[i];
    pakete.push_back(paket(P, {{2, static_cast<std::uint8_t>(i + 1), 0, 16, 3000 + ms, vop(art), art == 0}}));
  }
  const std::vector<std::uint64_t> erwartet{40, 160, 80, 120, 280, 200, 240, 400, 320, 360, 440};
  auto ms = [](const std::vector<std::uint64_t>& z) {
    std::vector<std::uint64_t> r;
    for (auto t : z) r.push_back(t / 1000000);
    return r;
  };
  for (const std::string fourcc : {"M4S2", "XVID", "WMV2"}) {
    SCOPED_TRACE(fourcc);
    SpeicherQuelle q{Bytes(datei(pakete, std::nullopt, 3000, 100, fourcc))};
    const auto a = ASFDatei::lies(q);
    const auto alle = a.bloecke(q, *a.inhaltAnfang);
    ASSERT_EQ(alle.size(), gespeichert.size());
    if (fourcc == "WMV2") {  // not MPEG-4 Part 2: the stored times stand
      for (std::size_t i = 0; i < alle.size(); ++i)
        EXPECT_EQ(alle[i].zeit, gespeichert[i].second * 1000000ull);
      continue;
    }
    EXPECT_EQ(ms(zeitenVon(alle)), erwartet);
    const std::uint64_t zweite = alle[7].position;
    auto teil = a.bloecke(q, *a.inhaltAnfang, zweite);
    const auto rest = a.bloecke(q, zweite);
    teil.insert(teil.end(), rest.begin(), rest.end());
    EXPECT_EQ(ms(zeitenVon(teil)), erwartet);
    const auto erste = a.schluesselbild(q, *a.inhaltAnfang, 1 << 20);
    ASSERT_TRUE(erste);
    EXPECT_EQ(*erste, (Sprungmarke{40000000, alle[0].position}));
    const auto naechste = a.schluesselbild(q, alle[0].position + 1, 1 << 20);
    ASSERT_TRUE(naechste);
    EXPECT_EQ(*naechste, (Sprungmarke{400000000, zweite}));
  }
  // A packed bitstream, as its key pictures' user data declares it, is shown in stored order.
  auto gepackt = pakete;
  const B divx = verbinde({B{0, 0, 1, 0xB2}, text("DivX503b1393p"), vop(0)});
  gepackt[0] = paket(P, {{2, 1, 0, static_cast<std::uint32_t>(divx.size()), 3000, divx, true}});
  SpeicherQuelle q{Bytes(datei(gepackt, std::nullopt, 3000, 100, "XVID"))};
  const auto a = ASFDatei::lies(q);
  const auto alle = a.bloecke(q, *a.inhaltAnfang);
  ASSERT_EQ(alle.size(), gespeichert.size());
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(alle[i].zeit, gespeichert[i].second * 1000000ull) << i;
}

}  // namespace
}  // namespace mavo::remux
