// Texts of the transport failures, entered once into the localisation catalogue with their German defaults.
#include "MavoTransport/TransportError.hpp"

#include <mutex>

#include "MavoPlattform/Lokalisierung.hpp"

namespace mavo::transport {

namespace {

// Builds the transport errors together with their message, which is fixed at construction. Each
// factory passes its case and payload to the private constructor, which calls beschreibung for the
// text handed to std::runtime_error. beschreibung first makes sure the default texts are in the
// catalogue, then looks up the key and fills the placeholders. The once flag lets several threads
// raise their first error at the same time.
void trageTexteEin() {
  static std::once_flag einmal;
  std::call_once(einmal, [] {
    plattform::katalog().trageEin({
        {"error.wrongLibrary", "Unter dieser Adresse antwortet eine andere Bibliothek (%1$@ statt %2$@)."},
        {"error.badResponse", "Unerwartete Antwort (%lld)."},
        {"error.unreachable", "Die Bibliothek ist gerade nicht erreichbar."},
        {"error.cancelled", "Abgebrochen."},
    });
  });
}

// Replaces the first occurrence only; a text without the placeholder stays as it is.
void ersetze(std::string& text, std::string_view platzhalter, const std::string& wert) {
  if (auto p = text.find(platzhalter); p != std::string::npos) text.replace(p, platzhalter.size(), wert);
}

}  // namespace

std::string TransportError::beschreibung(Fall fall, std::optional<std::int64_t> status,
                                         const std::optional<model::LibraryID>& expected,
                                         const std::optional<model::LibraryID>& found) {
  trageTexteEin();
  switch (fall) {
    case Fall::wrongLibrary: {
      auto text = plattform::lokalisiert("error.wrongLibrary");
      // The placeholders are numbered, so a text may name the two libraries in either order. A
      // missing id becomes an empty string.
      ersetze(text, "%1$@", found ? found->description() : std::string());
      ersetze(text, "%2$@", expected ? expected->description() : std::string());
      return text;
    }
    case Fall::badResponse: {
      auto text = plattform::lokalisiert("error.badResponse");
      // Status 404 gives "Unerwartete Antwort (404)."; a missing status is shown as -1.
      ersetze(text, "%lld", std::to_string(status.value_or(-1)));
      return text;
    }
    case Fall::noReachableAddress:
      return plattform::lokalisiert("error.unreachable");
    case Fall::cancelled:
      return plattform::lokalisiert("error.cancelled");
  }
  // Reached only by a value outside the enumeration.
  return {};
}

// The base class is initialised before the members, so beschreibung still reads expected and found
// intact; only afterwards are they moved into their fields.
TransportError::TransportError(Fall fall, std::optional<std::int64_t> status,
                               std::optional<model::LibraryID> expected,
                               std::optional<model::LibraryID> found)
    : std::runtime_error(beschreibung(fall, status, expected, found)),
      fall_(fall),
      status_(status),
      expected_(std::move(expected)),
      found_(std::move(found)) {}

TransportError TransportError::wrongLibrary(const model::LibraryID& expected, const model::LibraryID& found) {
  return TransportError(Fall::wrongLibrary, std::nullopt, expected, found);
}

// The library ids stay empty here, so two of these errors are equal exactly when their status is.
TransportError TransportError::badResponse(std::int64_t status) {
  return TransportError(Fall::badResponse, status, std::nullopt, std::nullopt);
}

TransportError TransportError::noReachableAddress() {
  return TransportError(Fall::noReachableAddress, std::nullopt, std::nullopt, std::nullopt);
}

TransportError TransportError::cancelled() {
  return TransportError(Fall::cancelled, std::nullopt, std::nullopt, std::nullopt);
}

}  // namespace mavo::transport
