// Pass-through and folder offers behind the real server, checked with curl, ffprobe and mpv.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "MavoRemux/Durchreiche.hpp"
#include "MavoRemux/Ortsdienst.hpp"
#include "MavoRemux/VerzeichnisAngebot.hpp"
#include "OrtsdienstHilfen.hpp"
#include "support/Hilfen.hpp"

using namespace mavo::remux;
using namespace mavo::remux::ortstest;
using mavo::test::fuehreAus;
using Bereich = Ortsdienst::Bereich;

namespace {

std::filesystem::path musterDatei(const std::string& name, std::size_t groesse) {
  auto pfad = mavo::test::arbeitsordner() / "durchreiche" / name;
  if (!std::filesystem::exists(pfad) || std::filesystem::file_size(pfad) != groesse)
    mavo::test::schreibeDatei(pfad, textmuster(groesse));
  return pfad;
}

std::string text(const Bytes& b) {
  return b.alsText();
}

// curl -sD- with extra arguments; returns head and body.
std::pair<std::string, std::string> curl(const std::string& url, std::vector<std::string> weitere = {}) {
  std::vector<std::string> argv{"curl", "-sS", "-D-"};
  argv.insert(argv.end(), weitere.begin(), weitere.end());
  argv.push_back(url);
  std::string ausgabe;
  EXPECT_EQ(fuehreAus(argv, &ausgabe), 0) << url;
  return teileAntwort(ausgabe);
}

std::string statuszeile(const std::string& kopf) {
  return kopf.substr(0, kopf.find("\r\n"));
}

class DurchreicheTest : public ::testing::Test {
 protected:
  void SetUp() override { dienst.starte(); }
  std::string biete(const std::filesystem::path& datei, std::string typ = "video/mp4") {
    return dienst.biete(std::make_shared<Durchreiche>(std::make_shared<DateiQuelle>(datei), typ),
                        Ortsdienst::neuerSchluessel());
  }
  Ortsdienst dienst;
};

}  // namespace

// ----- the offers on their own

TEST(Ausschnitt, CutsAndClamps) {
  auto acht = Bytes::aus("01234567");
  auto a = ausschnitt(acht, Bereich{5, 10}, "t");
  EXPECT_EQ(text(koerper(a)), "567");
  EXPECT_EQ(a.bereich, (Bereich{5, 8}));
  EXPECT_EQ(a.gesamt, 8u);
  EXPECT_EQ(a.status, 200);
  auto b = ausschnitt(acht, Bereich{9, 12}, "t");
  EXPECT_EQ(text(koerper(b)), "");
  EXPECT_EQ(b.bereich, (Bereich{8, 8}));
  auto c = ausschnitt(acht, std::nullopt, "t");
  EXPECT_EQ(text(koerper(c)), "01234567");
  EXPECT_FALSE(c.gesamt);
  EXPECT_FALSE(c.bereich);
  EXPECT_EQ(c.inhaltstyp, "t");
}

TEST(Durchreiche, AnswersFirst4MiBOrTheRangeWithTotal) {
  auto quelle = std::make_shared<SpeicherQuelle>(Bytes::aus(textmuster(10485760)));
  Durchreiche d(quelle, "video/mp4");
  auto a = d.antwort("egal", std::nullopt);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.gesamt, 10485760u);
  EXPECT_EQ(a.bereich, (Bereich{0, 4194304}));
  EXPECT_EQ(a.koerperlaenge(), 4194304u);
  EXPECT_TRUE(std::holds_alternative<Ortsdienst::Antwort::Bemessen>(a.daten));  // never read whole

  Durchreiche klein(std::make_shared<SpeicherQuelle>(Bytes::aus("x")), "video/mp4");
  auto b = klein.antwort("", Bereich{0, 2});
  EXPECT_EQ(text(koerper(b)), "x");
  EXPECT_EQ(b.bereich, (Bereich{0, 1}));
  EXPECT_EQ(b.gesamt, 1u);

  auto c = klein.antwort("", Bereich{5, 9});
  EXPECT_EQ(c.status, 416);
  EXPECT_EQ(c.koerperlaenge(), 0u);
}

