// The providers a cataloguing run builds by default, and the run's error.
#include "MavoQuellen/Erfassung.hpp"

#include "MavoErfassung/TMDbProvider.hpp"
#include "MavoErfassung/TVmazeProvider.hpp"
#include "MavoPlattform/Http.hpp"

namespace mavo::quellen {

// Supplies the default provider factories and the message for a run's error. The factories only
// run when called, so no provider is created here, and both pass on the shared HTTP client.
Erfassungsanbieter Erfassungsanbieter::standard() {
  Erfassungsanbieter a;
  a.serien = [] { return std::make_unique<erfassung::TVmazeProvider>(plattform::HttpClient::geteilt()); };
  a.filme = [](const std::string& token, const std::string& sprache) {
    return std::make_unique<erfassung::TMDbProvider>(token, plattform::HttpClient::geteilt(), sprache);
  };
  return a;
}

namespace {
const char* text(ErfassungsFehler::Fall fall) {
  switch (fall) {
    case ErfassungsFehler::Fall::abgebrochen:
      return "Die Erfassung wurde abgebrochen.";
  }
  // Reached only by a value outside the enumeration, so the function returns a text in every case.
  return "Die Erfassung ist fehlgeschlagen.";
}
}  // namespace

ErfassungsFehler::ErfassungsFehler(Fall fall) : std::runtime_error(text(fall)), fall_(fall) {}

}  // namespace mavo::quellen
