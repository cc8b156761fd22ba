// The store of source secrets: one Secret Service item per account under the service "de.tarnbek.mavo.smb".
// Accounts are source entry ids, and "tmdb-geraet" for the device-mode TMDb token.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mavo::quellen {

class Schluesselbund {
 public:
  Schluesselbund() = delete;

  static constexpr std::string_view dienst = "de.tarnbek.mavo.smb";
  static constexpr std::string_view tmdbKonto = "tmdb-geraet";

  // The store refused a secret; carries its status code, never the secret.
  class Fehler : public std::runtime_error {
   public:
    enum class Art { status };
    explicit Fehler(std::int32_t status);
    Art art() const noexcept { return Art::status; }
    std::int32_t status() const noexcept { return status_; }

   private:
    std::int32_t status_;
  };

  // The stored secret as text (bytes that are not UTF-8 become U+FFFD), or none: also when the Secret
  // Service cannot be asked.
  static std::optional<std::string> kennwort(std::string_view konto);
  // Stores or replaces the secret. Throws Fehler; there is no other place a secret could go.
  static void speichere(std::string_view kennwort, std::string_view konto);
  // Deletes the item; its absence or a failure is not reported.
  static void loesche(std::string_view konto) noexcept;
};

}  // namespace mavo::quellen
