// The stand-in library service's HTTP side: cpp-httplib routing on the raw path, scripted answers and the
// request log.
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/Bibliotheksdienst/Bestand.hpp"
#include "support/Serverfaden.hpp"

namespace mavo::test {

namespace {

using namespace std::chrono_literals;
using model::Json;

int hexwert(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string dekodiert(std::string_view s) {
  std::string aus;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexwert(s[i + 1]) >= 0 && hexwert(s[i + 2]) >= 0) {
      aus += static_cast<char>(hexwert(s[i + 1]) * 16 + hexwert(s[i + 2]));
      i += 2;
    } else {
      aus += s[i];
    }
  }
  return aus;
}

// Segments after the leading "/", each decoded on its own so that an encoded "/" stays inside its segment.
std::vector<std::string> segmente(std::string_view pfad) {
  std::vector<std::string> aus;
  if (!pfad.empty() && pfad.front() == '/') pfad.remove_prefix(1);
  if (pfad.empty()) return aus;
  std::size_t anfang = 0;
  while (true) {
    auto ende = pfad.find('/', anfang);
    aus.push_back(dekodiert(pfad.substr(anfang, ende == std::string_view::npos ? ende : ende - anfang)));
    if (ende == std::string_view::npos) break;
    anfang = ende + 1;
  }
  return aus;
}

Abfrage abfrage(std::string_view query) {
  Abfrage aus;
  std::size_t anfang = 0;
  while (anfang < query.size()) {
    auto ende = query.find('&', anfang);
    if (ende == std::string_view::npos) ende = query.size();
    auto paar = query.substr(anfang, ende - anfang);
    auto gleich = paar.find('=');
    if (!paar.empty())
      aus.emplace(dekodiert(paar.substr(0, gleich)),
                  gleich == std::string_view::npos ? std::string() : dekodiert(paar.substr(gleich + 1)));
    anfang = ende + 1;
  }
  return aus;
}

// A rule with a query part applies only to requests whose raw query contains it.
bool abfragePasst(const Skriptregel& regel, std::string_view query) {
  return regel.abfrage.empty() || query.find(regel.abfrage) != std::string_view::npos;
}

// The socket of the connection a request came on, found by its two ends; httplib does not hand it out.
int sockelVon(const httplib::Request& req) {
  for (int fd = 3; fd < 65536; ++fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      if (errno == EBADF && fd > 4096) break;
      continue;
    }
    if (!S_ISSOCK(st.st_mode)) continue;
    sockaddr_storage lokal{}, gegen{};
    socklen_t ll = sizeof lokal, gl = sizeof gegen;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&lokal), &ll) != 0) continue;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&gegen), &gl) != 0) continue;
    auto port = [](const sockaddr_storage& a) {
      return a.ss_family == AF_INET    ? ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port)
             : a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port)
                                       : 0;
    };
    if (port(lokal) == req.local_port && port(gegen) == req.remote_port) return fd;
  }
  return -1;
}

// The byte at `stelle` of a flood body of `laenge` bytes: "[" then "[]," repeated, a last "[]", blanks to
// fill, and "]".
char flutzeichen(std::int64_t stelle, std::int64_t laenge) {
  if (stelle == 0) return '[';
  if (stelle == laenge - 1) return ']';
  const std::int64_t paare = (laenge - 4) / 3;  // "[]," before the last "[]"
  const std::int64_t q = stelle - 1;
  if (q < 3 * paare) return "[],"[q % 3];
  if (q - 3 * paare < 2) return "[]"[q - 3 * paare];
  return ' ';
}

}  // namespace

Skriptregel Skriptregel::ausJson(const Json& j) {
  Skriptregel r;
  r.methode = j.value("methode", std::string());
  r.pfad = j.value("pfad", std::string());
  r.abfrage = j.value("abfrage", std::string());
  r.verzoegerung = std::chrono::milliseconds(j.value("verzoegerung", std::int64_t{0}));
  if (j.contains("status")) r.status = j.at("status").get<int>();
  r.koerper = j.value("koerper", std::string());
  r.flut = j.value("flut", std::int64_t{0});
  r.flutMitLaenge = j.value("flutMitLaenge", false);
  r.datei = j.value("datei", std::string());
  r.haengen = j.value("haengen", false);
  r.schliessen = j.value("schliessen", false);
  if (j.contains("roh")) r.roh = j.at("roh").get<std::string>();
  r.mal = j.value("mal", -1);
  return r;
}

