// The acknowledgements: the lists as the tool prints them, FFmpeg as linked, the composed texts, and where
// licence files are looked for.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
}

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "MavoUI/Lizenzen.hpp"
#include "MavoUI/Lizenzverzeichnis.hpp"
#include "MavoUI/Texte.hpp"
#include "support/Hilfen.hpp"

namespace mavo::ui {
namespace {

using L = Baustein::Lizenz;
namespace fs = std::filesystem;

// Expected licence texts are read from Debian's folder while the test runs, so they match whatever
// wording the machine has. The file named must exist there.
std::string debian(const std::string& name) {
  return test::liesDatei(fs::path(Lizenzen::debianLizenzen) / name);
}

// The resource folder is set through static functions of Lizenzen, so it outlives a test. TearDown
// puts it back, also after a failed ASSERT, and the next test starts from the default.
class LizenzenTest : public ::testing::Test {
 protected:
  void TearDown() override { Lizenzen::folgeProgramm(); }

  // A record of the given licence with fixed fields.
  static Baustein film(L lizenz) {
    // Positional, so the order must follow the members of Baustein. All optional fields are
    // filled; tests reset those they want missing.
    return Baustein{"Film",
                    "2008",
                    lizenz,
                    "Zweck",
                    "https://example.org/film/",
                    "Studio",
                    false,
                    "Plakat: Studio, CC BY 3.0"};
  }
};

#ifdef MAVO_LIZENZEN_WERKZEUG
// EXPECT rather than ASSERT, because gtest's ASSERT macros can only return from void functions. If
// the output is not JSON, parse throws and gtest reports the test as failed.
nlohmann::json liste(const std::string& name) {
  std::string aus;
  EXPECT_EQ(test::fuehreAus({MAVO_LIZENZEN_WERKZEUG, name}, &aus), 0);
  return nlohmann::json::parse(aus);
}

TEST_F(LizenzenTest, ListeDesRechnersImWerkzeug) {
  const auto mac = liste("mac");
  std::vector<std::string> namen, dynamisch;
  for (const auto& b : mac) {
    namen.push_back(b.at("name"));
    if (b.at("dynamisch").get<bool>()) dynamisch.push_back(b.at("name"));
  }
  // Compared in order. The indices below depend on it: 3 is Qt, 4 libmpv, 5 libglvnd, 11 GLib, 15
  // asio.
  EXPECT_EQ(namen, (std::vector<std::string>{"FFmpeg", "TVmaze", "The Movie Database (TMDb)", "Qt", "libmpv",
                                             "libglvnd", "libcurl", "ICU", "OpenSSL", "Avahi", "libsecret",
                                             "GLib", "libqrencode", "nlohmann/json", "expat", "asio"}));
  EXPECT_EQ(dynamisch,
            (std::vector<std::string>{"FFmpeg", "Qt", "Avahi", "libsecret", "GLib", "libqrencode"}));
  // The tool runs as a process of its own, so this holds only while it and the test load the same
  // FFmpeg.
  EXPECT_EQ(mac[0].at("fassung"), std::string(av_version_info()));
  EXPECT_EQ(mac[0].at("lizenz"), "GPL 2");  // Debian's FFmpeg is built with GPL parts
  EXPECT_EQ(mac[0].at("zweck"), texte().text("lizenzen.zweck.ffmpeg"));
  // A missing version is written as null, not left out: at() would throw if the key were absent.
  EXPECT_EQ(mac[1].at("fassung"), nullptr);
  EXPECT_EQ(mac[3].at("lizenz"), "LGPL 3");
  EXPECT_EQ(mac[4].at("lizenz"), "GPL 3");
  EXPECT_EQ(mac[5].at("lizenz"), "MIT");
  EXPECT_EQ(mac[11].at("lizenz"), "LGPL 2.1");
  EXPECT_EQ(mac[15].at("lizenz"), "BSL 1.0");
  for (const auto& b : mac) EXPECT_EQ(b.at("zusatz"), nullptr) << b.at("name");

  EXPECT_EQ(liste("geraete").size(), 3u);
  EXPECT_TRUE(liste("vorfuehrung").empty());
}

TEST_F(LizenzenTest, FFmpegSeiteImWerkzeug) {
  std::string aus;
  ASSERT_EQ(test::fuehreAus({MAVO_LIZENZEN_WERKZEUG, "mac", "--text", "FFmpeg"}, &aus), 0);
  // Heading, blank line, then the licence file unchanged. The whole output is compared, so even an
  // extra newline at the end would fail.
  EXPECT_EQ(aus, "libavcodec: GPL version 2 or later\n\n" + debian("GPL-2"));
  // An unknown name or an unknown list must show in the exit code, so that a calling script
  // notices.
  EXPECT_NE(test::fuehreAus({MAVO_LIZENZEN_WERKZEUG, "mac", "--text", "gibt es nicht"}, &aus), 0);
  EXPECT_NE(test::fuehreAus({MAVO_LIZENZEN_WERKZEUG, "alle"}, &aus), 0);
}
#endif

TEST_F(LizenzenTest, ListenWerdenJedesMalGebaut) {
  const auto mac = Lizenzen::mac();
  ASSERT_EQ(mac.size(), 16u);
  // The three device entries are the head of the longer list, in the same order. The ASSERT on the
  // size comes first because begin() + 3 needs at least three entries.
  EXPECT_EQ(Lizenzen::geraete(), std::vector<Baustein>(mac.begin(), mac.begin() + 3));
  plattform::katalog().setzeSprachen({"en"});
  const auto englisch = Lizenzen::geraete()[0].zweck;
  plattform::katalog().setzeSprachen({"de"});
  EXPECT_NE(Lizenzen::geraete()[0].zweck, englisch);
  // The catalogue is shared by the process and TearDown resets only the folder, so the language is
  // handed back here.
  plattform::katalog().folgeUmgebung();
}

TEST_F(LizenzenTest, LizenzAusAvcodec) {
  const std::vector<std::pair<std::string, L>> faelle{
      {"LGPL version 2.1 or later", L::lgpl21},
      {"LGPL version 3 or later", L::lgpl3},
      {"GPL version 2 or later", L::gpl2},
      {"GPL version 3 or later", L::gpl3},
      {"x", L::lgpl21},
      {"", L::lgpl21},
      {"nonfree and unredistributable", L::lgpl21},
  };
  // "LGPL version 3 or later" contains "GPL version 3 or later", so a plain search for the GPL
  // wording would pick the wrong licence. Text that matches nothing, even an empty one, falls back
  // to LGPL 2.1.
  for (const auto& [text, lizenz] : faelle) EXPECT_EQ(Lizenzen::lizenzAusAvcodec(text), lizenz) << text;
  EXPECT_EQ(Baustein::text(Lizenzen::lizenzAusAvcodec("x")), "LGPL 2.1");
  EXPECT_EQ(Lizenzen::geraete()[0].lizenz, Lizenzen::lizenzAusAvcodec(avcodec_license()));
}

TEST_F(LizenzenTest, AngezeigteTexte) {
  // The round trip works only if no two licences share a display text, so a new enumerator needs a
  // text of its own.
  for (const auto lizenz : model::alleFaelle<L>())
    EXPECT_EQ(Baustein::lizenzAus(Baustein::text(lizenz)), lizenz);
  EXPECT_EQ(Baustein::text(L::ccBySa), "CC BY-SA");
  EXPECT_EQ(Baustein::text(L::bsl1), "BSL 1.0");
  // Only the exact display text is accepted: "GPL2" lacks the space of "GPL 2", and enumerator
  // names do not count.
  for (const char* anders : {"x", "lgpl21", "mit", "GPL2", ""})
    EXPECT_FALSE(Baustein::lizenzAus(anders).has_value()) << anders;
}

TEST_F(LizenzenTest, CreativeCommonsNamensnennung) {
  EXPECT_EQ(
      Lizenzen::text(film(L::ccBy30)),
      "Film © 2008 Studio\n\nCreative Commons Attribution 3.0\nhttps://creativecommons.org/licenses/by/3.0/"
      "\n\nhttps://example.org/film/\n\nPlakat: Studio, CC BY 3.0");
  auto ohne = film(L::ccBy40);
  ohne.fassung.reset();
  ohne.urheber.reset();
  ohne.zusatz.reset();
  // Missing year and author leave their separating spaces, hence two after the sign. A missing
  // addition takes its blank line with it, so the text ends with the link.
  EXPECT_EQ(Lizenzen::text(ohne),
            "Film ©  \n\nCreative Commons Attribution 4.0\nhttps://creativecommons.org/licenses/by/4.0/\n\n"
            "https://example.org/film/");
  EXPECT_TRUE(Lizenzen::text(film(L::ccBy25))
                  ->starts_with("Film © 2008 Studio\n\nCreative Commons Attribution 2.5\n"
                                "https://creativecommons.org/licenses/by/2.5/\n\n"));
}

TEST_F(LizenzenTest, MitOhneUrheber) {
  auto b = film(L::mit);
  b.urheber.reset();
  const auto text = *Lizenzen::text(b);
  EXPECT_EQ(text.rfind("MIT License\n\nCopyright (c) \n\nPermission is hereby granted", 0), 0u) << text;
  EXPECT_NE(text.back(), '\n');
  EXPECT_TRUE(text.ends_with("OTHER DEALINGS IN THE\nSOFTWARE."));
  b.urheber = "2013-2022 Niels Lohmann";
  EXPECT_NE(Lizenzen::text(b)->find("\nCopyright (c) 2013-2022 Niels Lohmann\n"), std::string::npos);
}

TEST_F(LizenzenTest, DiensteOhneDatei) {
  // With no resource folder set, both texts must still come out whole. Name, year, link and
  // addition of the record do not appear in them.
  Lizenzen::setzeRessourcenordner(std::nullopt);
  EXPECT_EQ(Lizenzen::text(film(L::ccBySa)),
            "Creative Commons Attribution-ShareAlike 4.0\nhttps://creativecommons.org/licenses/by-sa/4.0/\n\n"
            "Die Angaben zu Serien stammen von TVmaze und stehen unter dieser Lizenz.");
  EXPECT_EQ(Lizenzen::text(film(L::tmdb)),
            "https://www.themoviedb.org/api-terms-of-use\n\n"
            "This product uses the TMDb API but is not endorsed or certified by TMDb.");
}

TEST_F(LizenzenTest, DateienNachReihenfolge) {
  const auto ordner = test::frischerOrdner("lizenzordner");
  Lizenzen::setzeRessourcenordner(ordner);
  const auto bsl = film(L::bsl1);
  EXPECT_FALSE(Lizenzen::text(bsl).has_value());  // neither here nor in Debian's folder
  test::schreibeDatei(ordner / "BSL-1.0.txt", "oben");
  EXPECT_EQ(Lizenzen::text(bsl), "oben");  // no "Lizenzen" folder: the top level
  fs::create_directories(ordner / "Lizenzen");
  test::schreibeDatei(ordner / "Lizenzen" / "BSL-1.0.txt", "unten");
  // The top-level file still exists, so this shows that the subfolder wins. It also shows that the
  // text found a moment ago is not kept.
  EXPECT_EQ(Lizenzen::text(bsl), "unten");
  // Debian's texts where the folder has none.
  EXPECT_EQ(Lizenzen::text(film(L::apache2)), debian("Apache-2.0"));
  // Read from Debian here; the same call gives nothing below, once a broken file lies in the
  // subfolder.
  EXPECT_EQ(Lizenzen::text(film(L::gpl3)), debian("GPL-3"));
  // A file that is not UTF-8 gives none, even with Debian's text behind it.
  test::schreibeDatei(ordner / "Lizenzen" / "Apache-2.0.txt", "Licence \xff\xfe");
  EXPECT_FALSE(Lizenzen::text(film(L::apache2)).has_value());
  test::schreibeDatei(ordner / "Lizenzen" / "GPL-3.txt", "\xc0\xaf");
  // The bytes c0 af are an overlong form of "/" (2f). They have the shape of a two-byte sequence,
  // so a check of lead and continuation bytes alone would let them through.
  EXPECT_FALSE(Lizenzen::text(film(L::gpl3)).has_value());
}

TEST_F(LizenzenTest, MitgelieferteTexte) {
  for (const auto& [lizenz, anfang] :
       std::vector<std::pair<L, std::string>>{{L::curl, "COPYRIGHT AND PERMISSION NOTICE\n"},
                                              {L::unicode, "UNICODE, INC. LICENSE AGREEMENT"},
                                              {L::bsl1, "Boost Software License - Version 1.0"}}) {
    // No folder is set in this test, so the default lookup has to find these texts.
    const auto text = Lizenzen::text(film(lizenz));
    ASSERT_TRUE(text.has_value()) << Baustein::text(lizenz);
    EXPECT_EQ(text->rfind(anfang, 0), 0u) << *text;
  }
}

TEST_F(LizenzenTest, VorspannNurFuerFFmpeg) {
  auto b = film(L::lgpl21);
  b.name = "ffmpeg";
  EXPECT_EQ(Lizenzen::text(b), debian("LGPL-2.1"));
  b.name = "FFmpeg";
  // The heading depends on the exact name and states the licence of the linked library, while the
  // body follows the record's licence. The two may therefore differ, as they do here with a GPL
  // build.
  EXPECT_EQ(Lizenzen::text(b), "libavcodec: " + Lizenzen::ffmpegLizenztext() + "\n\n" + debian("LGPL-2.1"));
}

TEST_F(LizenzenTest, KartenFuerQml) {
  for (const auto& b : Lizenzen::mac()) EXPECT_EQ(Lizenzverzeichnis::ausMap(Lizenzverzeichnis::alsMap(b)), b);
  const auto film = LizenzenTest::film(L::ccBy30);
  // Covers the addition, which the records of the Mac list leave empty.
  EXPECT_EQ(Lizenzverzeichnis::ausMap(Lizenzverzeichnis::alsMap(film)), film);
  auto karte = Lizenzverzeichnis::alsMap(film);
  // The flag must stay a real bool in the map: as a string, "false" would count as true in QML.
  EXPECT_TRUE(karte.value(QStringLiteral("dynamisch")).typeId() == QMetaType::Bool);
  karte[QStringLiteral("lizenz")] = QStringLiteral("WTFPL");
  EXPECT_FALSE(Lizenzverzeichnis::ausMap(karte).has_value());
  // A null string, not merely an empty one, marks a map that gives no record.
  EXPECT_TRUE(Lizenzverzeichnis::text(karte).isNull());
}

}  // namespace
}  // namespace mavo::ui
