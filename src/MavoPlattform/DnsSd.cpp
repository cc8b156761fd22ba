// DNS-SD over the Avahi client library: a browse and an announcement on Avahi's threaded poll, and one-off
// lookups (plus a TCP connect) on a worker of their own so that a hanging daemon cannot hold the caller past
// its deadline.
#include "MavoPlattform/DnsSd.hpp"

#include <arpa/inet.h>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>
#include <fcntl.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace mavo::plattform {

namespace {

bool gleichOhneFall(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto ka = static_cast<unsigned char>(a[i]), kb = static_cast<unsigned char>(b[i]);
    if (ka >= 'A' && ka <= 'Z') ka = static_cast<unsigned char>(ka + 32);
    if (kb >= 'A' && kb <= 'Z') kb = static_cast<unsigned char>(kb + 32);
    if (ka != kb) return false;
  }
  return true;
}

// The client library hands the entries over in the record's own order.
DnsSdTxt txtAus(AvahiStringList* liste) {
  std::vector<DnsSdTxt::Eintrag> eintraege;
  for (AvahiStringList* l = liste; l; l = avahi_string_list_get_next(l)) {
    const char* daten = reinterpret_cast<const char*>(avahi_string_list_get_text(l));
    std::string_view roh(daten, avahi_string_list_get_size(l));
    auto gleich = roh.find('=');
    if (gleich == std::string_view::npos) {
      eintraege.emplace_back(std::string(roh), std::nullopt);
    } else {
      eintraege.emplace_back(std::string(roh.substr(0, gleich)), std::string(roh.substr(gleich + 1)));
    }
  }
  return DnsSdTxt(std::move(eintraege));
}

std::string fehlertext(int fehler) {
  return avahi_strerror(fehler);
}

bool istZugangsfehler(int fehler) {
  return fehler == AVAHI_ERR_DISCONNECTED || fehler == AVAHI_ERR_NO_DAEMON ||
         fehler == AVAHI_ERR_DBUS_ERROR || fehler == AVAHI_ERR_ACCESS_DENIED || fehler == AVAHI_ERR_BAD_STATE;
}

}  // namespace

std::optional<std::string> DnsSdTxt::wert(std::string_view schluessel) const {
  for (const auto& [k, w] : eintraege_) {
    if (gleichOhneFall(k, schluessel)) return w;
  }
  return std::nullopt;
}

// Everything the browse's thread touches. Avahi objects are used only on that thread or under its lock.
struct DnsSdSuche::Kern {
  struct Dienst {
    Kern* kern = nullptr;
    DnsSdEndpunkt endpunkt;
    std::optional<DnsSdTxt> txt;
    AvahiServiceResolver* aufloeser = nullptr;
    AvahiTimeout* frist = nullptr;
  };

  std::string typ;
  Rueckrufe rueckrufe;
  Grenzen grenzen;

  AvahiThreadedPoll* schleife = nullptr;
  const AvahiPoll* api = nullptr;
  AvahiTimeout* startzeichen = nullptr;
  AvahiClient* client = nullptr;
  AvahiServiceBrowser* browser = nullptr;
  std::map<DnsSdEndpunkt, std::unique_ptr<Dienst>> dienste;

  std::atomic<bool> beendet{false};
  std::atomic<std::thread::id> eigenerFaden{};

  void meldeErgebnisse() {
    if (beendet || !rueckrufe.ergebnisse) return;
    std::vector<DnsSdErgebnis> menge;
    menge.reserve(dienste.size());
    for (const auto& [endpunkt, dienst] : dienste) menge.push_back(DnsSdErgebnis{endpunkt, dienst->txt});
    rueckrufe.ergebnisse(menge);
  }

  void meldeBereit() {
    if (beendet || !rueckrufe.bereit) return;
    rueckrufe.bereit();
  }

  void meldeGescheitert(DnsSdFehlerArt art, std::string meldung) {
    if (beendet.exchange(true)) return;
    if (rueckrufe.gescheitert) rueckrufe.gescheitert(DnsSdFehler{art, std::move(meldung)});
  }