struct Bibliotheksdienst::Innen {
  Dienstvorgaben vorgaben;
  model::LibraryID id;
  Bestand bestand;
  httplib::Server server;
  std::thread faden;
  int port = 0;
  std::atomic<bool> beenden{false};

  mutable std::mutex sperre;
  std::vector<Skriptregel> regeln;
  std::vector<Json> protokoll;
  std::int64_t nr = 0;
  std::ofstream datei;
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  Innen(Dienstvorgaben v, model::LibraryID i)
      : vorgaben(std::move(v)), id(i), bestand(i, vorgaben.name, vorgaben.anzahl) {
    if (vorgaben.seitengrenze) bestand.begrenzeSeiten(*vorgaben.seitengrenze);
  }

  void schreibe(const httplib::Request& req, std::string_view pfad, std::string_view query) {
    Json e = Json::object();
    Json kopf = Json::object();
    for (const auto& [name, wert] : req.headers)
      // httplib adds the connection's ends as fields of its own; they were not sent.
      if (name != "LOCAL_ADDR" && name != "LOCAL_PORT" && name != "REMOTE_ADDR" && name != "REMOTE_PORT")
        kopf[name] = wert;
    std::lock_guard lock(sperre);
    e["nr"] = ++nr;
    e["zeit"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    e["methode"] = req.method;
    e["ziel"] = req.target;
    e["pfad"] = pfad;
    e["query"] = query;
    e["kopfzeilen"] = kopf;
    e["koerper"] = req.body;
    e["lokal"] = req.local_addr + ":" + std::to_string(req.local_port);
    if (datei.is_open()) {
      datei << e.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
      datei.flush();
    }
    protokoll.push_back(std::move(e));
  }

  std::optional<Skriptregel> regelFuer(const std::string& methode, std::string_view pfad,
                                       std::string_view query) {
    std::lock_guard lock(sperre);
    for (auto& r : regeln) {
      if (r.mal == 0) continue;
      if (!r.methode.empty() && r.methode != methode) continue;
      const bool passt =
          !r.pfad.empty() && r.pfad.back() == '*'
              ? pfad.substr(0, r.pfad.size() - 1) == std::string_view(r.pfad).substr(0, r.pfad.size() - 1)
              : pfad == r.pfad;
      if (!passt || !abfragePasst(r, query)) continue;
      if (r.mal > 0) --r.mal;
      return r;
    }
    return std::nullopt;
  }

  // Waits in small steps so a stopping service is never held up.
  bool warte(std::chrono::milliseconds dauer) {
    for (auto bis = std::chrono::steady_clock::now() + dauer; std::chrono::steady_clock::now() < bis;) {
      if (beenden) return false;
      std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(5ms, dauer));
    }
    return !beenden;
  }

  // The film file for a visible item; the library answers the byte ranges asked for.
  void streame(const std::string& id, httplib::Response& res) {
    if (!bestand.hat(id)) {
      res.status = 404;
      res.set_content("nicht gefunden", "text/plain; charset=utf-8");
      return;
    }
    sendeDatei(vorgaben.film, "video/mp4", res);
  }

  // A file's bytes with their length, read as they are sent; 404 when there is none.
  void sendeDatei(const std::filesystem::path& pfad, const char* typ, httplib::Response& res) {
    std::error_code fehler;
    const auto groesse = pfad.empty() ? 0 : std::filesystem::file_size(pfad, fehler);
    if (pfad.empty() || fehler) {
      res.status = 404;
      res.set_content("nicht gefunden", "text/plain; charset=utf-8");
      return;
    }
    auto datei = std::make_shared<std::ifstream>(pfad, std::ios::binary);
    res.set_content_provider(static_cast<std::size_t>(groesse), typ,
                             [this, datei](std::size_t von, std::size_t laenge, httplib::DataSink& senke) {
                               std::vector<char> puffer(std::min<std::size_t>(laenge, 64 * 1024));
                               datei->clear();
                               datei->seekg(static_cast<std::streamoff>(von));
                               datei->read(puffer.data(), static_cast<std::streamsize>(puffer.size()));
                               const auto n = static_cast<std::size_t>(datei->gcount());
                               return n > 0 && !beenden && senke.write(puffer.data(), n);
                             });
  }

