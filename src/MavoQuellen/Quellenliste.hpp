// The user's list of configured sources, kept as a JSON array in the settings store; secrets go to the
// Secret Service, never into the list.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoQuellen/QuellenEintrag.hpp"

namespace mavo::quellen {

// Owned by one thread (the interface's). Loads once when created; every merke and entferne writes the list.
class Quellenliste {
 public:
  static constexpr std::string_view schluessel = "de.tarnbek.mavo.quellen";
  // Where a stored list that cannot be read is kept, so that the next save does not lose it silently.
  static constexpr std::string_view unlesbarSchluessel = "de.tarnbek.mavo.quellen.unlesbar";

  explicit Quellenliste(
      plattform::Voreinstellungen& voreinstellungen = plattform::Voreinstellungen::standard());
  Quellenliste(const Quellenliste&) = delete;
  Quellenliste& operator=(const Quellenliste&) = delete;

  const std::vector<QuellenEintrag>& eintraege() const { return eintraege_; }
  // Stores the list; observers hear of it only when the ids or their order changed.
  void setzeEintraege(std::vector<QuellenEintrag> neu);

  // Stores a non-empty secret first (Schluesselbund::Fehler reaches the caller and nothing changes; an
  // empty one keeps what is stored), then puts the entry at the end of the list in place of any entry with
  // its id, and saves.
  void merke(const QuellenEintrag& eintrag, std::string_view geheimnis);
  // Deletes the entry's secret and every entry with its id, and saves.
  void entferne(const QuellenEintrag& eintrag);

  // Called after each change of the entries, on the owning thread.
  using Beobachter = std::function<void()>;
  std::uint64_t beobachte(Beobachter beobachter);
  void beendeBeobachtung(std::uint64_t kennung);

 private:
  void lade();
  void legeBeiseite(const std::string& roh, bool alsDaten);
  void sichere();
  void melde();

  plattform::Voreinstellungen& voreinstellungen_;
  std::vector<QuellenEintrag> eintraege_;
  std::map<std::uint64_t, Beobachter> beobachter_;
  std::uint64_t naechsteKennung_ = 1;
};

}  // namespace mavo::quellen
