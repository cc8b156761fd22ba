// A Jellyfin media server as a media source: login by user name, every film and episode of the user in one
// listing, and byte ranges of an item's stored file through the server's static stream.
#pragma once

#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoQuellen/HTTPZugriff.hpp"
#include "MavoQuellen/Quelle.hpp"

namespace mavo::quellen {

// Failures: URLFehler for refused answers (a 401 at login is userAuthenticationRequired, every other refusal
// badServerResponse; an id that cannot stand as one path segment is badURL), model::DecodingError for a login
// answer that does not decode, and the HTTP client's HttpFehler unchanged. No error text carries the
// password, the token or an address.
class JellyfinQuelle : public Quelle {
 public:
  using Quelle::filme;

  // The user-defaults key of the device id that every Jellyfin source of this machine sends.
  static constexpr const char* geraeteSchluessel = "de.tarnbek.mavo.jellyfinGeraet";

  // `adresse` is the server's base address; every request path is appended below it. An empty `name`
  // becomes the address's host (the whole address when it has none). `schluessel` is an access token or
  // empty.
  JellyfinQuelle(std::string adresse, std::string benutzer, std::string kennwort, std::string schluessel,
                 std::string name);

  std::string name() const override { return name_; }
  // The access token held now (empty when none), so that a caller can keep one obtained by a login.
  std::string zugangsschluessel() const;

  // Logs in unless both a token and a user id are held.
  void oeffne(std::stop_token halt) override;
  // Does nothing; token and user id stay.
  void schliesse() noexcept override {}
  // Every film and episode of the user in the server's order; a non-empty `pfad` is a parent item id that
  // narrows the listing. Logs in first when no user id is known; a refused listing is not retried.
  std::vector<Fund> filme(const std::string& pfad, std::stop_token halt) override;
  // A range of the stored file of the item `pfad` (an item id). Never logs in.
  remux::Bytes daten(const std::string& pfad, Bereich bereich, std::stop_token halt) override;

  // "MediaBrowser Client=…, Device=…, DeviceId=…, Version=…": the fixed part of the Authorization field,
  // made once per process.
  static const std::string& kennungKopf();
  // The device id, read (or made and stored) once per process from the user defaults.
  static const std::string& geraeteKennung();
  // The rule behind geraeteKennung() on a given store: the stored text, else a new upper-case UUID that is
  // stored under geraeteSchluessel.
  static std::string geraeteKennung(plattform::Voreinstellungen& voreinstellungen);
  // The Authorization value: kennungKopf(), followed by the Token parameter when `token` is not empty.
  static std::string autorisierung(std::string_view token);
  // The found files of a listing answer, in its order; an answer that does not decode gives none.
  static std::vector<Fund> funde(std::string_view koerper);

 private:
  // A fresh access with the header table of this moment.
  HTTPZugriff zugriff() const;
  void anmelden(std::stop_token halt);
  // `basis` with the already encoded relative path below it and the query (none when empty).
  std::string url(const std::string& pfad, const std::string& abfrage) const;

  const std::string name_;
  const std::string basis_;
  const std::string benutzer_;
  const std::string kennwort_;

  // Token and user id: logins may run at the same time on several threads; the last to finish wins.
  mutable std::mutex sperre_;
  std::string schluessel_;
  std::string benutzerID_;
};

}  // namespace mavo::quellen
