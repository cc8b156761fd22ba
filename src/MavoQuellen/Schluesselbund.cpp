// Source secrets in the Secret Service, through the platform layer.
#include "MavoQuellen/Schluesselbund.hpp"

#include "MavoModel/Text.hpp"
#include "MavoPlattform/Geheimnisdienst.hpp"

namespace mavo::quellen {

namespace {

// Keeps each secret as one platform item, addressed by `dienst` and the account. Only storing
// reports a failure: the platform's error leaves as a Fehler with the same status and a text
// picked by that status.
std::string fehlertext(std::int32_t status) {
  if (status == plattform::GeheimnisFehler::nichtVerfuegbar) return plattform::GeheimnisFehler(status).what();
  return "Der Schlüsselbund hat das Kennwort nicht angenommen (Status " + std::to_string(status) + ").";
}

}  // namespace

Schluesselbund::Fehler::Fehler(std::int32_t status)
    : std::runtime_error(fehlertext(status)), status_(status) {}

std::optional<std::string> Schluesselbund::kennwort(std::string_view konto) {
  auto roh = plattform::liesGeheimnis(dienst, konto);
  if (!roh) return std::nullopt;
  return model::text::utf8(model::text::codepunkte(*roh));
}

void Schluesselbund::speichere(std::string_view kennwort, std::string_view konto) {
  try {
    plattform::speichereGeheimnis(dienst, konto, kennwort, "Mavo Pro: " + std::string(konto));
  } catch (const plattform::GeheimnisFehler& f) {
    // The translation keeps callers such as Quellenliste::merke free of platform types, and the
    // status still tells an unreachable service from a refused secret.
    throw Fehler(f.status());
  }
}

void Schluesselbund::loesche(std::string_view konto) noexcept {
  plattform::loescheGeheimnis(dienst, konto);
}

}  // namespace mavo::quellen
