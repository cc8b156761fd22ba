// Names and descriptions of the setup steps.
#include "MavoEinrichtung/Schritt.hpp"

namespace mavo::einrichtung {

// Turns a setup step into text for diagnostics: the case's name, followed in parentheses by the
// payload if the step carries one.
const char* name(Schritt::Fall fall) {
  switch (fall) {
    case Schritt::Fall::richteEin:
      return "richteEin";
    case Schritt::Fall::laeuft:
      return "laeuft";
    case Schritt::Fall::fehler:
      return "fehler";
    case Schritt::Fall::zugriffFehlt:
      return "zugriffFehlt";
    case Schritt::Fall::pruefe:
      return "pruefe";
    case Schritt::Fall::nichtEingerichtet:
      return "nichtEingerichtet";
    case Schritt::Fall::ohneMediathek:
      return "ohneMediathek";
    case Schritt::Fall::liestEin:
      return "liestEin";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

namespace {

std::string liste(const std::vector<std::string>& texte) {
  std::string aus = "[";
  // The separator goes before every element but the first: A and B become ["A", "B"]. Quotes
  // inside an element are not escaped.
  for (std::size_t i = 0; i < texte.size(); ++i) aus += (i ? ", \"" : "\"") + texte[i] + "\"";
  return aus + "]";
}

}  // namespace

std::string Schritt::beschreibung() const {
  std::string aus = name(fall_);
  // The variant holds one alternative at a time, so at most one of these accessors returns a
  // pointer.
  if (const auto* t = text()) return aus + "(" + *t + ")";
  if (const auto* b = bestand())
    return aus + "(titel " + std::to_string(b->titel) + ", platten " + liste(b->platten) + ", adresse \"" +
           b->adresse + "\")";
  if (const auto* p = platten()) return aus + "(" + liste(*p) + ")";
  return aus;
}

}  // namespace mavo::einrichtung
