// Installing the bundled service: signature first, the checked bytes atomically, exact modes, companions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "MavoEinrichtung/Dienstpaket.hpp"
#include "MavoEinrichtung/Fehler.hpp"
#include "MavoEinrichtung/Signatur.hpp"
#include "MavoPlattform/Orte.hpp"
#include "Umfeld.hpp"
#include "support/Hilfen.hpp"

namespace mavo::einrichtung {
namespace {

namespace fs = std::filesystem;
using test::Heim;

mode_t modus(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Restores the process's umask at the end of a test.
struct Umask {
  mode_t alt;
  explicit Umask(mode_t neu) : alt(::umask(neu)) {}
  ~Umask() { ::umask(alt); }
};

TEST(Signatur, NurDieUnveraenderteNachrichtMitDemRichtigenSchluessel) {
  const auto ordner = test::machePaket(test::frischerOrdner("signatur"), "Programm", {});
  const auto signatur = *plattform::liesGanz(ordner / "mavo-server.sig");
  const auto& pem = test::testschluessel().oeffentlichPem;
  ASSERT_EQ(signatur.size(), 64u);
  EXPECT_TRUE(istGueltigSigniert("Programm", signatur, pem));
  struct Fall {
    std::string daten, signatur, pem;
  };
  auto gekippt = signatur;
  gekippt[10] = static_cast<char>(gekippt[10] ^ 1);
  const Fall faelle[] = {
      {"Programn", signatur, pem},
      {"Programm", gekippt, pem},
      {"Programm", signatur.substr(0, 63), pem},
      {"Programm", signatur + "x", pem},
      {"Programm", signatur, test::fremderSchluessel().oeffentlichPem},
      {"Programm", signatur, ""},
      {"Programm", signatur, "-----BEGIN PUBLIC KEY-----\nkaputt\n-----END PUBLIC KEY-----\n"},
      {"Programm", signatur, mavo::test::liesDatei(test::testschluessel().privat)},
  };
  for (const auto& f : faelle) EXPECT_FALSE(istGueltigSigniert(f.daten, f.signatur, f.pem));
}

TEST(Dienstpaket, LegtProgrammUndBegleiterMitGenauenRechtenAb) {
  Umask umask(077);
  Heim heim("paket-rechte");
  const auto paket = test::machePaket(heim.wurzel / "paket", "#!/bin/sh\necho dienst\n");
  // A read-only bundle (as installed) still installs executable files.
  ::chmod((paket / "mavo-server").c_str(), 0555);
  const auto orte = heim.orte();
  Dienstpaket(paket, test::testschluessel().oeffentlichPem).legeAb(orte);
  EXPECT_EQ(mavo::test::liesDatei(orte.programm), "#!/bin/sh\necho dienst\n");
  EXPECT_EQ(modus(orte.programm), 0755u);
  EXPECT_EQ(modus(orte.installOrdner / "ffmpeg"), 0755u);
  EXPECT_EQ(modus(orte.installOrdner / "ffprobe"), 0755u);
  // The texts keep the bundle's mode as a copy gives it (here narrowed by the umask), never 0755.
  EXPECT_EQ(modus(orte.installOrdner / "FFmpeg-LIZENZ.txt"), 0600u);
  EXPECT_EQ(mavo::test::liesDatei(orte.installOrdner / "FFmpeg-QUELLE.txt"), "Text FFmpeg-QUELLE.txt\n");
  EXPECT_TRUE(fs::is_directory(orte.logOrdner));
  EXPECT_FALSE(fs::exists(orte.installOrdner / "mavo-server.sig"));
}

TEST(Dienstpaket, OhneFfprobeGehtEsWeiterUndAlteBegleiterBleiben) {
  Heim heim("paket-ohne-ffprobe");
  const auto orte = heim.orte();
  fs::create_directories(orte.installOrdner);
  mavo::test::schreibeDatei(orte.installOrdner / "ffprobe", "alt");
  const auto paket = test::machePaket(heim.wurzel / "paket", "neu", {"ffmpeg", "FFmpeg-LIZENZ.txt"});
  Dienstpaket(paket, test::testschluessel().oeffentlichPem).legeAb(orte);
  EXPECT_EQ(mavo::test::liesDatei(orte.programm), "neu");
  EXPECT_TRUE(fs::exists(orte.installOrdner / "ffmpeg"));
  EXPECT_TRUE(fs::exists(orte.installOrdner / "FFmpeg-LIZENZ.txt"));
  EXPECT_FALSE(fs::exists(orte.installOrdner / "FFmpeg-QUELLE.txt"));
  EXPECT_EQ(mavo::test::liesDatei(orte.installOrdner / "ffprobe"), "alt");
}

TEST(Dienstpaket, OhneProgrammOderMitFalscherSignaturWirdNichtsGeschrieben) {
  struct Fall {
    const char* name;
    std::function<std::optional<fs::path>(const fs::path&)> paket;
    Fehler::Art art;
  };
  const Fall faelle[] = {
      {"kein Paket", [](const fs::path&) { return std::nullopt; }, Fehler::Art::programmFehlt},
      {"Paket ohne Programm",
       [](const fs::path& o) {
         auto p = test::machePaket(o, "x");
         fs::remove(p / "mavo-server");
         return std::optional(p);
       },
       Fehler::Art::programmFehlt},
      {"gekipptes Byte",
       [](const fs::path& o) {
         auto p = test::machePaket(o, "Programm");
         mavo::test::schreibeDatei(p / "mavo-server", "Programn");
         return std::optional(p);
       },
       Fehler::Art::nichtSigniert},
      {"fremder Schlüssel",
       [](const fs::path& o) {
         return std::optional(test::machePaket(o, "Programm", {}, test::fremderSchluessel()));
       },
       Fehler::Art::nichtSigniert},
      {"keine Signatur",
       [](const fs::path& o) {
         auto p = test::machePaket(o, "Programm");
         fs::remove(p / "mavo-server.sig");
         return std::optional(p);
       },
       Fehler::Art::nichtSigniert},
  };
  for (const auto& f : faelle) {
    Heim heim("paket-abgelehnt");
    const auto orte = heim.orte();
    try {
      Dienstpaket(f.paket(heim.wurzel / "paket"), test::testschluessel().oeffentlichPem).legeAb(orte);
      ADD_FAILURE() << f.name;
    } catch (const Fehler& e) {
      EXPECT_EQ(e.art(), f.art) << f.name;
    }
    EXPECT_FALSE(fs::exists(heim.heim / ".local")) << f.name;
  }
}

TEST(Dienstpaket, OhneEingebautenSchluesselBestehtKeinPaket) {
  Heim heim("paket-ohne-schluessel");
  const auto paket = test::machePaket(heim.wurzel / "paket", "Programm");
  Dienstpaket ohne(paket, "");
  EXPECT_FALSE(ohne.istSigniert("Programm"));
  EXPECT_THROW(ohne.legeAb(heim.orte()), Fehler);
}

TEST(Dienstpaket, VolleFestplatteLaesstDasAlteProgramm) {
  MAVO_IM_EIGENEN_NETZ();
  Heim heim("paket-voll");
  const auto orte = heim.orte();
  test::haengeEin(orte.installOrdner, "64k");
  mavo::test::schreibeDatei(orte.programm, "#!/bin/sh\necho alt\n");
  ::chmod(orte.programm.c_str(), 0755);
  const auto vorher = heim.wurzel / "vorher";
  fs::copy_file(orte.programm, vorher);
  const auto paket = test::machePaket(heim.wurzel / "paket", test::standinBytes());
  EXPECT_THROW(Dienstpaket(paket, test::testschluessel().oeffentlichPem).legeAb(orte),
               plattform::DateiFehler);
  EXPECT_EQ(test::laufe({"cmp", vorher.string(), orte.programm.string()}), 0);
  // No half-written temporary file is left behind.
  std::vector<std::string> namen;
  for (const auto& e : fs::directory_iterator(orte.installOrdner))
    namen.push_back(e.path().filename().string());
  EXPECT_EQ(namen, std::vector<std::string>{"mavo-server"});
}

}  // namespace
}  // namespace mavo::einrichtung
