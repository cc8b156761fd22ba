// Tests of the HTTP client against real servers on 127.0.0.1: methods, time-outs, cancellation, redirects,
// size cap, streaming and connection reuse.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "MavoPlattform/Http.hpp"
#include "support/Hilfen.hpp"
#include "support/Netzraum.hpp"
#include "support/Serverfaden.hpp"

namespace mavo::plattform {
namespace {

using namespace std::chrono_literals;

// A real server on a free port, run by a thread of its own for as long as the object lives. The
// tests add their handlers through the public server member before they send the first request.
class Testserver {
 public:
  explicit Testserver(std::string host = "127.0.0.1") : host_(std::move(host)) {
    // Binding comes before the thread starts, so the port is known as soon as the object exists
    // and url() can be used right away.
    port_ = server.bind_to_any_port(host_);
    faden_ = test::starteServer(server);
  }
  ~Testserver() {
    // The order matters: the flag first lets handlers that are waiting or sending leave their
    // loops, then the server stops, then its thread is joined. A std::thread destroyed while still
    // joinable would end the process.
    beenden = true;
    server.stop();
    faden_.join();
  }
  std::string url(const std::string& pfad) const {
    // The path has to bring its own leading slash.
    return "http://" + host_ + ":" + std::to_string(port_) + pfad;
  }
  int port() const { return port_; }

  // Waits in small steps so that a stopping server is never held up by a slow answer.
  bool schlafe(std::chrono::milliseconds dauer, httplib::DataSink& sink) {
    for (auto bis = std::chrono::steady_clock::now() + dauer; std::chrono::steady_clock::now() < bis;) {
      // Also ends when the client has gone. Handlers pass the false on as their own result, which
      // makes httplib break off the answer.
      if (beenden || !sink.is_writable()) return false;
      std::this_thread::sleep_for(10ms);
    }
    // True only if the whole time has passed and the server is not ending.
    return !beenden;
  }

  httplib::Server server;
  // Set by the test's thread and read by the handlers in the server's threads, hence atomic.
  std::atomic<bool> beenden{false};

 private:
  std::string host_;
  int port_ = 0;
  std::thread faden_;
};

// Sets method and address and leaves caps, time limits and following of redirects at their
// defaults; tests change single fields afterwards.
HttpAnfrage anfrage(std::string methode, std::string url) {
  HttpAnfrage a;
  a.methode = std::move(methode);
  a.url = std::move(url);
  return a;
}

// Turns the expected exception into its kind, so that a test can compare it in one line.
// Exceptions of other types pass through and fail the test by themselves.
HttpFehlerArt fehlerVon(const std::function<void()>& aufruf) {
  try {
    aufruf();
  } catch (const HttpFehler& f) {
    return f.art();
  }
  ADD_FAILURE() << "kein HttpFehler";
  // Reached only without an exception. The failure is already recorded, and no test here expects
  // this kind, so the caller's comparison fails too.
  return HttpFehlerArt::uebertragung;
}

// The handlers send back what reached them, so the bodies compared below show the request as it
// arrived on the wire.
TEST(Http, StatusUndKoerperJeMethode) {
  Testserver t;
  t.server.Get("/ding", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Art", "ding");
    res.set_content("get:" + req.get_header_value("X-Test"), "text/plain");
  });
  t.server.Post("/ding", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 201;
    // Length and type are echoed as well, to show what the client sends when the caller has set
    // neither.
    res.set_content("post:" + req.body + ":" + req.get_header_value("Content-Length") + ":" +
                        req.get_header_value("Content-Type"),
                    "text/plain");
  });
  t.server.Put("/ding", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("put:" + req.body, "text/plain");
  });
  t.server.Delete("/ding", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  t.server.Get("/fehlt", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("nein", "text/plain");
  });

  HttpClient client;
  auto get = anfrage("GET", t.url("/ding"));
  get.setzeKopfzeile("x-test", "eins");
  // The same header in another spelling replaces the first value instead of adding a second line,
  // so the server sees "zwei".
  get.setzeKopfzeile("X-Test", "zwei");
  auto a = client.sende(get);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.koerper, "get:zwei");
  // Looking up a header in the answer ignores case too: the server wrote X-Art.
  EXPECT_EQ(a.kopfzeile("x-art"), "ding");
  EXPECT_EQ(a.url, t.url("/ding"));

  auto post = anfrage("POST", t.url("/ding"));
  post.koerper = "hallo";
  // A type set by the caller must arrive unchanged, with no default of the client in its place.
  post.setzeKopfzeile("Content-Type", "text/plain; charset=utf-8");
  a = client.sende(post);
  EXPECT_EQ(a.status, 201);
  EXPECT_EQ(a.koerper, "post:hallo:5:text/plain; charset=utf-8");

  // Without a body the request still announces a length of 0, and it names no content type:
  // "post:" + "" + ":0:" + "".
  a = client.sende(anfrage("POST", t.url("/ding")));
  EXPECT_EQ(a.status, 201);
  EXPECT_EQ(a.koerper, "post::0:");

  auto put = anfrage("PUT", t.url("/ding"));
  // Large enough that the body does not fit into one small buffer and has to be sent in several
  // parts.
  put.koerper = std::string(300000, 'p');
  a = client.sende(put);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.koerper, "put:" + std::string(300000, 'p'));

  a = client.sende(anfrage("DELETE", t.url("/ding")));
  EXPECT_EQ(a.status, 204);
  EXPECT_EQ(a.koerper, "");

  // httplib answers HEAD through the GET handler but sends just the headers. The client must not
  // wait for the body whose length they announce.
  a = client.sende(anfrage("HEAD", t.url("/ding")));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.koerper, "");
  EXPECT_EQ(a.kopfzeile("X-Art"), "ding");

  // A status is an answer, not a failure.
  a = client.sende(anfrage("GET", t.url("/fehlt")));
  EXPECT_EQ(a.status, 404);
  EXPECT_EQ(a.koerper, "nein");
}