  // A flood body in pieces of 64 KiB, made as they are sent; the client may hang up at any point.
  void flute(std::int64_t laenge, bool mitLaenge, httplib::Response& res) {
    laenge = std::max<std::int64_t>(laenge, 4);
    auto stueck = [this, laenge](std::size_t von, httplib::DataSink& senke) {
      const auto anfang = static_cast<std::int64_t>(von);
      if (anfang >= laenge) return false;
      std::string puffer(static_cast<std::size_t>(std::min<std::int64_t>(laenge - anfang, 65536)), ' ');
      for (std::size_t i = 0; i < puffer.size(); ++i)
        puffer[i] = flutzeichen(anfang + static_cast<std::int64_t>(i), laenge);
      return !beenden && senke.write(puffer.data(), puffer.size());
    };
    if (mitLaenge) {
      res.set_content_provider(
          static_cast<std::size_t>(laenge), "application/json",
          [stueck](std::size_t von, std::size_t, httplib::DataSink& senke) { return stueck(von, senke); });
    } else {
      res.set_chunked_content_provider("application/json",
                                       [stueck, laenge](std::size_t von, httplib::DataSink& senke) {
                                         if (static_cast<std::int64_t>(von) >= laenge) {
                                           senke.done();
                                           return true;
                                         }
                                         return stueck(von, senke);
                                       });
    }
  }

  static std::pair<std::string_view, std::string_view> pfadUndQuery(const httplib::Request& req) {
    std::string_view ziel = req.target;
    auto frage = ziel.find('?');
    return {ziel.substr(0, frage),
            frage == std::string_view::npos ? std::string_view() : ziel.substr(frage + 1)};
  }

  // A method no handler takes (PROPFIND, ...) is refused by the server library before any handler runs;
  // whoever sent it still reached the stand-in, so it is logged as well.
  void schreibeAbgewiesene(const httplib::Request& req) {
    static const std::set<std::string> bedient{"GET", "HEAD", "POST", "DELETE", "PUT", "PATCH", "OPTIONS"};
    if (bedient.contains(req.method)) return;
    const auto [pfad, query] = pfadUndQuery(req);
    schreibe(req, pfad, query);
  }

  void bearbeite(const httplib::Request& req, httplib::Response& res) {
    const auto [pfad, query] = pfadUndQuery(req);
    schreibe(req, pfad, query);
    if (vorgaben.vorAnfrage) vorgaben.vorAnfrage(req.method, pfad);

    if (auto r = regelFuer(req.method, pfad, query)) {
      if (r->verzoegerung.count() > 0 && !warte(r->verzoegerung)) return;
      if (r->haengen) {
        while (warte(50ms)) {
        }
        return;
      }
      if (r->schliessen || r->roh) {
        if (int fd = sockelVon(req); fd >= 0) {
          if (r->roh) ::send(fd, r->roh->data(), r->roh->size(), MSG_NOSIGNAL);
          ::shutdown(fd, SHUT_RDWR);
        }
        return;
      }
      if (r->flut > 0) {
        res.status = r->status.value_or(200);
        flute(r->flut, r->flutMitLaenge, res);
        return;
      }
      if (!r->datei.empty()) {
        sendeDatei(r->datei, "application/octet-stream", res);
        if (r->status) res.status = *r->status;
        return;
      }
      if (r->status) {
        res.status = *r->status;
        res.set_content(r->koerper, "text/plain; charset=utf-8");
        return;
      }
    }
    const auto teile = segmente(pfad);
    if (teile.size() == 2 && teile[0] == "stream" && (req.method == "GET" || req.method == "HEAD")) {
      streame(teile[1], res);
      return;
    }
    auto antwort = bestand.beantworte(req.method, teile, abfrage(query), req.body);
    res.status = antwort.status;
    if (antwort.status != 204) res.set_content(antwort.koerper, antwort.typ);
  }
};