  void beendeAufloesung(Dienst& d) {
    if (d.aufloeser) avahi_service_resolver_free(d.aufloeser);
    d.aufloeser = nullptr;
    if (d.frist) api->timeout_free(d.frist);
    d.frist = nullptr;
  }

  // Frees every Avahi object; on the browse's thread, or under its lock, or after it stopped.
  void gibFrei() {
    for (auto& [endpunkt, dienst] : dienste) beendeAufloesung(*dienst);
    dienste.clear();
    if (browser) avahi_service_browser_free(browser);
    browser = nullptr;
    if (client) avahi_client_free(client);
    client = nullptr;
    if (startzeichen) api->timeout_free(startzeichen);
    startzeichen = nullptr;
  }

  static void beimStart(AvahiTimeout*, void* daten) {
    auto* k = static_cast<Kern*>(daten);
    k->eigenerFaden = std::this_thread::get_id();
    if (k->beendet || k->client) return;
    int fehler = 0;
    AvahiClient* c = avahi_client_new(k->api, AvahiClientFlags(0), &Kern::beiClient, k, &fehler);
    if (!c) {
      k->meldeGescheitert(DnsSdFehlerArt::keinZugang, fehlertext(fehler));
      return;
    }
    k->client = c;
  }

  // Runs inside avahi_client_new too, before `client` is set: use the handle passed in.
  static void beiClient(AvahiClient* c, AvahiClientState zustand, void* daten) {
    auto* k = static_cast<Kern*>(daten);
    if (k->beendet) return;
    switch (zustand) {
      case AVAHI_CLIENT_S_RUNNING:
        if (!k->browser) {
          k->browser = avahi_service_browser_new(c, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, k->typ.c_str(),
                                                 nullptr, AvahiLookupFlags(0), &Kern::beiBrowser, k);
          if (!k->browser) {
            int fehler = avahi_client_errno(c);
            k->meldeGescheitert(
                istZugangsfehler(fehler) ? DnsSdFehlerArt::keinZugang : DnsSdFehlerArt::suchfehler,
                fehlertext(fehler));
            return;
          }
        }
        k->meldeBereit();
        break;
      case AVAHI_CLIENT_FAILURE:
        k->meldeGescheitert(DnsSdFehlerArt::keinZugang, fehlertext(avahi_client_errno(c)));
        break;
      case AVAHI_CLIENT_S_REGISTERING:
      case AVAHI_CLIENT_S_COLLISION:
      case AVAHI_CLIENT_CONNECTING:
        break;
    }
  }

  static void beiBrowser(AvahiServiceBrowser* b, AvahiIfIndex schnittstelle, AvahiProtocol protokoll,
                         AvahiBrowserEvent ereignis, const char* name, const char* typ, const char* domaene,
                         AvahiLookupResultFlags, void* daten) {
    auto* k = static_cast<Kern*>(daten);
    if (k->beendet) return;
    switch (ereignis) {
      case AVAHI_BROWSER_NEW: {
        DnsSdEndpunkt e{name, typ, domaene, schnittstelle, protokoll};
        if (k->dienste.count(e) || k->dienste.size() >= k->grenzen.hoechstensDienste) return;
        auto d = std::make_unique<Dienst>();
        d->kern = k;
        d->endpunkt = e;
        d->aufloeser = avahi_service_resolver_new(avahi_service_browser_get_client(b), schnittstelle,
                                                  protokoll, name, typ, domaene, AVAHI_PROTO_UNSPEC,
                                                  AvahiLookupFlags(0), &Kern::beiAufloesung, d.get());
        if (d->aufloeser) {
          struct timeval tv;
          auto ms = std::max<std::int64_t>(0, k->grenzen.aufloesungsfrist.count());
          avahi_elapse_time(&tv, static_cast<unsigned>(std::min<std::int64_t>(ms, UINT_MAX)), 0);
          d->frist = k->api->timeout_new(k->api, &tv, &Kern::beiFrist, d.get());
        }
        k->dienste.emplace(std::move(e), std::move(d));
        k->meldeErgebnisse();
        break;
      }
      case AVAHI_BROWSER_REMOVE: {
        auto it = k->dienste.find(DnsSdEndpunkt{name, typ, domaene, schnittstelle, protokoll});
        if (it == k->dienste.end()) return;
        k->beendeAufloesung(*it->second);
        k->dienste.erase(it);
        k->meldeErgebnisse();
        break;
      }
      case AVAHI_BROWSER_FAILURE: {
        int fehler = avahi_client_errno(avahi_service_browser_get_client(b));
        k->meldeGescheitert(
            istZugangsfehler(fehler) ? DnsSdFehlerArt::keinZugang : DnsSdFehlerArt::suchfehler,
            fehlertext(fehler));
        break;
      }
      case AVAHI_BROWSER_ALL_FOR_NOW:
      case AVAHI_BROWSER_CACHE_EXHAUSTED:
        break;
    }
  }

