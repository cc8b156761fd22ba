// Helpers of the handover tests that run with an Avahi daemon: waiting for a receiver list, running a command
// and a raw connection to a found receiver.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

#include "MavoQuellen/Schluesselversand.hpp"

namespace mavo::quellen::test {

using Liste = std::vector<Schluesselempfaenger>;

// The first list the browse yields that `passt`; none after `frist` (the browse then ends).
inline std::optional<Liste> warteAufListe(Empfaengersuche& suche,
                                          const std::function<bool(const Liste&)>& passt,
                                          std::chrono::milliseconds frist = std::chrono::seconds(60)) {
  std::stop_source halt;
  std::mutex sperre;
  std::condition_variable signal;
  bool fertig = false;
  std::thread waechter([&] {
    std::unique_lock lock(sperre);
    if (!signal.wait_for(lock, frist, [&] { return fertig; })) halt.request_stop();
  });
  std::optional<Liste> ergebnis;
  while (auto liste = suche.naechste(halt.get_token())) {
    if (passt(*liste)) {
      ergebnis = std::move(liste);
      break;
    }
  }
  {
    std::lock_guard lock(sperre);
    fertig = true;
  }
  signal.notify_all();
  waechter.join();
  return ergebnis;
}

inline std::function<bool(const Liste&)> mitAnzahl(std::size_t n) {
  return [n](const Liste& l) { return l.size() == n; };
}

template <class F>
Schluesseluebergabe::Fehler::Fall fehlerfall(F f) {
  try {
    f();
  } catch (const Schluesseluebergabe::Fehler& e) {
    return e.fall();
  } catch (const std::system_error& e) {
    ADD_FAILURE() << "anderer Fehler: " << e.what() << " (" << e.code().message() << ")";
    return Schluesseluebergabe::Fehler::Fall::versiegeln;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "anderer Fehler: " << e.what();
    return Schluesseluebergabe::Fehler::Fall::versiegeln;
  }
  ADD_FAILURE() << "kein Fehler";
  return Schluesseluebergabe::Fehler::Fall::versiegeln;
}

}  // namespace mavo::quellen::test
