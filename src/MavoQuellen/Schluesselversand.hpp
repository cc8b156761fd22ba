// The sending side of the key handover: the live list of receivers waiting on the local network, and
// delivering one sealed secret to the chosen one.
#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "MavoPlattform/DnsSd.hpp"
#include "MavoQuellen/Schluesselprotokoll.hpp"

namespace mavo::quellen {

// One waiting receiver as browsing found it.
struct Schluesselempfaenger {
  std::string name;                    // TXT "name", or "Apple TV" when the record has none
  Daten oeffentlicherSchluessel;       // 32 bytes, from TXT "pk"
  Endpunkt endpunkt;                   // the announced service
  std::vector<Endpunkt> ausweichwege;  // the same service bound to each interface it was seen on
  // Another receiver is announced under the same name with a different key: one of them is not who it says,
  // and the user cannot tell which, so nothing is sent to either.
  bool mehrdeutig = false;

  // name + "|" + base64 of the key: two receivers of one name differ by their keys.
  std::string id() const;
  bool operator==(const Schluesselempfaenger&) const = default;
};

// The live list of receivers. Each change of the browse gives the complete current list; a consumer that
// reads slowly gets the newest list, not every one in between. Dropping it ends the browse.
class Empfaengersuche {
 public:
  struct Kanal;
  explicit Empfaengersuche(std::shared_ptr<Kanal> kanal);
  ~Empfaengersuche();
  Empfaengersuche(Empfaengersuche&&) noexcept = default;
  Empfaengersuche& operator=(Empfaengersuche&&) noexcept = default;

  // Blocks until a list newer than the last one returned arrives; none once browsing has failed or a stop
  // was requested (which ends the browse).
  std::optional<std::vector<Schluesselempfaenger>> naechste(std::stop_token halt = {});

 private:
  std::shared_ptr<Kanal> kanal_;
};

class Schluesselversand {
 public:
  Schluesselversand() = delete;

  static constexpr std::string_view ersatzname = "Apple TV";

  // Browses for "_mavo-schluessel._tcp" in the default domain.
  static Empfaengersuche suche();

  // Seals the secret for the receiver with the code (passed on unchanged) and delivers it over the
  // announced service, then over each fallback route in turn, until one answers. Returns when the receiver
  // answered 0x01. Throws: Fehler::mehrdeutig or Kryptofehler (bad key) or Fehler::zuGross before any
  // connection; Fehler::abgelehnt at once on any other answer byte; otherwise the last route's error
  // (Fehler::verbindung, or Netzfehler with the system's code). Every what() is a text from the module's
  // catalogue.
  static void sende(std::string_view geheimnis, const Schluesselempfaenger& an, std::string_view code);
};

namespace detail {

// The receivers a browse's current set announces, sorted by name (scalar values of the NFC form).
std::vector<Schluesselempfaenger> empfaengerAus(const std::vector<plattform::DnsSdErgebnis>& menge);

}  // namespace detail

}  // namespace mavo::quellen
