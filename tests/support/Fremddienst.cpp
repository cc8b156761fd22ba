// The stand-in service as another user's program.
#include "support/Fremddienst.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/Hilfen.hpp"
#include "support/Warten.hpp"

namespace mavo::test {

// Returns only once the running process has named its port, and throws otherwise. The port must be
// a definite number: with 0 the service would print the port it was given, and no line would
// match. The folder is open to everyone because the other user writes the request log there.
Fremddienst::Fremddienst(const std::filesystem::path& programm, Vorgaben vorgaben)
    : vorgaben_(std::move(vorgaben)), ordner_("fremd", std::filesystem::perms::all) {
  namespace fs = std::filesystem;
  const auto kopie = ordner_.pfad() / "mavo-bibliotheksdienst";
  fs::copy_file(programm, kopie);
  // Mode 0755: the other user may read and run the copy but not change it.
  fs::permissions(kopie, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  // --clear-groups drops the caller's supplementary groups, which would otherwise still give the
  // process their access. setpriv then executes the copy in its own process, so what is started
  // here becomes the service itself.
  std::vector<std::string> befehl{"setpriv",
                                  "--reuid",
                                  std::to_string(uid),
                                  "--regid",
                                  std::to_string(uid),
                                  "--clear-groups",
                                  kopie.string(),
                                  "--host",
                                  vorgaben_.host,
                                  "--port",
                                  std::to_string(vorgaben_.port),
                                  "--protokoll",
                                  (ordner_.pfad() / "anfragen.jsonl").string()};
  if (vorgaben_.nurIPv6) {
    befehl.push_back("--nur-ipv6");
    befehl.push_back("1");
  }
  const auto ausgabe = ordner_.pfad() / "ausgabe.txt";
  // It names its port on a line of its own once it listens, however long a loaded machine makes its start
  // (a connection would also reach whoever else listens there); one that cannot listen ends and says why.
  const auto meldet = [&] {
    // Whole lines are compared, so a port number inside an error message does not pass for the
    // report.
    std::istringstream zeilen(liesDatei(ausgabe));
    for (std::string zeile; std::getline(zeilen, zeile);)
      if (zeile == std::to_string(vorgaben_.port)) return true;
    return false;
  };
  // A port whose own server has just stopped may still hold that server's closing connections for a moment,
  // and another uid cannot share a port with them (httplib binds with SO_REUSEPORT alone): it tries again
  // until they are gone. Whatever else keeps it from listening ends the test at once with its own words.
  const auto ende = std::chrono::steady_clock::now() + geduld;
  for (;;) {
    // emplace destroys the previous attempt's process object before it starts the next one.
    prozess_.emplace(befehl, ausgabe);
    bisGilt([&] { return meldet() || !prozess_->laeuft(); });
    // Both are asked again, since the wait also ends when the process does, and a port named by a
    // process that has since ended is no success.
    if (meldet() && prozess_->laeuft()) return;
    const auto worte = liesDatei(ausgabe);
    if (worte.find("kann nicht an") == std::string::npos || std::chrono::steady_clock::now() > ende)
      throw std::runtime_error("Der fremde Ersatzdienst nimmt an " + name() + " nichts an: " + worte);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Before the first entry the file may not exist; liesDatei then gives an empty string.
std::string Fremddienst::protokoll() const {
  return liesDatei(ordner_.pfad() / "anfragen.jsonl");
}

std::size_t Fremddienst::anfragen() const {
  std::size_t n = 0;
  std::istringstream zeilen(protokoll());
  for (std::string zeile; std::getline(zeilen, zeile);)
    if (zeile.find("\"methode\"") != std::string::npos) ++n;
  return n;
}

// An IPv6 host is bracketed to keep its colons apart from the port's: "::" with port 7847 and
// nurIPv6 gives "[::]:7847 nur IPv6".
std::string Fremddienst::name() const {
  const bool v6 = vorgaben_.host.find(':') != std::string::npos;
  return (v6 ? "[" + vorgaben_.host + "]" : vorgaben_.host) + ":" + std::to_string(vorgaben_.port) +
         (vorgaben_.nurIPv6 ? " nur IPv6" : "");
}

// The request meant is plain http, so the https variables do not matter. curl ignores HTTP_PROXY
// in capitals, which a CGI server could fill from a request header, but takes ALL_PROXY in either
// case. The last three rows exempt the host by its name, by the name with a leading dot, and by
// "*".
std::vector<Proxyfall> proxyfaelle(const std::string& proxy, const std::string& rechnername) {
  return {
      {{}, false},
      {{{"http_proxy", proxy}}, true},
      {{{"https_proxy", proxy}, {"HTTPS_PROXY", proxy}}, false},
      {{{"HTTP_PROXY", proxy}}, false},
      {{{"all_proxy", proxy}}, true},
      {{{"ALL_PROXY", proxy}}, true},
      {{{"http_proxy", proxy}, {"no_proxy", rechnername}}, false},
      {{{"http_proxy", proxy}, {"no_proxy", "." + rechnername}}, false},
      {{{"ALL_PROXY", proxy}, {"NO_PROXY", "*"}}, false},
  };
}

namespace {

// A given variable appears twice, first as removed and then with its value. Applied in order, the
// value wins. Undone in reverse, the second entry removes it and the first brings back what was
// there before the scope.
std::vector<std::pair<std::string, std::optional<std::string>>> alleProxyvariablen(
    const std::vector<std::pair<std::string, std::string>>& werte) {
  std::vector<std::pair<std::string, std::optional<std::string>>> a;
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY"})
    a.emplace_back(name, std::nullopt);
  for (const auto& [name, wert] : werte) a.emplace_back(name, wert);
  return a;
}

}  // namespace

Proxyvariablen::Proxyvariablen(const std::vector<std::pair<std::string, std::string>>& werte)
    : variablen_(alleProxyvariablen(werte)) {}

// Takes numeric addresses only; text that is not one gives false at once, without waiting.
bool nimmtAn(const std::string& ip, int port, std::chrono::milliseconds frist) {
  const bool v6 = ip.find(':') != std::string::npos;
  sockaddr_storage a{};
  socklen_t laenge = 0;
  if (v6) {
    auto* s6 = reinterpret_cast<sockaddr_in6*>(&a);
    s6->sin6_family = AF_INET6;
    s6->sin6_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET6, ip.c_str(), &s6->sin6_addr) != 1) return false;
    laenge = sizeof *s6;
  } else {
    auto* s4 = reinterpret_cast<sockaddr_in*>(&a);
    s4->sin_family = AF_INET;
    s4->sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, ip.c_str(), &s4->sin_addr) != 1) return false;
    laenge = sizeof *s4;
  }
  // The limit is checked after an attempt, so even a `frist` of 0 tries once.
  const auto ende = std::chrono::steady_clock::now() + frist;
  while (true) {
    // Each attempt gets its own socket, because the state of a socket after a failed connect is
    // not specified. A successful probe is closed straight away, so the listener sees a connection
    // without a request.
    const int s = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), laenge) == 0;
    if (s >= 0) ::close(s);
    if (ok) return true;
    if (std::chrono::steady_clock::now() > ende) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace mavo::test