  // The resolver stays open after the first answer: it reports again whenever the TXT record changes.
  static void beiAufloesung(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent ereignis,
                            const char*, const char*, const char*, const char*, const AvahiAddress*, uint16_t,
                            AvahiStringList* txt, AvahiLookupResultFlags, void* daten) {
    auto* d = static_cast<Dienst*>(daten);
    Kern* k = d->kern;
    if (k->beendet) return;
    if (ereignis == AVAHI_RESOLVER_FOUND) {
      if (d->frist) k->api->timeout_free(d->frist);
      d->frist = nullptr;
      auto neu = txtAus(txt);
      if (d->txt == neu) return;
      d->txt = std::move(neu);
      k->meldeErgebnisse();
    } else {
      // Failed: the service stays in the set without a record it cannot give.
      k->beendeAufloesung(*d);
    }
  }

  static void beiFrist(AvahiTimeout*, void* daten) {
    auto* d = static_cast<Dienst*>(daten);
    // The timeout that fired is freed with the resolver; nothing more arrives for this service.
    d->kern->beendeAufloesung(*d);
  }

  void abbrechen() {
    if (eigenerFaden.load() == std::this_thread::get_id()) {
      // Inside a report: Avahi may still use the objects on the way out, so only silence them here.
      beendet = true;
      return;
    }
    avahi_threaded_poll_lock(schleife);
    beendet = true;
    gibFrei();
    avahi_threaded_poll_unlock(schleife);
  }
};

DnsSdSuche::DnsSdSuche(std::string typ, Rueckrufe rueckrufe, Grenzen grenzen)
    : kern_(std::make_unique<Kern>()) {
  kern_->typ = std::move(typ);
  kern_->rueckrufe = std::move(rueckrufe);
  kern_->grenzen = grenzen;
  kern_->schleife = avahi_threaded_poll_new();
  if (!kern_->schleife) {
    kern_->meldeGescheitert(DnsSdFehlerArt::keinZugang, "Avahi-Ereignisschleife nicht verfügbar");
    return;
  }
  kern_->api = avahi_threaded_poll_get(kern_->schleife);
  struct timeval jetzt;
  avahi_elapse_time(&jetzt, 0, 0);
  kern_->startzeichen = kern_->api->timeout_new(kern_->api, &jetzt, &Kern::beimStart, kern_.get());
  if (!kern_->startzeichen || avahi_threaded_poll_start(kern_->schleife) < 0) {
    kern_->meldeGescheitert(DnsSdFehlerArt::keinZugang, "Avahi-Ereignisschleife nicht verfügbar");
  }
}

namespace {

void schliesse(DnsSdSuche::Kern& k) {
  avahi_threaded_poll_stop(k.schleife);
  k.gibFrei();
  avahi_threaded_poll_free(k.schleife);
}

}  // namespace

DnsSdSuche::~DnsSdSuche() {
  if (!kern_->schleife) return;
  if (kern_->eigenerFaden.load() == std::this_thread::get_id()) {
    // Dropped inside one of its own reports: the thread cannot wait for itself, so another one finishes.
    kern_->beendet = true;
    try {
      std::thread([k = std::move(kern_)] { schliesse(*k); }).detach();
    } catch (const std::system_error&) {
      (void)kern_.release();  // no thread to finish it: leaving it running beats a deadlock
    }
    return;
  }
  abbrechen();
  schliesse(*kern_);
}

