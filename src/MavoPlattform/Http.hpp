// HTTP and HTTPS requests: one request type, one answer type, and a client that sends them blocking, with
// time-outs, cancellation through std::stop_token, a size cap, streamed bodies and connection reuse.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mavo::plattform {

using Kopfzeilen = std::vector<std::pair<std::string, std::string>>;

struct HttpAnfrage {
  std::string methode = "GET";
  // Absolute http or https URL; path and query already percent-encoded (Prozentkodierung.hpp).
  std::string url;
  Kopfzeilen kopfzeilen;
  // Sent as is with a Content-Length; no Content-Type is added.
  std::optional<std::string> koerper;

  // Zero means no limit.
  std::chrono::milliseconds verbindungsfrist{std::chrono::seconds(15)};  // to establish the connection
  std::chrono::milliseconds leerlauffrist{std::chrono::seconds(60)};     // longest stretch without a byte
  std::chrono::milliseconds gesamtfrist{0};                              // whole call, redirects included
  // The largest body the buffered form accepts, refused while it streams in, before it is held whole; the
  // streamed form leaves size to its receiver. Small by default: a caller whose answers are larger (pages,
  // listings, images) says how large.
  static constexpr std::size_t standardGrenze = std::size_t{1} << 20;
  std::size_t hoechstgroesse = standardGrenze;
  // Redirects stay on http and https and drop credentials when they leave the origin.
  bool umleitungenFolgen = true;
  // A connection of its own, closed afterwards: libcurl silently resends a request whose reused connection
  // turns out dead, and some requests must never go out twice.
  bool eigeneVerbindung = false;
  // Every connection the request uses to an address of this computer (loopback, 0.0.0.0 and ::, any address
  // of its interfaces, also in IPv4's mapped IPv6 form) goes only to a listener of this user (Lauscher.hpp):
  // checked before it is made, and once made or taken from the pool, before any byte of the request goes
  // out on it (for https after the TLS handshake, which carries nothing of the request but the host name).
  // Where another user's program takes it, the request stays unsent (fremderLauscher); where whose it is
  // cannot be told, too (keineVerbindung). Such requests never share pooled connections with requests without
  // the check. Every connection is checked, whatever proxy variables the environment holds, redirects
  // included: only one to the proxy that the environment names for the URL's scheme (curl's variables and
  // no_proxy) is the user's choice and goes unchecked. An address of this computer given as an IP literal,
  // in any of its spellings ("127.1", "0x7f000001"), is reached directly, never through a proxy.
  bool nurEigeneLauscher = false;

  // Sets a header field, replacing any field of the same name (names compare without case).
  void setzeKopfzeile(std::string_view name, std::string_view wert);
};

struct HttpAntwort {
  int status = 0;
  // Fields of the final answer in the order received.
  Kopfzeilen kopfzeilen;
  std::string koerper;
  // The URL that gave this answer (after redirects).
  std::string url;
  // Streamed form only: the receiver stopped the body before its end.
  bool vorzeitigBeendet = false;

  // The first field of that name (compared without case).
  std::optional<std::string> kopfzeile(std::string_view name) const;
};

// Transport failures; an HTTP status, whatever it is, is an answer and not one of these.
enum class HttpFehlerArt {
  abgebrochen,            // the stop token was triggered
  zeitueberschreitung,    // connect, idle or total time-out
  keineVerbindung,        // refused or unreachable
  hostUnbekannt,          // the name did not resolve
  protokollNichtErlaubt,  // not http or https (request or redirect)
  ungueltigeAnfrage,      // malformed URL, method or header field
  zuGross,                // the body passed hoechstgroesse
  zuVieleUmleitungen,
  tls,           // certificate or TLS handshake failure
  uebertragung,  // any other failure on the wire
  keinHttp,      // the peer answered, but not with HTTP
  // nurEigeneLauscher: another user's program listens there; nothing was sent
  fremderLauscher,
};

class HttpFehler : public std::runtime_error {
 public:
  explicit HttpFehler(HttpFehlerArt art);
  // fremderLauscher at the port that another user's program holds: the sentence names it.
  HttpFehler(HttpFehlerArt art, std::uint16_t port);
  HttpFehlerArt art() const noexcept { return art_; }

 private:
  HttpFehlerArt art_;
};

// Throws HttpFehler(abgebrochen) once `halt` is triggered: for work between requests.
void pruefeAbbruch(const std::stop_token& halt);

// One client per purpose, safe to share between threads; idle connections are kept for later calls.
class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The process's shared client.
  static HttpClient& geteilt();

  // Sends the request and returns the whole answer. Throws HttpFehler.
  HttpAntwort sende(const HttpAnfrage& anfrage, std::stop_token halt = {});

  // Hands the body to `empfaenger` piece by piece as it arrives, together with the answer's status and
  // fields (its koerper stays empty). Returning false ends the transfer early: the call then returns
  // normally with vorzeitigBeendet set. An exception thrown by the receiver ends the transfer and passes on.
  using Empfaenger = std::function<bool(const HttpAntwort& kopf, std::string_view stueck)>;
  HttpAntwort sendeGestreamt(const HttpAnfrage& anfrage, const Empfaenger& empfaenger,
                             std::stop_token halt = {});

  struct Innen;

 private:
  // libcurl and the shared lookups, once per client, at its first request.
  void richteEin();
  HttpAntwort fuehreDurch(const HttpAnfrage& anfrage, const Empfaenger* empfaenger, std::stop_token halt);
  std::unique_ptr<Innen> innen_;
};

}  // namespace mavo::plattform
