// Listening TCP sockets, from the kernel's socket diagnostics (netlink) or its /proc tables, and which of
// them take a connection to a given address; the socket at the far end of a connection made; and whether an
// address is this computer's, from the kernel's routing table.
#include "MavoPlattform/Lauscher.hpp"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "MavoPlattform/Orte.hpp"

namespace mavo::plattform {

namespace {

using Bytes = std::array<std::uint8_t, 16>;

constexpr std::array<std::uint8_t, 12> abgebildet{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

bool istAbgebildet(const Bytes& b) {
  return std::equal(abgebildet.begin(), abgebildet.end(), b.begin());
}

bool istNull(const Bytes& b, std::size_t laenge) {
  return std::all_of(b.begin(), b.begin() + static_cast<long>(laenge), [](std::uint8_t x) { return x == 0; });
}

// An IPv6 address in the mapped form turned into the IPv4 address it stands for.
Tcpziel normalisiert(Tcpziel z) {
  if (z.familie == AF_INET6 && istAbgebildet(z.adresse)) {
    Bytes v4{};
    std::copy(z.adresse.begin() + 12, z.adresse.end(), v4.begin());
    z.familie = AF_INET;
    z.adresse = v4;
  }
  return z;
}

// Where a connection to `z` lands: the loopback address of its family for an unspecified address.
Tcpziel erreicht(Tcpziel z) {
  z = normalisiert(z);
  if (z.familie == AF_INET && istNull(z.adresse, 4)) {
    z.adresse = Bytes{127, 0, 0, 1};
  } else if (z.familie == AF_INET6 && istNull(z.adresse, 16)) {
    z.adresse[15] = 1;
  }
  return z;
}

// One TCP socket: a listener, or one end of a connection.
struct Eintrag {
  int familie = AF_INET;
  Bytes adresse{};
  std::uint16_t port = 0;
  uid_t uid = 0;
  // Whether an IPv6 socket takes IPv6 only; unknown from the tables.
  bool nurIPv6 = false;
  int zustand = TCP_LISTEN;
  // The far end of a connection.
  Bytes gegenAdresse{};
  std::uint16_t gegenPort = 0;
  // Listed without its owner (as 0): a connection closed and waiting out its time, and in the socket
  // diagnostics one still being set up.
  bool ohneBesitzer = false;
};

// The timer the kernel names for a connection closed and waiting out its time.
constexpr int zeitgeberNachDemSchliessen = 3;

Tcpziel hierVon(const Eintrag& e) {
  return normalisiert(Tcpziel{e.familie, e.adresse, e.port});
}
Tcpziel dortVon(const Eintrag& e) {
  return normalisiert(Tcpziel{e.familie, e.gegenAdresse, e.gegenPort});
}

// Whether the socket takes a connection to `ziel` (normalised).
bool nimmtAn(const Eintrag& e, const Tcpziel& ziel) {
  if (e.port != ziel.port) return false;
  if (e.familie == AF_INET) {
    return ziel.familie == AF_INET &&
           (istNull(e.adresse, 4) ||
            std::equal(e.adresse.begin(), e.adresse.begin() + 4, ziel.adresse.begin()));
  }
  if (ziel.familie == AF_INET6) return istNull(e.adresse, 16) || e.adresse == ziel.adresse;
  // IPv4 to an IPv6 socket: only a dual-stack one bound to the wildcard or to the mapped form of the address.
  if (e.nurIPv6) return false;
  if (istNull(e.adresse, 16)) return true;
  return istAbgebildet(e.adresse) &&
         std::equal(e.adresse.begin() + 12, e.adresse.end(), ziel.adresse.begin());
}

Lauscher urteil(const std::vector<Eintrag>& eintraege, const Tcpziel& roh, uid_t uid) {
  const auto ziel = erreicht(roh);
  bool gefunden = false;
  for (const auto& e : eintraege) {
    if (e.zustand != TCP_LISTEN || !nimmtAn(e, ziel)) continue;
    if (e.uid != uid) return Lauscher::fremder;
    gefunden = true;
  }
  return gefunden ? Lauscher::eigener : Lauscher::keiner;
}

// ---- Socket diagnostics -------------------------------------------------------------------------------

// A netlink socket to the kernel, closed with its owner. The kernel answers at once; a second is for a system
// that does not answer at all.
class Kernsocket {
 public:
  explicit Kernsocket(int protokoll) : fd_(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, protokoll)) {
    if (fd_ < 0) return;
    timeval frist{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &frist, sizeof frist);
  }
  ~Kernsocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Kernsocket(const Kernsocket&) = delete;
  Kernsocket& operator=(const Kernsocket&) = delete;

  bool offen() const { return fd_ >= 0; }
  // Sends one request to the kernel.
  bool sende(const void* nachricht, std::size_t laenge) const {
    sockaddr_nl kern{};
    kern.nl_family = AF_NETLINK;
    return ::sendto(fd_, nachricht, laenge, 0, reinterpret_cast<const sockaddr*>(&kern), sizeof kern) >= 0;
  }
  ssize_t empfange(char* puffer, std::size_t laenge) const { return ::recv(fd_, puffer, laenge, 0); }

 private:
  int fd_;
};

// A question to the kernel's socket diagnostics; each answer message goes to `nimm`, which returns false
// once the answer is complete. Returns false when the kernel cannot be asked or answers with an error
// (its code in `fehler`).
template <class Nimm>
bool frageKern(const inet_diag_req_v2& anfrage, std::uint16_t flaggen, Nimm&& nimm, int* fehler = nullptr) {
  const Kernsocket kern(NETLINK_SOCK_DIAG);
  if (!kern.offen()) return false;

  struct {
    nlmsghdr kopf;
    inet_diag_req_v2 anfrage;
  } nachricht{};
  nachricht.kopf.nlmsg_len = sizeof nachricht;
  nachricht.kopf.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  nachricht.kopf.nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | flaggen);
  nachricht.anfrage = anfrage;
  if (!kern.sende(&nachricht, sizeof nachricht)) return false;

