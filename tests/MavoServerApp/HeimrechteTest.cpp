// The modes of what the program itself leaves under the home after it found the library service on this
// computer: the settings with the known library and the library's cached copy with the viewing history are
// 0600 in folders of 0700, also where an earlier version left them open to everyone. Run under Xvfb in
// network namespaces of their own, against the stand-in service on 127.0.0.1:7847.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "Umfeld.hpp"
#include "XSitzung.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"
#include "support/Hilfen.hpp"

namespace mavo::app {
namespace {

using namespace std::chrono_literals;
namespace test = einrichtung::test;
namespace fs = std::filesystem;
using app::test::Kind;
using app::test::XSitzung;

mode_t modus(const fs::path& pfad) {
  struct stat st {};
  return ::lstat(pfad.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(Programm, DateienImHeimNurFuerDenBenutzer) {
  MAVO_IM_EIGENEN_NETZ();
  test::Heim heim("programm-heimrechte");
  heim.setzeProzess();
  ::unsetenv("MAVO_FENSTER_PROTOKOLL");
  const fs::path cache = heim.werte.at("XDG_CACHE_HOME");
  test::Systemctl systemctl(heim.wurzel / "systemctl");

  // As an earlier version left them: 0644 in folders of 0755.
  const auto einstellungen = heim.heim / ".config" / "MavoPro" / "defaults.json";
  const auto kopie =
      cache / "MavoMediathek" / (mavo::test::Bibliotheksdienst::standardID().description() + ".json");
  for (const auto& datei : {einstellungen, kopie}) {
    fs::create_directories(datei.parent_path());
    for (auto o = datei.parent_path(); o != heim.heim; o = o.parent_path()) ::chmod(o.c_str(), 0755);
    mavo::test::schreibeDatei(datei, "{}");
    ::chmod(datei.c_str(), 0644);
  }

  test::Regie regie(heim.wurzel / "dienst");
  regie.werte["anzahl"] = 42;
  regie.werte["volumes"] = {"Testplatte"};
  regie.schreibe();
  test::Dienst dienst;
  XSitzung x;
  const auto fehler = heim.wurzel / "fehler.txt";
  // The program runs without the leak check (see ProgrammTest.cpp).
  Kind programm({app::test::programm.string()}, {x.umgebung(), "ASAN_OPTIONS=detect_leaks=0"}, fehler);

  // Connected: the library remembered, and its copy written anew.
  const auto geschrieben = [&](const fs::path& datei, const char* inhalt) {
    return XSitzung::warteBis(
        [&] {
          return modus(datei) == 0600 && mavo::test::liesDatei(datei).find(inhalt) != std::string::npos;
        },
        120s);
  };
  EXPECT_TRUE(geschrieben(einstellungen, "knownLibraries")) << mavo::test::liesDatei(fehler);
  EXPECT_TRUE(geschrieben(kopie, "watchFractions")) << mavo::test::liesDatei(fehler);
  programm.beende();

  // Everything under the home. The shader caches of Qt's scene graph and of Mesa's OpenGL driver hold
  // compiled shaders of the window, nothing of the user's, and keep the modes those libraries give them.
  std::size_t dateien = 0;
  for (auto it = fs::recursive_directory_iterator(heim.heim); it != fs::recursive_directory_iterator();
       ++it) {
    const auto name = fs::relative(it->path(), heim.heim).string();
    if (name.starts_with(".cache/qtshadercache") || name.starts_with(".cache/mesa_shader_cache")) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory()) {
      // The base folders are shared with every other program: made by whoever came first.
      if (name != ".config" && name != ".cache") EXPECT_EQ(modus(it->path()), 0700u) << name;
      continue;
    }
    ++dateien;
    EXPECT_EQ(modus(it->path()), 0600u) << name;
  }
  EXPECT_EQ(dateien, 2u);
  const auto text = mavo::test::liesDatei(fehler);
  EXPECT_EQ(text.find(".qml:"), std::string::npos) << text;
}

}  // namespace
}  // namespace mavo::app
