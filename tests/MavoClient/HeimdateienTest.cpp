// What the client model keeps under the home is the user's alone: the settings with the known libraries,
// the library's cached copy with the viewing history, and the device catalogue with its pictures and watch
// state are files of mode 0600, in folders of mode 0700 where the program makes them. Files an earlier
// version left readable by everyone, in folders open to everyone, are corrected when next written. Folders
// of the program's that another user made are neither read nor written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AppModelHilfen.hpp"

namespace mavo::client {
namespace {

namespace fs = std::filesystem;
using mavo::test::Bibliotheksdienst;
using test::Umfeld;

mode_t modus(const fs::path& pfad) {
  struct stat st {};
  return ::lstat(pfad.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string oktal(mode_t m) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(m));
  return text;
}

TEST(Heimdateien, NurFuerDenBenutzer) {
  Umfeld u("heimdateien");
  Bibliotheksdienst dienst;
  const auto heim = u.heim();
  // A desktop's base folders for configuration and caches exist, open to everyone; the one for data does
  // not yet.
  for (const char* basis : {"config", "cache"}) {
    fs::create_directories(heim / basis);
    ::chmod((heim / basis).c_str(), 0755);
  }
  const fs::path katalog = heim / "cache" / "mavo-katalog" / "vorfuehrung" / "katalog.json";
  const std::vector<fs::path> alte = {u.defaultsDatei(), u.merkdatei(dienst.libraryID()), katalog};
  for (const auto& pfad : alte) {
    fs::create_directories(pfad.parent_path());
    for (auto o = pfad.parent_path(); o != heim / "config" && o != heim / "cache"; o = o.parent_path())
      ::chmod(o.c_str(), 0755);
    mavo::test::schreibeDatei(pfad, "{}");
    ::chmod(pfad.c_str(), 0644);
  }
  u.oeffneVoreinstellungen();
  auto& m = u.neuesModell();

  // A library by its address: remembered in the settings, and its copy with the viewing history cached.
  u.warte(m.addManualAddress("127.0.0.1", dienst.port()));
  ASSERT_EQ(m.status.get(), AppModel::Status::ready()) << test::Meldungen::text(m.status.get());
  const auto geschrieben = [&](const fs::path& pfad, const char* inhalt) {
    return u.pruefeBis(
        [&] { return modus(pfad) == 0600 && mavo::test::liesDatei(pfad).find(inhalt) != std::string::npos; });
  };
  EXPECT_TRUE(geschrieben(u.defaultsDatei(), "knownLibraries"));
  EXPECT_TRUE(geschrieben(u.merkdatei(dienst.libraryID()), "watchFractions"));

  // The demo on the device: its catalogue with the pictures, and a film's watch state.
  u.warte(m.waehleVorfuehrung(""));
  ASSERT_TRUE(m.geraet.get());
  const auto item = m.items.get()->at(0);
  u.warte(m.report(item, 3, 6));
  const fs::path stand = heim / "data" / "mavo-katalog" / "vorfuehrung" / "stand.json";
  EXPECT_TRUE(geschrieben(stand, item.id.rawValue.c_str()));
  EXPECT_TRUE(geschrieben(katalog, "items"));
  EXPECT_TRUE(geschrieben(u.defaultsDatei(), "vorfuehrung"));
  u.entferneModelle();

  // Every file under the home, and every folder the program made or owns.
  std::vector<std::string> dateien;
  std::size_t bilder = 0;
  for (auto it = fs::recursive_directory_iterator(heim); it != fs::recursive_directory_iterator(); ++it) {
    const auto pfad = it->path();
    const auto name = fs::relative(pfad, heim).string();
    if (it->is_directory()) {
      // The shared base folders that were there keep their mode; every other one is 0700.
      const bool vorhanden = name == "config" || name == "cache";
      EXPECT_EQ(oktal(modus(pfad)), vorhanden ? "0755" : "0700") << name;
      continue;
    }
    dateien.push_back(name);
    if (name.find("/artwork/") != std::string::npos) ++bilder;
    EXPECT_EQ(oktal(modus(pfad)), "0600") << name;
  }
  EXPECT_GE(bilder, 1u) << "the demo's pictures in the catalogue";
  for (const auto& pfad : alte)
    EXPECT_NE(std::find(dateien.begin(), dateien.end(), fs::relative(pfad, heim).string()), dateien.end())
        << pfad;
  EXPECT_NE(std::find(dateien.begin(), dateien.end(), fs::relative(stand, heim).string()), dateien.end());
}

// Every entry below `wurzel` (links not followed): its type, owner and mode, and a file's content or a
// link's target.
std::map<std::string, std::string> bestand(const fs::path& wurzel) {
  std::map<std::string, std::string> aus;
  for (auto it = fs::recursive_directory_iterator(wurzel); it != fs::recursive_directory_iterator(); ++it) {
    const auto pfad = it->path();
    struct stat st {};
    ::lstat(pfad.c_str(), &st);
    std::string wert = std::to_string(st.st_uid) + " " + oktal(st.st_mode & 07777) + " ";
    if (S_ISLNK(st.st_mode))
      wert += "-> " + fs::read_symlink(pfad).string();
    else if (S_ISREG(st.st_mode))
      wert += mavo::test::liesDatei(pfad);
    else
      wert += "Ordner";
    aus[fs::relative(pfad, wurzel).string()] = wert;
  }
  return aus;
}

// The base folders shared by everyone, and in them the program's folders made by another user, open to
// everyone, the settings file a link to a file of the user's: the settings are not read through it, the
// demo's catalogue is refused with a message that names the folder, a library still connects, and when
// everything has ended nothing under the home has changed.
TEST(Heimdateien, FremdeOrdnerBekommenNichts) {
  if (::geteuid() != 0) MAVO_OHNE_VORAUSSETZUNG("Ordner eines anderen Benutzers legt nur root an");
  std::map<std::string, std::string> vorher;
  fs::path heim;
  {
    Umfeld u("heimdateien-fremd");
    Bibliotheksdienst dienst;
    heim = u.heim();
    for (const char* basis : {"config", "cache", "data"}) mavo::test::legeGeteiltenOrdnerAn(heim / basis);
    for (const char* eigen :
         {"config/MavoPro", "cache/MavoMediathek", "cache/mavo-katalog", "data/mavo-katalog"})
      mavo::test::legeFremdenOrdnerAn(heim / eigen);
    mavo::test::schreibeDatei(heim / "eigen.json", R"({"appearance": "dark", "untertitelSprache": "de"})");
    mavo::test::legeFremdenVerweisAn(heim / "eigen.json", u.defaultsDatei());
    vorher = bestand(heim);

    u.oeffneVoreinstellungen();
    const auto meldung = [](const fs::path& ordner) {
      return "Der Ordner „" + ordner.string() +
             "“ gehört einem anderen Benutzer. Darin wird nichts gelesen oder gespeichert.";
    };
    EXPECT_EQ(u.voreinstellungen().verweigert(), meldung(heim / "config" / "MavoPro"));
    EXPECT_FALSE(u.voreinstellungen().text("appearance"));
    auto& m = u.neuesModell();
    u.warte(m.addManualAddress("127.0.0.1", dienst.port()));
    ASSERT_EQ(m.status.get(), AppModel::Status::ready()) << test::Meldungen::text(m.status.get());
    EXPECT_EQ(m.libraries.get().size(), 1u);

    u.warte(m.waehleVorfuehrung(""));
    EXPECT_EQ(m.status.get(), AppModel::Status::failed(meldung(heim / "cache" / "mavo-katalog")));
    EXPECT_FALSE(m.geraet.get());
  }
  // The models, their pool and the settings store have ended: every write they had begun is done.
  EXPECT_EQ(bestand(heim), vorher);
}

}  // namespace
}  // namespace mavo::client