void DnsSdSuche::abbrechen() {
  if (kern_->schleife) kern_->abbrechen();
}

// Everything the announcement's thread touches; as with the browse, Avahi objects are used only on that
// thread or under its lock.
struct DnsSdAnkuendigung::Kern {
  std::string name;
  std::string typ;
  std::uint16_t port = 0;
  DnsSdTxt txt;
  Rueckrufe rueckrufe;

  AvahiThreadedPoll* schleife = nullptr;
  const AvahiPoll* api = nullptr;
  AvahiTimeout* startzeichen = nullptr;
  AvahiClient* client = nullptr;
  AvahiEntryGroup* gruppe = nullptr;
  std::atomic<bool> beendet{false};

  void meldeGescheitert(DnsSdFehlerArt art, std::string meldung) {
    if (beendet.exchange(true)) return;
    if (rueckrufe.gescheitert) rueckrufe.gescheitert(DnsSdFehler{art, std::move(meldung)});
  }

  // Entries are prepended and the client library sends the list from its end, as avahi-publish relies on:
  // added in the record's order, they go out in that order.
  AvahiStringList* txtListe() const {
    AvahiStringList* liste = nullptr;
    for (const auto& [schluessel, wert] : txt.eintraege()) {
      std::string roh = schluessel;
      if (wert) roh += "=" + *wert;
      liste = avahi_string_list_add_arbitrary(liste, reinterpret_cast<const std::uint8_t*>(roh.data()),
                                              roh.size());
    }
    return liste;
  }

  void gibFrei() {
    if (gruppe) avahi_entry_group_free(gruppe);  // withdraws the service
    gruppe = nullptr;
    if (client) avahi_client_free(client);
    client = nullptr;
    if (startzeichen) api->timeout_free(startzeichen);
    startzeichen = nullptr;
  }

  void naechsterName() {
    char* neu = avahi_alternative_service_name(name.c_str());
    if (neu) {
      name = neu;
      avahi_free(neu);
    }
  }

  void registriere(AvahiClient* c) {
    if (name.empty()) {
      const char* rechner = avahi_client_get_host_name(c);
      name = rechner && *rechner ? rechner : "Mavo";
    }
    if (!gruppe) gruppe = avahi_entry_group_new(c, &Kern::beiGruppe, this);
    if (!gruppe) {
      meldeGescheitert(DnsSdFehlerArt::ankuendigungsfehler, fehlertext(avahi_client_errno(c)));
      return;
    }
    AvahiStringList* liste = txtListe();
    int fehler = AVAHI_ERR_COLLISION;
    // A local collision is known at once; try the daemon's alternatives a bounded number of times.
    for (int versuch = 0; versuch < 32 && fehler == AVAHI_ERR_COLLISION; ++versuch) {
      fehler = avahi_entry_group_add_service_strlst(gruppe, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                    AvahiPublishFlags(0), name.c_str(), typ.c_str(), nullptr,
                                                    nullptr, port, liste);
      if (fehler == AVAHI_ERR_COLLISION) naechsterName();
    }
    avahi_string_list_free(liste);
    if (fehler >= 0) fehler = avahi_entry_group_commit(gruppe);
    if (fehler < 0) {
      meldeGescheitert(
          istZugangsfehler(fehler) ? DnsSdFehlerArt::keinZugang : DnsSdFehlerArt::ankuendigungsfehler,
          fehlertext(fehler));
    }
  }

  static void beimStart(AvahiTimeout*, void* daten) {
    auto* k = static_cast<Kern*>(daten);
    if (k->beendet || k->client) return;
    int fehler = 0;
    AvahiClient* c = avahi_client_new(k->api, AvahiClientFlags(0), &Kern::beiClient, k, &fehler);
    if (!c) {
      k->meldeGescheitert(DnsSdFehlerArt::keinZugang, fehlertext(fehler));
      return;
    }
    k->client = c;
  }

