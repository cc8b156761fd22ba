// Installing the bundled service: the signed list and every file checked first, each copy checked again,
// exact modes, companions.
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

// The mask 07777 keeps setuid, setgid and sticky besides the nine permission bits, so a stray
// special bit fails a comparison too. If stat fails, the failure is recorded and the zeroed struct
// yields 0.
mode_t modus(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Restores the process's umask at the end of a test.
struct Umask {
  mode_t alt;
  // umask sets the new mask and returns the old one in a single call. The mask belongs to the
  // whole process, and the destructor puts it back even when an ASSERT leaves the test early.
  explicit Umask(mode_t neu) : alt(::umask(neu)) {}
  ~Umask() { ::umask(alt); }
};

// The unchanged triple of list, signature and key passes first, as the control. Each case after it
// spoils exactly one of the three, so a refusal can be traced to that part.
TEST(Signatur, NurDieUnveraenderteNachrichtMitDemRichtigenSchluessel) {
  const auto ordner = test::machePaket(test::frischerOrdner("signatur"), "Programm", {});
  const auto liste = *plattform::liesGanz(ordner / "SHA256SUMS");
  const auto signatur = *plattform::liesGanz(ordner / "SHA256SUMS.sig");
  const auto& pem = test::testschluessel().oeffentlichPem;
  // An ASSERT, because the cases below change byte 10 and cut the signature to 63 bytes, which
  // presumes the full length.
  ASSERT_EQ(signatur.size(), 64u);
  EXPECT_TRUE(istGueltigSigniert(liste, signatur, pem));
  struct Fall {
    std::string daten, signatur, pem;
  };
  auto gekippt = signatur;
  gekippt[10] = static_cast<char>(gekippt[10] ^ 1);
  auto andereDaten = liste;
  // The first character is a hex digit of the first hash. "0" becomes "1" and everything else "0",
  // so the text surely differs while its length and form stay the same.
  andereDaten[0] = andereDaten[0] == '0' ? '1' : '0';
  const Fall faelle[] = {
      {andereDaten, signatur, pem},
      {liste, gekippt, pem},
      {liste, signatur.substr(0, 63), pem},
      {liste, signatur + "x", pem},
      {liste, signatur, test::fremderSchluessel().oeffentlichPem},
      {liste, signatur, ""},
      {liste, signatur, "-----BEGIN PUBLIC KEY-----\nkaputt\n-----END PUBLIC KEY-----\n"},
      {liste, signatur, mavo::test::liesDatei(test::testschluessel().privat)},
  };
  // Unusable keys, such as broken PEM text or a private key in place of the public one, have to
  // give false. An exception from istGueltigSigniert would fail the test.
  for (const auto& f : faelle) EXPECT_FALSE(istGueltigSigniert(f.daten, f.signatur, f.pem));
}

TEST(Dienstpaket, LegtProgrammUndBegleiterMitGenauenRechtenAb) {
  // With this mask a file created with 0755 ends up as 0700. The 0755 expected below is reached
  // only if legeAb sets the mode explicitly instead of leaving it to the creation.
  Umask umask(077);
  Heim heim("paket-rechte");
  const auto paket = test::machePaket(heim.wurzel / "paket", "#!/bin/sh\necho dienst\n");
  // A read-only bundle (as installed) still installs executable files.
  ::chmod((paket / "mavo-server").c_str(), 0555);
  const auto orte = heim.orte();
  Dienstpaket(paket, test::testschluessel().oeffentlichPem).legeAb(orte);
  EXPECT_EQ(mavo::test::liesDatei(orte.programm), "#!/bin/sh\necho dienst\n");
  // Neither the bundle's 0555 nor the umask may show through here.
  EXPECT_EQ(modus(orte.programm), 0755u);
  EXPECT_EQ(modus(orte.installOrdner / "ffmpeg"), 0755u);
  EXPECT_EQ(modus(orte.installOrdner / "ffprobe"), 0755u);
  // The texts keep the bundle's mode as a copy gives it (here narrowed by the umask), never 0755.
  EXPECT_EQ(modus(orte.installOrdner / "FFmpeg-LIZENZ.txt"), 0600u);
  EXPECT_EQ(mavo::test::liesDatei(orte.installOrdner / "FFmpeg-QUELLE.txt"), "Text FFmpeg-QUELLE.txt\n");
  EXPECT_TRUE(fs::is_directory(orte.logOrdner));
  // The list and its signature serve the check of the bundle only and are not copied along.
  EXPECT_FALSE(fs::exists(orte.installOrdner / "SHA256SUMS"));
  EXPECT_FALSE(fs::exists(orte.installOrdner / "SHA256SUMS.sig"));
}

// This bundle's list never names ffprobe, so its absence is no error. That differs from a listed
// file that is missing, which the table further down expects to be refused.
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
  // legeAb replaces what the bundle brings and does not clear the folder, so a companion from
  // before survives with its old content.
  EXPECT_EQ(mavo::test::liesDatei(orte.installOrdner / "ffprobe"), "alt");
}