// The stop comes from another thread while the request is blocked waiting for data, the hardest
// moment for a prompt end.
TEST(Http, AbbruchWaehrendLangsamemKoerper) {
  Testserver t;
  t.server.Get("/langsam", [&](const httplib::Request&, httplib::Response& res) {
    // httplib calls the provider again as long as it returns true. Each call sends one byte and
    // then stays silent for up to 120 s, unless the client leaves or the server ends.
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      sink.write("x", 1);
      return t.schlafe(120s, sink);
    });
  });
  HttpClient client;
  std::stop_source stopp;
  std::atomic<bool> ersterTeil{false};
  std::chrono::steady_clock::time_point angehalten;
  // Written by the request's thread and read after join(), so it needs no lock.
  std::optional<HttpFehlerArt> art;
  std::thread faden([&] {
    art = fehlerVon([&] {
      client.sendeGestreamt(
          anfrage("GET", t.url("/langsam")),
          [&](const HttpAntwort&, std::string_view) {
            // Tells the test's thread that the body has begun. Without this signal the stop could
            // arrive before the connection exists and test another case.
            ersterTeil = true;
            return true;
          },
          stopp.get_token());
    });
  });
  while (!ersterTeil) std::this_thread::sleep_for(5ms);
  // Stopped between two pieces, while the client waits on the socket.
  std::this_thread::sleep_for(50ms);
  // Taken before the stop is requested, so the measured time covers the whole reaction.
  angehalten = std::chrono::steady_clock::now();
  stopp.request_stop();
  faden.join();
  auto dauer = std::chrono::steady_clock::now() - angehalten;
  EXPECT_EQ(art, HttpFehlerArt::abgebrochen);
  // The next piece would come only after 120 s: the stop itself must end the wait (the bound leaves room for
  // any loaded machine and the sanitizers, and stays far below the 120 s).
  EXPECT_LT(dauer, 60s) << std::chrono::duration_cast<std::chrono::milliseconds>(dauer).count() << " ms";
}

TEST(Http, SchonAbgebrochenSendetNichts) {
  Testserver t;
  std::atomic<int> aufrufe{0};
  t.server.Get("/", [&](const httplib::Request&, httplib::Response&) { ++aufrufe; });
  HttpClient client;
  std::stop_source stopp;
  // Requested before the call, so the client has to look at the token before it connects. The
  // counter proves that the handler never ran.
  stopp.request_stop();
  EXPECT_EQ(fehlerVon([&] { client.sende(anfrage("GET", t.url("/")), stopp.get_token()); }),
            HttpFehlerArt::abgebrochen);
  EXPECT_EQ(aufrufe, 0);
}

