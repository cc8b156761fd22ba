// Service discovery on the local network (DNS-SD) over the Avahi daemon: browsing a service type with its TXT
// records, announcing a service with one, and looking a found service up to reach it over TCP.
#pragma once

#include <chrono>
#include <compare>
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

// A service instance as DNS-SD names it. It carries no address: connecting looks the instance up afresh.
struct DnsSdEndpunkt {
  std::string name;
  std::string typ;
  std::string domaene;
  int schnittstelle = -1;  // interface index; -1 for any
  int protokoll = -1;      // -1 any, 0 IPv4, 1 IPv6 (the transport the lookup runs over)
  auto operator<=>(const DnsSdEndpunkt&) const = default;
};

// A TXT record: its entries in record order. A key without "=" has no value, "key=" has the empty value.
class DnsSdTxt {
 public:
  using Eintrag = std::pair<std::string, std::optional<std::string>>;

  DnsSdTxt() = default;
  explicit DnsSdTxt(std::vector<Eintrag> eintraege) : eintraege_(std::move(eintraege)) {}

  // The value of the first entry with this key (keys compare without ASCII case, as DNS-SD says); none when
  // the key is missing or has no value. Values are raw bytes.
  std::optional<std::string> wert(std::string_view schluessel) const;
  const std::vector<Eintrag>& eintraege() const { return eintraege_; }
  bool operator==(const DnsSdTxt&) const = default;

 private:
  std::vector<Eintrag> eintraege_;
};

// One service of a browse: its endpoint and, once resolved, its TXT record.
struct DnsSdErgebnis {
  DnsSdEndpunkt endpunkt;
  std::optional<DnsSdTxt> txt;
  bool operator==(const DnsSdErgebnis&) const = default;
};

enum class DnsSdFehlerArt {
  keinZugang,           // the daemon cannot be reached (not running, bus missing, connection lost)
  suchfehler,           // the daemon reported a failure of the browse itself
  ankuendigungsfehler,  // the daemon refused or dropped an announcement
};

struct DnsSdFehler {
  DnsSdFehlerArt art;
  std::string meldung;  // the daemon's own text, for diagnostics
};

// A DNS-SD failure thrown to a caller that waited for the daemon; what() is the daemon's text.
class DnsSdAusnahme : public std::runtime_error {
 public:
  explicit DnsSdAusnahme(DnsSdFehler fehler) : std::runtime_error(fehler.meldung), art_(fehler.art) {}
  DnsSdFehlerArt art() const { return art_; }

 private:
  DnsSdFehlerArt art_;
};

// A running browse for one service type in the default domain. Reports come from the browse's own thread:
// `ergebnisse` with the whole current set after every change (a new service, its TXT record arriving or
// changing, a service leaving), `bereit` once the browse runs, `gescheitert` once, after which nothing more
// is reported. A report may call `abbrechen`, and may even drop the last owner of the browse.
class DnsSdSuche {
 public:
  struct Rueckrufe {
    std::function<void(const std::vector<DnsSdErgebnis>&)> ergebnisse;
    std::function<void()> bereit;
    std::function<void(const DnsSdFehler&)> gescheitert;
  };
  struct Grenzen {
    // TXT records arrive only through a lookup per service, and a lookup can hang: each gets this long.
    std::chrono::milliseconds aufloesungsfrist{std::chrono::seconds(5)};
    // Services tracked at once; further new ones are ignored until others leave, so that a flood of
    // announcements cannot grow memory without limit.
    std::size_t hoechstensDienste = 256;
  };

  // Starts browsing at once (the connection to the daemon is made on the browse's thread).
  DnsSdSuche(std::string typ, Rueckrufe rueckrufe, Grenzen grenzen);
  DnsSdSuche(std::string typ, Rueckrufe rueckrufe)
      : DnsSdSuche(std::move(typ), std::move(rueckrufe), Grenzen{}) {}
  // Cancels and waits for the browse's thread (inside a report, another thread finishes it).
  ~DnsSdSuche();
  DnsSdSuche(const DnsSdSuche&) = delete;
  DnsSdSuche& operator=(const DnsSdSuche&) = delete;

  // Stops browsing; no report follows once it returns (called from a report: none after that report).
  // Any thread; idempotent.
  void abbrechen();

  struct Kern;

 private:
  std::unique_ptr<Kern> kern_;
};

// One service announced on the local network, in the default domain on every interface, until it is
// withdrawn or dropped. Reports come from the announcement's own thread: `angekuendigt` with the service
// name once the daemon has registered it (again after a rename), `gescheitert` once, after which nothing
// more is reported. A name that another service holds is replaced by the daemon's alternative ("Name #2").
// A report must not drop the announcement.
class DnsSdAnkuendigung {
 public:
  struct Rueckrufe {
    std::function<void(const std::string& name)> angekuendigt;
    std::function<void(const DnsSdFehler&)> gescheitert;
  };

  // `name` empty: the host name the daemon announces this machine under. Starts at once.
  DnsSdAnkuendigung(std::string name, std::string typ, std::uint16_t port, DnsSdTxt txt, Rueckrufe rueckrufe);
  // Withdraws and waits for the announcement's thread.
  ~DnsSdAnkuendigung();
  DnsSdAnkuendigung(const DnsSdAnkuendigung&) = delete;
  DnsSdAnkuendigung& operator=(const DnsSdAnkuendigung&) = delete;

  // Withdraws the service (the daemon says goodbye on the network); no report follows. Any thread but the
  // announcement's own; idempotent.
  void zurueckziehen();

  struct Kern;

 private:
  std::unique_ptr<Kern> kern_;
};

// What answers at the far end of a TCP connection.
struct DnsSdGegenstelle {
  enum class Art { ipv4, ipv6 };
  Art art = Art::ipv4;
  std::string text;  // numeric form; a scoped IPv6 address carries "%" and its interface
  std::uint16_t port = 0;
};

// Looks the service up and opens a TCP connection to it; the remote end once connected, or none after a
// failure of any kind or when `frist` has passed. Returns within `frist` even when the daemon hangs, and at
// once with none when `halt` is stopped.
std::optional<DnsSdGegenstelle> verbindeTcp(const DnsSdEndpunkt& endpunkt, std::chrono::milliseconds frist,
                                            std::stop_token halt = {});

// Looks the service up: the address and port it is announced with (a link-local IPv6 address carries "%"
// and the interface it was found on), or none after a failure or when `frist` has passed. Returns within
// `frist` even when the daemon hangs.
std::optional<DnsSdGegenstelle> loeseAuf(const DnsSdEndpunkt& endpunkt, std::chrono::milliseconds frist);

}  // namespace mavo::plattform