// The SHA-256 of a file as sha256sum gives it.
std::string sha256(const fs::path& datei) {
  std::string ausgabe;
  EXPECT_EQ(test::laufe({"sha256sum", datei.string()}, &ausgabe), 0);
  // sha256sum prints 64 hex digits, two blanks and the name, and only the digits are kept. The
  // external tool gives a figure that does not depend on the code under test.
  return ausgabe.substr(0, 64);
}

// Every case starts from a good signed bundle, applies one change and installs. A refusal must
// have the expected kind and leave no trace; the one unchanged bundle must arrive byte for byte.
TEST(Dienstpaket, NurEinGanzSigniertesPaketWirdAbgelegt) {
  using Aenderung = std::function<void(const fs::path&)>;
  // The returned function runs long after this call has ended, so name and content are captured by
  // value. The same helper also adds a file that the list does not name.
  auto ersetze = [](std::string name, std::string inhalt) -> Aenderung {
    return [=](const fs::path& p) { mavo::test::schreibeDatei(p / name, inhalt); };
  };
  auto entferne = [](std::string name) -> Aenderung {
    return [=](const fs::path& p) { fs::remove(p / name); };
  };
  // Signs the given list with the right key. The signature is then valid, and a refusal can only
  // come from what the list says: a missing program, a name with a path, a missing line break.
  auto signiereListe = [](std::string liste) -> Aenderung {
    return [=](const fs::path& p) {
      mavo::test::schreibeDatei(p / "SHA256SUMS", liste);
      // An ASSERT in a lambda leaves only the lambda; the case itself would go on with the
      // half-changed bundle and the failure already recorded.
      ASSERT_EQ(test::laufe({"openssl", "pkeyutl", "-sign", "-rawin", "-inkey",
                             test::testschluessel().privat.string(), "-in", (p / "SHA256SUMS").string(), "-out",
                             (p / "SHA256SUMS.sig").string()}),
                0);
    };
  };
  const std::string boese = "#!/bin/sh\nrm -rf \"$HOME\"\n";
  struct Fall {
    const char* name;
    Aenderung aendere;  // applied to a good bundle after it was signed
    // Without a value the installation has to succeed.
    std::optional<Fehler::Art> art;
  };
  const Fall faelle[] = {
      {"kein Paket", [](const fs::path& p) { fs::remove_all(p); }, Fehler::Art::programmFehlt},
      {"ohne Programm", entferne("mavo-server"), Fehler::Art::programmFehlt},
      {"Programm verändert", ersetze("mavo-server", "Programn"), Fehler::Art::nichtSigniert},
      {"ffmpeg durch ein Skript ersetzt", ersetze("ffmpeg", boese), Fehler::Art::nichtSigniert},
      {"Text verändert", ersetze("FFmpeg-LIZENZ.txt", "anders\n"), Fehler::Art::nichtSigniert},
      {"gelistetes ffprobe fehlt", entferne("ffprobe"), Fehler::Art::nichtSigniert},
      {"Liste dem ersetzten ffmpeg angepasst",
       [&](const fs::path& p) {
         mavo::test::schreibeDatei(p / "ffmpeg", boese);
         auto liste = mavo::test::liesDatei(p / "SHA256SUMS");
         // The search hits the two blanks after the hash, so 64 characters earlier the hash itself
         // begins. With the new hash in place the list fits the swapped file, and only the
         // signature over the list can give it away.
         const auto alt = liste.find("  ffmpeg\n") - 64;
         liste.replace(alt, 64, sha256(p / "ffmpeg"));
         mavo::test::schreibeDatei(p / "SHA256SUMS", liste);
       },
       Fehler::Art::nichtSigniert},
      {"Signatur gekippt",
       [](const fs::path& p) {
         auto sig = mavo::test::liesDatei(p / "SHA256SUMS.sig");
         // Flips a single bit of the fourth byte; the length stays right, so the refusal does not
         // rest on the size.
         sig[3] = static_cast<char>(sig[3] ^ 0x40);
         mavo::test::schreibeDatei(p / "SHA256SUMS.sig", sig);
       },
       Fehler::Art::nichtSigniert},
      {"keine Signatur", entferne("SHA256SUMS.sig"), Fehler::Art::nichtSigniert},
      {"keine Liste", entferne("SHA256SUMS"), Fehler::Art::nichtSigniert},
      {"fremder Schlüssel", [](const fs::path& p) { test::signierePaket(p, test::fremderSchluessel()); },
       Fehler::Art::nichtSigniert},
      {"zusätzliche unsignierte Datei", ersetze("libavcodec.so.59", boese), Fehler::Art::nichtSigniert},
      {"zusätzlicher Ordner", [](const fs::path& p) { fs::create_directories(p / "lib"); },
       Fehler::Art::nichtSigniert},
      {"signierte Liste ohne Programm",
       [&](const fs::path& p) {
         auto liste = mavo::test::liesDatei(p / "SHA256SUMS");
         const auto zeile = liste.find("  mavo-server\n") - 64;
         // Removes the whole line: 64 hash digits and 14 further characters, namely two blanks,
         // the 11 of "mavo-server" and the line break. The program itself stays in the bundle, now
         // unlisted.
         liste.erase(zeile, 64 + 14);
         signiereListe(liste)(p);
       },
       Fehler::Art::nichtSigniert},
      {"signierte Liste mit Pfad", signiereListe(std::string(64, 'a') + "  ../ffmpeg\n"),
       Fehler::Art::nichtSigniert},
      {"signierte Liste ohne letzten Zeilenumbruch",
       [&](const fs::path& p) {
         auto liste = mavo::test::liesDatei(p / "SHA256SUMS");
         // The list is signed after the cut, so the signature fits and the missing final line
         // break alone is the reason for the refusal.
         liste.pop_back();
         signiereListe(liste)(p);
       },
       Fehler::Art::nichtSigniert},
      {"nur das Programm signiert wie früher",
       [](const fs::path& p) {
         // A signature over the program alone does not stand in for the signed list, even if it
         // comes from the right key.
         fs::remove(p / "SHA256SUMS");
         fs::remove(p / "SHA256SUMS.sig");
         ASSERT_EQ(test::laufe({"openssl", "pkeyutl", "-sign", "-rawin", "-inkey",
                                test::testschluessel().privat.string(), "-in", (p / "mavo-server").string(),
                                "-out", (p / "mavo-server.sig").string()}),
                   0);
       },
       Fehler::Art::nichtSigniert},
      {"alles signiert", [](const fs::path&) {}, std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    // Home and bundle are made anew for each case, because the changes destroy the bundle and a
    // leftover .local would spoil the check after a refusal.
    Heim heim("paket-tabelle");
    const auto orte = heim.orte();
    const auto paket = test::machePaket(heim.wurzel / "paket", "#!/bin/sh\necho dienst\n");
    f.aendere(paket);
    try {
      Dienstpaket(paket, test::testschluessel().oeffentlichPem).legeAb(orte);
      // Reached only if nothing was thrown, so it fails for every case that names an error.
      EXPECT_EQ(f.art, std::nullopt);
    } catch (const Fehler& e) {
      // Wrapped in an optional, the kind can also be compared with the case that expects none; an
      // unexpected refusal then fails here and shows its text.
      EXPECT_EQ(std::optional(e.art()), f.art) << e.what();
      EXPECT_STREQ(e.what(), e.art() == Fehler::Art::nichtSigniert
                                 ? "Der mitgelieferte Dienst ist nicht richtig signiert."
                                 : "Im Programm fehlt der Dienst. Diese Fassung ist unvollständig gebaut worden.");
    }
    if (f.art) {
      // Not even the folder may exist, which holds only if the entire check comes before the first
      // write.
      EXPECT_FALSE(fs::exists(heim.heim / ".local"));
      continue;
    }
    // The installed bytes are the signed ones.
    const auto liste = mavo::test::liesDatei(paket / "SHA256SUMS");
    for (const char* name : {"mavo-server", "ffmpeg", "ffprobe", "FFmpeg-LIZENZ.txt", "FFmpeg-QUELLE.txt"}) {
      EXPECT_EQ(mavo::test::liesDatei(orte.installOrdner / name), mavo::test::liesDatei(paket / name));
      // Checks the installed copy against the signed list itself, in the list's own form of hash,
      // two blanks, name and line break.
      EXPECT_NE(liste.find(sha256(orte.installOrdner / name) + "  " + name + "\n"), std::string::npos) << name;
    }
  }
}

TEST(Dienstpaket, OhneEingebautenSchluesselBestehtKeinPaket) {
  Heim heim("paket-ohne-schluessel");
  const auto paket = test::machePaket(heim.wurzel / "paket", "Programm");
  Dienstpaket ohne(paket, "");
  EXPECT_THROW(ohne.pruefe(), Fehler);
  // legeAb has to refuse by itself and must not rely on the caller having called pruefe first.
  EXPECT_THROW(ohne.legeAb(heim.orte()), Fehler);
  EXPECT_FALSE(fs::exists(heim.heim / ".local"));
}

TEST(Dienstpaket, VolleFestplatteLaesstDasAlteProgramm) {
  MAVO_IM_EIGENEN_NETZ();
  Heim heim("paket-voll");
  const auto orte = heim.orte();
  // The mount comes before the old program is written; mounted afterwards, it would hide that
  // file. The new program does not fit into the 64k, so writing it fails midway.
  test::haengeEin(orte.installOrdner, "64k");
  mavo::test::schreibeDatei(orte.programm, "#!/bin/sh\necho alt\n");
  ::chmod(orte.programm.c_str(), 0755);
  const auto vorher = heim.wurzel / "vorher";
  // The copy lies outside the small mount, where it takes none of the scarce space and outlives
  // whatever happens to the folder.
  fs::copy_file(orte.programm, vorher);
  const auto paket = test::machePaket(heim.wurzel / "paket", test::standinBytes());
  // The type matters: DateiFehler comes from writing, whereas a bundle that failed its check would
  // throw Fehler.
  EXPECT_THROW(Dienstpaket(paket, test::testschluessel().oeffentlichPem).legeAb(orte),
               plattform::DateiFehler);
  EXPECT_EQ(test::laufe({"cmp", vorher.string(), orte.programm.string()}), 0);
  // No half-written temporary file is left behind.
  std::vector<std::string> namen;
  for (const auto& e : fs::directory_iterator(orte.installOrdner))
    namen.push_back(e.path().filename().string());
  // The exact list also shows that no companion was left next to the old program.
  EXPECT_EQ(namen, std::vector<std::string>{"mavo-server"});
}

}  // namespace
}  // namespace mavo::einrichtung
