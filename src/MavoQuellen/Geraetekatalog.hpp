// The on-device catalogue of one source entry: its content (katalog.json), the watch state (stand.json), the
// artwork folder with its file names, item identities and the paths the file-name parser reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "MavoModel/Details.hpp"
#include "MavoModel/Genres.hpp"
#include "MavoModel/Identifiers.hpp"
#include "MavoModel/Json.hpp"
#include "MavoModel/MediaItem.hpp"
#include "MavoPlattform/Umgebung.hpp"
#include "MavoQuellen/Erfassung.hpp"
#include "MavoQuellen/Quelle.hpp"
#include "MavoQuellen/QuellenEintrag.hpp"

namespace mavo::quellen {

class VorfuehrQuelle;

// The catalogue of one source entry. Thread-safe: one mutex guards the content and the watch state, and it is
// held only for short steps that never call out (no source, provider, callback or file write runs under it).
//
// How a cataloguing run works with it: it takes a copy with inhalt(), builds its new content on that copy
// while it waits for the source and the providers (holding no lock), and at each save point hands the result
// back with setzeInhalt() (the whole content) or aendereInhalt() (a part of it, say the item list); both
// replace the content at once and then write katalog.json. Between save points every other caller, the watch
// state included, sees the content of the last save point and is never kept waiting by the run.
//
// Files are written outside the lock; each file has its own writer lock and a change counter, so a slower
// writer never puts an older state over a newer one.
class Geraetekatalog {
 public:
  // The catalogue content, the value of katalog.json. Maps are keyed by media id text or series key.
  struct Inhalt {
    std::vector<model::MediaItem> items;
    model::StoredFacts facts;
    std::map<std::string, model::MovieDetails> filme;
    std::map<std::string, model::SeriesDetails> serien;
    std::map<std::string, model::GenreMembers> genreMitglieder;
    std::optional<model::Date> erfasstAm;  // when the last run completed; absent while not catalogued
    std::map<std::string, std::string> serienKennungen;  // series key -> TVmaze id
    std::map<std::string, std::string> filmKennungen;    // media id -> TMDb id
    std::map<std::string, std::string> quellenPfade;     // media id -> key on the source, where it differs

    // One summary per genre, members counted, largest first (stable).
    std::vector<model::GenreSummary> genres() const;

    bool operator==(const Inhalt&) const = default;
    // Every key but "erfasstAm" is required.
    static Inhalt ausJson(const model::Json& j);
    model::Json alsJson() const;
  };

  // The watch state of one item, a value of stand.json.
  struct Stand {
    double position = 0;  // seconds
    double duration = 0;  // seconds
    model::Date aktualisiert;

    bool operator==(const Stand&) const = default;
    static Stand ausJson(const model::Json& j);
    model::Json alsJson() const;
  };

  // Progress of a cataloguing run.
  struct Fortschritt {
    enum class Schritt { auflisten, serien, filme, bilder, fertig };
    Schritt schritt = Schritt::auflisten;
    std::int64_t erledigt = 0;
    std::int64_t gesamt = 0;
    bool operator==(const Fortschritt&) const = default;
  };

  // The folders of an entry: <cache>/mavo-katalog/<id> and <data>/mavo-katalog/<id> (an entry's id is always
  // a safe folder name, QuellenEintrag::sichereKennung). Both are created (with the artwork folder) and both
  // files loaded; the one failure is plattform::FremderOrdner, where another user's folder stands in the
  // place of one of the catalogue's own.
  explicit Geraetekatalog(QuellenEintrag eintrag,
                          const plattform::Umgebung& umgebung = plattform::prozessumgebung());
  // The catalogue of an entry known by its id alone (QuellenEintrag::nurKennung: a stored id as stored).
  explicit Geraetekatalog(std::string eintragId,
                          const plattform::Umgebung& umgebung = plattform::prozessumgebung());
  Geraetekatalog(const Geraetekatalog&) = delete;
  Geraetekatalog& operator=(const Geraetekatalog&) = delete;

  // Constants, readable from any thread.
  const QuellenEintrag& eintrag() const { return eintrag_; }
  const std::string& eintragId() const { return eintrag_.id; }
  const std::filesystem::path& ordner() const { return ordner_; }
  const std::filesystem::path& artworkOrdner() const { return artworkOrdner_; }
  const std::filesystem::path& standOrdner() const { return standOrdner_; }

