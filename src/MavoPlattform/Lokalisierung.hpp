// The catalogue of localisation keys: each key maps to its German text; a key nobody entered shows as itself.
#pragma once

#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace mavo::plattform {

struct Katalogeintrag {
  std::string_view schluessel;
  std::string_view deutsch;
};

class Lokalisierung {
 public:
  // Each module enters its keys once (an entry for an existing key replaces its text).
  void trageEin(std::initializer_list<Katalogeintrag> eintraege);
  void trageEin(std::string_view schluessel, std::string_view deutsch);
  // The text for the key, or the key itself when it has no entry.
  std::string text(std::string_view schluessel) const;

 private:
  mutable std::mutex sperre_;
  std::map<std::string, std::string, std::less<>> texte_;
};

// The process's catalogue.
Lokalisierung& katalog();

// Shorthand for katalog().text(schluessel).
std::string lokalisiert(std::string_view schluessel);

}  // namespace mavo::plattform