  alignas(nlmsghdr) std::array<char, 32768> puffer;
  for (;;) {
    const auto gelesen = kern.empfange(puffer.data(), puffer.size());
    if (gelesen <= 0) return false;
    auto rest = static_cast<std::size_t>(gelesen);
    const char* p = puffer.data();
    while (rest >= sizeof(nlmsghdr)) {
      nlmsghdr kopf;
      std::memcpy(&kopf, p, sizeof kopf);
      if (kopf.nlmsg_len < sizeof(nlmsghdr) || kopf.nlmsg_len > rest) return false;
      if (kopf.nlmsg_type == NLMSG_DONE) return true;
      if (kopf.nlmsg_type == NLMSG_ERROR) {
        nlmsgerr e{};
        if (kopf.nlmsg_len >= NLMSG_HDRLEN + sizeof e) std::memcpy(&e, p + NLMSG_HDRLEN, sizeof e);
        if (fehler) *fehler = -e.error;
        return false;
      }
      const std::size_t nutzlast = kopf.nlmsg_len - NLMSG_HDRLEN;
      if (kopf.nlmsg_type == SOCK_DIAG_BY_FAMILY && nutzlast >= sizeof(inet_diag_msg) &&
          !nimm(p + NLMSG_HDRLEN, nutzlast))
        return true;
      const auto schritt = std::min<std::size_t>(NLMSG_ALIGN(kopf.nlmsg_len), rest);
      p += schritt;
      rest -= schritt;
    }
  }
}

// One socket of an answer, with whether an IPv6 socket takes IPv6 only.
Eintrag eintragAus(const char* daten, std::size_t nutzlast) {
  inet_diag_msg m;
  std::memcpy(&m, daten, sizeof m);
  Eintrag e;
  e.familie = m.idiag_family;
  e.zustand = m.idiag_state;
  std::memcpy(e.adresse.data(), m.id.idiag_src, 16);
  e.port = ntohs(m.id.idiag_sport);
  std::memcpy(e.gegenAdresse.data(), m.id.idiag_dst, 16);
  e.gegenPort = ntohs(m.id.idiag_dport);
  e.uid = m.idiag_uid;
  e.ohneBesitzer = m.idiag_timer == zeitgeberNachDemSchliessen || e.zustand == TCP_SYN_RECV;
  // The attributes that follow; an IPv6 listener carries whether it takes IPv6 only.
  std::size_t stelle = NLMSG_ALIGN(sizeof(inet_diag_msg));
  while (stelle + sizeof(nlattr) <= nutzlast) {
    nlattr attribut;
    std::memcpy(&attribut, daten + stelle, sizeof attribut);
    if (attribut.nla_len < sizeof(nlattr) || stelle + attribut.nla_len > nutzlast) break;
    if (attribut.nla_type == INET_DIAG_SKV6ONLY && attribut.nla_len >= NLA_HDRLEN + 1)
      e.nurIPv6 = daten[stelle + NLA_HDRLEN] != 0;
    stelle += NLA_ALIGN(attribut.nla_len);
  }
  return e;
}

// The listening TCP sockets of one family; none when the kernel cannot be asked.
std::optional<std::vector<Eintrag>> diagnose(int familie) {
  inet_diag_req_v2 anfrage{};
  anfrage.sdiag_family = static_cast<std::uint8_t>(familie);
  anfrage.sdiag_protocol = IPPROTO_TCP;
  anfrage.idiag_states = 1u << TCP_LISTEN;
  std::vector<Eintrag> eintraege;
  const bool ok = frageKern(anfrage, NLM_F_DUMP, [&](const char* daten, std::size_t nutzlast) {
    const auto e = eintragAus(daten, nutzlast);
    if (e.familie == familie) eintraege.push_back(e);
    return true;
  });
  if (!ok) return std::nullopt;
  return eintraege;
}

// The far end of a connection as asked: its owner, where one was found with its owner named (not for one
// still being set up, or one closed and waiting out its time).
struct Gegenueber {
  std::optional<uid_t> besitzer;
};

// Whether the entry is the far end of the connection from `hier` to `dort`.
bool istGegenstelle(const Eintrag& e, const Tcpziel& hier, const Tcpziel& dort) {
  return e.zustand != TCP_LISTEN && hierVon(e) == dort && dortVon(e) == hier;
}

// The far end of the connection from `hier` to `dort` (both normalised, one family), asked of the kernel by
// its exact addresses; none when the kernel cannot be asked.
std::optional<Gegenueber> diagnoseGegenstelle(const Tcpziel& hier, const Tcpziel& dort) {
  inet_diag_req_v2 anfrage{};
  anfrage.sdiag_family = static_cast<std::uint8_t>(dort.familie);
  anfrage.sdiag_protocol = IPPROTO_TCP;
  anfrage.idiag_states = ~0u;
  const std::size_t laenge = dort.familie == AF_INET ? 4 : 16;
  std::memcpy(anfrage.id.idiag_src, dort.adresse.data(), laenge);
  anfrage.id.idiag_sport = htons(dort.port);
  std::memcpy(anfrage.id.idiag_dst, hier.adresse.data(), laenge);
  anfrage.id.idiag_dport = htons(hier.port);
  anfrage.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  anfrage.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  Gegenueber g;
  int fehler = 0;
  const bool ok = frageKern(
      anfrage, 0,
      [&](const char* daten, std::size_t nutzlast) {
        // The kernel's lookup falls back to a listener of the port; only the connection's socket counts.
        const auto e = eintragAus(daten, nutzlast);
        if (istGegenstelle(e, hier, dort) && !e.ohneBesitzer) g.besitzer = e.uid;
        return false;
      },
      &fehler);
  if (!ok && fehler == ENOENT) return Gegenueber{};
  if (!ok) return std::nullopt;
  return g;
}

// ---- /proc tables ---------------------------------------------------------------------------------------

// The sockets of one table; none when it cannot be read.
std::optional<std::vector<Eintrag>> tabelle(const std::filesystem::path& pfad, int familie) {
  const auto text = liesGanz(pfad);
  if (!text) return std::nullopt;
  std::vector<Eintrag> eintraege;
  std::istringstream zeilen(*text);
  std::string zeile;
  std::getline(zeilen, zeile);  // the heading
  const std::size_t ziffern = familie == AF_INET ? 8 : 32;
  while (std::getline(zeilen, zeile)) {
    // sl local rem st tx:rx tr:when retrnsmt uid ...
    std::istringstream felder(zeile);
    std::string sl, lokal, gegen, zustand, warteschlangen, zeitgeber, wiederholt, besitzer;
    if (!(felder >> sl >> lokal >> gegen >> zustand >> warteschlangen >> zeitgeber >> wiederholt >> besitzer))
      continue;
    const auto wohlgeformt = [&](const std::string& text) {
      return text.size() == ziffern + 5 && text[ziffern] == ':';
    };
    if (!wohlgeformt(lokal)) continue;
    Eintrag e;
    e.familie = familie;
    // Each 32-bit word as the kernel holds it, printed as a number: its bytes in memory are the address's.
    const auto adresse = [&](const std::string& text, Bytes& bytes, std::uint16_t& port) {
      for (std::size_t wort = 0; wort < ziffern / 8; ++wort) {
        const auto wert = static_cast<std::uint32_t>(std::stoul(text.substr(wort * 8, 8), nullptr, 16));
        std::memcpy(bytes.data() + wort * 4, &wert, 4);
      }
      port = static_cast<std::uint16_t>(std::stoul(text.substr(ziffern + 1), nullptr, 16));
    };
    try {
      adresse(lokal, e.adresse, e.port);
      // A listener's far end is all zeros, whatever its width.
      if (wohlgeformt(gegen)) adresse(gegen, e.gegenAdresse, e.gegenPort);
      e.zustand = static_cast<int>(std::stoul(zustand, nullptr, 16));
      e.uid = static_cast<uid_t>(std::stoul(besitzer));
      // "tr:tm->when"; a socket still being set up is listed with its listener's owner.
      e.ohneBesitzer = std::stoul(zeitgeber.substr(0, 2), nullptr, 16) == zeitgeberNachDemSchliessen;
    } catch (...) {
      continue;
    }
    eintraege.push_back(e);
  }
  return eintraege;
}

// ---- Routing table --------------------------------------------------------------------------------------

// Whether the kernel delivers a connection to `z` (normalised) on this computer, asked of its routing table
// in this network namespace as a connection from this process would find its route: a route of type local,
// which an interface's address has, and also every address of a prefix on loopback and of a local route
// (AnyIP) that no interface lists. No route at all is not this computer. None when the kernel cannot be
// asked or gives no answer that tells.
std::optional<bool> fuehrtHierher(const Tcpziel& z) {
  const Kernsocket kern(NETLINK_ROUTE);
  if (!kern.offen()) return std::nullopt;

  const std::size_t laenge = z.familie == AF_INET ? 4 : 16;
  struct {
    nlmsghdr kopf;
    rtmsg route;
    rtattr ziel;
    std::array<std::uint8_t, 16> adresse;
  } nachricht{};
  nachricht.kopf.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(sizeof(rtmsg)) + RTA_LENGTH(laenge));
  nachricht.kopf.nlmsg_type = RTM_GETROUTE;
  nachricht.kopf.nlmsg_flags = NLM_F_REQUEST;
  nachricht.route.rtm_family = static_cast<std::uint8_t>(z.familie);
  nachricht.route.rtm_dst_len = static_cast<std::uint8_t>(laenge * 8);
  nachricht.ziel.rta_len = static_cast<std::uint16_t>(RTA_LENGTH(laenge));
  nachricht.ziel.rta_type = RTA_DST;
  std::copy_n(z.adresse.begin(), laenge, nachricht.adresse.begin());
  static_assert(offsetof(decltype(nachricht), ziel) == NLMSG_LENGTH(sizeof(rtmsg)));
  static_assert(offsetof(decltype(nachricht), adresse) ==
                offsetof(decltype(nachricht), ziel) + RTA_LENGTH(0));
  if (!kern.sende(&nachricht, nachricht.kopf.nlmsg_len)) return std::nullopt;

