// A stand-in for the library service in tests and benchmarks: speaks its whole HTTP API over generated items,
// answers with scripted delays, statuses, hangs and closed connections, serves a film file with byte ranges
// for every item, and logs every request.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MavoModel/Endpoints.hpp"
#include "MavoModel/Identifiers.hpp"
#include "MavoModel/Json.hpp"
#include "MavoModel/MediaItem.hpp"

namespace mavo::test {

// One scripted answer. Rules are tried in order; the first that matches and has uses left decides.
struct Skriptregel {
  std::string methode;  // empty: every method
  std::string pfad;     // the raw request path ("/api/items"); a trailing "*" matches every path so begun
  std::string abfrage;  // non-empty: applies only when the raw query contains this text ("offset=1000")
  std::chrono::milliseconds verzoegerung{0};  // waits first, then answers as below or as the service would
  std::optional<int> status;                  // answers this status with `koerper` instead of the service
  std::string koerper;
  // Instead of `koerper`: a JSON body of this many bytes (an array of empty arrays, at least 4 bytes), made
  // while it is sent and never held whole; with status 200 unless `status` says otherwise. Sent in chunks,
  // or with its length announced when `flutMitLaenge` is set.
  std::int64_t flut = 0;
  bool flutMitLaenge = false;
  // Instead of `koerper`: the bytes of this file, read while they are sent, with their length announced;
  // with status 200 unless `status` says otherwise.
  std::filesystem::path datei;
  bool haengen = false;     // never answers (until the service stops)
  bool schliessen = false;  // closes the connection without an answer
  // Sends these bytes instead of an HTTP answer, then closes the connection: a peer that does not speak HTTP.
  std::optional<std::string> roh;
  int mal = -1;  // number of requests it applies to; -1: every one

  // {"methode","pfad","abfrage","verzoegerung" (ms),"status","koerper","flut","flutMitLaenge","datei",
  //  "haengen","schliessen","roh","mal"}
  static Skriptregel ausJson(const model::Json& j);
};

struct Dienstvorgaben {
  std::string host = "127.0.0.1";
  int port = 0;                               // 0: a free port
  std::optional<model::LibraryID> libraryID;  // absent: a fixed id
  std::string name = "Mediathek";
  std::int64_t anzahl = 20;         // generated items
  std::filesystem::path protokoll;  // JSON lines, one per request; empty: kept in memory only
  std::vector<Skriptregel> regeln;
  // Called for each request after it is logged and before a rule or the service answers it (on the
  // request's thread); it may change the rules.
  std::function<void(const std::string& methode, std::string_view pfad)> vorAnfrage;
  // Most items on one page, whatever the request's limit; a smaller cap gives pages shorter than asked for.
  std::optional<std::int64_t> seitengrenze;
  // Served with byte ranges as "/stream/<id>" of every visible item; empty: no streams (404).
  std::filesystem::path film;
};

class Bibliotheksdienst {
 public:
  // Listens once the constructor returns. Throws std::runtime_error when the address cannot be bound.
  explicit Bibliotheksdienst(Dienstvorgaben vorgaben = {});
  ~Bibliotheksdienst();
  Bibliotheksdienst(const Bibliotheksdienst&) = delete;
  Bibliotheksdienst& operator=(const Bibliotheksdienst&) = delete;

  static model::LibraryID standardID();

  const std::string& host() const;
  int port() const;
  model::LibraryID libraryID() const;
  model::ServerAddress adresse(
      model::ServerAddress::Origin origin = model::ServerAddress::Origin::discovered) const;
  std::string basis() const;  // "http://host:port"

  void skripte(Skriptregel regel);
  void vergissSkripte();

  // The log so far: {"nr","zeit","methode","ziel","pfad","query","kopfzeilen","koerper","lokal"}; zeit in
  // seconds since the service started; ziel, pfad and query raw as received (still percent-encoded).
  std::vector<model::Json> anfragen() const;
  // Only requests whose raw path begins with `pfadAnfang`.
  std::vector<model::Json> anfragen(std::string_view pfadAnfang) const;
  void leereProtokoll();

  // The generated items, in the order of the pages.
  std::vector<model::MediaItem> items() const;

  struct Innen;

 private:
  std::unique_ptr<Innen> innen_;
};

}  // namespace mavo::test
