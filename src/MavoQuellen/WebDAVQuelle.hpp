// The WebDAV source: lists the film files of a share folder by walking it with PROPFIND of depth 1, reads
// byte ranges with ranged GET requests, and lists the subtitle side files beside a film.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "MavoQuellen/HTTPZugriff.hpp"
#include "MavoQuellen/Quelle.hpp"

namespace mavo::quellen {

// Holds no changing state, so concurrent calls need no lock. Failures: URLFehler and the client's HttpFehler
// (see HTTPZugriff); a path with a "." or ".." segment is refused as badURL before any request.
class WebDAVQuelle : public Quelle {
 public:
  using Zeitpunkt = std::chrono::system_clock::time_point;

  // One member of a folder listing.
  struct Eintrag {
    std::string pfad;  // relative to basis, percent-decoded, segments joined by "/"
    std::string name;  // the server's display name, else the last segment of pfad
    bool ordner = false;
    std::uint64_t groesse = 0;
    std::optional<Zeitpunkt> geaendert;
    bool operator==(const Eintrag&) const = default;
  };

  class MultistatusLeser;

  // A walk ends at this many films, unsorted; sub-folders deeper than this below the listed one are left out.
  static constexpr std::size_t hoechstensFunde = 20000;
  static constexpr int hoechsteTiefe = 8;
  // A walk lists at most this many folders (one request each), and keeps no more waiting than it can still
  // list: a share of endless folders ends there, like one of too many films, with what it found, unsorted.
  static constexpr std::size_t hoechstensOrdner = 10000;
  // The longest listing reply read; a longer one fails the listing with badServerResponse.
  static constexpr std::size_t hoechstensAntwort = std::size_t{32} << 20;
  // Elements nested deeper than this (a multistatus needs fewer than 10 levels) fail the listing with
  // badServerResponse; the reader stops there.
  static constexpr int hoechsteXmlTiefe = 16;

  // `adresse`: an absolute http or https URL; `pfad`: the share folder below it, "/" between segments.
  // Sends nothing and never fails.
  WebDAVQuelle(std::string adresse, std::string_view pfad, std::string_view benutzer,
               std::string_view kennwort, std::string name);

  std::string name() const override { return name_; }
  // One listing of the share folder: a wrong password shows here as userAuthenticationRequired.
  void oeffne(std::stop_token halt) override;
  void schliesse() noexcept override {}
  using Quelle::filme;
  std::vector<Fund> filme(const std::string& pfad, std::stop_token halt) override;
  remux::Bytes daten(const std::string& pfad, Bereich bereich, std::stop_token halt) override;
  std::vector<Fund> nebendateien(const Fund& fund, std::stop_token halt) override;

  const std::string& basis() const { return basis_; }
  const HTTPZugriff& zugriff() const { return zugriff_; }

  // The address of a path relative to basis, each segment percent-encoded.
  std::string adresseVon(std::string_view pfad) const;

  // The members of one multistatus reply to a listing of `verlangt`. Never fails: malformed XML, and XML
  // nested deeper than hoechsteXmlTiefe, give the members read before the fault; members outside the base
  // path, the folder itself and paths with "." or ".." segments are left out. `zuTief`, when given, tells
  // whether the reader stopped for the nesting.
  static std::vector<Eintrag> parse(std::string_view koerper, std::string_view basis,
                                    std::string_view verlangt, bool* zuTief = nullptr);

  // A date of the HTTP form ("Sun, 06 Nov 1994 08:49:37 GMT"); nothing for any other text.
  static std::optional<Zeitpunkt> leseDatum(std::string_view text);

 private:
  std::vector<Eintrag> eintraege(const std::string& unter, std::stop_token halt);

  std::string name_;
  std::string basis_;
  HTTPZugriff zugriff_;
};

// Reads one multistatus reply event by event; element names are compared by their local part only.
class WebDAVQuelle::MultistatusLeser {
 public:
  struct Antwort {
    std::optional<std::string> href;
    bool ordner = false;
    std::uint64_t groesse = 0;
    std::optional<Zeitpunkt> geaendert;
    std::optional<std::string> anzeigename;
  };

  // Runs the XML parser over the whole text; stops at the first fault and keeps what was complete. Refuses
  // documents that declare entities, and never loads anything from outside.
  void lies(std::string_view xml);

  void elementBeginn(std::string_view name);
  void zeichen(std::string_view text);
  void elementEnde(std::string_view name);

  std::vector<Antwort> antworten;
  bool inCdata = false;  // character data of CDATA sections is not collected
  bool zuTief = false;   // an element nested deeper than hoechsteXmlTiefe was met; nothing after it is read

 private:
  std::optional<Antwort> aktuell_;
  std::string text_;
  bool inResourcetype_ = false;
  int tiefe_ = 0;
};

}  // namespace mavo::quellen