  // Runs inside avahi_client_new too, before `client` is set: use the handle passed in.
  static void beiClient(AvahiClient* c, AvahiClientState zustand, void* daten) {
    auto* k = static_cast<Kern*>(daten);
    if (k->beendet) return;
    switch (zustand) {
      case AVAHI_CLIENT_S_RUNNING:
        if (!k->gruppe || avahi_entry_group_is_empty(k->gruppe)) k->registriere(c);
        break;
      case AVAHI_CLIENT_S_COLLISION:
      case AVAHI_CLIENT_S_REGISTERING:
        // The host name changes: the records go and are made again once the daemon runs.
        if (k->gruppe) avahi_entry_group_reset(k->gruppe);
        break;
      case AVAHI_CLIENT_FAILURE:
        k->meldeGescheitert(DnsSdFehlerArt::keinZugang, fehlertext(avahi_client_errno(c)));
        break;
      case AVAHI_CLIENT_CONNECTING:
        break;
    }
  }

  static void beiGruppe(AvahiEntryGroup* g, AvahiEntryGroupState zustand, void* daten) {
    auto* k = static_cast<Kern*>(daten);
    if (k->beendet) return;
    switch (zustand) {
      case AVAHI_ENTRY_GROUP_ESTABLISHED:
        if (k->rueckrufe.angekuendigt) k->rueckrufe.angekuendigt(k->name);
        break;
      case AVAHI_ENTRY_GROUP_COLLISION:
        // Another machine holds the name.
        k->naechsterName();
        avahi_entry_group_reset(g);
        k->registriere(avahi_entry_group_get_client(g));
        break;
      case AVAHI_ENTRY_GROUP_FAILURE:
        k->meldeGescheitert(DnsSdFehlerArt::ankuendigungsfehler,
                            fehlertext(avahi_client_errno(avahi_entry_group_get_client(g))));
        break;
      case AVAHI_ENTRY_GROUP_UNCOMMITED:
      case AVAHI_ENTRY_GROUP_REGISTERING:
        break;
    }
  }
};

DnsSdAnkuendigung::DnsSdAnkuendigung(std::string name, std::string typ, std::uint16_t port, DnsSdTxt txt,
                                     Rueckrufe rueckrufe)
    : kern_(std::make_unique<Kern>()) {
  kern_->name = std::move(name);
  kern_->typ = std::move(typ);
  kern_->port = port;
  kern_->txt = std::move(txt);
  kern_->rueckrufe = std::move(rueckrufe);
  kern_->schleife = avahi_threaded_poll_new();
  if (!kern_->schleife) {
    kern_->meldeGescheitert(DnsSdFehlerArt::keinZugang, "Avahi-Ereignisschleife nicht verfügbar");
    return;
  }
  kern_->api = avahi_threaded_poll_get(kern_->schleife);
  struct timeval jetzt;
  avahi_elapse_time(&jetzt, 0, 0);
  kern_->startzeichen = kern_->api->timeout_new(kern_->api, &jetzt, &Kern::beimStart, kern_.get());
  if (!kern_->startzeichen || avahi_threaded_poll_start(kern_->schleife) < 0) {
    kern_->meldeGescheitert(DnsSdFehlerArt::keinZugang, "Avahi-Ereignisschleife nicht verfügbar");
  }
}

DnsSdAnkuendigung::~DnsSdAnkuendigung() {
  if (!kern_->schleife) return;
  zurueckziehen();
  avahi_threaded_poll_stop(kern_->schleife);
  kern_->gibFrei();
  avahi_threaded_poll_free(kern_->schleife);
}

void DnsSdAnkuendigung::zurueckziehen() {
  if (!kern_->schleife) return;
  avahi_threaded_poll_lock(kern_->schleife);
  kern_->beendet = true;
  kern_->gibFrei();
  avahi_threaded_poll_unlock(kern_->schleife);
}