  alignas(nlmsghdr) std::array<char, 8192> puffer;
  const auto gelesen = kern.empfange(puffer.data(), puffer.size());
  if (gelesen < static_cast<ssize_t>(sizeof(nlmsghdr))) return std::nullopt;
  nlmsghdr kopf;
  std::memcpy(&kopf, puffer.data(), sizeof kopf);
  if (kopf.nlmsg_len < sizeof(nlmsghdr) || kopf.nlmsg_len > static_cast<std::size_t>(gelesen))
    return std::nullopt;
  if (kopf.nlmsg_type == NLMSG_ERROR && kopf.nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
    nlmsgerr e;
    std::memcpy(&e, puffer.data() + NLMSG_HDRLEN, sizeof e);
    // The route says a connection there fails: it reaches nothing here either.
    if (e.error == -ENETUNREACH || e.error == -EHOSTUNREACH || e.error == -EACCES) return false;
    return std::nullopt;
  }
  if (kopf.nlmsg_type != RTM_NEWROUTE || kopf.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return std::nullopt;
  rtmsg route;
  std::memcpy(&route, puffer.data() + NLMSG_HDRLEN, sizeof route);
  return route.rtm_type == RTN_LOCAL;
}

}  // namespace

std::optional<Tcpziel> Tcpziel::aus(std::string_view ip, std::uint16_t port) {
  if (ip.size() >= 2 && ip.front() == '[' && ip.back() == ']') ip = ip.substr(1, ip.size() - 2);
  if (const auto zone = ip.find('%'); zone != std::string_view::npos) ip = ip.substr(0, zone);
  const std::string text(ip);
  Tcpziel z;
  z.port = port;
  in_addr v4{};
  in6_addr v6{};
  if (text.find(':') == std::string::npos) {
    if (::inet_pton(AF_INET, text.c_str(), &v4) != 1) return std::nullopt;
    std::memcpy(z.adresse.data(), &v4, 4);
    return z;
  }
  if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return std::nullopt;
  z.familie = AF_INET6;
  std::memcpy(z.adresse.data(), &v6, 16);
  return normalisiert(z);
}