// Separates the two limits: the idle limit starts anew with arriving data, the total limit does
// not.
TEST(Http, LeerlaufFristTrifftStillenServerAberNichtLangsamenStetigen) {
  Testserver t;
  t.server.Get("/still", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
      // The first call sends a byte at once, so the client is already reading the body when the
      // silence begins. Five seconds are far more than the 400 ms it is allowed.
      if (offset > 0) return t.schlafe(5s, sink);
      sink.write("x", 1);
      return true;
    });
  });
  t.server.Get("/stetig", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
      // The offset counts bytes already sent. One byte per call with a pause of 100 ms makes 30
      // bytes in about 3 s.
      if (offset >= 30) {
        sink.done();
        return true;
      }
      sink.write("s", 1);
      return t.schlafe(100ms, sink);
    });
  });
  HttpClient client;
  auto still = anfrage("GET", t.url("/still"));
  still.leerlauffrist = 400ms;
  EXPECT_EQ(fehlerVon([&] { client.sende(still); }), HttpFehlerArt::zeitueberschreitung);

  // Three seconds in all, but a byte every 100 ms: far more often than the limit asks, however loaded the
  // machine.
  auto stetig = anfrage("GET", t.url("/stetig"));
  // Shorter than the 3 s of the whole answer and much longer than the pause between two bytes. An
  // idle limit that wrongly counted the whole call would fail here.
  stetig.leerlauffrist = 2s;
  auto a = client.sende(stetig);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.koerper, std::string(30, 's'));

  // The total limit counts the whole call.
  stetig.gesamtfrist = 300ms;
  // The idle limit is still 2 s and the bytes keep coming, so at 300 ms nothing but the total
  // limit can end this call.
  EXPECT_EQ(fehlerVon([&] { client.sende(stetig); }), HttpFehlerArt::zeitueberschreitung);
}

// Both servers have the same host and differ in the port, which is enough to make them different
// origins.
TEST(Http, UmleitungZuAndererHerkunftVerliertZugangsdaten) {
  Testserver ziel;
  ziel.server.Get("/ziel", [](const httplib::Request& req, httplib::Response& res) {
    // A header that did not arrive reads as an empty string, so a dropped one shows as nothing
    // after its equals sign.
    res.set_content("auth=" + req.get_header_value("Authorization") +
                        ";cookie=" + req.get_header_value("Cookie") + ";x=" + req.get_header_value("X-Frei"),
                    "text/plain");
  });
  Testserver start;
  start.server.Get("/fremd", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(ziel.url("/ziel"), 302);
  });
  start.server.Get("/eigen",
                   [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ziel", 302); });
  start.server.Get("/ziel", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("auth=" + req.get_header_value("Authorization"), "text/plain");
  });

  HttpClient client;
  auto a = anfrage("GET", start.url("/fremd"));
  a.setzeKopfzeile("Authorization", "Basic Z2VoZWlt");
  a.setzeKopfzeile("Cookie", "sitzung=1");
  // An ordinary header must survive the change of origin; it shows that the client removes the
  // credentials and not simply every header the caller set.
  a.setzeKopfzeile("X-Frei", "bleibt");
  auto antwort = client.sende(a);
  EXPECT_EQ(antwort.status, 200);
  EXPECT_EQ(antwort.koerper, "auth=;cookie=;x=bleibt");
  // The answer carries the address that was reached in the end, not the one asked for.
  EXPECT_EQ(antwort.url, ziel.url("/ziel"));

  // Within the same origin the credentials stay.
  a.url = start.url("/eigen");
  // The relative target /ziel is resolved against the start server, whose own handler answers.
  EXPECT_EQ(client.sende(a).koerper, "auth=Basic Z2VoZWlt");

  // Not following hands back the redirect itself.
  a.umleitungenFolgen = false;
  antwort = client.sende(a);
  // The target stays unresolved in the header, just as the server wrote it.
  EXPECT_EQ(antwort.status, 302);
  EXPECT_EQ(antwort.kopfzeile("Location"), "/ziel");
}

