// The handover's cryptography on OpenSSL (X25519, HKDF-SHA256, AES-256-GCM), the code, the message's JSON
// form and the frame.
#include "MavoQuellen/Schluesselprotokoll.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "MavoModel/Text.hpp"
#include "MavoPlattform/Zeichenkette.hpp"
#include "MavoQuellen/Texte.hpp"

namespace mavo::quellen {

namespace {

using Fall = Kryptofehler::Fall;

// Seals a secret for one receiver and opens it again. versiegle makes a throwaway key pair,
// combines its private half with the receiver's public key, derives the AES key from that and the
// code, and encrypts; oeffne reaches the same AES key from the opposite half of each pair. A
// sealed box is the 12-byte nonce, the ciphertext and the 16-byte tag, in that order, and both
// sides compute their offsets from these two lengths. alsJson and ausJson carry the result as
// text; rahmen and rahmenlaenge handle the length in front of it.
constexpr std::size_t noncelaenge = 12;
constexpr std::size_t taglaenge = 16;

// Fixed for good: every device that takes part must derive with exactly these 27 bytes.
constexpr std::string_view infoText = "mavo-schluessel-uebergabe-1";
static_assert(infoText.size() == 27);

// The OpenSSL handles below sit in unique_ptrs with these deleters, so a throw halfway through a
// derivation or a cipher run still frees them.
struct PkeyLoeser {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CtxLoeser {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct CipherLoeser {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct KdfLoeser {
  void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
};
struct KdfCtxLoeser {
  void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyLoeser>;

[[noreturn]] void bibliothek() {
  throw Kryptofehler(Fall::bibliothek);
}

// RAND_bytes reports failure as 0 or -1, hence the test against 1. `n` has to fit an int; the
// callers here ask for 4 and 12 bytes.
void zufall(std::uint8_t* ziel, std::size_t n) {
  if (RAND_bytes(ziel, static_cast<int>(n)) != 1) bibliothek();
}

// Without a default label a compiler can point out a new case that has no text. `bibliothek`
// leaves the switch and shares the final return with values outside the enum.
std::string_view fallSchluessel(Fall fall) {
  switch (fall) {
    case Fall::ungueltigerSchluessel:
      return "schluessel.krypto.ungueltigerSchluessel";
    case Fall::zuKurz:
      return "schluessel.krypto.zuKurz";
    case Fall::authentisierung:
      return "schluessel.krypto.authentisierung";
    case Fall::bibliothek:
      break;
  }
  return "schluessel.krypto.bibliothek";
}

std::string_view fallSchluessel(Schluesseluebergabe::Fehler::Fall fall) {
  using F = Schluesseluebergabe::Fehler::Fall;
  switch (fall) {
    case F::versiegeln:
      return "schluessel.versiegeln";
    case F::keinEmpfaenger:
      return "schluessel.keinEmpfaenger";
    case F::abgelehnt:
      return "schluessel.abgelehnt";
    case F::verbindung:
      return "schluessel.verbindung";
    case F::mehrdeutig:
      return "schluessel.mehrdeutig";
    case F::zuGross:
      break;
  }
  return "schluessel.zuGross";
}

// Comparing with std::errc goes through the code's category, so a system's own error number
// matches its portable condition. Whatever is not listed gets the general text.
std::string_view netzSchluessel(const std::error_code& code) {
  using E = std::errc;
  if (code == E::connection_refused) return "schluessel.netz.abgewiesen";
  for (auto e : {E::connection_reset, E::connection_aborted, E::broken_pipe, E::not_connected}) {
    if (code == e) return "schluessel.netz.getrennt";
  }
  for (auto e : {E::host_unreachable, E::network_unreachable, E::network_down, E::timed_out,
                 E::address_not_available}) {
    if (code == e) return "schluessel.netz.unerreichbar";
  }
  return "schluessel.netz.gescheitert";
}

}  // namespace

// The text is looked up once, when the error is made, and what() keeps it from then on.
Kryptofehler::Kryptofehler(Fall fall) : std::runtime_error(texte().text(fallSchluessel(fall))), fall_(fall) {}

Schluesseluebergabe::Fehler::Fehler(Fall fall)
    : std::runtime_error(texte().text(fallSchluessel(fall))), fall_(fall) {}

// std::system_error composes its own message from the code, so the translated text is held
// separately in `text_`, while the code stays available to callers.
Netzfehler::Netzfehler(std::error_code code)
    : std::system_error(code), text_(texte().text(netzSchluessel(code))) {}

// ---- Keys ------------------------------------------------------------------------------------------------

struct X25519Privat::Schluessel {
  Pkey pkey;
};

// Only the length is checked: any 32 bytes are accepted here, and a key unfit for the exchange is
// turned down later, in teile.
X25519Oeffentlich X25519Oeffentlich::ausRoh(std::span<const std::uint8_t> roh) {
  if (roh.size() != 32) throw Kryptofehler(Fall::ungueltigerSchluessel);
  X25519Oeffentlich k;
  std::memcpy(k.roh_.data(), roh.data(), 32);
  return k;
}

X25519Privat::X25519Privat(std::unique_ptr<Schluessel> s) : s_(std::move(s)) {}

X25519Privat::X25519Privat() : s_(std::make_unique<Schluessel>()) {
  std::unique_ptr<EVP_PKEY_CTX, CtxLoeser> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
  EVP_PKEY* p = nullptr;
  // `p` stays null until key generation succeeds, so nothing has to be freed when one of these
  // steps throws.
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &p) != 1) bibliothek();
  s_->pkey.reset(p);
}

X25519Privat X25519Privat::ausRoh(std::span<const std::uint8_t> roh) {
  if (roh.size() != 32) throw Kryptofehler(Fall::ungueltigerSchluessel);
  auto s = std::make_unique<Schluessel>();
  s->pkey.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, roh.data(), roh.size()));
  // The length was checked above, so a failure at this point counts as the library's and not as a
  // bad key.
  if (!s->pkey) bibliothek();
  return X25519Privat(std::move(s));
}

// Destructor and moves are defaulted here because Schluessel is complete only in this file. A
// moved-from key has a null `s_`: assign to it or destroy it, but do not call oeffentlich or teile
// on it.
X25519Privat::~X25519Privat() = default;
X25519Privat::X25519Privat(X25519Privat&&) noexcept = default;
X25519Privat& X25519Privat::operator=(X25519Privat&&) noexcept = default;

X25519Oeffentlich X25519Privat::oeffentlich() const {
  std::array<std::uint8_t, 32> roh{};
  // In and out: the room in the buffer on entry, the bytes written on return.
  std::size_t laenge = roh.size();
  if (EVP_PKEY_get_raw_public_key(s_->pkey.get(), roh.data(), &laenge) != 1 || laenge != 32) bibliothek();
  return X25519Oeffentlich::ausRoh(roh);
}

// Computes the X25519 secret, which is the same on both sides: own private with the other's public
// key. Failures the peer's key can cause are `ungueltigerSchluessel`; failures of the local set-up
// are `bibliothek`.
std::array<std::uint8_t, 32> X25519Privat::teile(const X25519Oeffentlich& anderer) const {
  Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, anderer.roh().data(), 32));
  if (!peer) throw Kryptofehler(Fall::ungueltigerSchluessel);
  std::unique_ptr<EVP_PKEY_CTX, CtxLoeser> ctx(EVP_PKEY_CTX_new(s_->pkey.get(), nullptr));
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1) bibliothek();
  // OpenSSL refuses a peer key of low order (the secret would be all zeros).
  if (EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1) throw Kryptofehler(Fall::ungueltigerSchluessel);
  std::array<std::uint8_t, 32> geteilt{};
  std::size_t laenge = geteilt.size();
  // A refusal at this step is also put down to the peer's key, so callers see one case whichever
  // call rejects it.
  if (EVP_PKEY_derive(ctx.get(), geteilt.data(), &laenge) != 1)
    throw Kryptofehler(Fall::ungueltigerSchluessel);
  if (laenge != 32) bibliothek();
  return geteilt;
}

