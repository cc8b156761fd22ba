// The catalogue of localisation keys: each key has its German text and may have translations; a lookup
// takes the user's first language that the key has, else German, else shows the key itself. Modules ship
// their texts as a JSON catalogue compiled into their library (Modulkatalog, cmake/MavoKatalog.cmake).
#pragma once

#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MavoPlattform/Formatierung.hpp"

namespace mavo::plattform {

struct Katalogeintrag {
  std::string_view schluessel;
  std::string_view deutsch;
};

class Lokalisierung {
 public:
  // The language of the German texts, the default of every key.
  static constexpr std::string_view grundsprache = "de";

  // Each module enters its keys once (an entry for an existing key replaces its German text).
  void trageEin(std::initializer_list<Katalogeintrag> eintraege);
  void trageEin(std::string_view schluessel, std::string_view deutsch);

  // Enters a catalogue: {"strings": {key: {"comment": …, "localizations": {language: {"stringUnit":
  // {"value": …}}}}}}. The "de" value is the German text; other languages are translations. A language
  // entry of another shape (plural variations) is left out. A translation whose placeholders differ in
  // number or kind from the German text's is never used. Throws std::runtime_error for text that is not
  // such a catalogue, and then enters nothing.
  void trageKatalogEin(std::string_view json);

  // The text for the current languages (sprachen()), or the key itself when it has none.
  std::string text(std::string_view schluessel) const;
  // The same for the given languages (BCP 47 tags, most preferred first).
  std::string text(std::string_view schluessel, const std::vector<std::string>& sprachen) const;
  // As text(), but nothing when the key has neither a text in one of the languages nor a German one.
  std::optional<std::string> finde(std::string_view schluessel) const;
  // The text looked up and filled in (Formatierung.hpp).
  std::string formatiert(std::string_view schluessel, std::initializer_list<Formatwert> werte) const;
  // The translator's note of a key, when the catalogue gave one.
  std::optional<std::string> kommentar(std::string_view schluessel) const;

  // The languages lookups use: set ones (tests, tools), else bevorzugteSprachen() of the process
  // environment as it stands at the lookup.
  void setzeSprachen(std::vector<std::string> sprachen);
  void folgeUmgebung();
  std::vector<std::string> sprachen() const;

 private:
  struct Eintrag {
    // Language code (lower case, "-" between subtags) to text; German among them.
    std::map<std::string, std::string, std::less<>> texte;
    // Languages whose placeholders do not match the German text's.
    std::vector<std::string> unbrauchbar;
    std::optional<std::string> kommentar;
  };

  void pruefe(Eintrag& e) const;
  const std::string* suche(const Eintrag& e, const std::vector<std::string>& sprachen) const;
  std::optional<std::string> finde(std::string_view schluessel,
                                   const std::vector<std::string>& sprachen) const;

  mutable std::mutex sperre_;
  std::map<std::string, Eintrag, std::less<>> eintraege_;
  std::optional<std::vector<std::string>> gesetzteSprachen_;
  // The last languages read from the environment, with the variables they came from.
  mutable std::string umgebungsstand_;
  mutable std::vector<std::string> umgebungssprachen_;
};

// The process's catalogue.
Lokalisierung& katalog();

// Shorthand for katalog().text(schluessel).
std::string lokalisiert(std::string_view schluessel);

// A module's compiled-in catalogue (the bytes of its Texte.json). Entered into katalog() on first use, so
// a module's texts are there whenever one of its lookups runs.
class Modulkatalog {
 public:
  explicit Modulkatalog(std::string_view json) : json_(json) {}
  Modulkatalog(const Modulkatalog&) = delete;
  Modulkatalog& operator=(const Modulkatalog&) = delete;

  std::string text(std::string_view schluessel) const;
  std::optional<std::string> finde(std::string_view schluessel) const;
  std::string formatiert(std::string_view schluessel, std::initializer_list<Formatwert> werte) const;
  // The catalogue's bytes as compiled in.
  std::string_view json() const { return json_; }
  // Makes sure the catalogue is in katalog().
  void stelleBereit() const;

 private:
  std::string_view json_;
  mutable std::once_flag einmal_;
};

}  // namespace mavo::plattform