// After a 303 the client must switch to GET and leave the body behind. A repeated POST would get
// no answer from /fertig, which is registered for GET alone, and a body sent along would appear
// after "get:".
TEST(Http, PostNach303WirdGet) {
  Testserver t;
  t.server.Post("/formular",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/fertig", 303); });
  t.server.Get("/fertig", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("get:" + req.body, "text/plain");
  });
  HttpClient client;
  auto a = anfrage("POST", t.url("/formular"));
  a.koerper = "daten";
  auto antwort = client.sende(a);
  EXPECT_EQ(antwort.status, 200);
  EXPECT_EQ(antwort.koerper, "get:");
}

TEST(Http, NurHttpUndHttps) {
  Testserver t;
  // The limit to http and https has to hold for each redirect as well, not just for the address
  // given by the caller.
  t.server.Get("/zur-datei", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/passwd", 302);
  });
  // Redirects to itself without end, so the client's own limit on the number of redirects has to
  // stop it.
  t.server.Get("/kreis",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/kreis", 302); });
  HttpClient client;
  EXPECT_EQ(fehlerVon([&] { client.sende(anfrage("GET", "file:///etc/passwd")); }),
            HttpFehlerArt::protokollNichtErlaubt);
  EXPECT_EQ(fehlerVon([&] { client.sende(anfrage("GET", "ftp://127.0.0.1/x")); }),
            HttpFehlerArt::protokollNichtErlaubt);
  EXPECT_EQ(fehlerVon([&] { client.sende(anfrage("GET", t.url("/zur-datei"))); }),
            HttpFehlerArt::protokollNichtErlaubt);
  EXPECT_EQ(fehlerVon([&] { client.sende(anfrage("GET", t.url("/kreis"))); }),
            HttpFehlerArt::zuVieleUmleitungen);
  // Text that is no address at all is reported as an invalid request, a kind apart from a readable
  // address with a forbidden scheme.
  EXPECT_EQ(fehlerVon([&] { client.sende(anfrage("GET", "kein url")); }), HttpFehlerArt::ungueltigeAnfrage);
}

TEST(Http, UngueltigeKopfzeilenUndMethodenWerdenAbgelehnt) {
  HttpClient client;
  // The tests below expect the refusal before anything is sent; an attempt to connect to this port
  // would end in another kind of error.
  auto a = anfrage("GET", "http://127.0.0.1:1/");
  // The line break would end this header and start a second one on the wire. The setter accepts it
  // and sende() refuses it, which is why only the latter is wrapped below.
  a.setzeKopfzeile("X-Test", "a\r\nX-Eingeschleust: 1");
  EXPECT_EQ(fehlerVon([&] { client.sende(a); }), HttpFehlerArt::ungueltigeAnfrage);
  // A method is written into the request line as it is, so spaces and line breaks in it would
  // forge the rest of that line.
  EXPECT_EQ(fehlerVon([&] { client.sende(anfrage("GET /x HTTP/1.1\r\n", "http://127.0.0.1:1/")); }),
            HttpFehlerArt::ungueltigeAnfrage);
}

TEST(Http, GeschlossenerPortGibtKeineVerbindung) {
  // Kept in a variable so that it lives until the request is over.
  const mavo::test::GeschlossenerPort geschlossen;
  HttpClient client;
  auto art = fehlerVon([&] {
    client.sende(anfrage("GET", "http://127.0.0.1:" + std::to_string(geschlossen.port()) + "/"));
  });
  EXPECT_EQ(art, HttpFehlerArt::keineVerbindung);
}

// The client can refuse an announced length up front, but with chunks it has to count while
// reading. The same cap must hold on both ways.
TEST(Http, KoerpergrenzeMitUndOhneLaengenangabe) {
  Testserver t;
  t.server.Get("/gross", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(2 << 20, 'g'), "application/octet-stream");
  });
  t.server.Get("/gross-stueckweise", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
      // 32 pieces of 65536 bytes make 2 MiB, the same size as the other answer but without a
      // length in the headers.
      if (offset >= (2u << 20)) {
        sink.done();
        return true;
      }
      std::string stueck(65536, 'g');
      sink.write(stueck.data(), stueck.size());
      return true;
    });
  });
  HttpClient client;
  for (const char* pfad : {"/gross", "/gross-stueckweise"}) {
    auto a = anfrage("GET", t.url(pfad));
    // A cap of 1 MiB refuses the 2 MiB body, and 4 MiB below lets the whole of it through.
    a.hoechstgroesse = 1 << 20;
    EXPECT_EQ(fehlerVon([&] { client.sende(a); }), HttpFehlerArt::zuGross) << pfad;
    a.hoechstgroesse = 4 << 20;
    EXPECT_EQ(client.sende(a).koerper.size(), 2u << 20) << pfad;
  }
}

