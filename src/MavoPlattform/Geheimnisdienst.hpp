// Generic secrets by service and account in the Secret Service (libsecret): read, store or replace, delete.
// There is deliberately no other store: without a Secret Service nothing is kept anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mavo::plattform {

// The Secret Service refused: its error code (GError code; never the secret) and a German message.
class GeheimnisFehler : public std::runtime_error {
 public:
  // The status when no Secret Service can be reached at all (no session bus, nothing that provides the
  // service): the code a keychain gives when none is available.
  static constexpr std::int32_t nichtVerfuegbar = -25291;

  explicit GeheimnisFehler(std::int32_t status);
  std::int32_t status() const noexcept { return status_; }

 private:
  std::int32_t status_;
};

// The item's raw bytes, or none when there is no such item or the Secret Service cannot be asked.
std::optional<std::string> liesGeheimnis(std::string_view dienst, std::string_view konto);

// Stores `wert` under service and account in the default collection, replacing an item of the same
// service and account. Throws GeheimnisFehler.
void speichereGeheimnis(std::string_view dienst, std::string_view konto, std::string_view wert,
                        std::string_view bezeichnung);

// Deletes every item of service and account; failures are not reported.
void loescheGeheimnis(std::string_view dienst, std::string_view konto) noexcept;

}  // namespace mavo::plattform
