// The client's one observable state object: the libraries it knows, the library it shows with its catalogue
// and watch state, the connection status and the device-mode state, and the operations on them. The class is
// one; its code lives in files per concern: AppModel.cpp (state, stored libraries, error texts),
// AppModelVerbinden.cpp (connecting a library and loading its items), AppModelMerkliste.cpp (the cached
// library copy).
//
// Everything runs on the owner thread given by the executor. Blocking work (requests, files, decoding,
// comparing large values) goes to the worker pool and comes back through the executor.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MavoAPI/ItemPage.hpp"
#include "MavoAPI/LibraryClient.hpp"
#include "MavoClient/GemerkteMediathek.hpp"
#include "MavoClient/Geteilt.hpp"
#include "MavoDiscovery/LibraryBrowser.hpp"
#include "MavoDiscovery/LibraryMerger.hpp"
#include "MavoModel/BoxSet.hpp"
#include "MavoModel/Details.hpp"
#include "MavoModel/Endpoints.hpp"
#include "MavoModel/Genres.hpp"
#include "MavoModel/MediaItem.hpp"
#include "MavoPlattform/Arbeiterpool.hpp"
#include "MavoPlattform/Aufgabe.hpp"
#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/Beobachtbar.hpp"
#include "MavoPlattform/Uhr.hpp"
#include "MavoPlattform/Umgebung.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoQuellen/Geraetekatalog.hpp"
#include "MavoQuellen/Quelle.hpp"
#include "MavoQuellen/QuellenEintrag.hpp"
#include "MavoTransport/LibraryConnection.hpp"
#include "MavoTransport/NetworkFingerprint.hpp"

namespace mavo::client {

class AppModel {
 public:
  // The connection state. Two values are equal when case and payload are.
  class Status {
   public:
    enum class Fall { connecting, recovering, failed, idle, searching, ready };

    static Status connecting(std::string name) { return Status(Fall::connecting, std::move(name)); }
    // No operation sets it; kept so the state is complete.
    static Status recovering(model::Date since) { return Status(Fall::recovering, {}, since); }
    static Status failed(std::string meldung) { return Status(Fall::failed, std::move(meldung)); }
    static Status idle() { return Status(Fall::idle); }
    static Status searching() { return Status(Fall::searching); }
    static Status ready() { return Status(Fall::ready); }

    Fall fall() const noexcept { return fall_; }
    // The library's name for connecting, the German message for failed, empty otherwise.
    const std::string& text() const noexcept { return text_; }
    const std::optional<model::Date>& since() const noexcept { return since_; }

    bool operator==(const Status&) const = default;

   private:
    explicit Status(Fall fall, std::string text = {}, std::optional<model::Date> since = std::nullopt)
        : fall_(fall), text_(std::move(text)), since_(since) {}
    Fall fall_;
    std::string text_;
    std::optional<model::Date> since_;
  };

  // The device-mode state, fixed at creation; copies share the catalogue and the source. No equality.
  struct Geraetebetrieb {
    quellen::QuellenEintrag eintrag;
    std::shared_ptr<quellen::Geraetekatalog> katalog;
    std::shared_ptr<quellen::Quelle> quelle;
  };

  // What the model reaches outside itself. Only the executor must be given; the rest default to the
  // process's own.
  struct Anschluesse {
    plattform::Ausfuehrer ausfuehrer;                             // posts a task to the owner thread
    plattform::Arbeiterpool* pool = nullptr;                      // Arbeiterpool::standard()
    plattform::Voreinstellungen* voreinstellungen = nullptr;      // Voreinstellungen::standard()
    plattform::Umgebung umgebung = plattform::prozessumgebung();  // XDG folders among others
    transport::NetworkFingerprint::Adressquelle adressquelle =
        transport::NetworkFingerprint::localIPv4Addresses;
    std::shared_ptr<plattform::Uhr> uhr;  // none: a Systemuhr over the executor, made at first use
  };

  static constexpr const char* knownLibrariesSchluessel = "de.tarnbek.mavo.knownLibraries";
  // Where a stored list that cannot be read is kept before the first save replaces it.
  static constexpr const char* knownLibrariesUnlesbarSchluessel = "de.tarnbek.mavo.knownLibraries.unlesbar";
  static constexpr const char* shelfPreferencesSchluessel = "shelfPreferences";
  // Items per page request.
  static constexpr std::int64_t seitengroesse = 1000;
  // Page requests of one attempt in flight at once.
  static constexpr std::size_t hoechstensSeitenGleichzeitig = 4;

  // Loads the stored libraries; starts no task, touches no network, selects nothing.
  explicit AppModel(Anschluesse anschluesse);
  // Stops the model's work and waits for what still runs on the pool.
  ~AppModel();
  AppModel(const AppModel&) = delete;
  AppModel& operator=(const AppModel&) = delete;

