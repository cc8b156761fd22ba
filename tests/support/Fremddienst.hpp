// The stand-in library service (mavo-bibliotheksdienst) as a program of another user, for tests that must
// show that such a program on a port of this computer gets nothing.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/Hilfen.hpp"
#include "support/Netzraum.hpp"
#include "support/Warten.hpp"

namespace mavo::test {

// The stand-in run as uid and gid 65534 (setpriv), listening at a host and port of this computer until the
// end of the scope (needs root and the test's own network). It runs from a short folder below /tmp that this
// user can reach and write, where its request log lies too.
class Fremddienst {
 public:
  static constexpr uid_t uid = 65534;
  struct Vorgaben {
    std::string host = "127.0.0.1";  // also "0.0.0.0", "::" (both families unless nurIPv6), "::1"
    int port = 7847;
    bool nurIPv6 = false;  // the IPv6 socket takes IPv6 only (IPV6_V6ONLY)
  };
  Fremddienst(const std::filesystem::path& programm, Vorgaben vorgaben);
  Fremddienst(const Fremddienst&) = delete;
  Fremddienst& operator=(const Fremddienst&) = delete;

  // Its request log as written so far; empty when it received nothing.
  std::string protokoll() const;
  // The requests in it.
  std::size_t anfragen() const;
  // How the listener is described in test output ("127.0.0.1", "[::] nur IPv6", ...).
  std::string name() const;

 private:
  Vorgaben vorgaben_;
  KurzerOrdner ordner_;
  std::optional<Hintergrund> prozess_;
};

// The proxy settings a desktop has, as the tests of another user's program go through them: each with the
// variables it sets (`proxy` the proxy's address, `rechnername` this computer's host name as no_proxy names
// it), and whether curl sends a plain request for the host name through the proxy.
struct Proxyfall {
  std::vector<std::pair<std::string, std::string>> variablen;
  bool nameUeberProxy = false;
};
std::vector<Proxyfall> proxyfaelle(const std::string& proxy, const std::string& rechnername);

// The proxy variables curl reads: the given ones set, every other one removed, for one scope.
class Proxyvariablen {
 public:
  explicit Proxyvariablen(const std::vector<std::pair<std::string, std::string>>& werte);

 private:
  Umgebungsvariablen variablen_;
};

// Whether ip:port accepts TCP connections, waiting up to `frist` for it.
bool nimmtAn(const std::string& ip, int port, std::chrono::milliseconds frist = geduld);

}  // namespace mavo::test
