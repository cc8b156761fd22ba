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
  static constexpr int hoechstensFehlversuche = 5;          // messages that did not open end the wait
  static constexpr std::size_t hoechstensVerbindungen = 4;  // served at once; further ones are closed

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
  // TXT "v", "pk", "name"), answers each sender with one byte and returns the first secret that opens with
  // the code. Blocks the calling thread. Throws Schluesseluebergabe::Fehler::keinEmpfaenger when `frist`
  // seconds pass, `stoppe` is called or `hoechstensFehlversuche` messages did not open; std::system_error
  // when no listener can be made; plattform::DnsSdAusnahme when the announcement cannot be made or is lost.
  // One wait at a time: a second call while one runs throws std::logic_error.
  std::string warteAufSchluessel(double frist);

  // Ends the running wait (it throws keinEmpfaenger); harmless when none runs. Any thread.
  void stoppe();

  struct Kern;

 private:
  std::unique_ptr<Kern> kern_;
};

}  // namespace mavo::quellen
