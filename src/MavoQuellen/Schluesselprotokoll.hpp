// The key handover's wire protocol, shared by receiver and sender: the code, sealing a secret for a
// receiver's X25519 key, the message and its frame, the answer byte, and connections with time limits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "MavoModel/Json.hpp"
#include "MavoPlattform/DnsSd.hpp"

namespace mavo::quellen {

using Daten = std::vector<std::uint8_t>;

// A failure of the cryptographic layer: a key of the wrong size, a sealed box too short to hold nonce and
// tag, a box that does not authenticate, or the library itself failing. what() is the case's text from the
// module's catalogue.
class Kryptofehler : public std::runtime_error {
 public:
  enum class Fall { ungueltigerSchluessel, zuKurz, authentisierung, bibliothek };
  explicit Kryptofehler(Fall fall);
  Fall fall() const { return fall_; }

 private:
  Fall fall_;
};

// An X25519 public key in its 32-byte raw form.
class X25519Oeffentlich {
 public:
  // Anything but 32 bytes throws Kryptofehler::ungueltigerSchluessel.
  static X25519Oeffentlich ausRoh(std::span<const std::uint8_t> roh);
  const std::array<std::uint8_t, 32>& roh() const { return roh_; }
  bool operator==(const X25519Oeffentlich&) const = default;

 private:
  std::array<std::uint8_t, 32> roh_{};
};

// An X25519 private key, made fresh from the system's random generator.
class X25519Privat {
 public:
  X25519Privat();  // a fresh random key
  // For fixed keys in cross-checks; anything but 32 bytes throws Kryptofehler::ungueltigerSchluessel.
  static X25519Privat ausRoh(std::span<const std::uint8_t> roh);
  ~X25519Privat();
  X25519Privat(const X25519Privat&) = delete;
  X25519Privat& operator=(const X25519Privat&) = delete;
  X25519Privat(X25519Privat&&) noexcept;
  X25519Privat& operator=(X25519Privat&&) noexcept;

  X25519Oeffentlich oeffentlich() const;
  // The shared secret with the other side's key; a low-order key (all-zero secret) throws.
  std::array<std::uint8_t, 32> teile(const X25519Oeffentlich& anderer) const;

 private:
  struct Schluessel;
  explicit X25519Privat(std::unique_ptr<Schluessel> s);
  std::unique_ptr<Schluessel> s_;
};

// A failure of the network layer as the sender reports it: the system's error code (code()), and the
// catalogue's text as what() in place of the system's English one.
class Netzfehler : public std::system_error {
 public:
  explicit Netzfehler(std::error_code code);
  const char* what() const noexcept override { return text_.what(); }

 private:
  std::runtime_error text_;  // copies without throwing, as an exception must
};

// Where a connection goes: a service found by DNS-SD (looked up when the connection starts) or an address.
struct Hostport {
  std::string host;  // numeric IPv4 or IPv6 address
  std::uint16_t port = 0;
  auto operator<=>(const Hostport&) const = default;
};
using Endpunkt = std::variant<plattform::DnsSdEndpunkt, Hostport>;

// One outgoing TCP connection of the handover. Its operations block the calling thread (one at a time);
// `abbrechen` may come from any thread and makes a pending and every later operation fail.
class Verbindung {
 public:
  // An outgoing connection, not yet started.
  explicit Verbindung(Endpunkt ziel);
  ~Verbindung();
  Verbindung(const Verbindung&) = delete;
  Verbindung& operator=(const Verbindung&) = delete;

  void abbrechen();

  struct Kern;
  Kern& kern() { return *kern_; }

 private:
  std::shared_ptr<Kern> kern_;
};

// The protocol's constants and routines; it holds no state.
class Schluesseluebergabe {
 public:
  Schluesseluebergabe() = delete;

  static constexpr std::string_view dienstart = "_mavo-schluessel._tcp";
  static constexpr std::string_view txtVersion = "v";
  static constexpr std::string_view txtSchluessel = "pk";
  static constexpr std::string_view txtName = "name";
  static constexpr std::string_view version = "1";

