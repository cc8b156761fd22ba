// Stand-ins for TVmaze and TMDb on the providers' local test server: shows with episodes, films with details,
// and images of a chosen size, answered in the services' shapes; any request path can be held open until the
// test lets it go.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MavoErfassung/TMDbProvider.hpp"
#include "MavoErfassung/TVmazeProvider.hpp"
#include "MavoModel/Json.hpp"
#include "MavoQuellen/Erfassung.hpp"
#include "support/AnbieterTestServer.hpp"
#include "support/Warten.hpp"

namespace mavo::quellen::test {

using erfassung::test::Testserver;
using erfassung::test::Testuhr;

// Holds requests for chosen paths until released; a stopping server releases them too.
class Riegel {
 public:
  // Keeps a reference only, so the server has to outlive the latch; its stop flag is read while a
  // request is held.
  explicit Riegel(Testserver& server) : server_(server) {}

  // Has to be called before the request is sent: a path not in the set at that moment passes
  // straight through and is not noted as arrived.
  void halte(const std::string& ziel) {
    std::lock_guard l(m_);
    gehalten_.insert(ziel);
  }
  // Called by every handler first.
  void durchlass(const std::string& ziel) {
    // A unique_lock, because waiting on the condition has to give the mutex back; otherwise
    // gibFrei could never take the path out.
    std::unique_lock l(m_);
    if (!gehalten_.contains(ziel)) return;
    angekommen_.insert(ziel);
    // Wakes warteAuf. The handler then looks again every 5 ms at the latest, so it notices the
    // server's stop flag even when nobody notifies this condition.
    cv_.notify_all();
    while (gehalten_.contains(ziel) && !server_.beenden) cv_.wait_for(l, std::chrono::milliseconds(5));
  }
  // Waits until a request for `ziel` is being held; false when none comes.
  bool warteAuf(const std::string& ziel) {
    std::unique_lock l(m_);
    // Arrivals are remembered, so a request that came before this call counts as well. The
    // predicate also covers wake-ups meant for another path, and the time limit turns a request
    // that never comes into false.
    return cv_.wait_for(l, mavo::test::geduld, [&] { return angekommen_.contains(ziel); });
  }
  // Taking out a path that is not held changes nothing, so a test may release explicitly and once
  // more when its scope ends.
  void gibFrei(const std::string& ziel) {
    std::lock_guard l(m_);
    gehalten_.erase(ziel);
    cv_.notify_all();
  }

 private:
  Testserver& server_;
  std::mutex m_;
  std::condition_variable cv_;
  std::set<std::string> gehalten_;
  // Only grows: gibFrei takes a path out of gehalten_ but leaves it here.
  std::set<std::string> angekommen_;
};

// Images by name under "/bild/<name>", each `groesse` bytes long.
class Bilderdienst {
 public:
  // The handler keeps `this` and the latch by reference, so both have to live until the server has
  // stopped answering.
  Bilderdienst(Testserver& server, Riegel& riegel) : server_(server) {
    server.server.Get(R"(/bild/(.+))", [this, &riegel](const httplib::Request& req, httplib::Response& res) {
      riegel.durchlass(req.path);
      // Locked only after the latch. A held request that kept this mutex would block bild() and
      // every other image for as long as it is held.
      std::lock_guard l(m_);
      auto it = groessen_.find(req.matches[1]);
      if (it == groessen_.end()) {
        // A name never registered is answered with 404, not with an empty picture.
        res.status = 404;
        return;
      }
      res.set_content(std::string(it->second, 'b'), "image/jpeg");
    });
  }
  // Registers the size and returns the full address to put into a show: bild("s1e1", 101) makes
  // "/bild/s1e1" answer 101 bytes. The same name again replaces the size.
  std::string bild(const std::string& name, std::size_t groesse) {
    std::lock_guard l(m_);
    groessen_[name] = groesse;
    return server_.url("/bild/" + name);
  }