namespace {

using Uhr = std::chrono::steady_clock;

int restMs(Uhr::time_point ende) {
  auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(ende - Uhr::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(rest, 0, INT_MAX));
}

struct Fund {
  bool fertig = false;
  bool gefunden = false;
  AvahiAddress adresse{};
  std::uint16_t port = 0;
  AvahiIfIndex schnittstelle = AVAHI_IF_UNSPEC;
};

void beiEinmalAufloesung(AvahiServiceResolver*, AvahiIfIndex schnittstelle, AvahiProtocol,
                         AvahiResolverEvent ereignis, const char*, const char*, const char*, const char*,
                         const AvahiAddress* adresse, uint16_t port, AvahiStringList*, AvahiLookupResultFlags,
                         void* daten) {
  auto* f = static_cast<Fund*>(daten);
  if (f->fertig) return;
  f->fertig = true;
  if (ereignis == AVAHI_RESOLVER_FOUND && adresse) {
    f->gefunden = true;
    f->adresse = *adresse;
    f->port = port;
    f->schnittstelle = schnittstelle;
  }
}

void beiEinmalClient(AvahiClient*, AvahiClientState, void*) {}

std::optional<Fund> schlageNach(const DnsSdEndpunkt& e, Uhr::time_point ende) {
  AvahiSimplePoll* schleife = avahi_simple_poll_new();
  if (!schleife) return std::nullopt;
  Fund fund;
  int fehler = 0;
  AvahiClient* client = avahi_client_new(avahi_simple_poll_get(schleife), AvahiClientFlags(0),
                                         &beiEinmalClient, nullptr, &fehler);
  AvahiServiceResolver* aufloeser = nullptr;
  if (client) {
    aufloeser =
        avahi_service_resolver_new(client, e.schnittstelle, e.protokoll, e.name.c_str(), e.typ.c_str(),
                                   e.domaene.empty() ? nullptr : e.domaene.c_str(), AVAHI_PROTO_UNSPEC,
                                   AvahiLookupFlags(0), &beiEinmalAufloesung, &fund);
  }
  if (aufloeser) {
    while (!fund.fertig) {
      int ms = restMs(ende);
      if (ms == 0 || avahi_simple_poll_iterate(schleife, ms) != 0) break;
    }
    avahi_service_resolver_free(aufloeser);
  }
  if (client) avahi_client_free(client);
  avahi_simple_poll_free(schleife);
  if (!fund.gefunden) return std::nullopt;
  return fund;
}

std::optional<DnsSdGegenstelle> verbinde(const Fund& f, Uhr::time_point ende) {
  sockaddr_storage ziel{};
  socklen_t laenge = 0;
  if (f.adresse.proto == AVAHI_PROTO_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&ziel);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(f.port);
    v4->sin_addr.s_addr = f.adresse.data.ipv4.address;
    laenge = sizeof(sockaddr_in);
  } else if (f.adresse.proto == AVAHI_PROTO_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&ziel);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(f.port);
    std::memcpy(&v6->sin6_addr, f.adresse.data.ipv6.address, sizeof(v6->sin6_addr));
    // A link-local address is only reachable through the interface it was found on.
    if (IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr) && f.schnittstelle > 0) {
      v6->sin6_scope_id = static_cast<std::uint32_t>(f.schnittstelle);
    }
    laenge = sizeof(sockaddr_in6);
  } else {
    return std::nullopt;
  }

  int fd = ::socket(ziel.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<DnsSdGegenstelle> ergebnis;
  bool verbunden = ::connect(fd, reinterpret_cast<sockaddr*>(&ziel), laenge) == 0;
  if (!verbunden && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int r;
    do r = ::poll(&p, 1, restMs(ende));
    while (r < 0 && errno == EINTR);
    int fehler = 0;
    socklen_t fl = sizeof(fehler);
    verbunden = r == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &fehler, &fl) == 0 && fehler == 0;
  }
  sockaddr_storage gegen{};
  socklen_t gl = sizeof(gegen);
  if (verbunden && ::getpeername(fd, reinterpret_cast<sockaddr*>(&gegen), &gl) == 0 &&
      (gegen.ss_family == AF_INET || gegen.ss_family == AF_INET6)) {
    char host[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&gegen), gl, host, sizeof(host), nullptr, 0,
                      NI_NUMERICHOST) == 0) {
      DnsSdGegenstelle g;
      g.art = gegen.ss_family == AF_INET ? DnsSdGegenstelle::Art::ipv4 : DnsSdGegenstelle::Art::ipv6;
      g.text = host;
      g.port = ntohs(gegen.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&gegen)->sin_port
                                                : reinterpret_cast<sockaddr_in6*>(&gegen)->sin6_port);
      ergebnis = std::move(g);
    }
  }
  ::close(fd);
  return ergebnis;
}

