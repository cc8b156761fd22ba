// The source factory: built-in kinds with their secrets, refusals before the Secret Service is asked, the
// demo source, and registrations. Runs that change the table or watch the session bus are children of
// their own (see Schluesselring.hpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "MavoQuellen/JellyfinQuelle.hpp"
#include "MavoQuellen/Quellenbau.hpp"
#include "MavoQuellen/Schluesselbund.hpp"
#include "MavoQuellen/URLFehler.hpp"
#include "MavoQuellen/Vorfuehrung.hpp"
#include "MavoQuellen/WebDAVQuelle.hpp"
#include "Schluesselring.hpp"
#include "support/Hilfen.hpp"

namespace mavo::quellen {
namespace {

namespace fs = std::filesystem;
using Art = QuellenEintrag::Art;
using test::innererLauf;

// Turns a refusal into a value that EXPECT_EQ can compare. An exception other than URLFehler
// passes through and fails the test. If a source is built after all, ADD_FAILURE marks the test as
// failed, and the badServerResponse returned then matches no value expected in these tests.
URLFehlerArt fehlerVon(const QuellenEintrag& e) {
  try {
    Quellenbau::quelle(e);
  } catch (const URLFehler& f) {
    return f.art();
  }
  ADD_FAILURE() << "keine Ablehnung für " << e.adresse;
  return URLFehlerArt::badServerResponse;
}

// Keeps two outcomes apart: a source of another type yields a text that no test expects, while a
// WebDAV source without the header yields an empty string, which the check of the anonymous entry
// relies on.
std::string autorisierung(const std::shared_ptr<Quelle>& q) {
  const auto webdav = std::dynamic_pointer_cast<WebDAVQuelle>(q);
  if (!webdav) return "keine WebDAV-Quelle";
  const auto& k = webdav->zugriff().kopfzeilen;
  const auto it = k.find("Authorization");
  return it == k.end() ? std::string() : it->second;
}

// A listening socket where the session bus should be: every attempt to reach the Secret Service shows up
// here as a connection, which is closed at once so that the attempt fails quickly.
class Buswache {
 public:
  Buswache() {
    const char* adresse = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string vorsatz = "unix:path=";
    if (!adresse || !std::string_view(adresse).starts_with(vorsatz))
      throw std::runtime_error("keine Busadresse");
    const std::string pfad = std::string(adresse).substr(vorsatz.size());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; a was zeroed, so the path stays
    // terminated. A leftover socket file has to go before bind, which fails on an existing path.
    pfad.copy(a.sun_path, sizeof a.sun_path - 1);
    ::unlink(pfad.c_str());
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0)
      throw std::runtime_error("Buswache");
    faden_ = std::thread([this] {
      while (!ende_) {
        pollfd p{fd_, POLLIN, 0};
        // The timeout of 50 ms lets the loop look at ende_ again when nobody connects. With an
        // endless wait the join in the destructor would hang.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        ::close(c);
        ++anrufe_;
      }
    });
  }
  // The thread polls and accepts on fd_ until it has been joined, so the descriptor may be closed
  // only afterwards; otherwise its number could be reused under the running thread.
  ~Buswache() {
    ende_ = true;
    faden_.join();
    ::close(fd_);
  }
  int anrufe() const { return anrufe_; }