// ---- Derivation, sealing, opening ------------------------------------------------------------------------

namespace detail {

// The shared secret is the HKDF key and the code its salt, so a different code gives an unrelated
// AES key. A mistyped code therefore shows up only as a failed tag check in oeffne.
std::array<std::uint8_t, 32> leiteSchluesselAb(const std::array<std::uint8_t, 32>& geteilt,
                                               std::string_view code) {
  std::unique_ptr<EVP_KDF, KdfLoeser> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) bibliothek();
  std::unique_ptr<EVP_KDF_CTX, KdfCtxLoeser> ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) bibliothek();
  const auto& inf = Schluesseluebergabe::info();
  // An empty salt must still be passed as a (zero-length) buffer; OpenSSL then uses the all-zero salt, as
  // HKDF prescribes.
  static unsigned char leer = 0;
  char digest[] = "SHA256";
  // The array stores pointers, not copies: `digest`, `inf`, `geteilt` and the code must outlive
  // EVP_KDF_derive. Length 0 for the digest makes OpenSSL measure the string itself.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(geteilt.data()),
                                        geteilt.size()),
      OSSL_PARAM_construct_octet_string(
          OSSL_KDF_PARAM_SALT,
          code.empty() ? &leer : reinterpret_cast<unsigned char*>(const_cast<char*>(code.data())),
          code.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<std::uint8_t*>(inf.data()),
                                        inf.size()),
      OSSL_PARAM_construct_end()};
  std::array<std::uint8_t, 32> schluessel{};
  if (EVP_KDF_derive(ctx.get(), schluessel.data(), schluessel.size(), params) != 1) bibliothek();
  return schluessel;
}

}  // namespace detail

