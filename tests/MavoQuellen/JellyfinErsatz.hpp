// A stand-in media server on 127.0.0.1 that speaks the part of the Jellyfin API the source uses: login by
// name, the item listing and the static stream with byte ranges. It logs every request with its headers.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mavo::quellen::test {

struct JellyfinAnfrage {
  std::string methode;
  std::string ziel;  // path and query exactly as sent
  std::string pfad;  // the decoded path
  httplib::Headers kopf;

  std::string kopfzeile(const std::string& name) const {
    auto it = kopf.find(name);
    return it == kopf.end() ? std::string("<fehlt>") : it->second;
  }
  bool hatKopfzeile(const std::string& name) const { return kopf.find(name) != kopf.end(); }
  // The query as sent, without the leading "?".
  std::string abfrage() const {
    auto f = ziel.find('?');
    return f == std::string::npos ? std::string() : ziel.substr(f + 1);
  }
};

class JellyfinErsatz {
 public:
  // The account the login accepts and what it hands out.
  std::string benutzer = "anna";
  std::string kennwort = "geheim";
  std::string token = "tok-0815";
  std::string benutzerID = "nutzer-1";

  // Answers that replace the normal ones (status, body), for the failure paths.
  std::optional<std::pair<int, std::string>> anmeldeAntwort;
  std::optional<std::pair<int, std::string>> listenAntwort;
  // The listing body: {"Items": [...]}.
  nlohmann::json titel = nlohmann::json::array();
  // Stream contents by item id.
  std::map<std::string, std::string> dateien;
  // The stream answers 200 with the whole file, whatever Range asks for.
  std::atomic<bool> bereichIgnorieren{false};
  // Login and stream answer with a redirect to this address (the same path and query appended); the login
  // with 307, which keeps method and body.
  std::string anmeldeUmleitung;
  std::string streamUmleitung;

  JellyfinErsatz() {
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard lock(m_);
      protokoll_.push_back({req.method, req.target, req.path, req.headers});
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.Post("/Users/AuthenticateByName", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m_);
      if (!anmeldeUmleitung.empty()) {
        res.status = 307;
        res.set_header("Location", anmeldeUmleitung + req.target);
        return;
      }
      anmeldeKoerper_.push_back(req.body);
      if (anmeldeAntwort) return antworte(res, *anmeldeAntwort);
      auto j = nlohmann::json::parse(req.body, nullptr, false);
      const bool passt = j.is_object() && j.value("Username", std::string("\x01")) == benutzer &&
                         j.value("Pw", std::string("\x01")) == kennwort;
      if (!passt) return antworte(res, {401, "Error processing request."});
      nlohmann::json a{
          {"User", {{"Name", benutzer}, {"Id", benutzerID}}}, {"AccessToken", token}, {"ServerId", "ersatz"}};
      antworte(res, {200, a.dump()});
    });
    server_.Get(R"(/Users/(.+)/Items)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m_);
      if (listenAntwort) return antworte(res, *listenAntwort);
      if (!angemeldet(req) || req.matches[1].str() != benutzerID) return antworte(res, {401, ""});
      antworte(res, {200, nlohmann::json{{"Items", titel}, {"TotalRecordCount", titel.size()}}.dump()});
    });
    server_.Get(R"(/Videos/(.+)/stream)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m_);
      if (!streamUmleitung.empty()) {
        res.status = 302;
        res.set_header("Location", streamUmleitung + req.target);
        return;
      }
      if (!angemeldet(req)) return antworte(res, {401, ""});
      auto it = dateien.find(req.matches[1].str());
      if (it == dateien.end()) return antworte(res, {404, ""});
      const std::string inhalt = it->second;
      if (bereichIgnorieren) {
        // Chunked, so that the server library does not cut the range itself.
        res.status = 200;
        res.set_chunked_content_provider("video/x-matroska", [inhalt](std::size_t, httplib::DataSink& sink) {
          sink.write(inhalt.data(), inhalt.size());
          sink.done();
          return true;
        });
        return;
      }
      // The server library answers a Range request with 206 and the slice.
      res.set_content(inhalt, "video/x-matroska");
    });
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    faden_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~JellyfinErsatz() {
    server_.stop();
    faden_.join();
  }
  JellyfinErsatz(const JellyfinErsatz&) = delete;
  JellyfinErsatz& operator=(const JellyfinErsatz&) = delete;

  std::string basis() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  std::vector<JellyfinAnfrage> protokoll() const {
    std::lock_guard lock(m_);
    return protokoll_;
  }
  // The bodies of the login requests (the log above is written before a body is read).
  std::vector<std::string> anmeldeKoerper() const {
    std::lock_guard lock(m_);
    return anmeldeKoerper_;
  }
  // Changes the settings above while requests may arrive.
  template <class F>
  void aendere(F f) {
    std::lock_guard lock(m_);
    f(*this);
  }

 private:
  // The token travels as a parameter of the Authorization field.
  bool angemeldet(const httplib::Request& req) const {
    auto it = req.headers.find("Authorization");
    return it != req.headers.end() && it->second.find("Token=\"" + token + "\"") != std::string::npos;
  }
  static void antworte(httplib::Response& res, const std::pair<int, std::string>& a) {
    res.status = a.first;
    res.set_content(a.second, "application/json");
  }

  httplib::Server server_;
  mutable std::mutex m_;
  std::vector<JellyfinAnfrage> protokoll_;
  std::vector<std::string> anmeldeKoerper_;
  int port_ = 0;
  std::thread faden_;
};

}  // namespace mavo::quellen::test