Bibliotheksdienst::Bibliotheksdienst(Dienstvorgaben vorgaben) {
  auto id = vorgaben.libraryID.value_or(standardID());
  innen_ = std::make_unique<Innen>(std::move(vorgaben), id);
  auto& i = *innen_;
  i.regeln = i.vorgaben.regeln;
  if (!i.vorgaben.protokoll.empty()) {
    i.datei.open(i.vorgaben.protokoll, std::ios::app);
    if (!i.datei)
      throw std::runtime_error("Protokoll lässt sich nicht öffnen: " + i.vorgaben.protokoll.string());
  }
  // Idle keep-alive connections hold a worker each, and hanging answers too: plenty of workers.
  i.server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  i.server.set_keep_alive_max_count(100000);
  i.server.set_payload_max_length(std::size_t{64} << 20);
  auto h = [this](const httplib::Request& req, httplib::Response& res) { innen_->bearbeite(req, res); };
  i.server.Get(".*", h);
  i.server.Post(".*", h);
  i.server.Delete(".*", h);
  i.server.Put(".*", h);
  i.server.Patch(".*", h);
  i.server.Options(".*", h);
  i.server.set_logger(
      [this](const httplib::Request& req, const httplib::Response&) { innen_->schreibeAbgewiesene(req); });
  // A paused player stops reading for a while; that is no reason to drop it.
  i.server.set_write_timeout(std::chrono::minutes(10));
  if (i.vorgaben.port == 0) {
    i.port = i.server.bind_to_any_port(i.vorgaben.host);
  } else {
    i.port = i.server.bind_to_port(i.vorgaben.host, i.vorgaben.port) ? i.vorgaben.port : -1;
  }
  if (i.port <= 0) throw std::runtime_error("Der Ersatzdienst kann nicht an " + i.vorgaben.host + " binden.");
  i.faden = starteServer(i.server);
}

Bibliotheksdienst::~Bibliotheksdienst() {
  innen_->beenden = true;
  innen_->server.stop();
  if (innen_->faden.joinable()) innen_->faden.join();
}

model::LibraryID Bibliotheksdienst::standardID() {
  return *model::LibraryID::ausText("5A0B6C1E-3F2D-4E8A-9B7C-1D2E3F4A5B6C");
}

const std::string& Bibliotheksdienst::host() const {
  return innen_->vorgaben.host;
}
int Bibliotheksdienst::port() const {
  return innen_->port;
}
model::LibraryID Bibliotheksdienst::libraryID() const {
  return innen_->id;
}

model::ServerAddress Bibliotheksdienst::adresse(model::ServerAddress::Origin origin) const {
  return model::ServerAddress{host(), port(), origin, std::nullopt, std::nullopt};
}

std::string Bibliotheksdienst::basis() const {
  return *adresse().baseURL();
}

void Bibliotheksdienst::skripte(Skriptregel regel) {
  std::lock_guard lock(innen_->sperre);
  innen_->regeln.push_back(std::move(regel));
}

void Bibliotheksdienst::vergissSkripte() {
  std::lock_guard lock(innen_->sperre);
  innen_->regeln.clear();
}

std::vector<model::Json> Bibliotheksdienst::anfragen() const {
  std::lock_guard lock(innen_->sperre);
  return innen_->protokoll;
}

std::vector<model::Json> Bibliotheksdienst::anfragen(std::string_view pfadAnfang) const {
  std::vector<model::Json> aus;
  for (auto& e : anfragen())
    if (e["pfad"].get<std::string>().rfind(pfadAnfang, 0) == 0) aus.push_back(std::move(e));
  return aus;
}

void Bibliotheksdienst::leereProtokoll() {
  std::lock_guard lock(innen_->sperre);
  innen_->protokoll.clear();
}

std::vector<model::MediaItem> Bibliotheksdienst::items() const {
  return innen_->bestand.items();
}

}  // namespace mavo::test