const Daten& Schluesseluebergabe::info() {
  static const Daten bytes(infoText.begin(), infoText.end());
  return bytes;
}

std::string Schluesseluebergabe::neuerCode() {
  // Rejection sampling: only draws below the largest multiple of 10^6 keep every code equally likely.
  constexpr std::uint32_t raum = 1000000;
  // 4294967295 / 1000000 is 4294, so the limit is 4294000000. Without it the lowest codes would
  // come up slightly more often.
  constexpr std::uint32_t grenze = (0xFFFFFFFFu / raum) * raum;
  std::uint32_t n = 0;
  do {
    std::uint8_t b[4];
    zufall(b, sizeof(b));
    n = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
  } while (n >= grenze);
  char text[8];
  // Leading zeros belong to the code: a draw of 1000042 gives "000042". Six digits and the
  // terminator fit the 8 bytes.
  std::snprintf(text, sizeof(text), "%06u", static_cast<unsigned>(n % raum));
  return text;
}

// Cipher failures are thrown as Fehler::versiegeln, but the key exchange, the derivation and the
// random source throw Kryptofehler, so a caller has to expect both.
Schluesseluebergabe::Sendung Schluesseluebergabe::versiegle(std::string_view geheimnis,
                                                            const X25519Oeffentlich& fuer,
                                                            std::string_view code) {
  // A new pair for each message, so sealing the same secret twice uses different AES keys. Its
  // public half travels as `absender`; the receiver cannot derive the key without it.
  X25519Privat einmal;
  auto schluessel = detail::leiteSchluesselAb(einmal.teile(fuer), code);

  // A 5-byte secret makes a box of 12 + 5 + 16 = 33 bytes, an empty one a box of 28.
  Daten box(noncelaenge + geheimnis.size() + taglaenge);
  zufall(box.data(), noncelaenge);
  std::unique_ptr<EVP_CIPHER_CTX, CipherLoeser> ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  // The order matters: choose the cipher, set the nonce length, and only then hand over key and
  // nonce, which is read from the front of the box.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, noncelaenge, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, schluessel.data(), box.data()) != 1) {
    throw Fehler(Fehler::Fall::versiegeln);
  }
  // An empty secret has nothing to encrypt and skips this step; the final call still produces a
  // tag for it.
  if (!geheimnis.empty() && (EVP_EncryptUpdate(ctx.get(), box.data() + noncelaenge, &n,
                                               reinterpret_cast<const unsigned char*>(geheimnis.data()),
                                               static_cast<int>(geheimnis.size())) != 1 ||
                             static_cast<std::size_t>(n) != geheimnis.size())) {
    throw Fehler(Fehler::Fall::versiegeln);
  }
  int rest = 0;
  // The tag exists only after the final call. GCM adds no padding, so `rest` must be 0 and the tag
  // goes directly behind the ciphertext.
  if (EVP_EncryptFinal_ex(ctx.get(), box.data() + noncelaenge + geheimnis.size(), &rest) != 1 || rest != 0 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, taglaenge,
                          box.data() + noncelaenge + geheimnis.size()) != 1) {
    throw Fehler(Fehler::Fall::versiegeln);
  }
  OPENSSL_cleanse(schluessel.data(), schluessel.size());
  const auto pub = einmal.oeffentlich().roh();
  return Sendung{Daten(pub.begin(), pub.end()), std::move(box)};
}