std::optional<Tcpziel> Tcpziel::aus(const sockaddr* adresse, socklen_t laenge) {
  if (!adresse) return std::nullopt;
  Tcpziel z;
  if (adresse->sa_family == AF_INET && laenge >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    sockaddr_in a;
    std::memcpy(&a, adresse, sizeof a);
    std::memcpy(z.adresse.data(), &a.sin_addr, 4);
    z.port = ntohs(a.sin_port);
    return z;
  }
  if (adresse->sa_family == AF_INET6 && laenge >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    sockaddr_in6 a;
    std::memcpy(&a, adresse, sizeof a);
    z.familie = AF_INET6;
    std::memcpy(z.adresse.data(), &a.sin6_addr, 16);
    z.port = ntohs(a.sin6_port);
    return normalisiert(z);
  }
  return std::nullopt;
}

bool Tcpziel::istLoopback() const {
  const auto z = normalisiert(*this);
  if (z.familie == AF_INET) return z.adresse[0] == 127;
  Bytes eins{};
  eins[15] = 1;
  return z.adresse == eins;
}

bool Tcpziel::istDiesesRechners() const {
  const auto z = normalisiert(*this);
  if (z.istLoopback() || istNull(z.adresse, z.familie == AF_INET ? 4 : 16)) return true;
  // Without the kernel's word every address might be this computer's: the check runs rather than not.
  return fuehrtHierher(z).value_or(true);
}