  static constexpr std::uint8_t antwortAngenommen = 0x01;
  static constexpr std::uint8_t antwortAbgelehnt = 0x00;

  static constexpr double bereitFrist = 8.0;   // seconds until a connection is ready
  static constexpr double lesefrist = 8.0;     // seconds for each exact read
  static constexpr double schlussfrist = 2.0;  // seconds the receiver waits for the sender to close
  static constexpr std::uint32_t hoechsteRahmenlaenge = 65536;

  // The key-derivation label (HKDF info): 27 ASCII bytes. Every sender and receiver must use exactly these.
  static const Daten& info();

  // The one message: the sender's one-time public key and the sealed secret (nonce, ciphertext, tag).
  struct Sendung {
    Daten absender;
    Daten versiegelt;
    bool operator==(const Sendung&) const = default;

    // {"absender":"<base64>","versiegelt":"<base64>"}; either order, other members ignored.
    model::Json alsJson() const;
    static Sendung ausJson(const model::Json& j);
  };

  // what() is the text of the case, from the module's catalogue.
  class Fehler : public std::runtime_error {
   public:
    enum class Fall {
      versiegeln,      // sealing produced no sealed box
      keinEmpfaenger,  // receiving: the wait passed its deadline, was stopped or had too many wrong codes
      abgelehnt,       // sending: the receiver's answer was not 0x01
      verbindung,      // a connection was cancelled, not ready in time, a read came short or late, or a
                       // frame length was outside 1 to 65,536
      mehrdeutig,      // sending: the receiver's name is announced with more than one key
      zuGross,         // sending: the message would not fit into one frame the receiver accepts
    };
    explicit Fehler(Fall fall);
    Fall fall() const { return fall_; }

   private:
    Fall fall_;
  };

  // Six decimal digits, uniform over 000000 to 999999.
  static std::string neuerCode();

  // Seals the secret's bytes for the receiver's key, with the code's bytes as the derivation's salt.
  static Sendung versiegle(std::string_view geheimnis, const X25519Oeffentlich& fuer, std::string_view code);
  // Opens a message for the own key; invalid UTF-8 in the plaintext becomes U+FFFD. Throws Kryptofehler.
  static std::string oeffne(const Sendung& sendung, const X25519Privat& mit, std::string_view code);

  // The payload behind its length as 4 bytes big-endian.
  static Daten rahmen(std::span<const std::uint8_t> nutzlast);
  // The payload length a frame's 4-byte head announces; none for 0 or above `hoechsteRahmenlaenge`.
  static std::optional<std::uint32_t> rahmenlaenge(std::span<const std::uint8_t, 4> kopf);

  // Starts the connection (an outgoing one looks its service up and connects) and waits until it is ready.
  // Cancelled, or not ready within `frist` seconds (then it is cancelled): Fehler::verbindung. A refused or
  // failed connect: std::system_error.
  static void warteAufBereit(Verbindung& verbindung, double frist);
  // Writes all bytes; std::system_error on failure, Fehler::verbindung when the peer takes nothing for
  // `lesefrist` seconds.
  static void sende(std::span<const std::uint8_t> daten, Verbindung& ueber);
  // Exactly `genau` bytes within `frist` seconds; short, at the end of the stream or late: Fehler::verbindung
  // (the connection stays open); a read error: std::system_error.
  static Daten empfange(Verbindung& verbindung, std::size_t genau, double frist);
  // Header and body with `lesefrist` each; a length of 0 or above 65,536 fails before the body is read.
  static Daten empfangeRahmen(Verbindung& verbindung);
  // Until the peer closes or sends a byte, at most `schlussfrist` seconds; reports nothing.
  static void warteAufEnde(Verbindung& verbindung);
};

namespace detail {

// The AES-256 key of both directions: HKDF-SHA256 over the shared secret, salt = the code's bytes.
std::array<std::uint8_t, 32> leiteSchluesselAb(const std::array<std::uint8_t, 32>& geteilt,
                                               std::string_view code);

}  // namespace detail

}  // namespace mavo::quellen
