// The playback bridge over the real loopback server, checked with curl and ffprobe, and the artwork offer's
// request paths.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "MavoQuellen/Ortsbruecke.hpp"
#include "MavoRemux/Datenquelle.hpp"
#include "support/Hilfen.hpp"

namespace mavo::quellen {
namespace {

namespace fs = std::filesystem;
using remux::Ortsdienst;

// Offers small generated films and prepared artwork through the bridge, then fetches the returned
// addresses as an outside client would. An mp4 is expected back byte for byte under a datei name,
// while an mkv comes back as an HLS playlist. Later tests replace the bridge's start step to count
// starts, make one fail or hold one open. The artwork tests question the offer directly first and
// then repeat the main cases over the server, where partial answers and encoded addresses come
// into play.
fs::path mp4() {
  return test::medienDatei("bruecke-h264-aac.mp4",
                           {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=2", "-f", "lavfi",
                            "-i", "sine=frequency=440:duration=2:sample_rate=48000", "-pix_fmt", "yuv420p",
                            "-c:v", "libx264", "-c:a", "aac"});
}

// At 10 frames a second, -g 10 forces a keyframe at least once a second, so the 20 frames hold
// more than one place where the stream can be cut.
fs::path mkv() {
  return test::medienDatei("bruecke-h264-aac.mkv",
                           {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=2", "-f", "lavfi",
                            "-i", "sine=frequency=440:duration=2:sample_rate=48000", "-pix_fmt", "yuv420p",
                            "-c:v", "libx264", "-g", "10", "-c:a", "aac"});
}

std::shared_ptr<const remux::Datenquelle> datei(const fs::path& pfad) {
  return std::make_shared<remux::DateiQuelle>(pfad);
}

// Status 0 means that curl failed or that the header text was too short to hold a status.
struct Abruf {
  int status = 0;
  std::string kopf, koerper;
  // Finds the first "name: " with exact case and returns the text up to the line end, or nothing
  // if the field is absent. For "Content-Type: video/mp4" the name has 12 characters, so the value
  // starts at 14 and, with the line end at 23, is 9 long.
  std::string feld(const std::string& name) const {
    auto p = kopf.find(name + ": ");
    if (p == std::string::npos) return {};
    auto e = kopf.find("\r\n", p);
    return kopf.substr(p + name.size() + 2, e - p - name.size() - 2);
  }
};

// Headers and body go to separate files, so the body can be compared byte for byte. --path-as-is
// stops curl from folding "../" away before sending, which the traversal cases depend on, and
// --noproxy keeps a configured proxy out of loopback requests.
Abruf hole(const std::string& url, const std::string& bereich = {}) {
  const auto ordner = test::frischerOrdner("bruecke-abruf");
  std::vector<std::string> a{"curl",
                             "-s",
                             "--path-as-is",
                             "--noproxy",
                             "*",
                             "-D",
                             (ordner / "kopf").string(),
                             "-o",
                             (ordner / "koerper").string()};
  // curl's range includes both ends: "0-99" asks for 100 bytes, where the half-open Bereich would
  // say 0 to 100.
  if (!bereich.empty()) a.insert(a.end(), {"-r", bereich});
  a.push_back(url);
  Abruf r;
  if (test::fuehreAus(a) != 0) return r;
  r.kopf = test::liesDatei(ordner / "kopf");
  r.koerper = test::liesDatei(ordner / "koerper");
  // "HTTP/1.1 " takes 9 characters, so the three digits of the status start at index 9.
  if (r.kopf.size() > 12) r.status = std::stoi(r.kopf.substr(9, 3));
  return r;
}

bool endetAuf(const std::string& text, const std::string& ende) {
  // The length test has to come first: for a shorter text the subtraction would wrap and compare
  // would throw.
  return text.size() >= ende.size() && text.compare(text.size() - ende.size(), ende.size(), ende) == 0;
}

TEST(Ortsbruecke, Mp4WirdDurchgereicht) {
  Ortsbruecke bruecke;
  const auto film = mp4();
  const auto bytes = test::liesDatei(film);
  const auto url = bruecke.adresse(datei(film), "mp4", {});
  EXPECT_TRUE(endetAuf(url, "/datei.mp4")) << url;
  // rfind with position 0 can only match at the start, which makes this a prefix test.
  EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;

  auto teil = hole(url, "0-99");
  EXPECT_EQ(teil.status, 206);
  EXPECT_EQ(teil.feld("Content-Range"), "bytes 0-99/" + std::to_string(bytes.size()));
  EXPECT_EQ(teil.feld("Content-Type"), "video/mp4");
  EXPECT_EQ(teil.koerper, bytes.substr(0, 100));

  auto ganz = hole(url);
  EXPECT_EQ(ganz.koerper, bytes);
}

TEST(Ortsbruecke, NameDerDurchgereichtenDatei) {
  Ortsbruecke bruecke;
  // The container becomes the extension with its case kept, and an empty one becomes mp4. Space
  // and slash are percent-encoded, so "a b/c" stays inside one path segment. The content type is
  // video/mp4 in all four cases, webm included.
  for (auto [behaelter, ende] :
       std::vector<std::pair<std::string, std::string>>{{"MP4", "/datei.MP4"},
                                                        {"", "/datei.mp4"},
                                                        {"webm", "/datei.webm"},
                                                        {"a b/c", "/datei.a%20b%2Fc"}}) {
    SCOPED_TRACE(behaelter);
    const auto url = bruecke.adresse(datei(mp4()), behaelter, {});
    EXPECT_TRUE(endetAuf(url, ende)) << url;
    EXPECT_EQ(hole(url, "0-9").feld("Content-Type"), "video/mp4");
  }
}

TEST(Ortsbruecke, MkvWirdUmgepackt) {
  Ortsbruecke bruecke;
  // The choice to repackage ignores case, unlike the extension of a file that is passed through.
  for (std::string behaelter : {"mkv", "MKV"}) {
    SCOPED_TRACE(behaelter);
    const auto url = bruecke.adresse(datei(mkv()), behaelter, {});
    EXPECT_TRUE(endetAuf(url, "/media.m3u8")) << url;
    std::string probe;
    ASSERT_EQ(test::fuehreAus({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                               "stream=codec_name", "-of", "csv=p=0", url},
                              &probe),
              0);
    // HLS input lists its video stream once per program and once on its own.
    EXPECT_EQ(probe.rfind("h264\n", 0), 0u) << probe;
  }
}

// With a side file the address names a master playlist, which can announce subtitles, instead of
// the plain media playlist. A film that is passed through gets the same address form with or
// without side files.
TEST(Ortsbruecke, NebendateienNurBeimUmpacken) {
  Ortsbruecke bruecke;
  auto srt = std::make_shared<remux::SpeicherQuelle>(
      remux::Bytes::aus("1\n00:00:00,000 --> 00:00:01,000\nHallo\n\n"));
  std::vector<remux::UmpackAngebot::Nebendatei> neben{{"Film.de.srt", "Film.mkv", srt}};
  const auto umgepackt = bruecke.adresse(datei(mkv()), "mkv", neben);
  EXPECT_TRUE(endetAuf(umgepackt, "/master.m3u8")) << umgepackt;
  auto liste = hole(umgepackt);
  EXPECT_EQ(liste.status, 200);
  EXPECT_NE(liste.koerper.find("TYPE=SUBTITLES"), std::string::npos) << liste.koerper;

  const auto durch = bruecke.adresse(datei(mp4()), "mp4", neben);
  EXPECT_TRUE(endetAuf(durch, "/datei.mp4")) << durch;
}

// Offering the same film again must not replace the earlier offer: both addresses differ and both
// still answer.
TEST(Ortsbruecke, JederAufrufEinNeuerSchluessel) {
  Ortsbruecke bruecke;
  const auto a = bruecke.adresse(datei(mp4()), "mp4", {});
  const auto b = bruecke.adresse(datei(mp4()), "mp4", {});
  EXPECT_NE(a, b);
  EXPECT_EQ(hole(a, "0-9").status, 206);
  EXPECT_EQ(hole(b, "0-9").status, 206);
}

TEST(Ortsbruecke, UnpackbarerFilmWirftUndBietetNichts) {
  Ortsbruecke bruecke;
  auto muell = std::make_shared<remux::SpeicherQuelle>(remux::Bytes::aus(std::string(4096, 'x')));
  // The failure has to surface from adresse itself, before a caller holds an address that cannot
  // play.
  EXPECT_ANY_THROW(bruecke.adresse(muell, "mkv", {}));
}

// The start step here opens the real listener and then fails, as a start that gets no port does: without a
// stop afterwards the server would count as started and every later start would return at once.
TEST(Ortsbruecke, FehlgeschlagenerStartWirdBeimNaechstenMalWiederholt) {
  std::atomic<int> starts = 0;
  Ortsbruecke bruecke([&](Ortsdienst& d) {
    d.starte();
    // Only the first call throws, and it does so after the listener is already open.
    if (++starts == 1) throw Ortsdienst::Fehler(Ortsdienst::Fehler::Fall::keinPort);
  });
  EXPECT_THROW(bruecke.adresse(datei(mp4()), "mp4", {}), Ortsdienst::Fehler);
  // A direct offer is refused as well, which shows that the server does not count as running after
  // the failed start.
  EXPECT_THROW(bruecke.dienst().biete(std::make_shared<ArtworkAngebot>("/nirgends"), "x"),
               Ortsdienst::Fehler);

  const auto url = bruecke.adresse(datei(mp4()), "mp4", {});
  // One failed and one successful start make 2; the further call below finds the server running
  // and leaves the count there.
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(hole(url, "0-99").status, 206);
  bruecke.adresse(datei(mp4()), "mp4", {});
  EXPECT_EQ(starts, 2);
}

TEST(Ortsbruecke, GleichzeitigeErsteAufrufeTeilenEinenStart) {
  std::atomic<int> starts = 0;
  // Keeps the first start from finishing until the main thread releases it, so the other threads
  // get the chance to arrive while it is still under way.
  std::latch los(1);
  Ortsbruecke bruecke([&](Ortsdienst& d) {
    ++starts;
    los.wait();
    d.starte();
  });
  const auto wurzel = test::frischerOrdner("bruecke-gleichzeitig");
  // Sends the catalogue's cache and data folders into the test folder, away from those of the user
  // running the test.
  auto umgebung = [w = wurzel.string()](const std::string& n) -> std::optional<std::string> {
    if (n == "XDG_CACHE_HOME" || n == "XDG_DATA_HOME") return w;
    return std::nullopt;
  };
  Geraetekatalog katalog("e", umgebung);
  // Sized before the threads begin: each one writes its own element, and the vector is never
  // reallocated under them.
  std::vector<std::string> adressen(4);
  std::vector<std::thread> faeden;
  for (std::size_t i = 0; i < adressen.size(); ++i)
    faeden.emplace_back([&, i] {
      // Threads 0 and 2 ask for a film and 1 and 3 for artwork, so both kinds of first call have
      // to share the one start.
      adressen[i] = i % 2 ? bruecke.artworkBasis(katalog) : bruecke.adresse(datei(mp4()), "mp4", {});
    });
  while (starts == 0) std::this_thread::yield();
  // Released only once a start has been entered; a second, parallel start would raise the count to
  // 2.
  los.count_down();
  for (auto& t : faeden) t.join();
  EXPECT_EQ(starts, 1);
  for (const auto& a : adressen) EXPECT_FALSE(a.empty());
  EXPECT_EQ(hole(adressen[0], "0-9").status, 206);
}

// Gives each test a catalogue of its own below a fresh folder, filled with artwork whose contents
// tell which file was served.
class Artwork : public testing::Test {
 protected:
  void SetUp() override {
    wurzel_ = test::frischerOrdner("bruecke-artwork");
    katalog_ = std::make_unique<Geraetekatalog>("e1", umgebung());
    const auto ordner = katalog_->artworkOrdner();
    std::string plakat(5000, '\0');
    // The step of 7 is odd, so 256 neighbouring bytes all differ and a shifted range shows up in a
    // comparison.
    for (std::size_t i = 0; i < plakat.size(); ++i) plakat[i] = static_cast<char>(i * 7);
    test::schreibeDatei(ordner / "film-abc.jpg", plakat);
    test::schreibeDatei(ordner / "film-abc-hg.jpg", "hintergrund");
    test::schreibeDatei(ordner / "serie-k.jpg", "serie");
    test::schreibeDatei(ordner / "serie-k-hg.jpg", "serie-hg");
    // Season and episode are padded to two digits but not cut to them: 1 and 2 give s01e02, 12 and
    // 103 give s12e103, and -1 already fills its two places.
    test::schreibeDatei(ordner / "folge-k-s01e02.jpg", "folge-1-2");
    test::schreibeDatei(ordner / "folge-k-s12e103.jpg", "folge-12-103");
    test::schreibeDatei(ordner / "folge-k-s-1e02.jpg", "folge-minus");
    // The target of the "../../katalog.json" requests; it really exists, so a 404 there is not
    // just a missing file.
    test::schreibeDatei(katalog_->ordner() / "katalog.json", "{}");
    // These names are what refused ids would lead to: "." gives "film-..jpg" and "a..b" gives
    // "film-a..b.jpg". Because the files exist, the expected 404 has to come from the rule on ids.
    test::schreibeDatei(ordner / "film-..jpg", "punkte");
    test::schreibeDatei(ordner / "film-..%2F.jpg", "punkte");
    test::schreibeDatei(ordner / "film-a..b.jpg", "punkte");
    test::schreibeDatei(ordner / "film-.jpg", "punkt");
  }
  plattform::Umgebung umgebung() const {
    // The path is captured by value, so the returned function does not depend on the fixture
    // object.
    return [w = wurzel_.string()](const std::string& n) -> std::optional<std::string> {
      if (n == "XDG_CACHE_HOME") return w + "/cache";
      if (n == "XDG_DATA_HOME") return w + "/daten";
      return std::nullopt;
    };
  }
  fs::path wurzel_;
  std::unique_ptr<Geraetekatalog> katalog_;
};

struct Artworkfall {
  std::string pfad;
  std::optional<std::string> inhalt;  // nothing: 404
};

TEST_F(Artwork, Anfragepfade) {
  ArtworkAngebot angebot(katalog_->artworkOrdner());
  const auto plakat = test::liesDatei(katalog_->artworkOrdner() / "film-abc.jpg");
  // Empty segments are dropped, while the fixed words are matched with exact case and nothing may
  // follow a complete path. Season and episode take one sign and leading zeros, so "+1/02" finds
  // s01e02; "+", "+-1", "1.0" and a number beyond 64 bits are refused. Ids with dot sequences are
  // refused even where a matching file exists.
  for (const auto& fall : std::vector<Artworkfall>{
           {"artwork/movie/abc", plakat},
           {"/artwork//movie/abc/", plakat},
           {"artwork/movie/abc/backdrop", "hintergrund"},
           {"artwork/series/k", "serie"},
           {"artwork/series/k/backdrop", "serie-hg"},
           {"artwork/episode/k/1/2", "folge-1-2"},
           {"artwork/episode/k/+1/02", "folge-1-2"},
           {"artwork/episode/k/12/103", "folge-12-103"},
           {"artwork/episode/k/-1/2", "folge-minus"},
           {"artwork/movie/abc/poster", std::nullopt},
           {"artwork/movie", std::nullopt},
           {"Artwork/movie/abc", std::nullopt},
           {"artwork/Movie/abc", std::nullopt},
           {"artwork/movie/abc/backdrop/x", std::nullopt},
           {"artwork/film/abc", std::nullopt},
           {"artwork/episode/k/x/2", std::nullopt},
           {"artwork/episode/k/1", std::nullopt},
           {"artwork/episode/k/+/2", std::nullopt},
           {"artwork/episode/k/+-1/2", std::nullopt},
           {"artwork/episode/k/1.0/2", std::nullopt},
           {"artwork/episode/k/99999999999999999999/2", std::nullopt},
           {"artwork/movie/..", std::nullopt},
           {"artwork/movie/.", std::nullopt},
           {"artwork/movie/a..b", std::nullopt},
           {"artwork/movie/..%2F", std::nullopt},
           {"artwork/./movie/abc", std::nullopt},
           {"artwork/movie/../../katalog.json", std::nullopt},
           {"artwork/movie/fehlt", std::nullopt},
       }) {
    SCOPED_TRACE(fall.pfad);
    auto a = angebot.antwort(fall.pfad, std::nullopt);
    if (fall.inhalt) {
      EXPECT_EQ(a.status, 200);
      EXPECT_EQ(a.inhaltstyp, "image/jpeg");
      EXPECT_EQ(remux::ganzerKoerper(a).alsText(), *fall.inhalt);
      EXPECT_FALSE(a.bereich);
    } else {
      EXPECT_EQ(a.status, 404);
      EXPECT_EQ(a.inhaltstyp, "text/plain");
      EXPECT_EQ(remux::ganzerKoerper(a).size(), 0u);
      EXPECT_FALSE(a.gesamt);
      EXPECT_FALSE(a.bereich);
    }
  }
}

TEST_F(Artwork, Bereiche) {
  ArtworkAngebot angebot(katalog_->artworkOrdner());
  // The offer answers 200 even for a range and reports the part and the total separately; over the
  // server the same request arrives as a 206.
  auto a = angebot.antwort("artwork/movie/abc", Ortsdienst::Bereich{0, 100});
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(remux::ganzerKoerper(a).size(), 100u);
  EXPECT_EQ(a.gesamt, 5000u);
  EXPECT_EQ(a.bereich, (Ortsdienst::Bereich{0, 100}));
  auto hinten = angebot.antwort("artwork/movie/abc", Ortsdienst::Bereich{6000, 6100});
  EXPECT_EQ(remux::ganzerKoerper(hinten).size(), 0u);
  // Both ends are clamped to the 5000 bytes of the file, so a range from 6000 to 6100 becomes an
  // empty one at the end.
  EXPECT_EQ(hinten.bereich, (Ortsdienst::Bereich{5000, 5000}));
}

TEST_F(Artwork, UeberDenServer) {
  Ortsbruecke bruecke;
  const auto basis = bruecke.artworkBasis(*katalog_);
  EXPECT_TRUE(endetAuf(basis, "/bilder-e1/")) << basis;
  // Unlike a film address, the artwork base of a catalogue stays the same from call to call.
  EXPECT_EQ(bruecke.artworkBasis(*katalog_), basis);

  auto plakat = hole(basis + "artwork/movie/abc");
  EXPECT_EQ(plakat.status, 200);
  EXPECT_EQ(plakat.feld("Content-Type"), "image/jpeg");
  EXPECT_EQ(plakat.koerper, test::liesDatei(katalog_->artworkOrdner() / "film-abc.jpg"));
  EXPECT_EQ(hole(basis + "artwork//movie/abc/").status, 200);
  auto teil = hole(basis + "artwork/movie/abc", "0-99");
  EXPECT_EQ(teil.status, 206);
  EXPECT_EQ(teil.feld("Content-Range"), "bytes 0-99/5000");
  for (std::string pfad :
       {"artwork/movie/abc/poster", "Artwork/movie/abc", "artwork/movie/..%2F", "artwork/episode/k/x/2"})
    EXPECT_EQ(hole(basis + pfad).status, 404) << pfad;
  EXPECT_EQ(hole(basis + "artwork/movie/../../katalog.json").status, 404);

  Geraetekatalog zweiter("e2", umgebung());
  const auto basis2 = bruecke.artworkBasis(zweiter);
  EXPECT_TRUE(endetAuf(basis2, "/bilder-e2/")) << basis2;
  // The second catalogue has no artwork, so this 404 shows that each base address serves only its
  // own folder.
  EXPECT_EQ(hole(basis2 + "artwork/movie/abc").status, 404);
}

// An entry id that cannot stand in a path segment is encoded; key and base address agree.
TEST_F(Artwork, EintragsIdWirdKodiert) {
  Ortsbruecke bruecke;
  Geraetekatalog fremd("../a b", umgebung());
  test::schreibeDatei(fremd.artworkOrdner() / "serie-k.jpg", "fremd");
  const auto basis = bruecke.artworkBasis(fremd);
  // Slash becomes %2F and space %20 while the dots stay, so the id remains a single segment and
  // cannot climb out of it.
  EXPECT_TRUE(endetAuf(basis, "/bilder-..%2Fa%20b/")) << basis;
  auto bild = hole(basis + "artwork/series/k");
  EXPECT_EQ(bild.status, 200);
  EXPECT_EQ(bild.koerper, "fremd");
}

}  // namespace
}  // namespace mavo::quellen
