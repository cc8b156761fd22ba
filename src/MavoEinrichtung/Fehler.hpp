// The setup model's error: a command that failed, a service missing from this build, or a bundled service
// whose signature does not hold. what() is the German description shown to the user.
#pragma once

#include <stdexcept>
#include <string>

namespace mavo::einrichtung {

class Fehler : public std::runtime_error {
 public:
  enum class Art {
    befehlGescheitert,  // with the command's trimmed output
    programmFehlt,      // this build carries no service
    nichtSigniert,      // the bundled service does not carry a valid signature of the pinned key
  };

  // Described by the output, or by "Ein Schritt ist gescheitert." when it is empty.
  static Fehler befehlGescheitert(std::string ausgabe);
  static Fehler programmFehlt();
  static Fehler nichtSigniert();

  Art art() const noexcept { return art_; }
  // The command's output (befehlGescheitert only; empty otherwise).
  const std::string& ausgabe() const noexcept { return ausgabe_; }

 private:
  Fehler(Art art, std::string ausgabe, const std::string& beschreibung)
      : std::runtime_error(beschreibung), art_(art), ausgabe_(std::move(ausgabe)) {}

  Art art_;
  std::string ausgabe_;
};

}  // namespace mavo::einrichtung