TEST(Durchreiche, SofortGivesTheSameSmallAnswersAndLeavesLargeOnesToAWorker) {
  auto quelle = std::make_shared<SpeicherQuelle>(Bytes::aus(textmuster(200000)));
  Durchreiche d(quelle, "video/mp4");
  const std::vector<std::optional<Bereich>> klein = {Bereich{0, 1}, Bereich{199990, 200010},
                                                     Bereich{100, 100 + Durchreiche::sofortHoechstens},
                                                     Bereich{300000, 300001}};
  for (const auto& b : klein) {
    auto sofort = d.sofort("x", b);
    ASSERT_TRUE(sofort) << b->von;
    auto spaeter = d.antwort("x", b);
    EXPECT_EQ(sofort->status, spaeter.status);
    EXPECT_EQ(sofort->gesamt, spaeter.gesamt);
    EXPECT_EQ(sofort->bereich, spaeter.bereich);
    EXPECT_EQ(text(koerper(*sofort)), text(koerper(spaeter)));
    EXPECT_TRUE(std::holds_alternative<Bytes>(sofort->daten));
  }
  EXPECT_FALSE(d.sofort("x", std::nullopt));  // the first 4 MiB
  EXPECT_FALSE(d.sofort("x", Bereich{0, Durchreiche::sofortHoechstens + 1}));
  // A source that cannot tell without waiting leaves every read to `antwort`.
  class Langsam : public SpeicherQuelle {
   public:
    using SpeicherQuelle::SpeicherQuelle;
    std::optional<Bytes> liesSofort(std::uint64_t, std::uint64_t) const override { return std::nullopt; }
  };
  Durchreiche langsam(std::make_shared<Langsam>(Bytes::aus("abc")), "video/mp4");
  EXPECT_FALSE(langsam.sofort("", Bereich{0, 2}));
  EXPECT_EQ(text(koerper(langsam.antwort("", Bereich{0, 2}))), "ab");
}

// A source whose medium fails on every read (a network share gone away; a local file cannot be made to).
class KaputteQuelle : public Datenquelle {
 public:
  std::uint64_t groesse() const override { return 100; }
  Bytes lies(std::uint64_t, std::uint64_t) const override {
    throw std::system_error(EIO, std::generic_category(), "read");
  }
};

TEST(Durchreiche, ReadFailureFailsTheRequest) {
  Durchreiche d(std::make_shared<KaputteQuelle>(), "video/mp4");
  EXPECT_THROW(d.antwort("", std::nullopt), std::system_error);
}

// ----- through the server, read by curl

TEST_F(DurchreicheTest, WithoutRangeGivesFirst4MiBAs206) {
  auto url = biete(musterDatei("zehn.bin", 10485760));
  auto [kopf, koerper] = curl(url + "film.mp4");
  EXPECT_EQ(statuszeile(kopf), "HTTP/1.1 206 Partial Content");
  EXPECT_NE(kopf.find("Content-Range: bytes 0-4194303/10485760\r\n"), std::string::npos);
  EXPECT_NE(kopf.find("Content-Length: 4194304\r\n"), std::string::npos);
  EXPECT_NE(kopf.find("Content-Type: video/mp4\r\n"), std::string::npos);
  EXPECT_TRUE(koerper == textmuster(10485760).substr(0, 4194304));
}

TEST_F(DurchreicheTest, RangesOnAThousandBytes) {
  auto url = biete(musterDatei("tausend.bin", 1000));
  auto [kopf, koerper] = curl(url, {"-r", "100-"});
  EXPECT_NE(kopf.find("Content-Range: bytes 100-999/1000\r\n"), std::string::npos);
  EXPECT_EQ(koerper, textmuster(1000).substr(100));

  auto [kopf2, koerper2] = curl(url, {"-r", "-300"});
  EXPECT_NE(kopf2.find("Content-Range: bytes 700-999/1000\r\n"), std::string::npos);
  EXPECT_EQ(koerper2, textmuster(1000).substr(700));

  auto [kopf3, koerper3] = curl(url, {"-r", "5000-"});
  EXPECT_EQ(statuszeile(kopf3), "HTTP/1.1 416 Range Not Satisfiable");
  EXPECT_NE(kopf3.find("Content-Range: bytes */1000\r\n"), std::string::npos);
  EXPECT_EQ(koerper3, "");

  auto [kopf4, koerper4] = curl(url, {"-r", "5000-6000"});
  EXPECT_EQ(statuszeile(kopf4), "HTTP/1.1 416 Range Not Satisfiable");

  // The server goes on serving.
  auto [kopf5, koerper5] = curl(url, {"-r", "0-9"});
  EXPECT_NE(kopf5.find("Content-Range: bytes 0-9/1000\r\n"), std::string::npos);
  EXPECT_EQ(koerper5, textmuster(10));

  std::string nurKopf;
  ASSERT_EQ(fuehreAus({"curl", "-sS", "-I", url}, &nurKopf), 0);
  EXPECT_NE(nurKopf.find("Content-Length: 1000\r\n"), std::string::npos);
  EXPECT_EQ(nurKopf.substr(nurKopf.size() - 4), "\r\n\r\n");
}

