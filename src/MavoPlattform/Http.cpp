// HTTP requests on libcurl: each call drives one transfer per redirect hop through a multi handle, so that a
// stop request wakes the wait at once and the idle time-out is measured to the byte.
#include "MavoPlattform/Http.hpp"

#include <curl/curl.h>
#include <netdb.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>

#include "MavoPlattform/Adressteile.hpp"
#include "MavoPlattform/CurlNachgeladen.hpp"
#include "MavoPlattform/Lauscher.hpp"
#include "MavoPlattform/Namenssuche.hpp"
#include "MavoPlattform/Zeichenkette.hpp"

namespace mavo::plattform {

namespace {

using Uhr = std::chrono::steady_clock;

bool gleichOhneFall(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool istToken(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return std::isalnum(b) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

bool istFeldwert(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

std::string fehlertext(HttpFehlerArt art) {
  switch (art) {
    case HttpFehlerArt::abgebrochen:
      return "Die Anfrage wurde abgebrochen.";
    case HttpFehlerArt::zeitueberschreitung:
      return "Der Server hat nicht rechtzeitig geantwortet.";
    case HttpFehlerArt::keineVerbindung:
      return "Keine Verbindung zum Server.";
    case HttpFehlerArt::hostUnbekannt:
      return "Der Server wurde nicht gefunden.";
    case HttpFehlerArt::protokollNichtErlaubt:
      return "Nur http- und https-Adressen sind erlaubt.";
    case HttpFehlerArt::ungueltigeAnfrage:
      return "Die Anfrage ist ungültig.";
    case HttpFehlerArt::zuGross:
      return "Die Antwort ist zu groß.";
    case HttpFehlerArt::zuVieleUmleitungen:
      return "Zu viele Umleitungen.";
    case HttpFehlerArt::tls:
      return "Die sichere Verbindung konnte nicht geprüft werden.";
    case HttpFehlerArt::uebertragung:
      return "Die Übertragung ist gescheitert.";
    case HttpFehlerArt::keinHttp:
      return "Die Gegenstelle hat nicht mit HTTP geantwortet.";
    case HttpFehlerArt::fremderLauscher:
      return "Der Port gehört einem anderen Benutzer.";
  }
  return {};
}

std::string fehlertext(HttpFehlerArt art, std::uint16_t port) {
  if (art != HttpFehlerArt::fremderLauscher) return fehlertext(art);
  return "Port " + std::to_string(port) + " gehört einem anderen Benutzer.";
}

// Every address is checked before it is handed to curl, so an unsupported protocol can only be the answer's:
// curl takes bytes without a status line for HTTP/0.9 and refuses them.
HttpFehlerArt fehlerart(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
      return HttpFehlerArt::keinHttp;
    case CURLE_URL_MALFORMAT:
      return HttpFehlerArt::ungueltigeAnfrage;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpFehlerArt::hostUnbekannt;
    case CURLE_COULDNT_CONNECT:
      return HttpFehlerArt::keineVerbindung;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFehlerArt::zeitueberschreitung;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpFehlerArt::zuGross;
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpFehlerArt::abgebrochen;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
      return HttpFehlerArt::tls;
    default:
      return HttpFehlerArt::uebertragung;
  }
}

void starteCurl() {
  static std::once_flag einmal;
  std::call_once(einmal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Scheme, host and port of a URL: the origin that credentials belong to.
struct Herkunft {
  std::string schema;
  std::string host;
  std::string port;
  bool operator==(const Herkunft&) const = default;
};

// Refuses anything but well-formed http and https URLs.
Herkunft pruefeUrl(const std::string& url) {
  const auto schema = schemaDerAdresse(url);
  if (!schema) throw HttpFehler(HttpFehlerArt::ungueltigeAnfrage);
  if (*schema != "http" && *schema != "https") throw HttpFehler(HttpFehlerArt::protokollNichtErlaubt);
  auto teile = adressteile(url);
  if (!teile || teile->port.empty()) throw HttpFehler(HttpFehlerArt::ungueltigeAnfrage);
  return Herkunft{std::move(teile->schema), asciiKlein(teile->host), std::move(teile->port)};
}

// Proxies from the environment apply, but the loopback address (our own servers and the local library
// service) is never sent through one. Setting this option replaces no_proxy, so that list is kept.
std::string ohneProxy() {
  std::string liste = "localhost,127.0.0.0/8,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"})
    if (const char* wert = std::getenv(name); wert && *wert)
      return std::string_view(wert) == "*" ? std::string("*") : std::string(wert) + "," + liste;
  return liste;
}

bool istUmleitung(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One pooled transfer slot: the multi handle keeps the idle connections of the calls that used it.
struct Einheit {
  CURLM* multi = curl_multi_init();
  CURL* easy = curl_easy_init();
  ~Einheit() {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }
};

// A buffered body while it comes in, in pages of its own from the system, grown by remapping. A body that is
// refused, cut short or cancelled goes back to the system whole when the call ends; freed through the
// allocator it would stay with the arena of the thread that asked, and a peer that keeps sending too much
// would leave one such buffer on every thread. Only a complete body is copied into the answer.
class Eingang {
 public:
  Eingang() = default;
  Eingang(const Eingang&) = delete;
  Eingang& operator=(const Eingang&) = delete;
  ~Eingang() {
    if (daten_) ::munmap(daten_, kapazitaet_);
  }

  std::size_t groesse() const { return groesse_; }

  // The body as the answer's text, copied block by block, each block's pages given back once it is
  // copied: a large body is never held twice.
  std::string uebergib() {
    std::string aus;
    aus.reserve(groesse_);
    constexpr std::size_t block = std::size_t{4} << 20;  // a whole number of pages
    for (std::size_t von = 0; von < groesse_; von += block) {
      const std::size_t n = std::min(block, groesse_ - von);
      aus.append(daten_ + von, n);
      if (n == block) ::madvise(daten_ + von, n, MADV_DONTNEED);
    }
    return aus;
  }

  // Room for `n` bytes in all; false when the system gives none.
  bool reserviere(std::size_t n) {
    if (n <= kapazitaet_) return true;
    static const auto seite = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t neu = (n + seite - 1) / seite * seite;
    void* p = daten_ ? ::mremap(daten_, kapazitaet_, neu, MREMAP_MAYMOVE)
                     : ::mmap(nullptr, neu, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    daten_ = static_cast<char*>(p);
    kapazitaet_ = neu;
    return true;
  }

  // Grows by doubling from 64 KiB, never past `grenze` (none when zero).
  bool haenge(const char* daten, std::size_t n, std::size_t grenze) {
    if (groesse_ + n > kapazitaet_) {
      std::size_t neu = std::max({groesse_ + n, kapazitaet_ * 2, std::size_t{64} << 10});
      if (grenze > 0) neu = std::max(std::min(neu, grenze), groesse_ + n);
      if (!reserviere(neu)) return false;
    }
    std::memcpy(daten_ + groesse_, daten, n);
    groesse_ += n;
    return true;
  }

 private:
  char* daten_ = nullptr;
  std::size_t groesse_ = 0;
  std::size_t kapazitaet_ = 0;
};

// Where a proxy listens: its host as curl reads it and its port, with curl's defaults where none is written
// (443 for an https proxy, 1080 for every other kind).
struct Proxyort {
  std::string host;
  std::uint16_t port = 0;
};

struct UrlLoescher {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlGriff = std::unique_ptr<CURLU, UrlLoescher>;

std::optional<std::string> urlTeil(CURLU* u, CURLUPart welcher) {
  char* wert = nullptr;
  if (curl_url_get(u, welcher, &wert, 0) != CURLUE_OK || !wert) return std::nullopt;
  std::string text(wert);
  curl_free(wert);
  return text;
}

// The host of a URL as curl connects to it: an IPv4 address in any of its spellings ("127.1", "0x7f000001",
// "2130706433") comes out in the dotted form. Empty for what curl cannot read.
std::string hostFuerCurl(const std::string& url) {
  UrlGriff u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return {};
  return asciiKlein(urlTeil(u.get(), CURLUPART_HOST).value_or(""));
}

// The proxy that curl takes from the environment for a URL of `schema`: <scheme>_proxy, for https also
// HTTPS_PROXY (never HTTP_PROXY, which a CGI environment sets from a request header), else all_proxy or
// ALL_PROXY; empty when none is set.
std::string proxyAusUmgebung(const std::string& schema) {
  std::vector<std::string> namen{schema + "_proxy"};
  if (schema != "http") {
    std::string gross = schema + "_PROXY";
    std::transform(gross.begin(), gross.end(), gross.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    namen.push_back(gross);
  }
  namen.insert(namen.end(), {"all_proxy", "ALL_PROXY"});
  for (const auto& name : namen)
    if (const char* wert = std::getenv(name.c_str()); wert && *wert) return wert;
  return {};
}

std::optional<Proxyort> proxyort(const std::string& proxy) {
  UrlGriff u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, proxy.c_str(),
                         CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) != CURLUE_OK)
    return std::nullopt;
  auto host = urlTeil(u.get(), CURLUPART_HOST);
  if (!host || host->empty()) return std::nullopt;
  if (host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
  const auto schema = asciiKlein(urlTeil(u.get(), CURLUPART_SCHEME).value_or("http"));
  std::uint16_t port = schema == "https" ? 443 : 1080;
  if (const auto text = urlTeil(u.get(), CURLUPART_PORT)) {
    const auto [ende, fehler] = std::from_chars(text->data(), text->data() + text->size(), port);
    if (fehler != std::errc() || ende != text->data() + text->size()) return std::nullopt;
  }
  return Proxyort{asciiKlein(*host), port};
}

// What the callbacks of one hop share with the driving loop.
struct Zustand {
  HttpAntwort antwort;
  Eingang eingang;  // the buffered form's body until it is complete
  const HttpClient::Empfaenger* empfaenger = nullptr;
  bool folgen = false;
  std::size_t grenze = 0;
  bool verwerfen = false;  // the body of a redirect that will be followed
  bool zuGross = false;
  bool empfaengerStopp = false;
  std::exception_ptr ausnahme;
  Uhr::time_point aktiv = Uhr::now();
  std::string_view hochladen;
  std::size_t gesendet = 0;
  // nurEigeneLauscher: whether a connection to this computer was refused, because another user's program
  // holds it or because whose it is could not be told.
  bool fremderLauscher = false;
  bool lauscherUnbestimmt = false;
  std::uint16_t fremderPort = 0;  // where another user's program holds it
  // nurEigeneLauscher: the proxy of the environment this hop may go through, and the addresses its host
  // names (looked up when first needed, within the connection's time and the call's stop).
  std::optional<Proxyort> proxy;
  std::optional<std::vector<Tcpziel>> proxyAdressen;
  Uhr::time_point verbundenBis = Uhr::now() + std::chrono::seconds(15);
  std::stop_token halt;
};

std::string_view ohneRand(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

size_t kopfRueckruf(char* daten, size_t groesse, size_t anzahl, void* nutzer) {
  auto& z = *static_cast<Zustand*>(nutzer);
  const size_t n = groesse * anzahl;
  z.aktiv = Uhr::now();
  std::string_view zeile(daten, n);
  if (zeile.substr(0, 5) == "HTTP/") {
    // A new answer begins (an interim 1xx answer may come first).
    z.antwort.kopfzeilen.clear();
    z.antwort.status = 0;
    auto leer = zeile.find(' ');
    if (leer != std::string_view::npos && zeile.size() >= leer + 4) {
      int status = 0;
      for (size_t i = leer + 1; i < leer + 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(zeile[i]))) return n;
        status = status * 10 + (zeile[i] - '0');
      }
      z.antwort.status = status;
    }
    return n;
  }
  if (ohneRand(zeile).empty()) {
    z.verwerfen = z.folgen && istUmleitung(z.antwort.status) && z.antwort.kopfzeile("Location").has_value();
    return n;
  }
  auto doppelpunkt = zeile.find(':');
  if (doppelpunkt != std::string_view::npos)
    z.antwort.kopfzeilen.emplace_back(std::string(ohneRand(zeile.substr(0, doppelpunkt))),
                                      std::string(ohneRand(zeile.substr(doppelpunkt + 1))));
  return n;
}

// A body is sized once from its announced length, so a large one is not copied again at every doubling. A
// length above the size cap is not believed (the transfer fails there anyway).
void reserviereNachLaenge(Zustand& z) {
  const auto feld = z.antwort.kopfzeile("Content-Length");
  if (!feld) return;
  std::size_t laenge = 0;
  const auto* ende = feld->data() + feld->size();
  const auto [p, fehler] = std::from_chars(feld->data(), ende, laenge);
  if (fehler != std::errc() || p != ende || laenge == 0) return;
  const std::size_t obergrenze = z.grenze > 0 ? z.grenze : std::size_t{128} << 20;
  z.eingang.reserviere(std::min(laenge, obergrenze));
}

size_t schreibRueckruf(char* daten, size_t groesse, size_t anzahl, void* nutzer) {
  auto& z = *static_cast<Zustand*>(nutzer);
  const size_t n = groesse * anzahl;
  z.aktiv = Uhr::now();
  if (z.verwerfen) return n;
  if (z.empfaenger) {
    try {
      if (!(*z.empfaenger)(z.antwort, std::string_view(daten, n))) {
        z.empfaengerStopp = true;
        return 0;
      }
    } catch (...) {
      z.ausnahme = std::current_exception();
      return 0;
    }
    // A receiver that waited (for room to keep the body in) is no silence of the peer.
    z.aktiv = Uhr::now();
    return n;
  }
  if (z.grenze > 0 && z.eingang.groesse() + n > z.grenze) {
    z.zuGross = true;
    return 0;
  }
  if (z.eingang.groesse() == 0) reserviereNachLaenge(z);
  if (!z.eingang.haenge(daten, n, z.grenze)) {
    z.ausnahme = std::make_exception_ptr(std::bad_alloc());
    return 0;
  }
  return n;
}

size_t leseRueckruf(char* ziel, size_t groesse, size_t anzahl, void* nutzer) {
  auto& z = *static_cast<Zustand*>(nutzer);
  z.aktiv = Uhr::now();
  size_t n = std::min(groesse * anzahl, z.hochladen.size() - z.gesendet);
  std::copy_n(z.hochladen.data() + z.gesendet, n, ziel);
  z.gesendet += n;
  return n;
}

// Whether a connection may be made to an address of this computer with these listeners; notes why not.
bool zugelassen(Lauscher wer, std::uint16_t port, Zustand& z) {
  switch (wer) {
    case Lauscher::eigener:
    case Lauscher::keiner:  // refused by the system as anywhere else
      return true;
    case Lauscher::fremder:
      z.fremderLauscher = true;
      z.fremderPort = port;
      return false;
    case Lauscher::unbekannt:
      break;
  }
  z.lauscherUnbestimmt = true;
  return false;
}

// Whether a connection to `ziel` reaches the proxy the user configured: its port, at an address its host
// names. Such a connection is the user's choice; every other one to this computer is checked, also one that
// curl makes directly while a proxy is set (a name in no_proxy, an address curl never sends through one).
bool istProxy(Zustand& z, const Tcpziel& ziel) {
  if (!z.proxy || ziel.port != z.proxy->port) return false;
  const auto& host = z.proxy->host;
  if (const auto literal = Tcpziel::aus(host, ziel.port)) return *literal == ziel;
  // curl answers these names itself, with the loopback addresses.
  if (host == "localhost" || host.ends_with(".localhost")) return ziel.istLoopback();
  if (!z.proxyAdressen) {
    // A name that finds no answer in time names no address here: the connection is then checked as any.
    const auto bleibt = std::chrono::ceil<std::chrono::milliseconds>(z.verbundenBis - Uhr::now());
    z.proxyAdressen =
        sucheNamen(host, ziel.port, std::max(bleibt, std::chrono::milliseconds(0)), z.halt).value_or(
            std::vector<Tcpziel>{});
  }
  return std::any_of(z.proxyAdressen->begin(), z.proxyAdressen->end(), [&](Tcpziel a) {
    a.port = ziel.port;
    return a == ziel;
  });
}

// With nurEigeneLauscher every socket of a transfer is opened here: an address of this computer whose
// listener belongs to another user, or whose listeners cannot be read, gets no socket, and curl tries the
// name's next address or fails. The configured proxy is the exception.
curl_socket_t oeffneSocket(void* nutzer, curlsocktype, curl_sockaddr* adresse) {
  auto& z = *static_cast<Zustand*>(nutzer);
  try {
    const auto ziel = Tcpziel::aus(&adresse->addr, static_cast<socklen_t>(adresse->addrlen));
    if (ziel && ziel->istDiesesRechners() && !istProxy(z, *ziel) &&
        !zugelassen(lauscher(*ziel, ::geteuid()), ziel->port, z))
      return CURL_SOCKET_BAD;
  } catch (...) {
    // Nothing may unwind through curl; the transfer fails and the error comes back to the caller.
    z.ausnahme = std::current_exception();
    return CURL_SOCKET_BAD;
  }
  return ::socket(adresse->family, adresse->socktype | SOCK_CLOEXEC, adresse->protocol);
}

// With nurEigeneLauscher, after the connection is made or taken from the pool and before the request goes
// out on it: a connection to this computer must end at a socket of this user. The check before connecting
// cannot see a listener that another user's program binds in the moment between; this one sees where the
// connection actually went.
int pruefeVerbindung(void* nutzer, char* dortIp, char* hierIp, int dortPort, int hierPort) {
  auto& z = *static_cast<Zustand*>(nutzer);
  try {
    const auto dort = Tcpziel::aus(dortIp ? dortIp : "", static_cast<std::uint16_t>(dortPort));
    const auto hier = Tcpziel::aus(hierIp ? hierIp : "", static_cast<std::uint16_t>(hierPort));
    // curl names both ends as IP literals; anything else cannot be told apart and is not used.
    if (!dort || !hier) {
      z.lauscherUnbestimmt = true;
      return CURL_PREREQFUNC_ABORT;
    }
    if (!dort->istDiesesRechners() || istProxy(z, *dort)) return CURL_PREREQFUNC_OK;
    // Only a socket of this user may take the request; nobody at all there cannot be told from a socket
    // gone astray.
    const auto wer = gegenstelle(*hier, *dort, ::geteuid());
    if (wer == Lauscher::eigener) return CURL_PREREQFUNC_OK;
    if (wer == Lauscher::fremder) {
      z.fremderLauscher = true;
      z.fremderPort = dort->port;
    } else {
      z.lauscherUnbestimmt = true;
    }
  } catch (...) {
    z.ausnahme = std::current_exception();
  }
  return CURL_PREREQFUNC_ABORT;
}

// An IP literal at which a connection stays on this computer.
bool istDiesesRechnersLiteral(const std::string& host) {
  const auto ziel = Tcpziel::aus(host, 0);
  return ziel && ziel->istDiesesRechners();
}

struct ListenLoescher {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

HttpFehler::HttpFehler(HttpFehlerArt art) : std::runtime_error(fehlertext(art)), art_(art) {}
HttpFehler::HttpFehler(HttpFehlerArt art, std::uint16_t port)
    : std::runtime_error(fehlertext(art, port)), art_(art) {}

void pruefeAbbruch(const std::stop_token& halt) {
  if (halt.stop_requested()) throw HttpFehler(HttpFehlerArt::abgebrochen);
}

void HttpAnfrage::setzeKopfzeile(std::string_view name, std::string_view wert) {
  std::erase_if(kopfzeilen, [&](const auto& feld) { return gleichOhneFall(feld.first, name); });
  kopfzeilen.emplace_back(std::string(name), std::string(wert));
}

std::optional<std::string> HttpAntwort::kopfzeile(std::string_view name) const {
  for (const auto& [n, w] : kopfzeilen)
    if (gleichOhneFall(n, name)) return w;
  return std::nullopt;
}

struct HttpClient::Innen {
  std::once_flag eingerichtet;
  CURLSH* teilung = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> sperren;
  std::mutex poolSperre;
  // Idle slots of requests without and with nurEigeneLauscher, kept apart: a checked request never takes a
  // connection that an unchecked one made (to whatever listened), and never hands one of its own to it.
  std::array<std::vector<std::unique_ptr<Einheit>>, 2> frei;

  static constexpr std::size_t hoechstensFrei = 8;

  std::unique_ptr<Einheit> nimm(bool geprueft) {
    {
      std::lock_guard lock(poolSperre);
      auto& liste = frei[geprueft ? 1 : 0];
      if (!liste.empty()) {
        auto e = std::move(liste.back());
        liste.pop_back();
        return e;
      }
    }
    auto e = std::make_unique<Einheit>();
    if (!e->multi || !e->easy) throw HttpFehler(HttpFehlerArt::uebertragung);
    return e;
  }

  void gibZurueck(std::unique_ptr<Einheit> e, bool geprueft) {
    std::lock_guard lock(poolSperre);
    auto& liste = frei[geprueft ? 1 : 0];
    if (liste.size() < hoechstensFrei) liste.push_back(std::move(e));
  }
};

namespace {

void sperre(CURL*, curl_lock_data daten, curl_lock_access, void* nutzer) {
  static_cast<HttpClient::Innen*>(nutzer)->sperren[daten].lock();
}
void entsperre(CURL*, curl_lock_data daten, void* nutzer) {
  static_cast<HttpClient::Innen*>(nutzer)->sperren[daten].unlock();
}

}  // namespace

// Made on whatever thread (a window's too); libcurl and its TLS libraries, tens of milliseconds to open
// and set up the first time, are reached only by the first request, which runs where requests run.
HttpClient::HttpClient() : innen_(std::make_unique<Innen>()) {}

void HttpClient::richteEin() {
  std::call_once(innen_->eingerichtet, [innen = innen_.get()] {
    starteCurl();
    // Only name lookups and TLS sessions are shared between threads; connections stay with their slot.
    innen->teilung = curl_share_init();
    if (innen->teilung) {
      curl::teile(innen->teilung, CURLSHOPT_LOCKFUNC, sperre);
      curl::teile(innen->teilung, CURLSHOPT_UNLOCKFUNC, entsperre);
      curl::teile(innen->teilung, CURLSHOPT_USERDATA, innen);
      curl::teile(innen->teilung, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl::teile(innen->teilung, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
  });
}

HttpClient::~HttpClient() {
  for (auto& liste : innen_->frei) liste.clear();
  if (innen_->teilung) curl_share_cleanup(innen_->teilung);
}

HttpClient& HttpClient::geteilt() {
  // Never destroyed: libcurl and its TLS libraries are set up at the first request, after this client, so at
  // the process's end they would be torn down before it, and its clean-up would reach into freed state.
  static HttpClient* const einziger = new HttpClient;
  return *einziger;
}

HttpAntwort HttpClient::sende(const HttpAnfrage& anfrage, std::stop_token halt) {
  return fuehreDurch(anfrage, nullptr, std::move(halt));
}

HttpAntwort HttpClient::sendeGestreamt(const HttpAnfrage& anfrage, const Empfaenger& empfaenger,
                                       std::stop_token halt) {
  return fuehreDurch(anfrage, &empfaenger, std::move(halt));
}

HttpAntwort HttpClient::fuehreDurch(const HttpAnfrage& anfrage, const Empfaenger* empfaenger,
                                    std::stop_token halt) {
  richteEin();
  if (!istToken(anfrage.methode)) throw HttpFehler(HttpFehlerArt::ungueltigeAnfrage);
  for (const auto& [name, wert] : anfrage.kopfzeilen)
    if (!istToken(name) || !istFeldwert(wert)) throw HttpFehler(HttpFehlerArt::ungueltigeAnfrage);

  const auto start = Uhr::now();
  std::optional<Uhr::time_point> ende;
  if (anfrage.gesamtfrist.count() > 0) ende = start + anfrage.gesamtfrist;

  std::string url = anfrage.url;
  std::string methode = anfrage.methode;
  std::optional<std::string> koerper = anfrage.koerper;
  Kopfzeilen kopfzeilen = anfrage.kopfzeilen;
  const Herkunft ursprung = pruefeUrl(url);
  const std::string keinProxy = ohneProxy();
  std::string schema = ursprung.schema;  // of the current hop

  struct Ausleihe {
    Innen& innen;
    bool geprueft;
    std::unique_ptr<Einheit> einheit;
    // A slot whose connection was refused is not kept: nothing made for it is used again.
    bool verwerfen = false;
    ~Ausleihe() {
      if (!verwerfen) innen.gibZurueck(std::move(einheit), geprueft);
    }
  } ausleihe{*innen_, anfrage.nurEigeneLauscher, innen_->nimm(anfrage.nurEigeneLauscher)};
  CURLM* multi = ausleihe.einheit->multi;
  CURL* easy = ausleihe.einheit->easy;

  constexpr int hoechstensUmleitungen = 10;
  for (int umleitungen = 0;; ++umleitungen) {
    if (halt.stop_requested()) throw HttpFehler(HttpFehlerArt::abgebrochen);

    Zustand z;
    z.antwort.url = url;
    z.halt = halt;
    if (anfrage.verbindungsfrist.count() > 0) z.verbundenBis = Uhr::now() + anfrage.verbindungsfrist;
    z.empfaenger = empfaenger;
    z.folgen = anfrage.umleitungenFolgen;
    z.grenze = empfaenger ? 0 : anfrage.hoechstgroesse;
    if (koerper) z.hochladen = *koerper;
    // Every connection of a checked request is checked, whatever proxies the environment names: only one to
    // the configured proxy itself is the user's choice. An address of this computer, however written, is
    // reached directly.
    const bool lauscherPruefen = anfrage.nurEigeneLauscher;
    const bool diesesRechners = lauscherPruefen && istDiesesRechnersLiteral(hostFuerCurl(url));
    std::string proxy;
    if (lauscherPruefen && !diesesRechners) {
      proxy = proxyAusUmgebung(schema);
      if (!proxy.empty()) z.proxy = proxyort(proxy);
    }

    curl_slist* roh = curl_slist_append(nullptr, "Expect:");  // no 100-continue round trip
    std::unique_ptr<curl_slist, ListenLoescher> liste(roh);
    for (const auto& [name, wert] : kopfzeilen) {
      // "Name;" is how libcurl sends a field with an empty value.
      std::string feld = wert.empty() ? name + ";" : name + ": " + wert;
      if (auto* neu = curl_slist_append(liste.get(), feld.c_str())) {
        liste.release();
        liste.reset(neu);
      }
    }

    curl_easy_reset(easy);
    curl::setze(easy, CURLOPT_URL, url.c_str());
    curl::setze(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl::setze(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl::setze(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl::setze(easy, CURLOPT_NOSIGNAL, 1L);
    // A transfer given up during its name lookup (its stop, a deadline) is left to its lookup thread instead
    // of waiting for it: libcurl joins that thread otherwise, for as long as the system's resolver takes
    // (curl/curl#8515), holding the caller there, a window closing a player among them. This option of
    // libcurl 7.87.0 (curl/curl#9147) makes it cancel the lookup instead; the lookup counts against the
    // connection's time (CURLOPT_CONNECTTIMEOUT_MS) either way.
    curl::setze(easy, CURLOPT_QUICK_EXIT, 1L);
    curl::setze(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl::setze(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl::setze(easy, CURLOPT_NOPROXY, diesesRechners ? "*" : keinProxy.c_str());
    // The proxy the check knows of is the one curl takes: curl reads no variable of its own then.
    if (lauscherPruefen) curl::setze(easy, CURLOPT_PROXY, proxy.c_str());
    if (innen_->teilung) curl::setze(easy, CURLOPT_SHARE, innen_->teilung);
    curl::setze(easy, CURLOPT_HEADERFUNCTION, kopfRueckruf);
    curl::setze(easy, CURLOPT_HEADERDATA, &z);
    curl::setze(easy, CURLOPT_WRITEFUNCTION, schreibRueckruf);
    curl::setze(easy, CURLOPT_WRITEDATA, &z);
    curl::setze(easy, CURLOPT_HTTPHEADER, liste.get());
    if (anfrage.verbindungsfrist.count() > 0)
      curl::setze(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(anfrage.verbindungsfrist.count()));
    // A HEAD answer declares the size of what it does not send; libcurl would hold that against the cap.
    if (z.grenze > 0 && methode != "HEAD")
      curl::setze(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(z.grenze));
    if (lauscherPruefen) {
      curl::setze(easy, CURLOPT_OPENSOCKETFUNCTION, oeffneSocket);
      curl::setze(easy, CURLOPT_OPENSOCKETDATA, &z);
      curl::setze(easy, CURLOPT_PREREQFUNCTION, pruefeVerbindung);
      curl::setze(easy, CURLOPT_PREREQDATA, &z);
    }
    if (anfrage.eigeneVerbindung) {
      curl::setze(easy, CURLOPT_FRESH_CONNECT, 1L);
      curl::setze(easy, CURLOPT_FORBID_REUSE, 1L);
    }

    const bool mitKoerper = koerper || methode == "POST" || methode == "PUT" || methode == "PATCH";
    if (mitKoerper) {
      // The upload path sends exactly the bytes with a Content-Length and adds no Content-Type.
      curl::setze(easy, CURLOPT_UPLOAD, 1L);
      curl::setze(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(z.hochladen.size()));
      curl::setze(easy, CURLOPT_READFUNCTION, leseRueckruf);
      curl::setze(easy, CURLOPT_READDATA, &z);
      if (methode != "PUT") curl::setze(easy, CURLOPT_CUSTOMREQUEST, methode.c_str());
    } else if (methode == "GET") {
      curl::setze(easy, CURLOPT_HTTPGET, 1L);
    } else if (methode == "HEAD") {
      curl::setze(easy, CURLOPT_NOBODY, 1L);
    } else {
      curl::setze(easy, CURLOPT_CUSTOMREQUEST, methode.c_str());
    }

    if (curl_multi_add_handle(multi, easy) != CURLM_OK) throw HttpFehler(HttpFehlerArt::uebertragung);
    struct Abhaengen {
      CURLM* multi;
      CURL* easy;
      ~Abhaengen() { curl_multi_remove_handle(multi, easy); }
    } abhaengen{multi, easy};
    std::stop_callback wecker(halt, [multi] { curl_multi_wakeup(multi); });

    z.aktiv = Uhr::now();
    CURLcode ergebnis = CURLE_OK;
    for (;;) {
      if (halt.stop_requested()) throw HttpFehler(HttpFehlerArt::abgebrochen);
      int laufend = 0;
      if (curl_multi_perform(multi, &laufend) != CURLM_OK) throw HttpFehler(HttpFehlerArt::uebertragung);
      if (laufend == 0) {
        int rest = 0;
        CURLMsg* nachricht = curl_multi_info_read(multi, &rest);
        ergebnis = (nachricht && nachricht->msg == CURLMSG_DONE) ? nachricht->data.result : CURLE_OK;
        break;
      }
      auto jetzt = Uhr::now();
      auto warte = std::chrono::milliseconds(1000);
      if (anfrage.leerlauffrist.count() > 0) {
        auto frist = z.aktiv + anfrage.leerlauffrist;
        if (jetzt >= frist) throw HttpFehler(HttpFehlerArt::zeitueberschreitung);
        warte = std::min(warte, std::chrono::ceil<std::chrono::milliseconds>(frist - jetzt));
      }
      if (ende) {
        if (jetzt >= *ende) throw HttpFehler(HttpFehlerArt::zeitueberschreitung);
        warte = std::min(warte, std::chrono::ceil<std::chrono::milliseconds>(*ende - jetzt));
      }
      if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<long long>(1, warte.count())),
                          nullptr) != CURLM_OK)
        throw HttpFehler(HttpFehlerArt::uebertragung);
    }

    if (ergebnis != CURLE_OK && (z.fremderLauscher || z.lauscherUnbestimmt)) ausleihe.verwerfen = true;
    if (z.ausnahme) std::rethrow_exception(z.ausnahme);
    if (z.empfaengerStopp) {
      z.antwort.vorzeitigBeendet = true;
      return std::move(z.antwort);
    }
    if (z.zuGross) throw HttpFehler(HttpFehlerArt::zuGross);
    if (halt.stop_requested()) throw HttpFehler(HttpFehlerArt::abgebrochen);
    // Refused before connecting (no socket) or after (the check before the request).
    if (ergebnis == CURLE_COULDNT_CONNECT || ergebnis == CURLE_ABORTED_BY_CALLBACK) {
      if (z.fremderLauscher) throw HttpFehler(HttpFehlerArt::fremderLauscher, z.fremderPort);
      if (z.lauscherUnbestimmt) throw HttpFehler(HttpFehlerArt::keineVerbindung);
    }
    if (ergebnis != CURLE_OK) throw HttpFehler(fehlerart(ergebnis));

    if (z.antwort.status == 0) {
      long code = 0;
      curl::frage(easy, CURLINFO_RESPONSE_CODE, &code);
      z.antwort.status = static_cast<int>(code);
    }

    char* ziel = nullptr;
    if (!z.verwerfen || curl::frage(easy, CURLINFO_REDIRECT_URL, &ziel) != CURLE_OK || !ziel) {
      z.antwort.koerper = z.eingang.uebergib();
      return std::move(z.antwort);
    }

    if (umleitungen >= hoechstensUmleitungen) throw HttpFehler(HttpFehlerArt::zuVieleUmleitungen);
    std::string naechste = ziel;
    Herkunft neu = pruefeUrl(naechste);
    if (!(neu == ursprung)) {
      // Credentials belong to the origin they were given for.
      std::erase_if(kopfzeilen, [](const auto& feld) {
        return gleichOhneFall(feld.first, "Authorization") || gleichOhneFall(feld.first, "Cookie");
      });
    }
    const int status = z.antwort.status;
    if (status == 303 ? methode != "HEAD" : ((status == 301 || status == 302) && methode == "POST")) {
      // As browsers do: the new request is a GET without the body.
      methode = "GET";
      koerper.reset();
      std::erase_if(kopfzeilen, [](const auto& feld) {
        return gleichOhneFall(feld.first, "Content-Type") || gleichOhneFall(feld.first, "Content-Length");
      });
    }
    url = std::move(naechste);
    schema = std::move(neu.schema);
  }
}

}  // namespace mavo::plattform