namespace {

// Both tables; none when neither can be read (a kernel without IPv6 has no second one).
std::optional<std::vector<Eintrag>> tabellen(const std::filesystem::path& tcp,
                                             const std::filesystem::path& tcp6) {
  std::optional<std::vector<Eintrag>> alle;
  for (const auto& [pfad, familie] : {std::pair{tcp, AF_INET}, std::pair{tcp6, AF_INET6}}) {
    if (auto eintraege = tabelle(pfad, familie)) {
      if (!alle) alle.emplace();
      alle->insert(alle->end(), eintraege->begin(), eintraege->end());
    }
  }
  return alle;
}

Lauscher nachBesitzer(uid_t besitzer, uid_t uid) {
  return besitzer == uid ? Lauscher::eigener : Lauscher::fremder;
}

}  // namespace

Lauscher lauscher(const Tcpziel& ziel, uid_t uid) {
  auto v4 = diagnose(AF_INET);
  auto v6 = v4 ? diagnose(AF_INET6) : std::nullopt;
  if (!v4 || !v6) return lauscherNachTabellen(ziel, uid);
  v4->insert(v4->end(), v6->begin(), v6->end());
  return urteil(*v4, ziel, uid);
}

Lauscher lauscherNachTabellen(const Tcpziel& ziel, uid_t uid, const std::filesystem::path& tcp,
                              const std::filesystem::path& tcp6) {
  const auto alle = tabellen(tcp, tcp6);
  if (!alle) return Lauscher::unbekannt;
  return urteil(*alle, ziel, uid);
}

Lauscher gegenstelle(const Tcpziel& hierRoh, const Tcpziel& dortRoh, uid_t uid) {
  const auto hier = normalisiert(hierRoh);
  const auto dort = erreicht(dortRoh);
  if (hier.familie != dort.familie) return Lauscher::unbekannt;
  const auto g = diagnoseGegenstelle(hier, dort);
  if (!g) return gegenstelleNachTabellen(hierRoh, dortRoh, uid);
  if (g->besitzer) return nachBesitzer(*g->besitzer, uid);
  // Its socket is made when the last step of the handshake reaches the listener, a moment after the
  // connection counts as made here; until then the listener that took it answers.
  return lauscher(dort, uid);
}

Lauscher gegenstelleNachTabellen(const Tcpziel& hierRoh, const Tcpziel& dortRoh, uid_t uid,
                                 const std::filesystem::path& tcp, const std::filesystem::path& tcp6) {
  const auto hier = normalisiert(hierRoh);
  const auto dort = erreicht(dortRoh);
  const auto alle = tabellen(tcp, tcp6);
  if (!alle) return Lauscher::unbekannt;
  for (const auto& e : *alle)
    if (istGegenstelle(e, hier, dort) && !e.ohneBesitzer) return nachBesitzer(e.uid, uid);
  return urteil(*alle, dort, uid);
}

}  // namespace mavo::plattform
