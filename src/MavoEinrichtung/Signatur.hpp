// Checking the detached Ed25519 signature of the bundled service against a public key in PEM form.
#pragma once

#include <string_view>

namespace mavo::einrichtung {

// True only when `schluesselPem` is one Ed25519 public key, `signatur` is 64 bytes and they verify over all
// of `daten`. Every failure (no key, another key type, a malformed signature) answers false.
bool istGueltigSigniert(std::string_view daten, std::string_view signatur,
                        std::string_view schluesselPem) noexcept;

}  // namespace mavo::einrichtung