 private:
  Testserver& server_;
  std::mutex m_;
  std::map<std::string, std::size_t> groessen_;
};

// An absent name or still is sent as JSON null, while an empty name is sent as an empty string;
// the runs have to cope with both.
struct Folge {
  std::int64_t staffel = 0;
  std::int64_t nummer = 0;
  std::optional<std::string> name;
  std::optional<std::string> bild;  // address of the still
};

// Tests fill this by position, as in {1, "Dark", {"Drama"}, plakat, folgen, false}, so a new field
// belongs at the end.
struct Show {
  std::int64_t id = 0;
  std::string name;
  std::vector<std::string> genres;
  std::optional<std::string> plakat;  // address
  std::vector<Folge> folgen;
  bool folgenFehlen = false;  // the episode list answers 500
};

// TVmaze: search, show images, cast and episodes. A search finds the show whose name is the query.
class TVmazeAttrappe {
 public:
  TVmazeAttrappe(Testserver& server, Riegel& riegel) {
    server.server.Get("/search/shows", [this, &riegel](const httplib::Request& req, httplib::Response& res) {
      // The latch key here is the whole target with its query, for example "/search/shows?q=Dark",
      // so that the search for one show can be held while others pass.
      riegel.durchlass(req.target);
      std::lock_guard l(m_);
      model::Json treffer = model::Json::array();
      // The lookup is exact, case included: "dark" does not find "Dark". Without a match the
      // answer is still 200, with an empty array.
      if (auto it = shows_.find(req.get_param_value("q")); it != shows_.end())
        treffer.push_back({{"score", 0.9}, {"show", showJson(it->second)}});
      res.set_content(treffer.dump(), "application/json");
    });
    // Images and cast are an empty list for any id, so artwork in these tests comes from the
    // show's and the episodes' own image fields.
    server.server.Get(R"(/shows/(\d+)/(images|cast))",
                      [&riegel](const httplib::Request& req, httplib::Response& res) {
                        riegel.durchlass(req.path);
                        res.set_content("[]", "application/json");
                      });
    server.server.Get(R"(/shows/(\d+)/episodes)", [this, &riegel](const httplib::Request& req,
                                                                  httplib::Response& res) {
      riegel.durchlass(req.path);
      std::lock_guard l(m_);
      // The map is keyed by name but the request carries the id, hence the walk through all shows
      // with the id compared as text.
      for (const auto& [name, s] : shows_) {
        if (std::to_string(s.id) != req.matches[1]) continue;
        // A known show whose list fails answers 500, an unknown id 404 further down, so that the
        // two cases stay apart.
        if (s.folgenFehlen) {
          res.status = 500;
          return;
        }
        model::Json liste = model::Json::array();
        for (const auto& f : s.folgen) {
          // Ids combine show and number: episode 100 of show 1 becomes 1100. An episode entered
          // twice is also listed twice, in the order the test gave.
          model::Json e = {{"id", s.id * 1000 + f.nummer}, {"season", f.staffel},     {"number", f.nummer},
                           {"summary", "<p>Folge</p>"},    {"airdate", "2017-12-01"}, {"runtime", 50}};
          e["name"] = f.name ? model::Json(*f.name) : model::Json(nullptr);
          e["image"] = f.bild ? model::Json{{"original", *f.bild}} : model::Json(nullptr);
          liste.push_back(e);
        }
        res.set_content(liste.dump(), "application/json");
        return;
      }
      res.status = 404;
    });
  }
  void show(Show s) {
    std::lock_guard l(m_);
    // The move is only a cast until the assignment runs, and by then operator[] has copied the
    // name as key. A show of the same name is replaced.
    shows_[s.name] = std::move(s);
  }
  // The provider settings that point at the stand-in.
  static erfassung::TVmazeEinstellungen einstellungen(const Testserver& server, Testuhr& uhr) {
    // Search and episodes go to the test server, plain HTTP pictures are allowed from its host
    // alone, and pauses run through the test clock.
    erfassung::TVmazeEinstellungen e;
    e.api = server.basis();
    e.bilder.httpHost = "127.0.0.1";
    e.warten = uhr.warten();
    return e;
  }

