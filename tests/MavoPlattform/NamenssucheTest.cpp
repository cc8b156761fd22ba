// Name lookups that never answer, inside the test's own namespaces: a resolver that takes every question and
// answers none (a UDP socket of the test's on 127.0.0.1:53, named alone in a resolv.conf mounted over the
// system's, with time-outs long enough that only the program's own deadlines can end a lookup). The lookup
// ends at its deadline and at its stop; a request ends there too; the player closes at once during one, and
// its preparation fails with a sentence within its time; lookups that never end keep only a few threads.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "MavoPlattform/Http.hpp"
#include "MavoPlattform/MpvSpieler.hpp"
#include "MavoPlattform/Namenssuche.hpp"
#include "MavoPlattform/Vorbereitung.hpp"
#include "Spielerlauf.hpp"
#include "support/Hilfen.hpp"
#include "support/Netzraum.hpp"

namespace mavo::plattform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;

// A name no hosts file holds: only the resolver could answer it.
const std::string stummerName = "bibliothek.mavo-test";

// Inside the test's own namespaces only: the resolver that never answers, for this process and its children.
class StummerNamensdienst {
 public:
  StummerNamensdienst() {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      throw std::runtime_error(std::string("UDP 127.0.0.1:53: ") + std::strerror(errno));
    // Each question is taken and counted; none is answered.
    leser_ = std::thread([this] {
      char puffer[1500];
      while (::recv(socket_, puffer, sizeof puffer, 0) > 0) ++fragen_;
    });
    test::schreibeDatei("/run/mavo-resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:2\n");
    // Over the file the system's resolver reads, wherever a link leads to it (the private /run may lack it).
    const auto ziel = fs::weakly_canonical("/etc/resolv.conf");
    if (!fs::exists(ziel)) {
      fs::create_directories(ziel.parent_path());
      test::schreibeDatei(ziel, "");
    }
    if (::mount("/run/mavo-resolv.conf", ziel.c_str(), nullptr, MS_BIND, nullptr) != 0)
      throw std::runtime_error(ziel.string() + ": " + std::strerror(errno));
  }
  ~StummerNamensdienst() {
    // An empty datagram ends the reader.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ::sendto(s, "", 0, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(s);
    leser_.join();
    ::close(socket_);
  }
  StummerNamensdienst(const StummerNamensdienst&) = delete;
  StummerNamensdienst& operator=(const StummerNamensdienst&) = delete;