 private:
  int fd_ = -1;
  std::atomic<bool> ende_{false};
  std::atomic<int> anrufe_{0};
  std::thread faden_;
};

// ---- Inner run without a Secret Service; the bus address is watched -------------------------------------

TEST(QuellenbauInnen, AblehnungenOhneGriffZumSchluesselbund) {
  if (innererLauf() != "ohne" || !std::getenv("MAVO_TEST_BUSWACHE")) GTEST_SKIP();
  Buswache wache;
  // Eight addresses for two kinds make sixteen refusals, among them a missing scheme, a missing
  // host and a space in the host.
  for (const Art art : {Art::webdav, Art::jellyfin})
    for (const auto* adresse : {"", "nas", "nas.local/dav", "http://", "http:///pfad", "nicht eine url",
                                "http://exa mple/", "://x"})
      EXPECT_EQ(fehlerVon(QuellenEintrag("q", art, "n", adresse, "", "ich", "")), URLFehlerArt::badURL)
          << adresse;
  // Needs a table without a constructor for smb. The tests below register one in the same process,
  // so this test has to run before them.
  EXPECT_EQ(fehlerVon(QuellenEintrag("q", Art::smb, "", "nas", "Filme", "", "")),
            URLFehlerArt::unsupportedURL);

  const auto demo = Quellenbau::quelle(QuellenEintrag::vorfuehrung("Meine Vorführung"));
  ASSERT_TRUE(std::dynamic_pointer_cast<VorfuehrQuelle>(demo));
  EXPECT_EQ(demo->name(), "Meine Vorführung");
  EXPECT_EQ(demo->filme().size(), 3u);
  EXPECT_EQ(wache.anrufe(), 0) << "der Schlüsselbund wurde gefragt";

  // A good address does ask: the watch sees it, and the missing secret counts as empty.
  const auto quelle =
      Quellenbau::quelle(QuellenEintrag("q", Art::webdav, "", "http://127.0.0.1:9/dav", "/Filme", "ich", ""));
  EXPECT_GE(wache.anrufe(), 1);
  EXPECT_EQ(autorisierung(quelle), "Basic aWNoOg==");  // "ich:"
  EXPECT_EQ(quelle->name(), "127.0.0.1");
}

TEST(QuellenbauInnen, Registrierungen) {
  if (innererLauf() != "ohne") GTEST_SKIP();
  const QuellenEintrag smb("s", Art::smb, "", "nas", "Filme", "", "");
  EXPECT_EQ(fehlerVon(smb), URLFehlerArt::unsupportedURL);
  const auto eigene = std::make_shared<VorfuehrQuelle>("/nirgends", "eigene");
  // Captures eigene by reference, as the next two registrations do, so these constructors must not
  // be called once this test has ended. The next test registers smb anew before it builds.
  Quellenbau::registriere(Art::smb, [&](const QuellenEintrag& e) {
    EXPECT_EQ(e.id, "s");
    return eigene;
  });
  EXPECT_EQ(Quellenbau::quelle(smb), eigene);

  Quellenbau::registriere(Art::webdav, [&](const QuellenEintrag&) { return eigene; });
  // A registration replaces the built-in constructor together with its address check: "kein url"
  // has no scheme and would otherwise be refused as badURL, yet here the registered constructor is
  // reached and its source returned.
  EXPECT_EQ(Quellenbau::quelle(QuellenEintrag("w", Art::webdav, "", "kein url", "", "", "")), eigene);

  // For the demo kind a registration has no effect: the factory still builds its own
  // VorfuehrQuelle, a different object from eigene.
  Quellenbau::registriere(Art::vorfuehrung, [&](const QuellenEintrag&) { return eigene; });
  const auto demo = Quellenbau::quelle(QuellenEintrag("v", Art::vorfuehrung, "", "", "", "", ""));
  ASSERT_TRUE(std::dynamic_pointer_cast<VorfuehrQuelle>(demo));
  EXPECT_NE(demo, eigene);
  EXPECT_EQ(demo->name(), "Vorführung") << "ein leerer Name wird beim Anlegen des Eintrags vorgeschlagen";
  // Decoding keeps the empty name, unlike the constructor, and the factory passes it on without a
  // suggestion of its own.
  const auto ohneName = model::ausJsonText<QuellenEintrag>(
      R"({"id":"v","art":"vorfuehrung","name":"","adresse":"","pfad":"","benutzer":"","domaene":""})");
  EXPECT_EQ(Quellenbau::quelle(ohneName)->name(), "");

  // Constructors that fail pass their error on unchanged.
  Quellenbau::registriere(Art::jellyfin, [](const QuellenEintrag&) -> std::shared_ptr<Quelle> {
    throw URLFehler(URLFehlerArt::userAuthenticationRequired);
  });
  EXPECT_EQ(fehlerVon(QuellenEintrag("j", Art::jellyfin, "", "http://jf/", "", "", "")),
            URLFehlerArt::userAuthenticationRequired);
}

TEST(QuellenbauInnen, GleichzeitigRegistrierenUndBauen) {
  if (innererLauf() != "ohne") GTEST_SKIP();
  const QuellenEintrag smb("s", Art::smb, "", "nas", "Filme", "", "");
  const auto a = std::make_shared<VorfuehrQuelle>("/a", "a");
  const auto b = std::make_shared<VorfuehrQuelle>("/b", "b");
  // Registered before the threads start, so a reader cannot meet a missing constructor: quelle
  // would throw, and an exception leaving a thread function ends the program.
  Quellenbau::registriere(Art::smb, [&](const QuellenEintrag&) { return a; });
  std::atomic<int> fremde{0};
  std::vector<std::thread> faeden;
  for (int t = 0; t < 4; ++t)
    faeden.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        if (t % 2 == 0) {
          // i is copied because the constructor outlives this pass of the loop; a and b may be
          // referenced because the threads are joined before they go. Odd i returns a, even i
          // returns b, so a reader must get one of the two.
          Quellenbau::registriere(Art::smb, [&, i](const QuellenEintrag&) { return i % 2 ? a : b; });
        } else {
          const auto q = Quellenbau::quelle(smb);
          if (q != a && q != b) ++fremde;
        }
      }
    });
  for (auto& f : faeden) f.join();
  EXPECT_EQ(fremde, 0);
}

