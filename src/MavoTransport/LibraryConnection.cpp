// Probing a library's addresses in parallel, and sending requests with the retry rules.
#include "MavoTransport/LibraryConnection.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>

#include "MavoModel/Json.hpp"
#include "MavoModel/Zahlen.hpp"
#include "MavoPlattform/Prozentkodierung.hpp"
#include "MavoPlattform/Zeichenkette.hpp"

namespace mavo::transport {

namespace {

using plattform::HttpAnfrage;
using plattform::HttpFehler;
using plattform::HttpFehlerArt;

std::chrono::milliseconds frist(double sekunden) {
  // Zero would mean "no limit" to the HTTP client; a limit is always wanted here.
  auto ms = model::ganzzahlBegrenzt<std::int64_t>(sekunden * 1000.0, 1);
  return std::chrono::milliseconds(std::max<std::int64_t>(ms, 1));
}

// Keeps what may stand in a URL path (pchar and "/") and existing %XX triples; encodes every other byte.
std::string alsUrlPfad(std::string_view pfad) {
  static constexpr char hex[] = "0123456789ABCDEF";
  static constexpr std::string_view erlaubt = "-._~!$&'()*+,;=:@/";
  std::string aus;
  aus.reserve(pfad.size());
  for (std::size_t i = 0; i < pfad.size(); ++i) {
    const char c = pfad[i];
    const auto b = static_cast<unsigned char>(c);
    const bool frei = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                      erlaubt.find(c) != std::string_view::npos;
    if (frei || (c == '%' && i + 2 < pfad.size() && plattform::istHexZiffer(pfad[i + 1]) &&
                 plattform::istHexZiffer(pfad[i + 2]))) {
      aus += c;
    } else {
      aus += '%';
      aus += hex[b >> 4];
      aus += hex[b & 0x0F];
    }
  }
  return aus;
}

std::string_view ohneRandStriche(std::string_view pfad) {
  while (!pfad.empty() && pfad.front() == '/') pfad.remove_prefix(1);
  while (!pfad.empty() && pfad.back() == '/') pfad.remove_suffix(1);
  return pfad;
}

std::string gross(std::string_view text) {
  std::string aus(text);
  for (auto& c : aus)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return aus;
}

// One probe: the address when it answers 200 with the announcement of the expected library.
bool probiere(const model::ServerAddress& adresse, const model::LibraryID& erwartet,
              std::chrono::milliseconds zeit, plattform::HttpClient& http, std::stop_token halt) {
  auto basis = adresse.baseURL();
  if (!basis) return false;
  HttpAnfrage anfrage;
  anfrage.methode = "GET";
  anfrage.url = *basis + "/api/hello";
  anfrage.verbindungsfrist = zeit;
  anfrage.leerlauffrist = zeit;
  anfrage.gesamtfrist = zeit;
  anfrage.umleitungenFolgen = false;
  anfrage.eigeneVerbindung = true;
  anfrage.nurEigeneLauscher = true;
  anfrage.hoechstgroesse = LibraryConnection::halloGrenze;
  try {
    auto antwort = http.sende(anfrage, halt);
    if (antwort.status != 200) return false;
    auto ansage = model::ausJsonText<model::ServiceAnnouncement>(antwort.koerper);
    return ansage.libraryID == erwartet;
  } catch (const std::exception&) {
    // Time-outs, refusals, undecodable answers: all count as no answer.
    return false;
  }
}

// Probes the candidates in order, a bounded number at once, each within what is left of `zeit`; the first
// valid answer cancels the others. Returns after every probe ended, at the latest when `zeit` has passed.
std::optional<model::ServerAddress> probiereAlle(const std::vector<model::ServerAddress>& kandidaten,
                                                 const model::LibraryID& erwartet,
                                                 std::chrono::milliseconds zeit, plattform::HttpClient& http,
                                                 std::stop_token halt) {
  using Uhr = std::chrono::steady_clock;
  const auto ende = Uhr::now() + zeit;
  std::stop_source schluss;
  std::stop_callback weitergabe(halt, [&schluss] { schluss.request_stop(); });
  std::atomic<std::size_t> naechster{0};
  std::mutex sperre;
  std::optional<std::size_t> sieger;
  {
    std::vector<std::jthread> proben;
    const auto anzahl = std::min(kandidaten.size(), LibraryConnection::hoechstensProben);
    proben.reserve(anzahl);
    for (std::size_t n = 0; n < anzahl; ++n) {
      proben.emplace_back([&] {
        for (;;) {
          const auto i = naechster++;
          const auto rest = std::chrono::ceil<std::chrono::milliseconds>(ende - Uhr::now());
          if (i >= kandidaten.size() || schluss.stop_requested() || rest.count() <= 0) return;
          if (!probiere(kandidaten[i], erwartet, rest, http, schluss.get_token())) continue;
          std::lock_guard lock(sperre);
          if (!sieger) sieger = i;
          schluss.request_stop();
          return;
        }
      });
    }
  }
  if (!sieger) return std::nullopt;
  return kandidaten[*sieger];
}

}  // namespace

std::string pfadsegment(std::string_view wert) {
  auto aus = plattform::prozentkodiert(wert);
  // "." stays unreserved in the encoder, but a segment of only dots would be removed or climb a level.
  if (aus == ".") return "%2E";
  if (aus == "..") return "%2E%2E";
  return aus;
}

LibraryConnection::LibraryConnection(model::KnownLibrary library, TransportConfiguration configuration,
                                     std::optional<NetworkFingerprint> fingerprint,
                                     std::shared_ptr<plattform::HttpClient> session)
    : configuration_(configuration),
      fingerprint_(std::move(fingerprint)),
      session_(session ? std::move(session) : std::make_shared<plattform::HttpClient>()),
      library_(std::move(library)) {}

model::KnownLibrary LibraryConnection::library() const {
  std::lock_guard lock(sperre_);
  return library_;
}

std::optional<model::ServerAddress> LibraryConnection::activeAddress() const {
  std::lock_guard lock(sperre_);
  return activeAddress_;
}

model::ServerAddress LibraryConnection::currentAddress(std::stop_token halt) {
  if (auto a = activeAddress()) return *a;
  return resolve(std::move(halt));
}

model::ServerAddress LibraryConnection::resolve(std::stop_token halt) {
  std::optional<std::string> netz;
  if (fingerprint_) netz = fingerprint_->value;
  std::vector<model::ServerAddress> kandidaten;
  model::LibraryID erwartet;
  {
    std::lock_guard lock(sperre_);
    kandidaten = library_.addressesToTry(netz);
    erwartet = library_.id;
  }
  if (kandidaten.empty()) throw TransportError::noReachableAddress();

  // No lock is held while probing: other requests of this connection go on meanwhile.
  auto sieger = probiereAlle(kandidaten, erwartet, frist(configuration_.probeTimeout), *session_, halt);
  if (!sieger) throw TransportError::noReachableAddress();

  const auto jetzt = std::chrono::system_clock::now();
  sieger->lastSucceededAt = jetzt;
  sieger->networkFingerprint = netz;
  std::lock_guard lock(sperre_);
  library_.remember(*sieger);
  library_.lastSeenAt = jetzt;
  activeAddress_ = *sieger;
  return *sieger;
}

std::string LibraryConnection::send(std::string_view path, const Query& query, std::string_view method,
                                    const std::optional<std::string>& body, std::size_t hoechstgroesse,
                                    std::stop_token halt) {
  auto adresse = currentAddress(halt);
  auto basis = adresse.baseURL();
  if (!basis) throw TransportError::noReachableAddress();

  HttpAnfrage anfrage;
  anfrage.methode = std::string(method);
  anfrage.url = *basis + "/" + alsUrlPfad(ohneRandStriche(path));
  if (!query.empty()) {
    char trenner = '?';
    for (const auto& [name, wert] : query) {
      anfrage.url += trenner;
      anfrage.url += plattform::prozentkodiert(name) + "=" + plattform::prozentkodiert(wert);
      trenner = '&';
    }
  }
  const auto zeit = frist(configuration_.requestTimeout);
  anfrage.verbindungsfrist = zeit;
  anfrage.leerlauffrist = zeit;
  // Requests stay at the validated address; a library service has no reason to send them elsewhere.
  anfrage.umleitungenFolgen = false;
  // The retry rules decide alone how often a request goes out: libcurl must not resend it on its own.
  anfrage.eigeneVerbindung = true;
  // A library on this computer is this user's service: another user's program on its port gets nothing.
  anfrage.nurEigeneLauscher = true;
  anfrage.hoechstgroesse = hoechstgroesse;
  if (body) {
    anfrage.koerper = *body;
    anfrage.setzeKopfzeile("Content-Type", "text/plain; charset=utf-8");
  }

  {
    std::unique_lock lock(plaetze_.sperre);
    if (!plaetze_.frei.wait(lock, halt, [this] { return plaetze_.anzahl > 0; }))
      throw HttpFehler(HttpFehlerArt::abgebrochen);
    --plaetze_.anzahl;
  }
  struct Rueckgabe {
    Plaetze& p;
    ~Rueckgabe() {
      {
        std::lock_guard lock(p.sperre);
        ++p.anzahl;
      }
      p.frei.notify_one();
    }
  } rueckgabe{plaetze_};

  plattform::HttpAntwort antwort;
  try {
    antwort = session_->sende(anfrage, halt);
  } catch (const HttpFehler& f) {
    if (f.art() == HttpFehlerArt::keinHttp) throw TransportError::badResponse(-1);
    throw;
  }
  if (antwort.status < 100 || antwort.status > 599) throw TransportError::badResponse(-1);
  if (antwort.status < 200 || antwort.status > 299) throw TransportError::badResponse(antwort.status);
  return std::move(antwort.koerper);
}

std::string LibraryConnection::perform(std::string_view path, const Query& query, std::string_view method,
                                       const std::optional<std::string>& body,
                                       std::optional<bool> wiederholbar, std::stop_token halt,
                                       std::size_t hoechstgroesse) {
  try {
    return send(path, query, method, body, hoechstgroesse, halt);
  } catch (const TransportError&) {
    throw;
  } catch (const HttpFehler& f) {
    if (f.art() == HttpFehlerArt::abgebrochen) throw TransportError::cancelled();
    // The same answer would come again.
    if (f.art() == HttpFehlerArt::zuGross) throw;
    const auto m = gross(method);
    const bool darf = wiederholbar.value_or(m == "GET" || m == "HEAD" || m == "OPTIONS");
    if (!darf) throw;
  }
  {
    std::lock_guard lock(sperre_);
    activeAddress_.reset();
  }
  resolve(halt);
  // The second attempt's errors pass unchanged, a cancelled load included; there is no third.
  return send(path, query, method, body, hoechstgroesse, halt);
}

void LibraryConnection::learn(const model::ServerAddress& address) {
  std::lock_guard lock(sperre_);
  library_.remember(address);
}

model::KnownLibrary LibraryConnection::snapshot() const {
  std::lock_guard lock(sperre_);
  return library_;
}

}  // namespace mavo::transport
