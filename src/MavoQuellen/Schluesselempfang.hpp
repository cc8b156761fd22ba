// The receiving side of the key handover: shows a code, announces itself with a public key on the local
// network, and takes the first secret a sender sealed with that code.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace mavo::quellen {

class Schluesselempfang {
 public:
  // Each wait that ends draws a new code and a new key pair for the next one, so that a code that has been
  // shown, and the key it was tried against, are never good again.
  static constexpr int hoechstensFehlversuche = 5;  // messages that did not open end the wait
  // Any device on the network may connect, so no peer may hold the receiver up. Each peer address has one
  // connection at a time: a newer one takes the place of its older one, unless that one is being handed over.
  // A connection must deliver its whole message within `rahmenFrist` seconds of being accepted, else it is
  // refused (0x00) and closed as after any refusal. When `hoechstensVerbindungen` are open, a newcomer takes
  // the place of the oldest one that was refused and waits for its end, else of the oldest one still
  // without its message. A connection that loses its place is closed without an answer.
  static constexpr std::size_t hoechstensVerbindungen = 16;
  static constexpr double rahmenFrist = 4.0;

  // A fresh code (neuerCode) and key pair for the first wait.
  Schluesselempfang();
  // The first wait's code, taken unchanged (no trimming, no check of form).
  explicit Schluesselempfang(std::string code);
  // Stops a running wait and waits until everything of it has ended.
  ~Schluesselempfang();
  Schluesselempfang(const Schluesselempfang&) = delete;
  Schluesselempfang& operator=(const Schluesselempfang&) = delete;

  // The code of the running wait, or of the next one when none runs: what to show the user.
  std::string code() const;

  // Listens on a port the system chooses, announces the receiver by DNS-SD (type "_mavo-schluessel._tcp",
  // TXT "v", "pk", "name"), answers each sender that keeps its place with one byte and returns the first
  // secret that opens with the code. Blocks the calling thread. Throws
  // Schluesseluebergabe::Fehler::keinEmpfaenger when `frist` seconds pass, `stoppe` is called or
  // `hoechstensFehlversuche` messages did not open; std::system_error when no listener can be made;
  // plattform::DnsSdAusnahme when the announcement cannot be made or is lost. One wait at a time: a second
  // call while one runs throws std::logic_error.
  std::string warteAufSchluessel(double frist);

  // Ends the running wait (it throws keinEmpfaenger); harmless when none runs. Any thread.
  void stoppe();

  struct Kern;

 private:
  std::unique_ptr<Kern> kern_;
};

}  // namespace mavo::quellen