  // ---- Observed fields, in order. Each notifies on its own: an assignment only when the value differs
  // (set), `connection`, `client` and `geraet` on every assignment (setzeImmer), a change in place always.
  plattform::Beobachtbar<std::vector<model::KnownLibrary>> libraries;    // 1
  plattform::Beobachtbar<std::optional<model::LibraryID>> selected;      // 2
  plattform::Beobachtbar<Geteilt<std::vector<model::MediaItem>>> items;  // 3
  plattform::Beobachtbar<std::optional<api::LibraryOverview>> overview;  // 4
  plattform::Beobachtbar<Status> status{Status::idle()};                 // 5
  plattform::Beobachtbar<std::optional<std::string>> artworkBase;        // 6: base URL, no trailing "/"
  plattform::Beobachtbar<std::int64_t> artworkVersion;                   // 7
  plattform::Beobachtbar<Geteilt<model::StoredFacts>> storedFacts;       // 8
  plattform::Beobachtbar<std::vector<model::GenreSummary>> genres;       // 9
  plattform::Beobachtbar<std::vector<model::BoxSet>> boxSets;            // 10
  // 11: shelfPreferences (`ShelfPreferences`, stored under "shelfPreferences", read by gesicherteAnordnung)
  // joins here with the row types; until then the stored value is left untouched.
  plattform::Beobachtbar<Geteilt<Zahlentabelle>> watchFractions;                          // 12
  plattform::Beobachtbar<Geteilt<Zahlentabelle>> watchDates;                              // 13
  plattform::Beobachtbar<Geteilt<std::vector<model::ContinueEntry>>> continueWatching;    // 14
  plattform::Beobachtbar<std::optional<std::string>> letzterWiedergabefehler;             // 15: windows only
  plattform::Beobachtbar<std::optional<Geraetebetrieb>> geraet;                           // 16
  plattform::Beobachtbar<std::optional<quellen::Geraetekatalog::Fortschritt>> erfassung;  // 17
  plattform::Beobachtbar<bool> heimnetzErlaubt{true};                                     // 18
  // 19, 20: for the client module's operations only.
  plattform::Beobachtbar<std::shared_ptr<transport::LibraryConnection>> connection;
  plattform::Beobachtbar<std::shared_ptr<api::LibraryClient>> client;

  // ---- Operations --------------------------------------------------------------------------------------

  // Makes a known library the current one and loads everything from it; an unknown id changes nothing.
  // Ends when the attempt has finished, failed (as a status) or been overtaken by a newer one.
  plattform::Aufgabe<void> select(model::LibraryID id);

  // The German text of any error: a transport failure its catalogue text, another exception its what().
  static std::string describe(std::exception_ptr fehler);
  static std::string describe(const std::exception& fehler);

 private:
  // The browse (library discovery) keeps its running state here.
  struct Suchlauf;

  // ---- State and storage (AppModel.cpp) ----
  void loadStored();
  void persist();
  plattform::Uhr& uhr();
  // A fresh attempt token, stored in laufenderVersuch.
  std::uint64_t neuerVersuch();
  bool istAktuell(std::uint64_t versuch) const { return laufenderVersuch_.get() == versuch; }

  // ---- Connect sequence (AppModelVerbinden.cpp) ----
  plattform::Aufgabe<void> ladeAlleTitel(std::shared_ptr<api::LibraryClient> from, std::int64_t erwartet,
                                         std::uint64_t versuch, bool zwischendurchZeigen);
  // Folds what the connection learned into the library's current entry and saves the list.
  void merkeVerbindung(const model::LibraryID& id, const model::KnownLibrary& gelernt);

  // ---- Cached library copy (AppModelMerkliste.cpp) ----
  // Reads the copy on the pool; large parts equal to what the model holds come back sharing its storage.
  plattform::Aufgabe<std::optional<GemerkteMediathek>> ladeGemerkte(model::LibraryID id);
  void uebernimm(const GemerkteMediathek& gemerkt);
  // Captures the shown library and writes it on the pool; nothing without an overview or in device mode.
  void merkeMediathek(const model::LibraryID& id);

  Anschluesse anschluesse_;
  plattform::Arbeiterpool& pool_;
  plattform::Voreinstellungen& voreinstellungen_;
  std::shared_ptr<plattform::Uhr> uhr_;

  // 21, 22: constant.
  discovery::LibraryBrowser browser_;
  discovery::LibraryMerger merger_;
  // 23: the running browse; equal by identity.
  plattform::Beobachtbar<std::shared_ptr<Suchlauf>> browseTask_;
  // 24: the attempt token, a generation number; 0 before the first attempt.
  plattform::Beobachtbar<std::uint64_t> laufenderVersuch_;

  plattform::Werkbank bank_;
};

}  // namespace mavo::client
