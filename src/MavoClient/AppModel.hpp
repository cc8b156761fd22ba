// The client's one observable state object: the libraries it knows, the library it shows with its catalogue
// and watch state, the connection status and the device-mode state, and the operations on them. The class is
// one; its code lives in files per concern: AppModel.cpp (state, stored libraries, error texts),
// AppModelVerbinden.cpp (connecting a library and loading its items), AppModelMerkliste.cpp (the cached
// library copy), AppModelWiedergabe.cpp (playback and progress), AppModelKatalog.cpp (catalogue actions and
// search), AppModelEinstellungen.cpp (settings, keys, watch marks, sharing), AppModelGeraet.cpp (device
// mode), AppModelEntdeckung.cpp (browsing for libraries) and AppModelAdresse.cpp (a library added by host and
// port).
//
// Everything runs on the owner thread given by the executor. Blocking work (requests, files, decoding,
// comparing large values) goes to the worker pool and comes back through the executor.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "MavoAPI/ItemPage.hpp"
#include "MavoAPI/LibraryClient.hpp"
#include "MavoClient/Bibliothekssuche.hpp"
#include "MavoClient/GemerkteMediathek.hpp"
#include "MavoClient/Geteilt.hpp"
#include "MavoClient/Shelf.hpp"
#include "MavoClient/ShelfPreferences.hpp"
#include "MavoDiscovery/LibraryBrowser.hpp"
#include "MavoDiscovery/LibraryMerger.hpp"
#include "MavoModel/BoxSet.hpp"
#include "MavoModel/Details.hpp"
#include "MavoModel/Endpoints.hpp"
#include "MavoModel/Epoch.hpp"
#include "MavoModel/Genres.hpp"
#include "MavoModel/MediaItem.hpp"
#include "MavoPlattform/Arbeiterpool.hpp"
#include "MavoPlattform/Aufgabe.hpp"
#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/Beobachtbar.hpp"
#include "MavoPlattform/Uhr.hpp"
#include "MavoPlattform/Umgebung.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoQuellen/Erfassung.hpp"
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
    // `unlesbar`: the library or source answered, but with data that did not decode.
    static Status failed(std::string meldung, bool unlesbar = false) {
      Status s(Fall::failed, std::move(meldung));
      s.unlesbar_ = unlesbar;
      return s;
    }
    static Status idle() { return Status(Fall::idle); }
    static Status searching() { return Status(Fall::searching); }
    static Status ready() { return Status(Fall::ready); }

    Fall fall() const noexcept { return fall_; }
    // The library's name for connecting, the German message for failed, empty otherwise.
    const std::string& text() const noexcept { return text_; }
    const std::optional<model::Date>& since() const noexcept { return since_; }
    // A failure whose answer came but could not be read (so not one of reaching the library).
    bool unlesbar() const noexcept { return unlesbar_; }

    bool operator==(const Status&) const = default;

   private:
    explicit Status(Fall fall, std::string text = {}, std::optional<model::Date> since = std::nullopt)
        : fall_(fall), text_(std::move(text)), since_(since) {}
    Fall fall_;
    std::string text_;
    std::optional<model::Date> since_;
    bool unlesbar_ = false;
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
    plattform::Arbeiterpool* pool = nullptr;                      // none: a pool of the model's own
    plattform::Voreinstellungen* voreinstellungen = nullptr;      // Voreinstellungen::standard()
    plattform::Umgebung umgebung = plattform::prozessumgebung();  // XDG folders among others
    transport::NetworkFingerprint::Adressquelle adressquelle =
        transport::NetworkFingerprint::localIPv4Addresses;
    std::shared_ptr<plattform::Uhr> uhr;  // none: a Systemuhr over the executor, made at first use
    // ---- Device mode and discovery ----
    std::shared_ptr<Bibliothekssuche> suche;  // none: Bibliothekssuche::imNetz()
    // The metadata providers of device cataloguing; none: Erfassungsanbieter::standard().
    std::optional<quellen::Erfassungsanbieter> erfassungsanbieter;
    // Where a failure that shows nowhere else is written, one line each; none: standard error, and only
    // when protokollVariable is in `umgebung`.
    std::function<void(const std::string&)> protokoll;
  };
  // Its presence in the environment (any value, the empty one too) writes the model's log to standard error.
  static constexpr const char* protokollVariable = "MAVO_PROTOKOLL";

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
  // Stops the model's work and waits for what still runs on the pool, at most Werkbank::abbruchfrist after
  // its stop. What the user asked for before (reports, marks, changes) still goes out, for up to
  // Werkbank::zusagefrist.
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
  plattform::Beobachtbar<ShelfPreferences> shelfPreferences;             // 11
  plattform::Beobachtbar<Geteilt<Zahlentabelle>> watchFractions;         // 12
  plattform::Beobachtbar<Geteilt<Zahlentabelle>> watchDates;             // 13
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

  // The German text of any error: a transport failure or data that did not decode its catalogue text,
  // another exception its what().
  static std::string describe(std::exception_ptr fehler);
  static std::string describe(const std::exception& fehler);
  // What the German text leaves out, for the log: for data that did not decode, where and why (the
  // decoder's own words); none for every other error.
  static std::optional<std::string> technischeAngabe(std::exception_ptr fehler);
  // Whether the error is data that did not decode: the other side answered.
  static bool istUnlesbar(std::exception_ptr fehler);

  // An operation ended with an error it was never meant to throw: its text goes to the log and `status`
  // becomes failed with it. `wobei` names the operation.
  void unerwartet(std::string_view wobei, std::exception_ptr fehler);
  // Waits for a task nobody else awaits; an error it ends with is handled as unerwartet.
  plattform::Aufgabe<void> begleite(plattform::Aufgabe<void> aufgabe, std::string wobei);

  // ==== Device mode (AppModelGeraet.cpp) =================================================================
  // A library read straight from a media source, catalogued on this device. No device operation checks the
  // attempt token: overlapping ones each write their results when they reach them.

  // Why a file of the source cannot be played here; what() is the localised text ("error.geraet.*").
  class GeraetFehler : public std::exception {
   public:
    enum class Fall { behaelter, bild, ton };
    GeraetFehler(Fall fall, std::string text);
    Fall fall() const noexcept { return fall_; }
    // The container or codec the verdict named.
    const std::string& text() const noexcept { return text_; }
    const std::string& errorDescription() const noexcept { return beschreibung_; }
    const char* what() const noexcept override { return beschreibung_.c_str(); }

   private:
    Fall fall_;
    std::string text_;
    std::string beschreibung_;
  };

  // The stored id of the active device source.
  static constexpr const char* aktiveQuelleSchluessel = "de.tarnbek.mavo.aktiveQuelle";
  // The Secret Service account of the device-mode TMDb token.
  static constexpr const char* tmdbSchluesselKennung = "tmdb-geraet";

  // Enters device mode with the entry: opens its source, then shows its stored catalogue or catalogues it.
  // Never throws; the outcome shows in `status`.
  plattform::Aufgabe<void> waehleQuelle(quellen::QuellenEintrag eintrag,
                                        std::optional<std::string> tmdbToken);
  // The demo library under `name` ("Vorführung" when empty).
  plattform::Aufgabe<void> waehleVorfuehrung(std::string name);
  // Leaves device mode and returns to the library service; a device source still being entered is given up.
  plattform::Aufgabe<void> waehleDienst();
  // Re-enters the source whose id is stored: the demo under `vorfuehrungsname`, else the entry of `aus` with
  // that id. Nothing stored, or no such entry: nothing happens.
  plattform::Aufgabe<void> stelleQuelleWiederHer(std::vector<quellen::QuellenEintrag> aus,
                                                 std::optional<std::string> tmdbToken,
                                                 std::optional<std::string> vorfuehrungsname);
  // Whether the demo library travels with the program with at least one of its films.
  static bool vorfuehrungVorhanden();
  // At the program's start, before browsing: the remembered demo is entered again under `vorfuehrungsname`
  // when it travels with the program; a remembered source that cannot be entered again is forgotten, so
  // that the known libraries are connected. Then starts browsing. Only the first call does anything.
  void starte(std::string vorfuehrungsname);

  // Catalogues the state's source (an empty token counts as given; none: the stored one) and takes the
  // result over; a failure shows in `status` and keeps what is shown.
  plattform::Aufgabe<void> geraetErfassen(Geraetebetrieb zustand,
                                          std::optional<std::string> tmdbToken = std::nullopt);
  // Publishes the catalogue's content, watch state and artwork base; ends in `ready`.
  plattform::Aufgabe<void> geraetKatalogUebernehmen(Geraetebetrieb zustand);
  // The loopback address the player opens for the item: one offer per file, however often it is asked for.
  // Throws GeraetFehler or the bridge's error; changes no field.
  plattform::Aufgabe<std::string> geraetAdresse(Geraetebetrieb zustand, model::MediaItem item);

  // ==== Library discovery and manual address (AppModelEntdeckung.cpp, AppModelAdresse.cpp) =============

  // Starts the browse once; may set `searching` and start connecting the first known library. Returns at
  // once.
  void startBrowsing();
  // While `heimnetzErlaubt` is false: ends the browse and starts it afresh. Never waits for the old one.
  void sucheNachErlaubnisNeu();
  // Asks host:port for a library; one that answers is merged, saved and selected, else `status` says that
  // none answers there, or that another user's program listens on that port of this computer.
  plattform::Aufgabe<void> addManualAddress(std::string host, std::int64_t port);
  // The library service on this computer.
  static constexpr const char* diesesRechnersHost = "127.0.0.1";
  static constexpr std::int64_t diesesRechnersPort = 7847;
  // The quiet try of the service on this computer (the window's connect step, and every search the user
  // asks for): only while no library is known and no device source is shown or being entered. A library
  // that answers is remembered, and selected unless an attempt, a device source or a library came in
  // between; a failure becomes the status only then too, and is returned so that it can stay unshown.
  plattform::Aufgabe<std::optional<Status>> versucheDiesenRechner();

  // ==== Playback, progress, catalogue, settings and watch marks ===========================================
  // Each operation reads `geraet` and `client` (`connection` for report) once at its start: with `geraet` it
  // works on the on-device catalogue, else through the client; without either it sends nothing and gives
  // its empty value. Answers are applied whenever they arrive; no attempt token is checked.

  // The error of the playback address and the online-subtitle operations; what() is the localised text.
  class PlaybackError : public std::runtime_error {
   public:
    enum class Fall { notConnected, noStreams };
    explicit PlaybackError(Fall fall);
    Fall fall() const noexcept { return fall_; }
    bool operator==(const PlaybackError& o) const noexcept { return fall_ == o.fall_; }

   private:
    Fall fall_;
  };

  // ---- Playback and progress (AppModelWiedergabe.cpp) ----
  // Catalogues the device source again, or connects the selected library again.
  plattform::Aufgabe<void> reload();
  // Throws PlaybackError::notConnected without device mode and client; other errors pass unchanged.
  plattform::Aufgabe<std::string> playbackURL(model::MediaItem item, bool hasSubtitles);
  plattform::Aufgabe<std::vector<model::SubtitleOption>> subtitles(model::MediaItem item);
  // The series of the first item, when it is an episode.
  plattform::Aufgabe<std::optional<model::SeriesDetails>> seriesDetails(
      std::vector<model::MediaItem> matching);
  plattform::Aufgabe<std::optional<model::MovieDetails>> movieDetails(model::MediaItem item);
  // Seconds to start from; 0 is the beginning.
  plattform::Aufgabe<double> resumePosition(model::MediaItem item);
  // The resume position a saved position of a title with a positive duration gives: none (0) when the title
  // is finished or barely started.
  static double fortsetzbar(double position, double duration);
  plattform::Aufgabe<void> report(model::MediaItem item, double position, double duration);
  // What a report of these values leaves where it goes: the values themselves in device mode, else the whole
  // seconds a library is sent. A report whose form equals the last one's tells it nothing new.
  std::pair<double, double> berichtsform(double position, double duration) const;
  // The player is done with an address playbackURL gave: a device file's offer is withdrawn once no playback
  // uses it any more. Nothing for a library's address.
  void wiedergabeEnde(const std::string& adresse);
  plattform::Aufgabe<bool> forget(model::MediaItem item);
  plattform::Aufgabe<void> refreshContinueWatching();
  // This machine's name as every progress report carries it; read once per process.
  static const std::string& geraetename();

  // ---- Catalogue actions and search (AppModelKatalog.cpp) ----
  plattform::Aufgabe<std::vector<model::MatchCandidate>> seriesCandidates(std::string query);
  plattform::Aufgabe<std::vector<model::MatchCandidate>> movieCandidates(std::string query);
  // True once the service took the match, also when the facts do not reload.
  plattform::Aufgabe<bool> applyMatch(model::MatchCandidate candidate, std::string toSeries);
  plattform::Aufgabe<bool> applyMatch(model::MatchCandidate candidate, model::MediaItem toMovie);
  plattform::Aufgabe<bool> hide(model::MediaItem item);
  plattform::Aufgabe<bool> hide(std::vector<model::MediaID> ids);
  plattform::Aufgabe<bool> deleteItem(model::MediaItem item);
  // 0 when all went, the failed count after a reload when some did not, nothing when the request failed.
  plattform::Aufgabe<std::optional<std::int64_t>> deleteItems(std::vector<model::MediaID> ids);
  plattform::Aufgabe<std::vector<Shelf>> shelves(std::string forGenre);
  plattform::Aufgabe<std::vector<ShelfEntry>> entries(std::string forGenre);
  plattform::Aufgabe<std::vector<ShelfEntry>> entries(model::BoxSet forBoxSet);
  std::vector<ShelfEntry> entries(const model::Epoch& forEpoch);
  // Series and films whose folded title begins with the folded text, then those that contain it. Builds
  // what it searches when that is not ready (see bereiteSucheVor).
  std::vector<ShelfEntry> search(std::string_view text);
  // Builds what search and the epoch tiles read (the neutral rows over all titles and their folded titles)
  // on the pool for the inputs as they are now, unless it is ready; ends when the build is done. A change of
  // an input meanwhile leaves it unready: callers that must not build on this thread check sucheBereit().
  plattform::Aufgabe<void> bereiteSucheVor();
  // Whether search and the epoch tiles answer now without building anything.
  bool sucheBereit() const { return suchbestand_ != nullptr; }

  // ---- Settings, keys, watch marks and sharing (AppModelEinstellungen.cpp) ----
  // The answer word of a key upload that did not reach the service.
  static constexpr const char* schluesselFehlgeschlagen = "fehlgeschlagen";
  plattform::Aufgabe<std::optional<model::LibrarySettings>> librarySettings();
  plattform::Aufgabe<std::vector<model::FreigabeInfo>> freigaben();
  plattform::Aufgabe<std::optional<api::Aufnahmeergebnis>> fundortAufnehmen(std::string pfad);
  plattform::Aufgabe<bool> fundortEntfernen(std::string name);
  plattform::Aufgabe<bool> setFolderRole(std::string role, std::string forFolder);
  plattform::Aufgabe<bool> setMetadataLanguage(std::string language);
  plattform::Aufgabe<bool> setTMDbTravelCopy(bool on);
  plattform::Aufgabe<std::string> storeTMDbToken(std::string token);
  plattform::Aufgabe<std::string> storeOpenSubtitlesKey(std::string key);
  plattform::Aufgabe<std::string> storeSubDLKey(std::string key);
  // Both throw PlaybackError::notConnected without a client and pass the request's errors on.
  plattform::Aufgabe<std::vector<model::NetzUntertitel>> netzUntertitel(model::MediaItem item);
  plattform::Aufgabe<void> ladeNetzUntertitel(model::NetzUntertitel hit, model::MediaItem fuer);
  // Episodes only.
  plattform::Aufgabe<std::optional<model::IntroFenster>> introFenster(model::MediaItem item);
  plattform::Aufgabe<std::optional<model::Invitation>> invite(model::KnownLibrary other);
  plattform::Aufgabe<std::optional<model::Invitation>> invitationStatus(model::KnownLibrary other,
                                                                        std::string code);
  plattform::Aufgabe<bool> setWatched(bool watched, std::vector<model::MediaID> ids);
  plattform::Aufgabe<std::optional<std::int64_t>> clearContinueWatching();
  // The field at once, then its compact JSON under "shelfPreferences".
  void setShelfPreferences(ShelfPreferences preferences);
  static std::vector<model::MediaID> mediaIDs(const ShelfEntry& of);
  std::vector<model::KnownLibrary> otherLibraries() const;
  // The languages an online subtitle search asks for: the first two preferred ones cut to their language,
  // "en" added when missing, each once, in order of first appearance.
  static std::vector<std::string> untertitelsprachen(const plattform::Umgebung& umgebung);
  // ==== end of playback, progress, catalogue, settings and watch marks ===================================

 private:
  // The browse (library discovery) keeps its running state here.
  struct Suchlauf;

  // ---- Discovery (AppModelEntdeckung.cpp, AppModelAdresse.cpp) ----
  // Folds a discovered library into `libraries`, saves, and starts the connecting the rules ask for.
  void absorb(const discovery::DiscoveredService& service);
  // The browse loop on the browse's own thread.
  void durchsuche(Suchlauf& lauf);
  // Called by the destructor once no task of the model runs any more: ends and joins every browse thread.
  void beendeSuche();
  // The library that answers GET /api/hello at host:port within 5 s, whatever the HTTP status; none for a
  // host that is no name or IP literal, or any failure. Blocks.
  // Throws plattform::HttpFehler(fremderLauscher) when another user's program listens there on this
  // computer (the request stays unsent).
  static std::optional<model::ServiceAnnouncement> identify(std::string host, std::int64_t port);
  // identify on the pool: the library that answers, or the failure text for the status.
  plattform::Aufgabe<std::variant<model::ServiceAnnouncement, std::string>> frageAdresse(std::string host,
                                                                                         std::int64_t port);
  // Merges the library found at host:port as a manual address into `libraries` and saves them.
  void merkeAdresse(const std::string& host, std::int64_t port, const model::ServiceAnnouncement& ansage);

  // ---- State and storage (AppModel.cpp) ----
  void loadStored();
  void persist();
  // Settings change in memory at once and reach the disk on a worker, so the owner thread never waits for
  // the folder lock or the disk; the destructor writes what is still pending.
  void speichereDaten(const std::string& schluessel, std::string_view daten);
  // The stored id of the active device source; none removes it.
  void merkeQuelle(std::optional<std::string> kennung);
  // The stored row arrangement, or the default one when there is none or it does not read.
  ShelfPreferences gesicherteAnordnung() const;
  plattform::Uhr& uhr();
  // A fresh attempt token, stored in laufenderVersuch.
  std::uint64_t neuerVersuch();
  bool istAktuell(std::uint64_t versuch) const { return laufenderVersuch_.get() == versuch; }
  // Writes one line to the log: the hook of Anschluesse, else standard error when MAVO_PROTOKOLL is in the
  // environment, else nowhere.
  void protokolliere(const std::string& zeile) const;
  // `status` becomes failed with the error's German text; what that text leaves out goes to the log.
  void zeigeFehler(std::exception_ptr fehler);
  // The error as a log line: the technical account where there is one, else the German text.
  static std::string protokolltext(std::exception_ptr fehler);
  // A side load's answer into its field; a failure leaves the field (or, with `sonstLeer`, empties it) and
  // is logged with the request's path.
  template <class Feld, class Ergebnis>
  void uebernimmOderMelde(Feld& feld, Ergebnis ergebnis, const char* pfad, bool sonstLeer = false) {
    if (auto* wert = std::get_if<0>(&ergebnis)) {
      feld.set(std::move(*wert));
      return;
    }
    protokolliere(std::string(pfad) + ": " + protokolltext(std::get<1>(ergebnis)));
    if (sonstLeer) feld.set({});
  }

  // ---- Device mode (AppModelGeraet.cpp) ----
  // Device mode is on, or a source is being entered and nothing has superseded it.
  bool geraetbetriebKommt() const { return geraet.get() || (geraetVersuch_ && istAktuell(geraetVersuch_)); }
  // Whether `zustand` is still the device state shown: a take-over of a state that was left or replaced
  // writes nothing.
  bool istAktuell(const Geraetebetrieb& zustand) const;
  // Ends device mode and any source still being entered, forgets the remembered source and clears what
  // device mode showed.
  void verlasseGeraetebetrieb();
  // Device mode off, the remembered source forgotten, and the catalogue, overview and artwork base cleared.
  void leereGeraeteanzeige();
  // Selects the first known library, or the given one, when no attempt or device source came in between
  // since `versuch` and device mode is off: for connects the model starts on its own.
  void waehleSelbst(model::LibraryID id, std::uint64_t versuch, std::string wobei);

  // ---- Connect sequence (AppModelVerbinden.cpp) ----
  plattform::Aufgabe<void> ladeAlleTitel(std::shared_ptr<api::LibraryClient> from, std::int64_t erwartet,
                                         std::uint64_t versuch, bool zwischendurchZeigen);
  // Folds what the connection learned into the library's current entry and saves the list.
  void merkeVerbindung(const model::LibraryID& id, const model::KnownLibrary& gelernt);

  // ---- Cached library copy (AppModelMerkliste.cpp) ----
  // Reads the copy on the pool; large parts equal to what the model holds come back sharing its storage.
  plattform::Aufgabe<std::optional<GemerkteMediathek>> ladeGemerkte(model::LibraryID id);
  void uebernimm(const GemerkteMediathek& gemerkt);
  // Captures the shown library with the attempt's own overview and artwork base and writes it on the pool;
  // nothing in device mode.
  void merkeMediathek(const model::LibraryID& id, const api::LibraryOverview& uebersicht,
                      const std::optional<std::string>& basis);

  Anschluesse anschluesse_;
  // The model's work never queues behind the process's other blocking work (picture loads above all, which
  // can fill a shared pool for half a minute each): without a pool given it has one of its own.
  std::unique_ptr<plattform::Arbeiterpool> eigenerPool_;
  plattform::Arbeiterpool& pool_;
  plattform::Voreinstellungen& voreinstellungen_;
  std::shared_ptr<plattform::Uhr> uhr_;

  // 21, 22: constant.
  std::shared_ptr<Bibliothekssuche> browser_;
  discovery::LibraryMerger merger_;
  // 23: the running browse; equal by identity.
  plattform::Beobachtbar<std::shared_ptr<Suchlauf>> browseTask_;
  // 24: the attempt token, a generation number; 0 before the first attempt.
  plattform::Beobachtbar<std::uint64_t> laufenderVersuch_;
  // The token the newest entering of a device source started with; 0 before the first.
  std::uint64_t geraetVersuch_ = 0;
  bool gestartet_ = false;
  // Browses that were replaced: their threads end by themselves and are joined later, never while the owner
  // thread waits.
  std::vector<std::shared_ptr<Suchlauf>> alteSuchlaeufe_;
  // Held while the model lives: reports of the browser that arrive later find it gone.
  std::shared_ptr<const int> lebenszeichen_ = std::make_shared<const int>(0);

  // ==== Catalogue actions: private part (AppModelKatalog.cpp) ============================================
  // What follows an applied match: the artwork version up, the facts again.
  plattform::Aufgabe<void> uebernehmen(std::shared_ptr<api::LibraryClient> ueber);
  // Takes hidden or deleted titles out of `items` and `continueWatching`, each assigned once.
  void entferneAusAnzeige(const std::vector<model::MediaID>& ids);
  // What derived rows are built from besides the titles, as the model holds it now; any thread may read it.
  struct Zeilenbasis;
  Zeilenbasis zeilenbasis() const;
  // Rows over the titles with neutral preferences, no continue list, genres, box sets or watch dates.
  static std::vector<Shelf> abgeleiteteZeilen(const Bestand& titel, const Zeilenbasis& basis);
  // The titles that belong to the member lists, in their order.
  static Bestand mitglieder(const std::vector<model::MediaItem>& titel, const std::vector<std::string>& serien,
                            const std::vector<std::string>& filme);
  // Rows over all items and the folded titles of their series and films entries, kept until an input
  // field changes.
  struct Suchbestand;
  const Suchbestand& suchbestand();
  static std::shared_ptr<const Suchbestand> baueSuchbestand(const Bestand& items, const Zeilenbasis& basis);
  // Drops what was built when an input changes.
  void beobachteSuchbestand();
  std::shared_ptr<const Suchbestand> suchbestand_;
  // Raised by every change of an input: a build begun before it is not taken.
  std::uint64_t suchstand_ = 0;
  std::vector<plattform::Beobachtung> suchbestandWaechter_;
  // ==== end of catalogue actions: private part ===========================================================

  plattform::Werkbank bank_;
};

}  // namespace mavo::client
