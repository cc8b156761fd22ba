// The acknowledgements against the program as built: every library the program links (its NEEDED entries
// as readelf reads them, and those of the shared modules of ours it loads at run time, which lie under
// lib/mavo-pro beside bin/, and those it opens on first use, which the build lists beside bin/) belongs to a record of the list, and every library record of the list is linked
// or compiled in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MavoUI/Lizenzen.hpp"
#include "XSitzung.hpp"
#include "support/Hilfen.hpp"

namespace mavo::app {
namespace {

namespace fs = std::filesystem;

// The NEEDED entries of an ELF file.
std::vector<std::string> gebraucht(const fs::path& datei) {
  std::string aus;
  EXPECT_EQ(mavo::test::fuehreAus({"readelf", "-d", datei.string()}, &aus), 0) << datei;
  static const std::regex eintrag(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  std::vector<std::string> namen;
  for (std::sregex_iterator it(aus.begin(), aus.end(), eintrag), ende; it != ende; ++it)
    namen.push_back((*it)[1]);
  return namen;
}

// The record a linked library belongs to, by the start of its file name; empty for the system's C and C++
// runtime, which the platform provides.
struct Zuordnung {
  const char* anfang;
  const char* baustein;
};
constexpr Zuordnung zuordnungen[] = {
    {"libc.so", ""},
    {"libm.so", ""},
    {"libresolv.so", ""},
    {"libstdc++.so", ""},
    {"libgcc_s.so", ""},
    {"ld-linux", ""},
    {"libQt6", "Qt"},
    {"libmpv.so", "libmpv"},
    {"libGLX.so", "libglvnd"},
    {"libOpenGL.so", "libglvnd"},
    {"libEGL.so", "libglvnd"},
    {"libGL.so", "libglvnd"},
    {"libcurl", "libcurl"},
    {"libicu", "ICU"},
    {"libssl.so", "OpenSSL"},
    {"libcrypto.so", "OpenSSL"},
    {"libavahi-", "Avahi"},
    {"libsecret-", "libsecret"},
    {"libglib-2.0", "GLib"},
    {"libgobject-2.0", "GLib"},
    {"libgio-2.0", "GLib"},
    {"libqrencode", "libqrencode"},
    {"libexpat", "expat"},
    {"libavcodec", "FFmpeg"},
    {"libavformat", "FFmpeg"},
    {"libavutil", "FFmpeg"},
    {"libswresample", "FFmpeg"},
    {"libswscale", "FFmpeg"},
    {"libavfilter", "FFmpeg"},
};

// Libraries taken in as source (headers only): in the list, never in NEEDED.
const std::set<std::string> eingebaut{"nlohmann/json", "asio"};
// Records that are no library: the data services and the films.
const std::set<std::string> keineBibliothek{"TVmaze", "The Movie Database (TMDb)"};

TEST(Lizenzliste, PasstZuDenGelinktenBibliotheken) {
  std::vector<fs::path> dateien{test::programm};
  const auto module = test::programm.parent_path().parent_path() / "lib" / "mavo-pro";
  std::error_code fehler;
  if (fs::is_directory(module, fehler))
    for (const auto& e : fs::recursive_directory_iterator(module))
      if (e.is_regular_file() && e.path().filename().string().find(".so") != std::string::npos)
        dateien.push_back(e.path());

  std::vector<std::string> nachgeladen;
  {
    std::ifstream liste(test::programm.parent_path().parent_path() / "nachgeladene-bibliotheken.txt");
    EXPECT_TRUE(liste) << "die Liste der erst bei Bedarf geladenen Bibliotheken fehlt";
    for (std::string zeile; std::getline(liste, zeile);)
      if (!zeile.empty()) nachgeladen.push_back(zeile);
  }

  std::set<std::string> gelinkt;
  auto namenJeDatei = std::vector<std::pair<fs::path, std::vector<std::string>>>{};
  for (const auto& datei : dateien) {
    namenJeDatei.emplace_back(datei, gebraucht(datei));
    EXPECT_FALSE(namenJeDatei.back().second.empty()) << datei;
  }
  namenJeDatei.emplace_back(test::programm.filename(), nachgeladen);
  for (const auto& [datei, namen] : namenJeDatei) {
    for (const auto& name : namen) {
      const auto* z = std::find_if(std::begin(zuordnungen), std::end(zuordnungen),
                                   [&](const Zuordnung& z) { return name.rfind(z.anfang, 0) == 0; });
      if (z == std::end(zuordnungen)) {
        ADD_FAILURE() << datei.filename() << " linkt " << name << ", das die Danksagungen nicht kennen";
        continue;
      }
      if (*z->baustein) gelinkt.insert(z->baustein);
    }
  }

  std::set<std::string> bibliotheken;
  for (const auto& b : ui::Lizenzen::mac()) {
    const bool film = b.zusatz.has_value();
    if (!film && !keineBibliothek.contains(b.name) && !eingebaut.contains(b.name))
      bibliotheken.insert(b.name);
  }
  EXPECT_EQ(gelinkt, bibliotheken);
}

}  // namespace
}  // namespace mavo::app