TEST_F(DurchreicheTest, LargeRangeIsStreamedWhole) {
  auto pfad = musterDatei("zehn.bin", 10485760);
  auto url = biete(pfad);
  auto ziel = mavo::test::frischerOrdner("durchreiche-gross") / "kopie.bin";
  auto [kopf, koerper] = curl(url, {"-r", "1-", "-o", ziel.string()});
  EXPECT_NE(kopf.find("Content-Range: bytes 1-10485759/10485760\r\n"), std::string::npos);
  EXPECT_TRUE(mavo::test::liesDatei(ziel) == textmuster(10485760).substr(1));
}

TEST_F(DurchreicheTest, EmptyFile) {
  auto url = biete(musterDatei("leer.bin", 0));
  auto [kopf, koerper] = curl(url);
  EXPECT_EQ(statuszeile(kopf), "HTTP/1.1 200 OK");
  EXPECT_NE(kopf.find("Content-Length: 0\r\n"), std::string::npos);
  auto [kopf2, koerper2] = curl(url, {"-r", "0-"});
  EXPECT_EQ(statuszeile(kopf2), "HTTP/1.1 416 Range Not Satisfiable");
}

// A local file that counts what is read through the program.
class ZaehlendeDatei : public DateiQuelle {
 public:
  using DateiQuelle::DateiQuelle;
  Bytes lies(std::uint64_t von, std::uint64_t laenge) const override {
    gelesen += laenge;
    return DateiQuelle::lies(von, laenge);
  }
  mutable std::atomic<std::uint64_t> gelesen{0};
};

TEST(Durchreiche, LargeRangesOfALocalFileAreLeftToTheServerUnread) {
  auto pfad = musterDatei("zwei.bin", 2000000);
  auto quelle = std::make_shared<ZaehlendeDatei>(pfad);
  Durchreiche d(quelle, "video/mp4");
  for (auto bereich : {std::optional<Bereich>{}, std::optional<Bereich>{Bereich{10, 1500000}}}) {
    auto spaeter = d.antwort("", bereich);
    auto sofort = d.sofort("", bereich);  // nothing to wait for: no byte is read
    ASSERT_TRUE(sofort);
    for (auto* a : {&spaeter, &*sofort}) {
      const auto* b = std::get_if<Ortsdienst::Antwort::Bemessen>(&a->daten);
      ASSERT_TRUE(b && b->datei);
      EXPECT_EQ(b->datei->fd, quelle->offeneDatei());
      EXPECT_EQ(b->datei->ab, bereich ? bereich->von : 0u);
      EXPECT_EQ(a->bereich, bereich.value_or(Bereich{0, 2000000}));
      EXPECT_EQ(a->gesamt, 2000000u);
    }
  }
  EXPECT_EQ(quelle->gelesen, 0u);
  // Small ranges are read as before.
  auto klein = d.antwort("", Bereich{0, 3});
  EXPECT_TRUE(std::holds_alternative<Bytes>(klein.daten));
  EXPECT_EQ(text(koerper(klein)), textmuster(3));
}