  // ---- Content ----
  Inhalt inhalt() const;
  bool istErfasst() const;
  // The item's key on the source: its entry in quellenPfade, else its relativePath.
  std::string quellenpfad(const model::MediaItem& item) const;
  // A save point: the content becomes `neu` at once, then katalog.json is written.
  void setzeInhalt(Inhalt neu);
  // A save point that changes part of the content in place, then writes katalog.json. `aenderung` runs under
  // the catalogue's lock: it must be short and must not call out.
  void aendereInhalt(const std::function<void(Inhalt&)>& aenderung);
  // The same; without `schreiben` only the content changes and the file waits for a later save. A run with
  // many small save points writes the whole file only now and then.
  void aendereInhalt(const std::function<void(Inhalt&)>& aenderung, bool schreiben);
  // Replaces the artwork file `name` with the file `datei` of `ordner`; without `datei` nothing happens. A
  // failed copy after the removal leaves no file of that name.
  void kopiere(const std::optional<std::string>& datei, const std::filesystem::path& ordner,
               const std::string& name) const;

  // ---- Cataloguing ----
  // Catalogues `quelle`: lists it, makes one item per found file, looks series up with the series provider
  // and, with a non-empty token, films with the film provider, and saves step by step. Progress goes to
  // `fortschritt` on the calling thread. Throws the listing's error (the catalogue stays as it was) or, once
  // `halt` is triggered, ErfassungsFehler::abgebrochen after the call in progress (the work so far is saved,
  // without the stamp). No lock is held while the source or a provider is asked.
  void erfasse(Quelle& quelle, const std::optional<std::string>& tmdbToken, const std::string& sprache,
               const std::function<void(const Fortschritt&)>& fortschritt, std::stop_token halt = {},
               const Erfassungsanbieter& anbieter = Erfassungsanbieter::standard());
  // Builds the demo library's catalogue from its description, copies its pictures and saves it complete.
  void erfasseVorfuehrung(VorfuehrQuelle& quelle, const std::string& sprache);

  // ---- Watch state; every change writes stand.json before it returns ----
  std::map<std::string, Stand> staende() const;
  // Stores what the player reports. A position or duration that is not finite is ignored.
  void merke(const model::MediaID& item, double position, double duration);
  // Watched: position = duration = the stored duration (1.0 without a usable one). Not watched: removed.
  void setzeGesehen(bool gesehen, const std::vector<model::MediaID>& ids);
  void vergiss(const model::MediaID& item);
  // Removes every unfinished stand (duration > 0, fraction < 0.97) and returns how many.
  std::int64_t leereWeiterschauen();
  // media id -> min(fraction, 1.0) for every stand with a duration above 0.
  std::map<std::string, double> watchFractions() const;
  std::optional<Stand> stand(const model::MediaID& fuer) const;
  // media id -> last change as seconds since 1970-01-01 UTC.
  std::map<std::string, double> watchDates() const;
  // Stands of at least 60 s below 0.97 whose item is in the catalogue, newest first.
  std::vector<model::ContinueEntry> weiterschauen() const;

  // ---- Identity and parser paths ----
  // SHA-256 of "<eintrag>|<pfad>|<groesse>" as 64 lower-case hex digits.
  static model::MediaID kennung(std::string_view eintrag, std::string_view pfad, std::uint64_t groesse);
  // The relative path the parser reads: the key when it has a folder or the name an extension; otherwise the
  // name with the container appended, media-server episode names ("Serie · S1E2 · Titel") laid out as a
  // series folder.
  static std::string pfadFuerParser(const Fund& fund);

  // ---- Artwork file names in artworkOrdner() ----
  static std::string filmplakat(std::string_view mediaID);       // film-ID.jpg
  static std::string filmhintergrund(std::string_view mediaID);  // film-ID-hg.jpg
  static std::string serienplakat(std::string_view key);         // serie-KEY.jpg
  static std::string serienhintergrund(std::string_view key);    // serie-KEY-hg.jpg
  static std::string folgenbild(std::string_view key, std::int64_t staffel,
                                std::int64_t folge);  // folge-KEY-s01e02.jpg

 private:
  // Writes the state as of one change; a write older than the last one written is skipped.
  struct Schreiber {
    std::mutex sperre;
    std::uint64_t geschrieben = 0;
  };
  void sichere(std::uint64_t aenderung, const Inhalt& stand);
  void sichereStand(std::uint64_t aenderung, const std::map<std::string, Stand>& stand);
  // Call with sperre_ held: counts a change of the watch state and returns the copy to write.
  std::pair<std::uint64_t, std::map<std::string, Stand>> standAenderung();

  const QuellenEintrag eintrag_;
  const std::filesystem::path ordner_;
  const std::filesystem::path artworkOrdner_;
  const std::filesystem::path standOrdner_;

  mutable std::mutex sperre_;
  Inhalt inhalt_;
  std::map<std::string, Stand> staende_;
  std::uint64_t inhaltAenderungen_ = 0;
  std::uint64_t standAenderungen_ = 0;

  Schreiber inhaltSchreiber_;
  Schreiber standSchreiber_;
};

}  // namespace mavo::quellen
