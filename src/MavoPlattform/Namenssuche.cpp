// The lookup's own thread, its place among the running lookups, and the caller's bounded wait for both.
#include "MavoPlattform/Namenssuche.hpp"

#include <netdb.h>
#include <sys/socket.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "MavoPlattform/Http.hpp"

namespace mavo::plattform {

namespace {

// What the lookup's thread and its caller share; the caller may have left long before the answer.
struct Frage {
  std::mutex sperre;
  std::condition_variable_any beantwortet;
  std::optional<std::vector<Tcpziel>> ziele;
};

// The places of the running lookups. Never destroyed: a lookup's thread may end after everything else.
struct Plaetze {
  std::mutex sperre;
  std::condition_variable_any frei;
  int belegt = 0;

  void gibFrei() {
    {
      std::lock_guard s(sperre);
      --belegt;
    }
    frei.notify_all();
  }
};
Plaetze& plaetze() {
  static auto* p = new Plaetze;
  return *p;
}

}  // namespace

std::optional<std::vector<Tcpziel>> sucheNamen(const std::string& host, std::uint16_t port,
                                               std::chrono::milliseconds frist, const std::stop_token& halt) {
  pruefeAbbruch(halt);
  if (const auto literal = Tcpziel::aus(host, port)) return std::vector<Tcpziel>{*literal};
  const auto ende = std::chrono::steady_clock::now() + frist;
  auto& platz = plaetze();
  {
    std::unique_lock s(platz.sperre);
    if (!platz.frei.wait_until(s, halt, ende, [&] { return platz.belegt < namenssuchenHoechstens; })) {
      s.unlock();
      pruefeAbbruch(halt);
      return std::nullopt;
    }
    ++platz.belegt;
  }
  auto frage = std::make_shared<Frage>();
  try {
    std::thread([frage, host, port] {
      addrinfo wunsch{};
      wunsch.ai_family = AF_UNSPEC;
      wunsch.ai_socktype = SOCK_STREAM;
      addrinfo* liste = nullptr;
      std::vector<Tcpziel> ziele;
      if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &wunsch, &liste) == 0) {
        for (const auto* a = liste; a; a = a->ai_next)
          if (const auto z = Tcpziel::aus(a->ai_addr, a->ai_addrlen)) ziele.push_back(*z);
        ::freeaddrinfo(liste);
      }
      {
        std::lock_guard sperre(frage->sperre);
        frage->ziele = std::move(ziele);
      }
      frage->beantwortet.notify_all();
      plaetze().gibFrei();
    }).detach();
  } catch (...) {
    platz.gibFrei();
    throw;
  }
  std::unique_lock sperre(frage->sperre);
  if (frage->beantwortet.wait_until(sperre, halt, ende, [&] { return frage->ziele.has_value(); }))
    return std::move(frage->ziele);
  pruefeAbbruch(halt);
  return std::nullopt;
}

}  // namespace mavo::plattform
