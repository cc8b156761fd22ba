// The HTTP access of one network source: the header fields every request carries, the client that sends
// them, the request builder, the ranged read and the size query.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>

#include "MavoPlattform/Http.hpp"
#include "MavoQuellen/Quelle.hpp"
#include "MavoQuellen/URLFehler.hpp"
#include "MavoRemux/Bytes.hpp"

namespace mavo::quellen {

// A plain value; copies share the client, which is safe for concurrent use. Failures: URLFehler for the
// answers below (an answer that is not HTTP is badServerResponse), the client's HttpFehler (no connection,
// time-out, cancellation, an answer over the request's size cap, another user's program at the port of this
// computer) unchanged.
struct HTTPZugriff {
  // The longest wait for a connection or for the next byte of an answer.
  static constexpr std::chrono::seconds zeitlimit{60};

  // Set on every request that anfrage() builds (names compare without case when a caller adds its own).
  std::map<std::string, std::string> kopfzeilen;
  plattform::HttpClient* sitzung = &plattform::HttpClient::geteilt();

  // Basic authorisation when `benutzer` is not empty, no Authorization field at all otherwise.
  static HTTPZugriff basic(std::string_view benutzer, std::string_view kennwort);

  // A request for `url` (absolute, already percent-encoded) with the method, the time-out and every field
  // of `kopfzeilen`; no body. Redirects are followed, but credentials never go to another origin. Every
  // connection to an address of this computer goes only to a listener of this user: the share's password
  // and the server's login reach no other user's program there.
  plattform::HttpAnfrage anfrage(const std::string& url, std::string_view methode) const;

  // Sends through `sitzung`; a peer that answers, but not with HTTP, gives badServerResponse.
  plattform::HttpAntwort sende(const plattform::HttpAnfrage& anfrage, std::stop_token halt = {}) const;
  plattform::HttpAntwort sendeGestreamt(const plattform::HttpAnfrage& anfrage,
                                        const plattform::HttpClient::Empfaenger& empfaenger,
                                        std::stop_token halt = {}) const;

  // The bytes [von, bis) of the remote file, by a GET with "Range: bytes=von-(bis-1)". A 206 body comes back
  // as sent; a 200 (the whole file) is read only as far as the range and then dropped, so that memory stays
  // at the range. 401 and 403 give userAuthenticationRequired, any other status badServerResponse. An
  // empty range gives no bytes without a request.
  remux::Bytes lies(const std::string& url, Bereich bereich, std::stop_token halt = {}) const;

  // The declared Content-Length of a HEAD answer; 0 when none or an unreadable one. A status of 400 or more
  // gives badServerResponse.
  std::uint64_t groesse(const std::string& url, std::stop_token halt = {}) const;
};

}  // namespace mavo::quellen
