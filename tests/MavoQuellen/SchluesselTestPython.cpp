// Cross-checks of the handover's cryptography against Python's `cryptography` package: each side opens what
// the other sealed, and both derive the same key from fixed keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "MavoPlattform/Prozess.hpp"
#include "MavoQuellen/Schluesselprotokoll.hpp"

namespace mavo::quellen {
namespace {

using U = Schluesseluebergabe;

// An absolute path, so the search path has no say in which interpreter runs. Both the probe in
// `SetUp` and `py` start this one.
constexpr const char* python = "/usr/bin/python3";

// Arguments in hex so that any bytes pass; the label is written out here on purpose, as a second record of
// it.
constexpr const char* skript = R"PY(
import sys, json, base64, os
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

INFO = b"mavo-schluessel-uebergabe-1"
RAW = dict(encoding=serialization.Encoding.Raw, format=serialization.PublicFormat.Raw)

def schluessel(privat, oeffentlich, code):
    geteilt = privat.exchange(X25519PublicKey.from_public_bytes(oeffentlich))
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=code, info=INFO).derive(geteilt)

def auftrag(art, args):
    if art == "versiegle":
        oeffentlich, code, geheimnis = args
        einmal = X25519PrivateKey.generate()
        nonce = os.urandom(12)
        box = nonce + AESGCM(schluessel(einmal, oeffentlich, code)).encrypt(nonce, geheimnis, None)
        return json.dumps({"versiegelt": base64.b64encode(box).decode(),
                           "absender": base64.b64encode(einmal.public_key().public_bytes(**RAW)).decode()})
    if art == "oeffne":
        privat, code, nachricht = args
        s = json.loads(nachricht)
        box = base64.b64decode(s["versiegelt"], validate=True)
        k = schluessel(X25519PrivateKey.from_private_bytes(privat), base64.b64decode(s["absender"], validate=True), code)
        return AESGCM(k).decrypt(box[:12], box[12:], None).hex()
    if art == "ableiten":
        privat, oeffentlich, code = args
        return schluessel(X25519PrivateKey.from_private_bytes(privat), oeffentlich, code).hex()
    if art == "oeffentlich":
        return X25519PrivateKey.from_private_bytes(args[0]).public_key().public_bytes(**RAW).hex()

# One job per line of the file named first, one answer per line on standard output ("-" when it failed).
for zeile in open(sys.argv[1]):
    teile = zeile.split()
    try:
        print(auftrag(teile[0], [bytes.fromhex(a[1:]) for a in teile[1:]]))
    except Exception:
        print("-")
)PY";

// Two lower-case digits per byte, high half first, so 0xA5 becomes "a5". This is the form of
// Python's `bytes.hex()`, which lets answers be compared as plain strings.
std::string hex(std::span<const std::uint8_t> d) {
  static const char* ziffern = "0123456789abcdef";
  std::string r;
  for (auto b : d) {
    r += ziffern[b >> 4];
    r += ziffern[b & 15];
  }
  return r;
}

