// German texts of the URL-loading errors.
#include "MavoQuellen/URLFehler.hpp"

#include <string>

namespace mavo::quellen {

namespace {

// The switch has no default branch, so a compiler can warn when a new case lacks its text.
std::string text(URLFehlerArt art) {
  switch (art) {
    case URLFehlerArt::badURL:
      return "Die Adresse ist ungültig.";
    case URLFehlerArt::unsupportedURL:
      return "Diese Adresse wird nicht unterstützt.";
    case URLFehlerArt::fileDoesNotExist:
      return "Die Datei gibt es nicht.";
    case URLFehlerArt::userAuthenticationRequired:
      return "Der Server verlangt eine gültige Anmeldung.";
    case URLFehlerArt::badServerResponse:
      return "Der Server hat unerwartet geantwortet.";
  }
  // Reached only by a value outside the enumeration; what() is then empty.
  return {};
}

}  // namespace

// The case is kept beside its text, so callers branch on art() and not on the German wording.
URLFehler::URLFehler(URLFehlerArt art) : std::runtime_error(text(art)), art_(art) {}

}  // namespace mavo::quellen
