// Checking the detached Ed25519 signature of the bundled service's file list against a public key in PEM
// form, and the SHA-256 of a file as that list gives it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mavo::einrichtung {

// True only when `schluesselPem` is one Ed25519 public key, `signatur` is 64 bytes and they verify over all
// of `daten`. Every failure (no key, another key type, a malformed signature) answers false.
bool istGueltigSigniert(std::string_view daten, std::string_view signatur,
                        std::string_view schluesselPem) noexcept;

// SHA-256 of the whole file behind `fd`, read from its start whatever the descriptor's offset, as 64
// lower-case hex digits; none when it cannot be read.
std::optional<std::string> sha256VonDatei(int fd);

}  // namespace mavo::einrichtung