  // Questions taken so far.
  int fragen() const { return fragen_; }
  // Waits until one more question than `bisher` has come (a lookup is under way); whether it has.
  bool warteAufFrage(int bisher) const {
    for (const auto ende = Uhr::now() + 60s; fragen_ <= bisher;) {
      if (Uhr::now() > ende) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

 private:
  int socket_ = -1;
  std::atomic<int> fragen_{0};
  std::thread leser_;
};

// A lookup of the name that never resolves, with no deadline to speak of: how it ended once stopped.
HttpFehlerArt sucheBisZumHalt(std::stop_token halt) {
  try {
    sucheNamen(stummerName, 8080, 10min, halt);
  } catch (const HttpFehler& f) {
    return f.art();
  }
  return HttpFehlerArt::uebertragung;
}

// Whether `f` ends within `frist`; it runs on a thread of its own, which a call that does not end keeps
// (the test then fails before that call could hold it up).
template <class F>
bool endetBinnen(std::future<F>& f, std::chrono::milliseconds frist) {
  return f.wait_for(frist) == std::future_status::ready;
}

TEST(Namenssuche, OhneAntwortEndetSieMitIhrerFristUndIhremHalt) {
  MAVO_IM_EIGENEN_NETZ();
  StummerNamensdienst dienst;

  // An IP literal and a name of the hosts file are answered without the resolver.
  const auto literal = sucheNamen("127.0.0.1", 8080, 1ms, {});
  ASSERT_TRUE(literal);
  ASSERT_EQ(literal->size(), 1u);
  EXPECT_EQ(literal->front(), *Tcpziel::aus("127.0.0.1", 8080));
  const auto lokal = sucheNamen("localhost", 8080, 60s, {});
  ASSERT_TRUE(lokal);
  EXPECT_FALSE(lokal->empty());

  // The deadline.
  auto mitFrist = std::async(std::launch::async, [] { return sucheNamen(stummerName, 8080, 300ms, {}); });
  ASSERT_TRUE(endetBinnen(mitFrist, 30s)) << "the lookup held its caller past its deadline";
  EXPECT_FALSE(mitFrist.get());
  EXPECT_GT(dienst.fragen(), 0);

  // The stop, while the resolver holds the question.
  std::stop_source quelle;
  const int bisher = dienst.fragen();
  auto mitHalt = std::async(std::launch::async, sucheBisZumHalt, quelle.get_token());
  ASSERT_TRUE(dienst.warteAufFrage(bisher));
  quelle.request_stop();
  ASSERT_TRUE(endetBinnen(mitHalt, 30s)) << "the lookup held its caller past its stop";
  EXPECT_EQ(mitHalt.get(), HttpFehlerArt::abgebrochen);
}

std::size_t faeden() {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/task")) n += e.is_directory();
  return n;
}

// Lookups that the resolver never answers keep their threads until it gives up, but only a few: one past
// them waits for a place within its deadline and ends there, or at its stop, and starts no thread.
TEST(Namenssuche, OhneAntwortBleibenWenigeFaeden) {
  MAVO_IM_EIGENEN_NETZ();
  StummerNamensdienst dienst;
  const auto vorher = faeden();
  for (int i = 0; i < 3 * namenssuchenHoechstens; ++i) {
    auto suche = std::async(std::launch::async, [] { return sucheNamen(stummerName, 8080, 50ms, {}); });
    ASSERT_TRUE(endetBinnen(suche, 30s)) << i;
    EXPECT_FALSE(suche.get()) << i;
  }
  EXPECT_LE(faeden(), vorher + namenssuchenHoechstens);
  std::stop_source quelle;
  auto mitHalt = std::async(std::launch::async, sucheBisZumHalt, quelle.get_token());
  quelle.request_stop();
  ASSERT_TRUE(endetBinnen(mitHalt, 30s));
  EXPECT_EQ(mitHalt.get(), HttpFehlerArt::abgebrochen);
}

// A request to a name that never resolves: libcurl's lookup counts against the connection's time and ends
// with it, and a stop ends the request at once; neither waits for the resolver.
TEST(Namenssuche, EineAnfrageEndetImNamenMitFristUndHalt) {
  MAVO_IM_EIGENEN_NETZ();
  StummerNamensdienst dienst;
  const auto fehlerVon = [](HttpAnfrage anfrage, std::stop_token halt) {
    try {
      HttpClient::geteilt().sende(anfrage, halt);
    } catch (const HttpFehler& f) {
      return f.art();
    }
    return HttpFehlerArt::uebertragung;
  };
  for (const bool geprueft : {false, true}) {
    HttpAnfrage anfrage;
    anfrage.url = "http://" + stummerName + ":8080/api/hello";
    anfrage.verbindungsfrist = 500ms;
    anfrage.nurEigeneLauscher = geprueft;
    auto mitFrist = std::async(std::launch::async, [&] { return fehlerVon(anfrage, {}); });
    ASSERT_TRUE(endetBinnen(mitFrist, 30s)) << geprueft;
    EXPECT_EQ(mitFrist.get(), HttpFehlerArt::zeitueberschreitung) << geprueft;

    anfrage.verbindungsfrist = 10min;
    std::stop_source quelle;
    const int bisher = dienst.fragen();
    auto mitHalt =
        std::async(std::launch::async, [&, halt = quelle.get_token()] { return fehlerVon(anfrage, halt); });
    ASSERT_TRUE(dienst.warteAufFrage(bisher)) << geprueft;
    quelle.request_stop();
    ASSERT_TRUE(endetBinnen(mitHalt, 30s)) << geprueft;
    EXPECT_EQ(mitHalt.get(), HttpFehlerArt::abgebrochen) << geprueft;
  }
}

// The address of a library named by a host name: a film, and an HLS playlist, whose preparations look the
// name up in different ways (the listener check's own lookup, and libcurl's).
const std::vector<std::string> namensadressen{"http://" + stummerName + ":8080/stream/film",
                                              "http://" + stummerName + ":8080/hls/film/master.m3u8"};

// Closing the player while its preparation waits for the name: the owner thread is free at once, whatever
// the resolver does.
TEST(MpvNamenssuche, SchliessenWaehrendDerNamenssucheGibtDenFadenSofortFrei) {
  MAVO_IM_EIGENEN_NETZ();
  StummerNamensdienst dienst;
  for (const auto& url : namensadressen) {
    Lauf lauf;
    const int bisher = dienst.fragen();
    lauf.spieler->lade(url, 0);
    ASSERT_TRUE(dienst.warteAufFrage(bisher)) << url;
    const auto vorher = Uhr::now();
    lauf.spieler.reset();
    const auto gedauert = Uhr::now() - vorher;
    // A close that waited would wait for the preparation's 5 s or the resolver's 30 s; well below that, on a
    // loaded sanitizer build too, it waited for nothing.
    EXPECT_LT(gedauert, 2500ms) << url << ": "
                                << std::chrono::duration_cast<std::chrono::milliseconds>(gedauert).count()
                                << " ms";
  }
}

// A name that finds no answer fails the preparation within its time (5 s, far below the resolver's own 60),
// with the sentence a deadline of the library has.
TEST(MpvNamenssuche, OhneAntwortScheitertDieVorbereitungMitIhrerFrist) {
  MAVO_IM_EIGENEN_NETZ();
  StummerNamensdienst dienst;
  for (const auto& url : namensadressen) {
    Lauf lauf;
    const auto vorher = Uhr::now();
    lauf.spieler->lade(url, 0);
    ASSERT_TRUE(lauf.bisEreignis(Spieler::Ereignis::fehlgeschlagen)) << url;
    const auto gedauert = Uhr::now() - vorher;
    EXPECT_LT(gedauert, 3 * vorbereitung::frist)
        << url << ": " << std::chrono::duration_cast<std::chrono::milliseconds>(gedauert).count() << " ms";
    const auto status = lauf.spieler->status();
    ASSERT_TRUE(status.fehler) << url;
    EXPECT_EQ(status.fehler->text, "Die Bibliothek hat nicht rechtzeitig geantwortet.") << url;
    EXPECT_GT(dienst.fragen(), 0);
  }
}

}  // namespace
}  // namespace mavo::plattform