// A caller that names no cap gets the small default: a body of exactly that many bytes comes through, one
// byte more is refused, whether its length is announced or it comes in chunks.
TEST(Http, StandardgrenzeGiltAufsByte) {
  Testserver t;
  const std::size_t grenze = HttpAnfrage::standardGrenze;
  // Pins the default to 1 MiB, so that a change of the constant has to be made here on purpose as
  // well.
  EXPECT_EQ(grenze, std::size_t{1} << 20);
  EXPECT_EQ(HttpAnfrage{}.hoechstgroesse, grenze);
  auto laenge = [](const httplib::Request& req) { return std::stoul(req.get_param_value("n")); };
  t.server.Get("/mit-laenge", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(laenge(req), 'x'), "application/octet-stream");
  });
  t.server.Get("/stueckweise", [&](const httplib::Request& req, httplib::Response& res) {
    const auto n = laenge(req);
    // The provider runs after this handler has returned, so it takes the length by value.
    res.set_chunked_content_provider("application/octet-stream", [n](size_t offset, httplib::DataSink& sink) {
      if (offset >= n) {
        sink.done();
        return true;
      }
      // The last piece is cut to what is left. For one byte over the cap that means 16 full
      // pieces, exactly 1 MiB, and then a single byte which must tip the balance.
      std::string stueck(std::min<size_t>(n - offset, 65536), 'x');
      return sink.write(stueck.data(), stueck.size());
    });
  });
  HttpClient client;
  struct Fall {
    const char* pfad;
    std::size_t groesse;
    bool durch;
  };
  // Both ways are tried at the cap and one byte above it. One byte below and an empty body check
  // that smaller answers come through in full.
  const Fall faelle[] = {
      {"/mit-laenge", grenze, true},       {"/mit-laenge", grenze + 1, false}, {"/stueckweise", grenze, true},
      {"/stueckweise", grenze + 1, false}, {"/stueckweise", grenze - 1, true}, {"/mit-laenge", 0, true},
  };
  for (const auto& f : faelle) {
    // Names path and size in a failure message, since all cases share the same lines.
    SCOPED_TRACE(std::string(f.pfad) + " " + std::to_string(f.groesse));
    const auto a = anfrage("GET", t.url(std::string(f.pfad) + "?n=" + std::to_string(f.groesse)));
    if (f.durch) {
      EXPECT_EQ(client.sende(a).koerper.size(), f.groesse);
    } else {
      EXPECT_EQ(fehlerVon([&] { client.sende(a); }), HttpFehlerArt::zuGross);
    }
  }
}

// A body over the cap is cut off while it streams in: the server gets to write only the cap and what the
// sockets hold in between, not the 100 MB it meant to send, and the error's text is German.
TEST(Http, ZuGrosserKoerperEndetBeimEintreffen) {
  const std::size_t gewollt = std::size_t{100} << 20;
  // Declared outside the block because it is read after the server is gone.
  std::atomic<std::size_t> geschrieben{0};
  {
    // The inner block ends the server and joins its thread before the counter is checked, so no
    // write can be added afterwards.
    Testserver t;
    t.server.Get("/flut", [&](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [&](size_t offset, httplib::DataSink& sink) {
        // Looking at the flag here too keeps the server's end from waiting for the remaining
        // megabytes.
        if (offset >= gewollt || t.beenden) {
          sink.done();
          return true;
        }
        // Built once and reused for each write: 21845 times three characters, 65535 bytes.
        static const std::string stueck = [] {
          std::string s;
          while (s.size() + 3 <= 65536) s += "[],";
          return s;
        }();
        // Counts just the pieces the socket accepted. A failed write means the client has closed
        // the connection, and false ends the answer.
        if (!sink.write(stueck.data(), stueck.size())) return false;
        geschrieben += stueck.size();
        return true;
      });
    });
    HttpClient client;
    try {
      client.sende(anfrage("GET", t.url("/flut")));
      ADD_FAILURE() << "kein Fehler";
    } catch (const HttpFehler& f) {
      EXPECT_EQ(f.art(), HttpFehlerArt::zuGross);
      EXPECT_STREQ(f.what(), "Die Antwort ist zu groß.");
    }
    // The server notices the closed connection at one of its next writes; it has ended when `t` has.
  }
  // Fewer bytes than the cap would mean that the client gave up too early. The upper bound of 32
  // MiB leaves room for socket buffers and stays well below the 100 MiB.
  EXPECT_GE(geschrieben.load(), HttpAnfrage::standardGrenze);
  EXPECT_LT(geschrieben.load(), std::size_t{32} << 20);
}

