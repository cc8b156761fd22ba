// Ed25519 verification with OpenSSL 3 (one-shot EVP_DigestVerify, no digest: the pure scheme), and SHA-256
// of a file read piece by piece.
#include "MavoEinrichtung/Signatur.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "MavoPlattform/Zeichenkette.hpp"

namespace mavo::einrichtung {

namespace {

// Checks an Ed25519 signature over data in memory and computes the SHA-256 of an open file. The
// deleters let unique_ptr free the OpenSSL objects on every return path. Each failure ends in a
// plain result, false for the signature and no value for the hash, without telling the reason.
struct BioLoescher {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct SchluesselLoescher {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct KontextLoescher {
  void operator()(EVP_MD_CTX* k) const { EVP_MD_CTX_free(k); }
};

// An Ed25519 signature has exactly this many bytes; other lengths are refused before OpenSSL is
// called.
constexpr std::size_t signaturLaenge = 64;

// A failed check leaves its reasons in the thread's OpenSSL error queue; a later TLS call on the same pool
// thread would read them as its own.
struct FehlerschlangeLeeren {
  ~FehlerschlangeLeeren() { ERR_clear_error(); }
};

}  // namespace

bool istGueltigSigniert(std::string_view daten, std::string_view signatur,
                        std::string_view schluesselPem) noexcept {
  if (signatur.size() != signaturLaenge || schluesselPem.empty()) return false;
  // Declared before the OpenSSL objects, so it is destroyed after them and clears the queue on
  // every return below.
  FehlerschlangeLeeren leeren;
  // The BIO reads the caller's bytes in place, without a copy.
  std::unique_ptr<BIO, BioLoescher> bio(
      BIO_new_mem_buf(schluesselPem.data(), static_cast<int>(schluesselPem.size())));
  if (!bio) return false;
  std::unique_ptr<EVP_PKEY, SchluesselLoescher> schluessel(
      PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  // A PEM text can hold another kind of key, such as RSA; only Ed25519 is accepted.
  if (!schluessel || EVP_PKEY_get_base_id(schluessel.get()) != EVP_PKEY_ED25519) return false;
  std::unique_ptr<EVP_MD_CTX, KontextLoescher> kontext(EVP_MD_CTX_new());
  if (!kontext) return false;
  if (EVP_DigestVerifyInit(kontext.get(), nullptr, nullptr, nullptr, schluessel.get()) != 1) return false;
  // Only 1 means a valid signature; 0 and negative results both become false.
  return EVP_DigestVerify(kontext.get(), reinterpret_cast<const unsigned char*>(signatur.data()),
                          signatur.size(), reinterpret_cast<const unsigned char*>(daten.data()),
                          daten.size()) == 1;
}

std::optional<std::string> sha256VonDatei(int fd) {
  std::unique_ptr<EVP_MD_CTX, KontextLoescher> kontext(EVP_MD_CTX_new());
  if (!kontext || EVP_DigestInit_ex(kontext.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<unsigned char> puffer(std::size_t{1} << 20);
  for (off_t stelle = 0;;) {
    // pread takes its own offset, so the hash covers the file from byte 0 wherever the descriptor
    // stands, and leaves that position unchanged.
    const ssize_t n = ::pread(fd, puffer.data(), puffer.size(), stelle);
    // An interrupted read is repeated at the same offset, as stelle has not moved.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (EVP_DigestUpdate(kontext.get(), puffer.data(), static_cast<std::size_t>(n)) != 1) return std::nullopt;
    stelle += n;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int laenge = 0;
  if (EVP_DigestFinal_ex(kontext.get(), digest, &laenge) != 1) return std::nullopt;
  // The 32 bytes of the digest become 64 hexadecimal characters.
  return plattform::hexKlein(std::span<const std::uint8_t>(digest, laenge));
}

}  // namespace mavo::einrichtung