TEST_F(DurchreicheTest, LocalFileGoesOutWithoutPassingThroughTheProgram) {
  auto pfad = musterDatei("zehn.bin", 10485760);
  auto quelle = std::make_shared<ZaehlendeDatei>(pfad);
  auto url = dienst.biete(std::make_shared<Durchreiche>(quelle, "video/mp4"), "zaehlend");
  const auto ordner = mavo::test::frischerOrdner("durchreiche-datei");
  struct Fall {
    std::vector<std::string> argumente;
    std::string bereich;
    std::size_t von, laenge;
  };
  // Whole, a middle range, and one read slowly enough that the socket fills again and again.
  const std::vector<Fall> faelle = {{{"-r", "0-"}, "bytes 0-10485759/10485760", 0, 10485760},
                                    {{"-r", "100000-3999999"}, "bytes 100000-3999999/10485760", 100000, 3900000},
                                    {{"-r", "5-3000004", "--limit-rate", "4M"}, "bytes 5-3000004/10485760", 5,
                                     3000000}};
  const auto alles = textmuster(10485760);
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.bereich);
    auto argumente = fall.argumente;
    argumente.insert(argumente.end(), {"-o", (ordner / "kopie.bin").string()});
    auto [kopf, koerper] = curl(url, argumente);
    EXPECT_EQ(statuszeile(kopf), "HTTP/1.1 206 Partial Content");
    EXPECT_NE(kopf.find("Content-Range: " + fall.bereich + "\r\n"), std::string::npos) << kopf;
    EXPECT_NE(kopf.find("Content-Length: " + std::to_string(fall.laenge) + "\r\n"), std::string::npos);
    EXPECT_TRUE(mavo::test::liesDatei(ordner / "kopie.bin") == alles.substr(fall.von, fall.laenge));
  }
  // At most the one-byte probe of the open range is read here (none when the page cache had it at hand).
  EXPECT_LE(quelle->gelesen, 1u);

  std::string nurKopf;
  ASSERT_EQ(fuehreAus({"curl", "-sS", "-I", url}, &nurKopf), 0);
  EXPECT_NE(nurKopf.find("Content-Length: 4194304\r\n"), std::string::npos);
}

// A player that jumps closes its connection in the middle of a body: the server (and the program with it)
// goes on.
TEST_F(DurchreicheTest, PeersThatLeaveInTheMiddleOfALocalFileDoNotEndTheServer) {
  auto url = biete(musterDatei("zehn.bin", 10485760));
  const auto pfad = url.substr(url.find('/', 7)) + "film.mp4";
  for (int i = 0; i < 5; ++i) {
    int fd = verbinde(dienst.port());
    sendeAlles(fd, "GET " + pfad + " HTTP/1.1\r\nRange: bytes=0-\r\n\r\n");
    char puffer[65536];
    ASSERT_GT(::recv(fd, puffer, sizeof puffer, MSG_WAITALL), 0);
    ::close(fd);  // unread bytes: the peer answers the next ones with a reset
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto [kopf, koerper] = curl(url, {"-r", "100-199"});
  EXPECT_NE(kopf.find("Content-Range: bytes 100-199/10485760\r\n"), std::string::npos);
  EXPECT_EQ(koerper, textmuster(200).substr(100));
}

TEST_F(DurchreicheTest, FileThatShrankEndsTheBodyShortAndTheServerGoesOn) {
  auto pfad = mavo::test::frischerOrdner("durchreiche-schrumpft") / "film.bin";
  mavo::test::schreibeDatei(pfad, textmuster(3000000));
  auto url = biete(pfad);
  std::filesystem::resize_file(pfad, 1000000);
  std::string ausgabe;
  // curl: "transfer closed with outstanding read data remaining" (18).
  EXPECT_EQ(fuehreAus({"curl", "-sS", "-o", "/dev/null", "-r", "0-2999999", url}, &ausgabe), 18);
  auto [kopf, koerper] = curl(url, {"-r", "0-9"});
  EXPECT_NE(kopf.find("Content-Range: bytes 0-9/3000000\r\n"), std::string::npos);
  EXPECT_EQ(koerper, textmuster(10));
}

// ----- real players

TEST_F(DurchreicheTest, FfprobeAndMpvReadA60SecondFilm) {
  // Without faststart the index sits at the end, so the readers have to seek with ranges.
  auto film = mavo::test::medienDatei("durchreiche-60s.mp4",
                                      {"-f",      "lavfi",     "-i",   "testsrc=size=128x72:rate=10",
                                       "-f",      "lavfi",     "-i",   "sine=frequency=440:sample_rate=22050",
                                       "-t",      "60",        "-c:v", "libx264",
                                       "-preset", "ultrafast", "-g",   "50",
                                       "-c:a",    "aac",       "-b:a", "32k"});
  auto url = biete(film) + "film.mp4";
  std::string dauer;
  ASSERT_EQ(fuehreAus({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", url},
                      &dauer),
            0);
  EXPECT_NEAR(std::stod(dauer), 60.0, 0.1);

  std::string ausgabe;
  EXPECT_EQ(fuehreAus({"mpv", "--no-config", "--vo=null", "--ao=null", "--untimed", "--ao-null-untimed",
                       "--ytdl=no", "--load-scripts=no", "--msg-level=all=info", "--term-status-msg=", url},
                      &ausgabe),
            0);
  EXPECT_NE(ausgabe.find("Exiting... (End of file)"), std::string::npos) << ausgabe;

  // ffmpeg copies every packet through the server.
  std::string pakete;
  ASSERT_EQ(fuehreAus({"ffprobe", "-v", "error", "-count_packets", "-show_entries", "stream=nb_read_packets",
                       "-of", "csv=p=0", url},
                      &pakete),
            0);
  std::string lokal;
  fuehreAus({"ffprobe", "-v", "error", "-count_packets", "-show_entries", "stream=nb_read_packets", "-of",
             "csv=p=0", film.string()},
            &lokal);
  EXPECT_EQ(pakete, lokal);
}

// ----- folder offer

class VerzeichnisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ordner = mavo::test::frischerOrdner("verzeichnis") / "ordner";
    mavo::test::schreibeDatei(ordner / "media.m3u8", "#EXTM3U\n");
    mavo::test::schreibeDatei(ordner / "seg1.m4s", "segment");
    mavo::test::schreibeDatei(ordner / "x.M3U8", "gross");
    mavo::test::schreibeDatei(ordner / "a" / "b.mp4", textmuster(3000000));
    mavo::test::schreibeDatei(ordner.parent_path() / "geheim.txt", "geheim");
    std::filesystem::create_symlink("../geheim.txt", ordner / "link.txt");
    std::filesystem::create_symlink("seg1.m4s", ordner / "innen.m4s");
    std::filesystem::create_directory(ordner / "leer");
    dienst.starte();
    url = dienst.biete(std::make_shared<VerzeichnisAngebot>(ordner), "K");
  }
  std::filesystem::path ordner;
  Ortsdienst dienst;
  std::string url;
};

