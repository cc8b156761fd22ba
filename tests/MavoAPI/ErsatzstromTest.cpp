// The stand-in service's film under /stream/<id>: byte ranges of the file for a visible item, nothing for an
// unknown one or when no film is given. The player tests rely on it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"
#include "support/Hilfen.hpp"

namespace mavo::api {
namespace {

TEST(Ersatzstrom, LiefertBereicheDerDatei) {
  const auto datei = test::frischerOrdner("ersatzstrom") / "film.bin";
  std::string inhalt;
  for (int i = 0; i < 200'000; ++i) inhalt += static_cast<char>(i % 251);
  test::schreibeDatei(datei, inhalt);
  test::Dienstvorgaben vorgaben;
  vorgaben.anzahl = 2;
  vorgaben.film = datei;
  test::Bibliotheksdienst dienst(std::move(vorgaben));
  const auto id = dienst.items().front().id.rawValue;
  httplib::Client c(dienst.host(), dienst.port());

  auto ganz = c.Get("/stream/" + id);
  ASSERT_TRUE(ganz);
  EXPECT_EQ(ganz->status, 200);
  EXPECT_EQ(ganz->body, inhalt);
  EXPECT_EQ(ganz->get_header_value("Content-Type"), "video/mp4");

  struct Fall {
    std::string bereich;
    std::size_t von, laenge;
  };
  for (const auto& f :
       {Fall{"bytes=10-19", 10, 10}, Fall{"bytes=150000-", 150000, 50000}, Fall{"bytes=-100", 199900, 100}}) {
    auto teil = c.Get("/stream/" + id, {{"Range", f.bereich}});
    ASSERT_TRUE(teil) << f.bereich;
    EXPECT_EQ(teil->status, 206) << f.bereich;
    EXPECT_EQ(teil->body, inhalt.substr(f.von, f.laenge)) << f.bereich;
  }

  auto fremd = c.Get("/stream/" + std::string(64, '0'));
  ASSERT_TRUE(fremd);
  EXPECT_EQ(fremd->status, 404);
  EXPECT_EQ(dienst.anfragen("/stream/").size(), 5u);
}

TEST(Ersatzstrom, OhneFilmNichts) {
  test::Bibliotheksdienst dienst;
  httplib::Client c(dienst.host(), dienst.port());
  auto antwort = c.Get("/stream/" + dienst.items().front().id.rawValue);
  ASSERT_TRUE(antwort);
  EXPECT_EQ(antwort->status, 404);
}

}  // namespace
}  // namespace mavo::api
