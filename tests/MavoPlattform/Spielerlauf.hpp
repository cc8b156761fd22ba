// Shared by the player's tests: a headless player on a queue the test drains, and a library that answers as
// the test says.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <mpv/client.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/MpvSpieler.hpp"
#include "support/Hilfen.hpp"
#include "support/Serverfaden.hpp"
#include "support/Warten.hpp"

namespace mavo::plattform {

using namespace std::chrono_literals;

// A headless player on a queue drained by the test, with every event recorded.
struct Lauf {
  using Ereignis = Spieler::Ereignis;
  // `huelle` may wrap the queue's executor; `weitere` are mpv options after speed 8.
  explicit Lauf(const std::function<Ausfuehrer(Warteschlange&)>& huelle = nullptr,
                std::vector<std::pair<std::string, std::string>> weitere = {}) {
    weitere.insert(weitere.begin(), {"speed", "8"});
    spieler = std::make_unique<MpvSpieler>(huelle ? huelle(schlange) : schlange.ausfuehrer(),
                                           MpvSpieler::Optionen{"null", "null", std::move(weitere)});
    for (auto e : {Ereignis::bereit, Ereignis::fehlgeschlagen, Ereignis::stockt, Ereignis::zuEnde,
                   Ereignis::untertitelFehlt})
      beobachtungen.push_back(spieler->beobachte(e, [this, e] { ereignisse.push_back(e); }));
  }
  std::size_t anzahl(Ereignis e) const { return std::count(ereignisse.begin(), ereignisse.end(), e); }
  bool bis(const std::function<bool()>& bedingung, std::chrono::milliseconds frist = test::geduld) {
    return schlange.laufeBis(bedingung, frist);
  }
  bool bisEreignis(Ereignis e) {
    return bis([&] { return anzahl(e) > 0; });
  }
  std::string eigenschaft(const char* name) const {
    char* wert = mpv_get_property_string(spieler->handle(), name);
    std::string r = wert ? wert : "<keine>";
    mpv_free(wert);
    return r;
  }

  Warteschlange schlange;
  std::unique_ptr<MpvSpieler> spieler;
  std::vector<Ereignis> ereignisse;
  std::vector<Beobachtung> beobachtungen;
};

// A library that answers as the test says: texts, files, a text that changes after its first answer, a body
// at one byte a second, one that stops half-way, a body of any size made while it is sent, redirects; every
// path asked is logged.
class Listendienst {
 public:
  Listendienst() {
    server_.Get(R"(/(.*))",
                [this](const httplib::Request& req, httplib::Response& res) { antworte(req, res); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    faden_ = test::starteServer(server_);
  }
  ~Listendienst() {
    ende_ = true;
    server_.stop();
    faden_.join();
  }
  std::string url(const std::string& pfad) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + pfad;
  }
  void text(const std::string& pfad, std::string inhalt, std::string typ = "application/vnd.apple.mpegurl") {
    std::lock_guard s(m_);
    wege_[pfad] = {Art::text, std::move(inhalt), std::move(typ), 0};
  }
  void ordner(const std::string& praefix, const std::filesystem::path& o) {
    for (const auto& e : std::filesystem::directory_iterator(o))
      text(praefix + e.path().filename().string(), test::liesDatei(e.path()), "application/octet-stream");
  }
  // One byte a second, of a body `laenge` long.
  void langsam(const std::string& pfad, std::size_t laenge) {
    std::lock_guard s(m_);
    wege_[pfad] = {Art::langsam, "", "application/vnd.apple.mpegurl", laenge};
  }
  // A media playlist `laenge` bytes long, made while it is sent.
  void gross(const std::string& pfad, std::size_t laenge) {
    std::lock_guard s(m_);
    wege_[pfad] = {Art::gross, "", "application/vnd.apple.mpegurl", laenge};
  }
  void umleitung(const std::string& pfad, std::string ziel) {
    std::lock_guard s(m_);
    wege_[pfad] = {Art::umleitung, std::move(ziel), "", 0};
  }
  // `erst` for the first request, `dann` for every later one.
  void wechselnd(const std::string& pfad, std::string erst, std::string dann) {
    text(pfad, std::move(erst));
    std::lock_guard s(m_);
    danach_[pfad] = std::move(dann);
  }
  // The first `bytes` of `inhalt` (stating the whole length), then nothing until the server ends.
  void stockt(const std::string& pfad, std::string inhalt, std::size_t bytes) {
    std::lock_guard s(m_);
    wege_[pfad] = {Art::stockt, std::move(inhalt), "application/octet-stream", bytes};
  }
  std::vector<std::string> pfade() const {
    std::lock_guard s(m_);
    return pfade_;
  }

 private:
  enum class Art { text, langsam, gross, umleitung, stockt };
  struct Weg {
    Art art;
    std::string inhalt, typ;
    std::size_t laenge;
  };
  void antworte(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock s(m_);
    pfade_.push_back(req.matches[1]);
    const auto it = wege_.find(req.matches[1]);
    if (it == wege_.end()) {
      res.status = 404;
      return;
    }
    const Weg w = it->second;
    if (const auto d = danach_.find(req.matches[1]); d != danach_.end()) it->second.inhalt = d->second;
    s.unlock();
    switch (w.art) {
      case Art::text:
        res.set_content(w.inhalt, w.typ);
        break;
      case Art::umleitung:
        res.set_redirect(w.inhalt);
        break;
      case Art::langsam:
        res.set_content_provider(w.laenge, w.typ, [this](std::size_t, std::size_t, httplib::DataSink& senke) {
          for (int i = 0; i < 10 && !ende_; ++i) std::this_thread::sleep_for(100ms);
          return !ende_ && senke.write("#", 1);
        });
        break;
      case Art::stockt:
        res.set_content_provider(w.inhalt.size(), w.typ,
                                 [this, w](std::size_t von, std::size_t, httplib::DataSink& senke) {
                                   if (von < w.laenge)
                                     return senke.write(w.inhalt.data() + von, w.laenge - von);
                                   while (!ende_) std::this_thread::sleep_for(100ms);
                                   return false;
                                 });
        break;
      case Art::gross:
        res.set_content_provider(
            w.laenge, w.typ, [this](std::size_t von, std::size_t laenge, httplib::DataSink& senke) {
              static const std::string zeilen = [] {
                std::string z;
                while (z.size() < 64 * 1024) z += "#EXTINF:6.000,\nseg0.m4s\n";
                return z;
              }();
              std::string stueck = von == 0 ? "#EXTM3U\n" : "";
              stueck += zeilen.substr(0, std::min(laenge, zeilen.size()) - stueck.size());
              return !ende_ && senke.write(stueck.data(), stueck.size());
            });
        break;
    }
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread faden_;
  std::atomic<bool> ende_{false};
  mutable std::mutex m_;
  std::map<std::string, Weg> wege_;
  std::map<std::string, std::string> danach_;
  std::vector<std::string> pfade_;
};

}  // namespace mavo::plattform
