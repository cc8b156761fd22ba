// The retry and fallback sequence of a network image, without Qt: which address the loader is to show, the
// 0.8 s pause before a retry with "n=1", the fallback address, giving up, the 3 s watch that reports a
// missing picture, and the reset when the primary address changes. Timers run on an injected clock; all
// calls come from its owner thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "MavoPlattform/Uhr.hpp"

namespace mavo::ui {

class NetzBildZustand {
 public:
  using Adresse = std::optional<std::string>;

  struct Rueckrufe {
    // The loader turns to this address; none means the placeholder shows and nothing loads. Every call
    // carries a new generation: a result of an older one is to be dropped.
    std::function<void(const Adresse& adresse, std::uint64_t generation)> lade;
    // Told true when a picture is on screen, false when none is; may be empty.
    std::function<void(bool)> beiAusgang;
  };

  static constexpr double pauseSekunden = 0.8;
  static constexpr double wacheSekunden = 3.0;

  NetzBildZustand(plattform::Uhr& uhr, Rueckrufe rueckrufe);
  NetzBildZustand(const NetzBildZustand&) = delete;
  NetzBildZustand& operator=(const NetzBildZustand&) = delete;

  // A primary address that differs from the held one starts the sequence afresh.
  void setzeURL(Adresse url);
  // Changes only which fallback is used; resets nothing.
  void setzeErsatzURL(Adresse ersatz);
  // The view came on or left the screen. Off screen nothing loads and no timer runs; a picture once shown
  // stays shown.
  void erscheint();
  void verschwindet();
  // What the loader reports for the load of that generation.
  void bildGezeigt(std::uint64_t generation);
  void ladenFehlgeschlagen(std::uint64_t generation);

  // The address in use: the fallback once switched to it, else the primary, with "n=1" on the retry.
  Adresse aktuelle() const;
  bool zeigtPlatzhalter() const { return aufgegeben_ || !aktuelle(); }
  int versuch() const { return versuch_; }
  bool aufErsatz() const { return aufErsatz_; }
  bool aufgegeben() const { return aufgegeben_; }
  bool geladen() const { return geladen_; }

  // The address with the query item "n" = versuch appended after the items it has.
  static std::string mitVersuch(const std::string& basis, int versuch);

 private:
  struct Stand {
    bool platzhalter;
    Adresse adresse;
    bool operator==(const Stand&) const = default;
  };
  Stand berechne() const;
  // Brings the loader to the state's address; `neu` restarts it even when the address is the same.
  void aktualisiere(bool neu = false);
  void weiter();
  void beendeWache();
  void melde(bool da);

  plattform::Uhr& uhr_;
  Rueckrufe rueckrufe_;
  Adresse url_;
  Adresse ersatz_;
  int versuch_ = 0;
  bool aufErsatz_ = false;
  bool aufgegeben_ = false;
  bool geladen_ = false;

  bool sichtbar_ = false;
  std::optional<Stand> stand_;  // what the loader shows while on screen
  std::uint64_t generation_ = 0;
  plattform::Wecker wache_;
  plattform::Wecker pause_;
};

}  // namespace mavo::ui