std::size_t residentBytes() {
  // Linux gives the sizes here in pages, the total first and then the part held in memory. If the
  // file cannot be read, the result is 0.
  std::ifstream statm("/proc/self/statm");
  std::size_t gesamt = 0, resident = 0;
  statm >> gesamt >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The answer announces 2 GiB, but the receiver stops after 32 MiB. That is enough to see whether
// the client gathers what it passes on.
TEST(Http, ZweiGibibyteGestreamtMitFlachemSpeicher) {
  Testserver t;
  const std::size_t laenge = std::size_t{2} << 30;
  // One fixed pattern buffer, so the server itself allocates nothing per piece.
  std::string muster(65536 + 251, '\0');
  // Byte i holds i % 251, and the extra 251 bytes let a piece of 65536 begin at any point of the
  // pattern. A lost or repeated piece would be noticed, since 65536 % 251 is 25 and the pattern
  // would shift.
  for (size_t i = 0; i < muster.size(); ++i) muster[i] = static_cast<char>(i % 251);
  t.server.Get("/riesig", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(laenge, "application/octet-stream",
                             [&](size_t offset, size_t rest, httplib::DataSink& sink) {
                               if (t.beenden) return false;
                               // Starting at offset % 251 makes the byte at position p of the
                               // whole body equal to p % 251, whichever way the body is cut into
                               // pieces.
                               sink.write(muster.data() + offset % 251, std::min<size_t>(rest, 65536));
                               return true;
                             });
  });
  HttpClient client;
  const std::size_t genug = std::size_t{32} << 20;
  std::size_t gelesen = 0, groesstesStueck = 0;
  bool folgeStimmt = true;
  std::optional<std::string> laengenangabe;
  // Measured after the pattern has been allocated, so that the buffer does not count as growth.
  const auto vorher = residentBytes();
  auto antwort = client.sendeGestreamt(anfrage("GET", t.url("/riesig")),
                                       [&](const HttpAntwort& kopf, std::string_view stueck) {
                                         // The headers are already there when the first piece
                                         // arrives, so a receiver can rely on them while it reads.
                                         laengenangabe = kopf.kopfzeile("Content-Length");
                                         // Checks each byte against its position in the whole
                                         // body, which is why gelesen may grow only after this
                                         // loop.
                                         for (size_t i = 0; i < stueck.size(); ++i)
                                           folgeStimmt &= stueck[i] == static_cast<char>((gelesen + i) % 251);
                                         gelesen += stueck.size();
                                         groesstesStueck = std::max(groesstesStueck, stueck.size());
                                         // Returning false ends the transfer. This is no error:
                                         // the call returns normally with status 200 and the mark
                                         // for an early end.
                                         return gelesen < genug;
                                       });
  const auto nachher = residentBytes();
  EXPECT_EQ(antwort.status, 200);
  EXPECT_TRUE(antwort.vorzeitigBeendet);
  EXPECT_TRUE(antwort.koerper.empty());
  EXPECT_EQ(laengenangabe, std::to_string(laenge));
  // At least, because the last piece may reach past the 32 MiB.
  EXPECT_GE(gelesen, genug);
  EXPECT_TRUE(folgeStimmt);
  // Pieces stay small and nothing accumulates: the process grew by far less than what passed through.
  EXPECT_LE(groesstesStueck, std::size_t{1} << 20);
  // If the pieces had been kept, the process would have grown by about 32 MiB; half of that is the
  // limit.
  EXPECT_LT(nachher, vorher + genug / 2) << vorher << " -> " << nachher;
}