// Throws Kryptofehler for a sender key that is unusable, a box that is too short, a failed tag
// check or a library failure. In the receiver each of these counts as one failed attempt.
std::string Schluesseluebergabe::oeffne(const Sendung& sendung, const X25519Privat& mit,
                                        std::string_view code) {
  auto absender = X25519Oeffentlich::ausRoh(sendung.absender);
  auto schluessel = detail::leiteSchluesselAb(mit.teile(absender), code);
  const auto& box = sendung.versiegelt;
  // Must come before the subtraction, which is unsigned and would wrap for a box under 28 bytes.
  // Exactly 28 is valid and holds an empty secret.
  if (box.size() < noncelaenge + taglaenge) throw Kryptofehler(Fall::zuKurz);
  std::size_t laenge = box.size() - noncelaenge - taglaenge;

  std::string klar(laenge, '\0');
  std::unique_ptr<EVP_CIPHER_CTX, CipherLoeser> ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, noncelaenge, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, schluessel.data(), box.data()) != 1) {
    bibliothek();
  }
  // The cipher context has taken in the key by now, so this copy is no longer needed.
  OPENSSL_cleanse(schluessel.data(), schluessel.size());
  if (laenge > 0 && (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(klar.data()), &n,
                                       box.data() + noncelaenge, static_cast<int>(laenge)) != 1 ||
                     static_cast<std::size_t>(n) != laenge)) {
    bibliothek();
  }
  // A copy, because the control call takes a non-const pointer and the box is const.
  Daten tag(box.end() - taglaenge, box.end());
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, taglaenge, tag.data()) != 1) bibliothek();
  int rest = 0;
  // This is where the tag is compared. Until it succeeds the bytes in `klar` are unverified and
  // must not leave the function; on failure they are wiped before the throw.
  if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(klar.data()) + laenge, &rest) != 1) {
    OPENSSL_cleanse(klar.data(), klar.size());
    throw Kryptofehler(Fall::authentisierung);
  }
  // Normalised like Schluesselbund::kennwort, so what is returned is valid UTF-8 even if the
  // sealed bytes were not.
  auto text = model::text::utf8(model::text::codepunkte(klar));
  OPENSSL_cleanse(klar.data(), klar.size());
  return text;
}

// ---- Message and frame -----------------------------------------------------------------------------------

model::Json Schluesseluebergabe::Sendung::alsJson() const {
  model::Json j = model::Json::object();
  j["absender"] = plattform::base64(absender);
  j["versiegelt"] = plattform::base64(versiegelt);
  return j;
}

// Checks the form only. The lengths of the key and the box are left to oeffne, and a Base64 error
// names the field it came from.
Schluesseluebergabe::Sendung Schluesseluebergabe::Sendung::ausJson(const model::Json& j) {
  const auto& obj = model::objekt(j);
  auto feld = [&](std::string_view schluessel) {
    auto text = model::pflicht<std::string>(obj, schluessel);
    auto bytes = plattform::ausBase64(text);
    if (!bytes) {
      throw model::DecodingError(model::DecodingError::Art::dataCorrupted, std::string(schluessel),
                                 "Encountered Data is not valid Base64.");
    }
    return Daten(bytes->begin(), bytes->end());
  };
  Sendung s;
  s.absender = feld("absender");
  s.versiegelt = feld("versiegelt");
  return s;
}

// Puts the length in front as four bytes, highest first: 300 bytes of payload start with 00 00 01
// 2C. The other side accepts only 1 to `hoechsteRahmenlaenge` bytes.
Daten Schluesseluebergabe::rahmen(std::span<const std::uint8_t> nutzlast) {
  auto n = static_cast<std::uint32_t>(nutzlast.size());
  Daten r(4 + nutzlast.size());
  r[0] = static_cast<std::uint8_t>(n >> 24);
  r[1] = static_cast<std::uint8_t>(n >> 16);
  r[2] = static_cast<std::uint8_t>(n >> 8);
  r[3] = static_cast<std::uint8_t>(n);
  std::copy(nutzlast.begin(), nutzlast.end(), r.begin() + 4);
  return r;
}

std::optional<std::uint32_t> Schluesseluebergabe::rahmenlaenge(std::span<const std::uint8_t, 4> kopf) {
  // Each byte is widened before the shift; otherwise it would be promoted to a signed int and a
  // high first byte would reach the sign bit.
  std::uint32_t laenge = (std::uint32_t(kopf[0]) << 24) | (std::uint32_t(kopf[1]) << 16) |
                         (std::uint32_t(kopf[2]) << 8) | std::uint32_t(kopf[3]);
  // The receiver sizes its buffer from this value, so the bound limits what a peer can make it
  // allocate. None makes it refuse the connection without counting a failed attempt.
  if (laenge == 0 || laenge > hoechsteRahmenlaenge) return std::nullopt;
  return laenge;
}

}  // namespace mavo::quellen