 private:
  static model::Json showJson(const Show& s) {
    model::Json j = {{"id", s.id},
                     {"name", s.name},
                     {"genres", s.genres},
                     {"status", "Ended"},
                     {"premiered", "2017-12-01"},
                     {"runtime", 50},
                     {"rating", {{"average", 8.5}}},
                     {"summary", "<p>Über " + s.name + "</p>"},
                     {"weight", 90}};
    j["image"] = s.plakat ? model::Json{{"original", *s.plakat}} : model::Json(nullptr);
    return j;
  }
  std::mutex m_;
  std::map<std::string, Show> shows_;
};

// Unlike a show's, the picture fields are paths and not addresses; the image route below puts the
// size folder in front of them.
struct Spielfilm {
  std::int64_t id = 0;
  std::string titel;
  std::vector<std::string> genres;
  std::optional<std::string> plakat;       // path below /t/p/w500, for example "/p1.jpg"
  std::optional<std::string> hintergrund;  // path below /t/p/w1280
};

// TMDb: film search and details; poster and backdrop paths are served by the image service under
// "/t/p/w500" and "/t/p/w1280" with a chosen size.
class TMDbAttrappe {
 public:
  TMDbAttrappe(Testserver& server, Riegel& riegel) {
    server.server.Get(
        "/3/search/movie", [this, &riegel](const httplib::Request& req, httplib::Response& res) {
          // The latch key is built by hand from path and title, as in "/3/search/movie?Juliett".
          // Tests need not know the other parameters, but this key differs from the target the
          // server logs.
          riegel.durchlass(req.path + "?" + req.get_param_value("query"));
          std::lock_guard l(m_);
          model::Json treffer = model::Json::array();
          if (auto it = filme_.find(req.get_param_value("query")); it != filme_.end()) {
            const auto& f = it->second;
            model::Json r = {
                {"id", f.id}, {"title", f.titel}, {"release_date", "2008-05-01"}, {"vote_count", 10}};
            if (f.plakat) r["poster_path"] = *f.plakat;
            if (f.hintergrund) r["backdrop_path"] = *f.hintergrund;
            treffer.push_back(r);
          }
          res.set_content(model::Json{{"page", 1}, {"results", treffer}}.dump(), "application/json");
        });
    server.server.Get(
        R"(/3/movie/(\d+))", [this, &riegel](const httplib::Request& req, httplib::Response& res) {
          riegel.durchlass(req.path);
          std::lock_guard l(m_);
          for (const auto& [titel, f] : filme_) {
            if (std::to_string(f.id) != req.matches[1]) continue;
            model::Json genres = model::Json::array();
            for (const auto& g : f.genres) genres.push_back({{"id", 1}, {"name", g}});
            // The fixed parts give each film the same cast, director, runtime and rating; title,
            // genres and pictures alone come from the test.
            model::Json d = {
                {"id", f.id},
                {"title", f.titel},
                {"overview", "Über " + f.titel},
                {"genres", genres},
                {"runtime", 96},
                {"vote_average", 7.5},
                {"tagline", "Ein Film"},
                {"release_date", "2008-05-01"},
                {"credits",
                 {{"cast", {{{"name", "Eine Darstellerin"}}}},
                  {"crew", {{{"name", "Ein Regisseur"}, {"job", "Director"}}}}}},
                {"release_dates",
                 {{"results", {{{"iso_3166_1", "DE"}, {"release_dates", {{{"certification", "12"}}}}}}}}}};
            if (f.plakat) d["poster_path"] = *f.plakat;
            if (f.hintergrund) d["backdrop_path"] = *f.hintergrund;
            res.set_content(d.dump(), "application/json");
            return;
          }
          res.status = 404;
        });
    server.server.Get(
        R"(/t/p/(w500|w1280)(/.+))", [this, &riegel](const httplib::Request& req, httplib::Response& res) {
          riegel.durchlass(req.path);
          std::lock_guard l(m_);
          // The second group keeps its leading slash, so sizes are registered as "/a.jpg". Both
          // widths share the map: one path has the same size as poster and as backdrop.
          auto it = bildgroessen_.find(req.matches[2]);
          res.set_content(std::string(it == bildgroessen_.end() ? 500 : it->second, 'f'), "image/jpeg");
        });
  }
  void film(Spielfilm f) {
    std::lock_guard l(m_);
    filme_[f.titel] = std::move(f);
  }
  // Image paths without a size of their own answer 500 bytes.
  void bildgroesse(const std::string& pfad, std::size_t groesse) {
    std::lock_guard l(m_);
    bildgroessen_[pfad] = groesse;
  }
  static erfassung::TMDbEinstellungen einstellungen(const Testserver& server, Testuhr& uhr) {
    erfassung::TMDbEinstellungen e;
    e.api = server.basis();
    // API and pictures share one server without clashing, since their routes begin with /3/ and
    // /t/p/.
    e.bilder = server.basis();
    e.bildregeln.httpHost = "127.0.0.1";
    e.warten = uhr.warten();
    return e;
  }

 private:
  std::mutex m_;
  std::map<std::string, Spielfilm> filme_;
  std::map<std::string, std::size_t> bildgroessen_;
};

// Both providers of a run on the stand-ins of one server.
inline Erfassungsanbieter attrappenAnbieter(const Testserver& server, Testuhr& uhr,
                                            plattform::HttpClient& client) {
  // Each call of a factory makes a new provider. The lambdas hold server, clock and client by
  // reference, so all three have to outlive the returned value and the providers made from it.
  Erfassungsanbieter a;
  a.serien = [&server, &uhr, &client] {
    return std::make_unique<erfassung::TVmazeProvider>(client, TVmazeAttrappe::einstellungen(server, uhr));
  };
  a.filme = [&server, &uhr, &client](const std::string& token, const std::string& sprache) {
    return std::make_unique<erfassung::TMDbProvider>(token, client, sprache,
                                                     TMDbAttrappe::einstellungen(server, uhr));
  };
  return a;
}

}  // namespace mavo::quellen::test
