// Listening TCP sockets, from the kernel's socket diagnostics (netlink) or its /proc tables, and which of
// them take a connection to a given address.
#include "MavoPlattform/Lauscher.hpp"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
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

// One listening socket.
struct Eintrag {
  int familie = AF_INET;
  Bytes adresse{};
  std::uint16_t port = 0;
  uid_t uid = 0;
  // Whether an IPv6 socket takes IPv6 only; unknown from the tables.
  bool nurIPv6 = false;
};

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
  const auto ziel = normalisiert(roh);
  bool gefunden = false;
  for (const auto& e : eintraege) {
    if (!nimmtAn(e, ziel)) continue;
    if (e.uid != uid) return Lauscher::fremder;
    gefunden = true;
  }
  return gefunden ? Lauscher::eigener : Lauscher::keiner;
}

// ---- Socket diagnostics -------------------------------------------------------------------------------

// The listening TCP sockets of one family; none when the kernel cannot be asked.
std::optional<std::vector<Eintrag>> diagnose(int familie) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::nullopt;
  struct Schliesser {
    int fd;
    ~Schliesser() { ::close(fd); }
  } schliesser{fd};
  // The kernel answers at once; a second is for a system that does not answer at all.
  timeval frist{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &frist, sizeof frist);

  struct {
    nlmsghdr kopf;
    inet_diag_req_v2 anfrage;
  } nachricht{};
  nachricht.kopf.nlmsg_len = sizeof nachricht;
  nachricht.kopf.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  nachricht.kopf.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  nachricht.anfrage.sdiag_family = static_cast<std::uint8_t>(familie);
  nachricht.anfrage.sdiag_protocol = IPPROTO_TCP;
  nachricht.anfrage.idiag_states = 1u << TCP_LISTEN;
  sockaddr_nl kern{};
  kern.nl_family = AF_NETLINK;
  if (::sendto(fd, &nachricht, sizeof nachricht, 0, reinterpret_cast<sockaddr*>(&kern), sizeof kern) < 0)
    return std::nullopt;

  std::vector<Eintrag> eintraege;
  alignas(nlmsghdr) std::array<char, 32768> puffer;
  for (;;) {
    const auto gelesen = ::recv(fd, puffer.data(), puffer.size(), 0);
    if (gelesen <= 0) return std::nullopt;
    auto rest = static_cast<std::size_t>(gelesen);
    const char* p = puffer.data();
    while (rest >= sizeof(nlmsghdr)) {
      nlmsghdr kopf;
      std::memcpy(&kopf, p, sizeof kopf);
      if (kopf.nlmsg_len < sizeof(nlmsghdr) || kopf.nlmsg_len > rest) return std::nullopt;
      if (kopf.nlmsg_type == NLMSG_DONE) return eintraege;
      if (kopf.nlmsg_type == NLMSG_ERROR) return std::nullopt;
      const std::size_t nutzlast = kopf.nlmsg_len - NLMSG_HDRLEN;
      if (kopf.nlmsg_type == SOCK_DIAG_BY_FAMILY && nutzlast >= sizeof(inet_diag_msg)) {
        inet_diag_msg m;
        std::memcpy(&m, p + NLMSG_HDRLEN, sizeof m);
        Eintrag e;
        e.familie = m.idiag_family;
        std::memcpy(e.adresse.data(), m.id.idiag_src, 16);
        e.port = ntohs(m.id.idiag_sport);
        e.uid = m.idiag_uid;
        // The attributes that follow; an IPv6 listener carries whether it takes IPv6 only.
        std::size_t stelle = NLMSG_ALIGN(sizeof(inet_diag_msg));
        while (stelle + sizeof(nlattr) <= nutzlast) {
          nlattr attribut;
          std::memcpy(&attribut, p + NLMSG_HDRLEN + stelle, sizeof attribut);
          if (attribut.nla_len < sizeof(nlattr) || stelle + attribut.nla_len > nutzlast) break;
          if (attribut.nla_type == INET_DIAG_SKV6ONLY && attribut.nla_len >= NLA_HDRLEN + 1)
            e.nurIPv6 = p[NLMSG_HDRLEN + stelle + NLA_HDRLEN] != 0;
          stelle += NLA_ALIGN(attribut.nla_len);
        }
        if (e.familie == familie) eintraege.push_back(e);
      }
      const auto schritt = std::min<std::size_t>(NLMSG_ALIGN(kopf.nlmsg_len), rest);
      p += schritt;
      rest -= schritt;
    }
  }
}

// ---- /proc tables ---------------------------------------------------------------------------------------

// The listening sockets of one table; none when it cannot be read.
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
    if (zustand != "0A") continue;  // listening
    const auto doppelpunkt = lokal.find(':');
    if (doppelpunkt != ziffern || lokal.size() != ziffern + 5) continue;
    Eintrag e;
    e.familie = familie;
    try {
      // Each 32-bit word as the kernel holds it, printed as a number: its bytes in memory are the address's.
      for (std::size_t wort = 0; wort < ziffern / 8; ++wort) {
        const auto wert = static_cast<std::uint32_t>(std::stoul(lokal.substr(wort * 8, 8), nullptr, 16));
        std::memcpy(e.adresse.data() + wort * 4, &wert, 4);
      }
      e.port = static_cast<std::uint16_t>(std::stoul(lokal.substr(doppelpunkt + 1), nullptr, 16));
      e.uid = static_cast<uid_t>(std::stoul(besitzer));
    } catch (...) {
      continue;
    }
    eintraege.push_back(e);
  }
  return eintraege;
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

Lauscher lauscher(const Tcpziel& ziel, uid_t uid) {
  auto v4 = diagnose(AF_INET);
  auto v6 = v4 ? diagnose(AF_INET6) : std::nullopt;
  if (!v4 || !v6) return lauscherNachTabellen(ziel, uid);
  v4->insert(v4->end(), v6->begin(), v6->end());
  return urteil(*v4, ziel, uid);
}

Lauscher lauscherNachTabellen(const Tcpziel& ziel, uid_t uid, const std::filesystem::path& tcp,
                              const std::filesystem::path& tcp6) {
  std::vector<Eintrag> alle;
  for (const auto& [pfad, familie] : {std::pair{tcp, AF_INET}, std::pair{tcp6, AF_INET6}})
    if (auto eintraege = tabelle(pfad, familie))
      alle.insert(alle.end(), eintraege->begin(), eintraege->end());
  return urteil(alle, ziel, uid);
}

}  // namespace mavo::plattform