TEST_F(VerzeichnisTest, ServesFilesWithTheirTypes) {
  auto [kopf, koerper] = curl(url + "media.m3u8");
  EXPECT_EQ(statuszeile(kopf), "HTTP/1.1 200 OK");
  EXPECT_NE(kopf.find("Content-Type: application/vnd.apple.mpegurl\r\n"), std::string::npos);
  EXPECT_EQ(koerper, "#EXTM3U\n");
  auto [kopf2, koerper2] = curl(url + "seg1.m4s", {"-r", "1-3"});
  EXPECT_NE(kopf2.find("Content-Type: video/iso.segment\r\n"), std::string::npos);
  EXPECT_NE(kopf2.find("Content-Range: bytes 1-3/7\r\n"), std::string::npos);
  EXPECT_EQ(koerper2, "egm");
  auto [kopf3, koerper3] = curl(url + "x.M3U8");
  EXPECT_NE(kopf3.find("Content-Type: video/mp4\r\n"), std::string::npos);
  auto [kopf4, koerper4] = curl(url + "a/b.mp4");
  EXPECT_TRUE(koerper4 == textmuster(3000000));
  auto [kopf5, koerper5] = curl(url + "innen.m4s");
  EXPECT_EQ(koerper5, "segment");
}

TEST_F(VerzeichnisTest, RefusesEverythingOutsideTheFolder) {
  auto port = std::to_string(dienst.port());
  for (std::string ziel :
       {"/K//etc/passwd", "/K/../x", "/K/%2e%2e/x", "/K/a/../media.m3u8", "/K/./media.m3u8", "/K/a//b.mp4",
        "/K/link.txt", "/K/", "/K/leer", "/K/fehlt.mp4", "/K/a..b.mp4", "/K/media.m3u8/"}) {
    SCOPED_TRACE(ziel);
    auto antwort = get(dienst.port(), ziel);
    EXPECT_EQ(statuszeile(antwort), "HTTP/1.1 404 Not Found");
    EXPECT_NE(antwort.find("Content-Length: 0\r\n"), std::string::npos);
  }
  VerzeichnisAngebot direkt(ordner);
  for (std::string pfad : {"/etc/passwd", "../geheim.txt", "..", "link.txt", ""})
    EXPECT_EQ(direkt.antwort(pfad, std::nullopt).status, 404) << pfad;
}