// What the receiver throws must reach the caller with its own type, not wrapped into an
// HttpFehler.
TEST(Http, AusnahmeDesEmpfaengersGehtWeiter) {
  Testserver t;
  t.server.Get("/",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("abc", "text/plain"); });
  HttpClient client;
  EXPECT_THROW(client.sendeGestreamt(anfrage("GET", t.url("/")),
                                     [](const HttpAntwort&, std::string_view) -> bool {
                                       throw std::logic_error("Empfaenger");
                                     }),
               std::logic_error);
  // The client stays usable.
  EXPECT_EQ(client.sende(anfrage("GET", t.url("/"))).koerper, "abc");
}

TEST(Http, VerbindungWirdWiederverwendet) {
  Testserver t;
  t.server.Get("/port", [](const httplib::Request& req, httplib::Response& res) {
    // The client's port as the server sees it. Two requests with the same port came over the same
    // connection.
    res.set_content(std::to_string(req.remote_port), "text/plain");
  });
  HttpClient client;
  auto erste = client.sende(anfrage("GET", t.url("/port"))).koerper;
  auto zweite = client.sende(anfrage("GET", t.url("/port"))).koerper;
  EXPECT_EQ(erste, zweite);

  // Parallel calls of one client each get their own connection and their own answer.
  std::vector<std::thread> threads;
  // Six threads count at the same time, so the counter is atomic; 6 times 5 requests make the 30
  // expected below.
  std::atomic<int> richtig{0};
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < 5; ++j)
        if (client.sende(anfrage("GET", t.url("/port"))).status == 200) ++richtig;
    });
  // All threads must have ended before the counter is read and the client goes out of scope.
  for (auto& th : threads) th.join();
  EXPECT_EQ(richtig, 30);
}

// A request to `host` with a proxy on a closed local port, through which any request would fail.
void ohneProxyAn(const std::string& host) {
  Testserver t(host);
  t.server.Get(
      "/", [](const httplib::Request&, httplib::Response& res) { res.set_content("direkt", "text/plain"); });
  ::setenv("http_proxy", "http://127.0.0.1:1", 1);
  ::setenv("no_proxy", "example.invalid", 1);
  // Created after the variables are set, so that the proxy is in force whether the client reads
  // them when it is built or when it sends.
  HttpClient client;
  auto a = anfrage("GET", t.url("/"));
  a.verbindungsfrist = 2s;
  std::optional<HttpAntwort> antwort;
  // Expects instead of asserting, so that after an exception the test still reaches the lines that
  // clear the variables; otherwise the proxy would stay set for later tests in this process.
  EXPECT_NO_THROW(antwort = client.sende(a));
  ::unsetenv("http_proxy");
  ::unsetenv("no_proxy");
  // Stops here if the request failed, as the next line would read an empty optional.
  ASSERT_TRUE(antwort);
  EXPECT_EQ(antwort->koerper, "direkt");
}

TEST(Http, LoopbackNieUeberEinenProxy) { ohneProxyAn("127.0.0.1"); }

// Any address of the loopback net, not only the usual one (in a network of the test's own).
TEST(Http, LoopbackNetzNieUeberEinenProxy) {
  MAVO_IM_EIGENEN_NETZ();
  ohneProxyAn("127.0.0.2");
}

TEST(Http, SelbstSigniertesZertifikatWirdAbgelehnt) {
  auto ordner = test::frischerOrdner("tls");
  auto zertifikat = (ordner / "zert.pem").string(), schluessel = (ordner / "schluessel.pem").string();
  ASSERT_EQ(test::fuehreAus({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                             "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                             schluessel, "-out", zertifikat}),
            0);
  httplib::SSLServer server(zertifikat.c_str(), schluessel.c_str());
  server.Get(
      "/", [](const httplib::Request&, httplib::Response& res) { res.set_content("geheim", "text/plain"); });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread faden = test::starteServer(server);
  HttpClient client;
  // The result is kept and compared only after the server has stopped and its thread is joined.
  auto art =
      fehlerVon([&] { client.sende(anfrage("GET", "https://127.0.0.1:" + std::to_string(port) + "/")); });
  // Has to come before join(), which would otherwise wait for a server that keeps listening.
  server.stop();
  faden.join();
  EXPECT_EQ(art, HttpFehlerArt::tls);
}

}  // namespace
}  // namespace mavo::plattform