// The address as text that asio and getaddrinfo read back: a link-local IPv6 address names its interface.
std::optional<DnsSdGegenstelle> alsGegenstelle(const Fund& f) {
  char text[AVAHI_ADDRESS_STR_MAX];
  if (!avahi_address_snprint(text, sizeof(text), &f.adresse)) return std::nullopt;
  DnsSdGegenstelle g;
  g.text = text;
  g.port = f.port;
  if (f.adresse.proto == AVAHI_PROTO_INET) {
    g.art = DnsSdGegenstelle::Art::ipv4;
  } else if (f.adresse.proto == AVAHI_PROTO_INET6) {
    g.art = DnsSdGegenstelle::Art::ipv6;
    in6_addr a6;
    std::memcpy(&a6, f.adresse.data.ipv6.address, sizeof(a6));
    char schnittstelle[IF_NAMESIZE];
    if (IN6_IS_ADDR_LINKLOCAL(&a6) && f.schnittstelle > 0 &&
        ::if_indextoname(static_cast<unsigned>(f.schnittstelle), schnittstelle)) {
      g.text += std::string("%") + schnittstelle;
    }
  } else {
    return std::nullopt;
  }
  return g;
}

struct Versuch {
  std::mutex sperre;
  std::condition_variable_any signal;
  bool fertig = false;
  std::optional<DnsSdGegenstelle> ergebnis;
};

// Runs `arbeit` on a worker and waits for it until `ende` or a stop; none when it is late, stopped or no thread
// can be made.
template <class Arbeit>
std::optional<DnsSdGegenstelle> aufArbeiter(Uhr::time_point ende, Arbeit arbeit, std::stop_token halt = {}) {
  auto versuch = std::make_shared<Versuch>();
  try {
    std::thread([versuch, arbeit = std::move(arbeit)] {
      std::optional<DnsSdGegenstelle> r = arbeit();
      std::lock_guard lock(versuch->sperre);
      versuch->ergebnis = std::move(r);
      versuch->fertig = true;
      versuch->signal.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  std::unique_lock lock(versuch->sperre);
  versuch->signal.wait_until(lock, halt, ende, [&] { return versuch->fertig; });
  if (!versuch->fertig) return std::nullopt;
  return versuch->ergebnis;
}

}  // namespace

std::optional<DnsSdGegenstelle> loeseAuf(const DnsSdEndpunkt& endpunkt, std::chrono::milliseconds frist) {
  auto ende = Uhr::now() + frist;
  // As with the connect below: a worker stuck in a bus call is simply not waited for.
  return aufArbeiter(ende, [endpunkt, ende]() -> std::optional<DnsSdGegenstelle> {
    if (auto fund = schlageNach(endpunkt, ende)) return alsGegenstelle(*fund);
    return std::nullopt;
  });
}

std::optional<DnsSdGegenstelle> verbindeTcp(const DnsSdEndpunkt& endpunkt, std::chrono::milliseconds frist,
                                            std::stop_token halt) {
  auto ende = Uhr::now() + frist;
  // The worker ends on its own by the same deadline; only a daemon that hangs in a bus call keeps it longer,
  // and then it is simply not waited for. Neither is it after a stop.
  return aufArbeiter(
      ende,
      [endpunkt, ende]() -> std::optional<DnsSdGegenstelle> {
        if (auto fund = schlageNach(endpunkt, ende)) return verbinde(*fund, ende);
        return std::nullopt;
      },
      std::move(halt));
}

}  // namespace mavo::plattform
