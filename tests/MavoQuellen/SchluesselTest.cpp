// The key handover's pure parts: code, sealing and opening, the message's JSON form, the frame, base64 and
// the receiver list built from browse results.
#include <gtest/gtest.h>

#include <set>

#include "MavoPlattform/Zeichenkette.hpp"
#include "MavoQuellen/Schluesselprotokoll.hpp"
#include "MavoQuellen/Schluesselversand.hpp"

namespace mavo::quellen {
namespace {

using U = Schluesseluebergabe;
using plattform::DnsSdEndpunkt;
using plattform::DnsSdErgebnis;
using plattform::DnsSdTxt;

// Going through string_view leaves out a literal's terminating zero, which the length checks below
// depend on.
Daten bytes(std::string_view s) {
  return Daten(s.begin(), s.end());
}

// Runs `f` and returns the case of the Kryptofehler it throws. If nothing is thrown, the failure
// is recorded and `bibliothek` is returned, a case no test here expects, so the caller's
// comparison fails too. Exceptions of other types pass through to the test.
template <class F>
Kryptofehler::Fall kryptofall(F f) {
  try {
    f();
  } catch (const Kryptofehler& e) {
    return e.fall();
  }
  ADD_FAILURE() << "kein Kryptofehler";
  return Kryptofehler::Fall::bibliothek;
}

TEST(SchluesselCode, SechsZiffernMitFuehrendenNullen) {
  std::set<char> ersteZiffern;
  for (int i = 0; i < 3000; ++i) {
    auto code = U::neuerCode();
    ASSERT_EQ(code.size(), 6u) << code;
    for (char c : code) ASSERT_TRUE(c >= '0' && c <= '9') << code;
    ersteZiffern.insert(code[0]);
  }
  // With 3000 draws every leading digit appears, '0' included (padding), unless the draw is not uniform.
  EXPECT_EQ(ersteZiffern.size(), 10u);
}

// Content and length are both pinned, so an edit that changes the text here and in the code alike
// still fails if it changes the length.
TEST(SchluesselInfo, FesteSiebenundzwanzigBytes) {
  EXPECT_EQ(U::info(), bytes("mavo-schluessel-uebergabe-1"));
  EXPECT_EQ(U::info().size(), 27u);
}

TEST(SchluesselSiegel, GroessenUndRundreise) {
  X25519Privat empfaenger;
  for (std::string geheimnis :
       {std::string(), std::string("x"), std::string("geheimes Passwort äöü ✓"), std::string(5000, 'z')}) {
    auto s = U::versiegle(geheimnis, empfaenger.oeffentlich(), "123456");
    EXPECT_EQ(s.absender.size(), 32u);
    // Sealing adds 28 bytes whatever the length: an empty secret gives 28, the one of 5000 gives
    // 5028. Bytes count, not characters, which is why one secret holds umlauts.
    EXPECT_EQ(s.versiegelt.size(), geheimnis.size() + 28);
    EXPECT_EQ(U::oeffne(s, empfaenger, "123456"), geheimnis);
  }
}

// Secret, receiver and code are the same, so any difference must come from sealing itself. The
// first 12 sealed bytes are compared on their own, because the whole could differ through its
// remaining bytes while these repeat.
TEST(SchluesselSiegel, ZweiSiegelUnterscheidenSich) {
  X25519Privat empfaenger;
  auto a = U::versiegle("gleich", empfaenger.oeffentlich(), "000001");
  auto b = U::versiegle("gleich", empfaenger.oeffentlich(), "000001");
  EXPECT_NE(a.absender, b.absender);
  EXPECT_NE(a.versiegelt, b.versiegelt);
  EXPECT_NE(Daten(a.versiegelt.begin(), a.versiegelt.begin() + 12),
            Daten(b.versiegelt.begin(), b.versiegelt.begin() + 12));
}

TEST(SchluesselSiegel, FalscherCodeFremderSchluesselOderVeraenderteBytesOeffnenNicht) {
  X25519Privat empfaenger, fremder;
  auto s = U::versiegle("geheim", empfaenger.oeffentlich(), "123456");
  // One digit off, a space behind or in front, a digit missing, and nothing at all: the code is
  // taken exactly as given, without trimming.
  for (std::string code : {"123457", "123456 ", " 123456", "12345", ""}) {
    EXPECT_EQ(kryptofall([&] { U::oeffne(s, empfaenger, code); }), Kryptofehler::Fall::authentisierung)
        << code;
  }
  EXPECT_EQ(kryptofall([&] { U::oeffne(s, fremder, "123456"); }), Kryptofehler::Fall::authentisierung);
  // One bit is flipped in the first byte, in the first one after the leading 12, and in the last;
  // for "geheim" these are positions 0, 12 and 33 of 34. Each round changes a fresh copy, so the
  // errors do not add up.
  for (std::size_t i : {std::size_t(0), std::size_t(12), s.versiegelt.size() - 1}) {
    auto kaputt = s;
    kaputt.versiegelt[i] ^= 0x01;
    EXPECT_EQ(kryptofall([&] { U::oeffne(kaputt, empfaenger, "123456"); }),
              Kryptofehler::Fall::authentisierung);
  }
}

TEST(SchluesselSiegel, FalscheLaengenWerfen) {
  X25519Privat empfaenger;
  auto s = U::versiegle("", empfaenger.oeffentlich(), "1");
  for (std::size_t n : {31u, 33u, 0u}) {
    auto t = s;
    // Shrinking to 31 cuts the key, growing to 33 appends a 7, and 0 empties it. The code is right
    // each time, so the length alone causes the refusal.
    t.absender.resize(n, 7);
    EXPECT_EQ(kryptofall([&] { U::oeffne(t, empfaenger, "1"); }), Kryptofehler::Fall::ungueltigerSchluessel);
  }
  auto kurz = s;
  // The sealed empty secret has exactly 28 bytes, so 27 is one below the smallest possible
  // message. It is reported as too short, not as a failed authentication.
  kurz.versiegelt.resize(27);
  EXPECT_EQ(kryptofall([&] { U::oeffne(kurz, empfaenger, "1"); }), Kryptofehler::Fall::zuKurz);
  EXPECT_EQ(kryptofall([&] { X25519Oeffentlich::ausRoh(Daten(31)); }),
            Kryptofehler::Fall::ungueltigerSchluessel);
  // A key of low order would give an all-zero secret: refused.
  EXPECT_EQ(kryptofall([&] { U::versiegle("x", X25519Oeffentlich::ausRoh(Daten(32, 0)), "1"); }),
            Kryptofehler::Fall::ungueltigerSchluessel);
}

TEST(SchluesselSiegel, UngueltigesUtf8WirdErsatzzeichen) {
  X25519Privat empfaenger;
  // Four bytes, two of them invalid: 0xff never occurs in UTF-8, and 0xc3 begins a sequence that
  // the end cuts off. The literal is split because the "b" would otherwise be read as part of the
  // hex escape.
  auto s = U::versiegle(std::string("a\xff"
                                    "b\xc3",
                                    4),
                        empfaenger.oeffentlich(), "9");
  // Each invalid byte becomes U+FFFD, three bytes in UTF-8, so the four bytes come back as eight.
  EXPECT_EQ(U::oeffne(s, empfaenger, "9"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

TEST(SchluesselSendung, JsonFormGenauUndNachsichtigBeimLesen) {
  U::Sendung s{Daten{1, 2, 3}, Daten{0xff}};
  // Padded base64 of the standard alphabet: the bytes 1, 2, 3 become "AQID", and 0xff becomes
  // "/w==", with the slash left unescaped in the JSON.
  EXPECT_EQ(model::alsText(s.alsJson()), R"({"absender":"AQID","versiegelt":"/w=="})");
  // Reading accepts another order of the members and ignores an unknown one.
  EXPECT_EQ(U::Sendung::ausJson(model::parse(R"({"versiegelt":"/w==","x":1,"absender":"AQID"})")), s);

  // In turn: a member missing (either one), an incomplete base64 group, padding left out, a space
  // inside, a number in place of a string, and an array in place of the object.
  for (std::string_view kaputt :
       {R"({"absender":"AQID"})", R"({"versiegelt":"/w=="})", R"({"absender":"AQI","versiegelt":"/w=="})",
        R"({"absender":"AQID","versiegelt":"/w"})", R"({"absender":"AQ ID","versiegelt":"/w=="})",
        R"({"absender":1,"versiegelt":"/w=="})", R"([])"}) {
    EXPECT_THROW(U::Sendung::ausJson(model::parse(kaputt)), model::DecodingError) << kaputt;
  }
}

TEST(SchluesselRahmen, LaengeVorneGrossEndian) {
  EXPECT_EQ(U::rahmen(bytes("abc")), (Daten{0, 0, 0, 3, 'a', 'b', 'c'}));
  // 65536 is 0x00010000, so the header reads 0, 1, 0, 0. It counts the body without itself, which
  // makes the frame 65540 bytes long.
  Daten gross(65536, 1);
  auto r = U::rahmen(gross);
  ASSERT_EQ(r.size(), 65540u);
  EXPECT_EQ(Daten(r.begin(), r.begin() + 4), (Daten{0, 1, 0, 0}));
}

// ---- Receivers from browse results ----------------------------------------------------------------------

std::string pk(std::uint8_t fuellung, std::size_t n = 32) {
  // Keys of 31, 32 and 33 bytes all give 44 characters of base64, so only the decoded length can
  // tell a wrong one from a right one.
  return plattform::base64(Daten(n, fuellung));
}

// `name` is the service name in the endpoint; the name shown to the user comes from the "name"
// entry of the TXT record and may differ.
DnsSdErgebnis ergebnis(std::string name, int schnittstelle, std::vector<DnsSdTxt::Eintrag> txt) {
  return DnsSdErgebnis{DnsSdEndpunkt{std::move(name), "_mavo-schluessel._tcp", "local", schnittstelle, 0},
                       DnsSdTxt(std::move(txt))};
}

TEST(SchluesselEmpfaengerliste, UngueltigeEintraegeFallenWeg) {
  std::vector<DnsSdErgebnis> menge{
      ergebnis("gut", 2, {{"v", "1"}, {"pk", pk(1)}, {"name", "Gut"}}),
      ergebnis("v2", 2, {{"v", "2"}, {"pk", pk(2)}, {"name", "V2"}}),
      ergebnis("ohneV", 2, {{"pk", pk(3)}, {"name", "OhneV"}}),
      ergebnis("vLeer", 2, {{"v", std::nullopt}, {"pk", pk(3)}, {"name", "VLeer"}}),
      ergebnis("ohnePk", 2, {{"v", "1"}, {"name", "OhnePk"}}),
      ergebnis("pk31", 2, {{"v", "1"}, {"pk", pk(4, 31)}, {"name", "Pk31"}}),
      ergebnis("pk33", 2, {{"v", "1"}, {"pk", pk(5, 33)}, {"name", "Pk33"}}),
      ergebnis("pkKaputt", 2, {{"v", "1"}, {"pk", pk(6).substr(0, 43)}, {"name", "PkKaputt"}}),
      ergebnis("ohneName", 2, {{"v", "1"}, {"pk", pk(7)}}),
      DnsSdErgebnis{DnsSdEndpunkt{"ohneTxt", "_mavo-schluessel._tcp", "local", 2, 0}, std::nullopt},
  };
  // Two of the ten survive. "gut" is complete, and "ohneName" counts as valid: a missing name is
  // replaced by "Apple TV". "pkKaputt" fails because cutting 44 characters to 43 removes the
  // padding.
  auto liste = detail::empfaengerAus(menge);
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[0].name, "Apple TV");
  EXPECT_EQ(liste[0].oeffentlicherSchluessel, Daten(32, 7));
  EXPECT_EQ(liste[1].name, "Gut");
  // The id joins name and key, so two devices of the same name still have different ids.
  EXPECT_EQ(liste[1].id(), "Gut|" + pk(1));
  EXPECT_FALSE(liste[1].mehrdeutig);
}

TEST(SchluesselEmpfaengerliste, SortiertNachSkalarwertenDerNfcForm) {
  std::vector<DnsSdErgebnis> menge{
      ergebnis("1", 1, {{"v", "1"}, {"pk", pk(1)}, {"name", "apfel"}}),
      ergebnis("2", 1, {{"v", "1"}, {"pk", pk(2)}, {"name", "Zebra"}}),
      ergebnis("3", 1, {{"v", "1"}, {"pk", pk(3)}, {"name", "A\xCC\x88rger"}}),  // A + combining diaeresis
      ergebnis("4", 1, {{"v", "1"}, {"pk", pk(4)}, {"name", "B"}}),
  };
  // Compared by its raw bytes, "A\xCC\x88rger" would come first, since it begins with a plain "A";
  // composed, it comes last. The name itself is handed out in the form it was received.
  auto liste = detail::empfaengerAus(menge);
  std::vector<std::string> namen;
  for (const auto& r : liste) namen.push_back(r.name);
  // Upper-case ASCII before lower-case; "Ä" (U+00C4 once composed) after every ASCII letter.
  EXPECT_EQ(namen, (std::vector<std::string>{"B", "Zebra", "apfel", "A\xCC\x88rger"}));
}

TEST(SchluesselEmpfaengerliste, JedeSchnittstelleIstEinAusweichweg) {
  std::vector<DnsSdErgebnis> menge{
      ergebnis("tv", 3, {{"v", "1"}, {"pk", pk(1)}, {"name", "TV"}}),
      ergebnis("tv", 2, {{"v", "1"}, {"pk", pk(1)}, {"name", "TV"}}),
  };
  // The third result differs from the first only in its protocol and must not add a route of its
  // own.
  menge.push_back(menge[0]);
  menge.back().endpunkt.protokoll = 1;  // the same interface over IPv6
  auto liste = detail::empfaengerAus(menge);
  ASSERT_EQ(liste.size(), 1u);
  // Name and key agree in all three results, so they make one receiver. Its main endpoint leaves
  // interface and protocol open (-1); the fallbacks name one interface each, sorted 2 before 3
  // although 3 was seen first.
  EXPECT_EQ(liste[0].endpunkt, Endpunkt(DnsSdEndpunkt{"tv", "_mavo-schluessel._tcp", "local", -1, -1}));
  EXPECT_EQ(liste[0].ausweichwege,
            (std::vector<Endpunkt>{DnsSdEndpunkt{"tv", "_mavo-schluessel._tcp", "local", 2, -1},
                                   DnsSdEndpunkt{"tv", "_mavo-schluessel._tcp", "local", 3, -1}}));
}

TEST(SchluesselEmpfaengerliste, EinNameMitZweiSchluesselnIstMehrdeutig) {
  // The service names differ, but the shown name is the same with two keys, so a user could not
  // tell the two apart. Both are marked, while the kitchen's entry stays unmarked.
  std::vector<DnsSdErgebnis> menge{
      ergebnis("wohnzimmer", 2, {{"v", "1"}, {"pk", pk(1)}, {"name", "Wohnzimmer"}}),
      ergebnis("wohnzimmer #2", 2, {{"v", "1"}, {"pk", pk(2)}, {"name", "Wohnzimmer"}}),
      ergebnis("kueche", 2, {{"v", "1"}, {"pk", pk(3)}, {"name", "Küche"}}),
  };
  auto liste = detail::empfaengerAus(menge);
  ASSERT_EQ(liste.size(), 3u);
  // Split because the "c" after \xBC would otherwise count as another hex digit.
  EXPECT_EQ(liste[0].name,
            "K\xC3\xBC"
            "che");
  EXPECT_FALSE(liste[0].mehrdeutig);
  EXPECT_TRUE(liste[1].mehrdeutig);
  EXPECT_TRUE(liste[2].mehrdeutig);
}

TEST(SchluesselEmpfaengerliste, ZweiGeraeteUnterEinemDienstnamenAufVerschiedenenNetzen) {
  // Unlike the fallback test above, the keys differ, so the same service name on two interfaces
  // means two devices and must not be merged into one.
  std::vector<DnsSdErgebnis> menge{
      ergebnis("tv", 2, {{"v", "1"}, {"pk", pk(1)}, {"name", "TV"}}),
      ergebnis("tv", 3, {{"v", "1"}, {"pk", pk(2)}, {"name", "TV"}}),
  };
  auto liste = detail::empfaengerAus(menge);
  ASSERT_EQ(liste.size(), 2u);
  for (const auto& r : liste) {
    EXPECT_TRUE(r.mehrdeutig);
    // Each bound to the interface it was seen on, since the name alone would reach either device.
    EXPECT_EQ(std::get<DnsSdEndpunkt>(r.endpunkt).schnittstelle, r.oeffentlicherSchluessel[0] == 1 ? 2 : 3);
    // A route over the other interface would lead to the other device, so there is no fallback.
    EXPECT_TRUE(r.ausweichwege.empty());
  }
}

}  // namespace
}  // namespace mavo::quellen