// The bytes are viewed as unsigned: a negative `char` from a UTF-8 umlaut would otherwise give a
// negative index into the digit table.
std::string hex(std::string_view s) {
  return hex({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

using Auftrag = std::vector<std::string>;  // the job's name, then its arguments in hex

// Runs all jobs in one Python process (its start is the slow part); one answer per job, "-" for a failure.
std::vector<std::string> py(const std::vector<Auftrag>& auftraege) {
  // Process id and test name keep test processes that run side by side off each other's file.
  // `current_test_info()` is null outside a running test, so `py` may only be called from within
  // one.
  auto datei = std::filesystem::temp_directory_path() /
               ("mavo-schluessel-py-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  {
    // The inner block closes the stream, so the jobs are fully written before Python opens the
    // file.
    std::ofstream f(datei);
    // A job {"ableiten", "01", ""} becomes the line "ableiten x01 x"; the script cuts the first
    // character off each argument and gets 0x01 and an empty value.
    for (const auto& a : auftraege) {
      // Each argument behind an "x", so that empty ones survive the split.
      for (std::size_t i = 0; i < a.size(); ++i) f << (i ? " x" : "") << a[i];
      f << "\n";
    }
  }
  // With `-c`, `sys.argv[0]` is "-c" itself, so the file path arrives as `sys.argv[1]`.
  auto e = plattform::fuehreAus(python, {"-c", skript, datei.string()});
  std::filesystem::remove(datei);
  // A failed job doesn't change the status, because the script catches its exception and prints
  // "-". A failed import or an unreadable job file does.
  EXPECT_EQ(e.status, 0) << e.ausgabe;
  std::vector<std::string> zeilen;
  std::istringstream s(e.ausgabe);
  for (std::string z; std::getline(s, z);) zeilen.push_back(z);
  EXPECT_EQ(zeilen.size(), auftraege.size()) << e.ausgabe;
  // The check above doesn't stop the test, so the list is brought to the expected length: callers
  // may index one answer per job even when output was missing.
  zeilen.resize(auftraege.size(), "-");
  return zeilen;
}

// The assertion in `SetUp` is fatal, so without a working package a test fails there and its body
// doesn't run.
class SchluesselPython : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the interpreter no process is started; a made-up result with status 1 lets the one
    // assertion below report both cases.
    auto probe = std::filesystem::exists(python) ? plattform::fuehreAus(python, {"-c", "import cryptography"})
                                                 : plattform::Prozessergebnis{1, false, "fehlt"};
    ASSERT_EQ(probe.status, 0) << "Python mit dem Paket cryptography fehlt (scripts/setup installiert es): "
                               << probe.ausgabe;
  }
};

// Used in both directions. The empty secret leaves nothing but nonce and tag in the box; the long
// one spans many cipher blocks.
const std::vector<std::string> geheimnisse{"", "a", std::string(40, 'k'), "Passwort mit Umlauten äöüß und ✓",
                                           std::string(3000, '\x01')};

TEST_F(SchluesselPython, WirOeffnenWasPythonVersiegelt) {
  X25519Privat eigener;
  auto pub = eigener.oeffentlich().roh();
  std::vector<Auftrag> auftraege;
  for (const auto& geheimnis : geheimnisse)
    auftraege.push_back({"versiegle", hex(pub), hex("482913"), hex(geheimnis)});
  auto antworten = py(auftraege);
  for (std::size_t i = 0; i < geheimnisse.size(); ++i) {
    const auto& geheimnis = geheimnisse[i];
    auto sendung = U::Sendung::ausJson(model::parse(antworten[i]));
    // 12 bytes of nonce in front and 16 bytes of tag behind: the secret "a" gives 29 bytes.
    EXPECT_EQ(sendung.versiegelt.size(), geheimnis.size() + 28);
    EXPECT_EQ(U::oeffne(sendung, eigener, "482913"), geheimnis);
    // The code is the salt of the key derivation, so another code yields another key and the tag
    // no longer matches. The result is an error, not garbled text.
    EXPECT_THROW(U::oeffne(sendung, eigener, "482914"), Kryptofehler);
    // The code counts byte for byte; a trailing space isn't trimmed.
    EXPECT_THROW(U::oeffne(sendung, eigener, "482913 "), Kryptofehler);
  }
}

TEST_F(SchluesselPython, PythonOeffnetWasWirVersiegeln) {
  Daten privat(32);
  // A fixed key running 200, 197, 194 down to 107, so no value wraps around.
  for (std::size_t i = 0; i < privat.size(); ++i) privat[i] = static_cast<std::uint8_t>(200 - i * 3);
  auto empfaenger = X25519Privat::ausRoh(privat).oeffentlich();
  std::vector<Auftrag> auftraege{{"oeffentlich", hex(privat)}};
  for (const auto& geheimnis : geheimnisse) {
    auto text = model::alsText(U::versiegle(geheimnis, empfaenger, "000042").alsJson());
    auftraege.push_back({"oeffne", hex(privat), hex("000042"), hex(text)});
    auftraege.push_back({"oeffne", hex(privat), hex("000043"), hex(text)});
    auftraege.push_back({"oeffne", hex(privat), hex("000042 "), hex(text)});
  }
  auto antworten = py(auftraege);
  // Both sides must get the same public key from the private one, or the openings below would fail
  // for a reason other than the sealing.
  EXPECT_EQ(antworten[0], hex(empfaenger.roh()));
  // Answer 0 is the public key, then come three per secret: for i = 2 they are answers 7, 8 and 9.
  for (std::size_t i = 0; i < geheimnisse.size(); ++i) {
    // For the empty secret this is an empty line, still distinct from the "-" of a failed job.
    EXPECT_EQ(antworten[1 + 3 * i], hex(geheimnisse[i]));
    EXPECT_EQ(antworten[2 + 3 * i], "-");
    EXPECT_EQ(antworten[3 + 3 * i], "-");
  }
}

TEST_F(SchluesselPython, GleicherSchluesselAusFestenSchluesseln) {
  Daten a(32), b(32);
  for (std::size_t i = 0; i < 32; ++i) {
    // `a` runs from 1 to 32 and `b` from 0xA0 to 0xBF, as i below 32 touches only the five low
    // bits, which are zero in 0xA0.
    a[i] = static_cast<std::uint8_t>(i + 1);
    b[i] = static_cast<std::uint8_t>(0xA0 ^ i);
  }
  auto privatA = X25519Privat::ausRoh(a);
  auto pubB = X25519Privat::ausRoh(b).oeffentlich();
  const std::vector<std::string> codes{"123456", "", "000000", "✓ beliebiger Text"};
  std::vector<Auftrag> auftraege;
  for (const auto& code : codes) auftraege.push_back({"ableiten", hex(a), hex(pubB.roh()), hex(code)});
  auto antworten = py(auftraege);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // Compares the derived key itself, so a mismatch points at exchange or derivation and not at
    // the cipher or the JSON around it.
    EXPECT_EQ(hex(detail::leiteSchluesselAb(privatA.teile(pubB), codes[i])), antworten[i]) << codes[i];
  }
}

}  // namespace
}  // namespace mavo::quellen