TEST(QuellenbauInnen, OhneVorfuehrungsordner) {
  if (innererLauf() != "ohne" || !std::getenv("MAVO_TEST_OHNE_VORFUEHRUNG")) GTEST_SKIP();
  ASSERT_EQ(Vorfuehrung::ordner(), std::nullopt);
  EXPECT_EQ(fehlerVon(QuellenEintrag::vorfuehrung("")), URLFehlerArt::fileDoesNotExist);
}

// ---- Inner run with a keyring of its own -----------------------------------------------------------------

TEST(QuellenbauRingInnen, GeheimnisAlsKennwortUndAlsZugangsschluessel) {
  if (innererLauf() != "mit") GTEST_SKIP();
  test::starteSchluesselring();
  Schluesselbund::speichere("pw", "dav1");
  Schluesselbund::speichere("tok", "jf1");
  const auto dav =
      Quellenbau::quelle(QuellenEintrag("dav1", Art::webdav, "", "http://nas/", "/F", "ich", ""));
  EXPECT_EQ(autorisierung(dav), "Basic aWNoOnB3");  // "ich:pw"
  // The id is the same, so "pw" is stored for this entry too, but without a user name there is no
  // Authorization header.
  const auto anonym =
      Quellenbau::quelle(QuellenEintrag("dav1", Art::webdav, "", "http://nas/", "/F", "", ""));
  EXPECT_EQ(autorisierung(anonym), "");
  const auto jf = std::dynamic_pointer_cast<JellyfinQuelle>(
      Quellenbau::quelle(QuellenEintrag("jf1", Art::jellyfin, "Kino", "http://jf:8096", "", "ich", "")));
  ASSERT_TRUE(jf);
  EXPECT_EQ(jf->zugangsschluessel(), "tok");
  EXPECT_EQ(jf->name(), "Kino");
}

// ---- The outer runs ---------------------------------------------------------------------------------------

TEST(Quellenbau, AblehnungenUndRegistrierungenInEigenemLauf) {
  if (!innererLauf().empty()) GTEST_SKIP();
  const auto heim = mavo::test::frischerOrdner("quellenbau");
  // The socket path must fit into sun_path, 108 bytes on Linux, because Buswache cuts off what is
  // longer; hence a short folder.
  const mavo::test::KurzerOrdner busordner("bus");
  std::string ausgabe;
  EXPECT_EQ(test::laufeInnen("QuellenbauInnen.*", heim, false, ausgabe,
                             {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (busordner / "bus").string()},
                              {"MAVO_TEST_BUSWACHE", "1"}}),
            0)
      << ausgabe;
  // The exit code is also 0 when tests are skipped, so the count proves that they ran. The filter
  // matches four tests; OhneVorfuehrungsordner skips itself without its variable, which leaves
  // three. A new QuellenbauInnen test changes this number.
  EXPECT_NE(ausgabe.find("[  PASSED  ] 3 tests"), std::string::npos) << ausgabe;
}

TEST(Quellenbau, MitGeheimnissenImSchluesselring) {
  if (!innererLauf().empty()) GTEST_SKIP();
  std::string ausgabe;
  EXPECT_EQ(
      test::laufeInnen("QuellenbauRingInnen.*", mavo::test::frischerOrdner("quellenbau-ring"), true, ausgabe),
      0)
      << ausgabe;
  EXPECT_NE(ausgabe.find("[  PASSED  ] 1 test"), std::string::npos) << ausgabe;
}

// A program far from any demo folder: the demo source cannot be built.
TEST(Quellenbau, OhneVorfuehrungsordner) {
  if (!innererLauf().empty()) GTEST_SKIP();
  const auto heim = mavo::test::frischerOrdner("quellenbau-ohne");
  fs::create_directories(heim / "a/b/c");
  const auto programm = heim / "a/b/c/programm";
  // A hard link gives the test binary a second path of its own. Through a symbolic link
  // /proc/self/exe would name the original place again. Both paths must be on one file system, or
  // create_hard_link throws.
  fs::create_hard_link(fs::read_symlink("/proc/self/exe"), programm);
  std::string ausgabe;
  EXPECT_EQ(test::laufeInnen("QuellenbauInnen.OhneVorfuehrungsordner", heim, false, ausgabe,
                             {{"MAVO_TEST_OHNE_VORFUEHRUNG", "1"}}, programm),
            0)
      << ausgabe;
  EXPECT_NE(ausgabe.find("[  PASSED  ] 1 test"), std::string::npos) << ausgabe;
}

}  // namespace
}  // namespace mavo::quellen
