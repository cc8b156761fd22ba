// Settings, keys, online subtitles, invitations, watch marks and the row arrangement against the stand-in
// library service and a real on-device catalogue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "AktionenHilfen.hpp"
#include "MavoClient/ShelfBuilder.hpp"
#include "Testdaten.hpp"

namespace mavo::client {
namespace {

using mavo::test::Bibliotheksdienst;
using test::anfragen;
using test::antwort;
using test::ergebnis;
using test::Meldungen;
using test::Umfeld;
using PlaybackError = AppModel::PlaybackError;
using Schluesselablage = plattform::Aufgabe<std::string> (AppModel::*)(std::string);

// Each name is both the last segment of the settings path and the label in failure messages; the
// member pointer beside it lets one loop run the same steps for all three services.
const std::vector<std::pair<const char*, Schluesselablage>> schluesselablagen = {
    {"tmdb", &AppModel::storeTMDbToken},
    {"opensubtitles", &AppModel::storeOpenSubtitlesKey},
    {"subdl", &AppModel::storeSubDLKey},
};

TEST(Schluessel, OhneVerbindungFehlgeschlagenSonstDasWortDesDienstes) {
  Bibliotheksdienst dienst;
  Umfeld u("schluessel");
  // This model has no library set or selected, so each store call must end with "fehlgeschlagen"
  // by itself; the empty log below shows that no request went out.
  auto& ohne = u.neuesModell();
  for (const auto& [name, ablage] : schluesselablagen)
    EXPECT_EQ(ergebnis(u, (ohne.*ablage)("geheim123")), "fehlgeschlagen") << name;
  EXPECT_TRUE(dienst.anfragen().empty());

  auto& m = test::verbunden(u, dienst);
  for (const auto& [name, ablage] : schluesselablagen) {
    SCOPED_TRACE(name);
    // Clears what connecting and the previous key left in the log, so the single POST counted
    // below belongs to this call.
    dienst.leereProtokoll();
    EXPECT_EQ(ergebnis(u, (m.*ablage)("geheim123")), "abgelegt");
    // The key is the body and nothing else.
    const auto gesendet = anfragen(dienst, "POST", std::string("/api/settings/") + name);
    ASSERT_EQ(gesendet.size(), 1u);
    EXPECT_EQ(gesendet[0]["koerper"], "geheim123");
    EXPECT_EQ(gesendet[0]["query"], "");
    EXPECT_EQ(ergebnis(u, (m.*ablage)("abgelehnt")), "abgelehnt");
    dienst.skripte(antwort(std::string("/api/settings/") + name, 500));
    EXPECT_EQ(ergebnis(u, (m.*ablage)("geheim123")), "fehlgeschlagen");
    dienst.vergissSkripte();
  }
}

TEST(Einstellungen, WeitergereichtUndLeerOhneVerbindung) {
  Bibliotheksdienst dienst;
  Umfeld u("einstellungen");
  auto& ohne = u.neuesModell();
  // Without a connection each call reports its own kind of nothing, an empty optional, an empty
  // list or false, and none of them throws. The subtitle calls further down behave differently.
  EXPECT_FALSE(ergebnis(u, ohne.librarySettings()));
  EXPECT_TRUE(ergebnis(u, ohne.freigaben()).empty());
  EXPECT_FALSE(ergebnis(u, ohne.fundortAufnehmen("/srv/neu")));
  EXPECT_FALSE(ergebnis(u, ohne.fundortEntfernen("neu")));
  EXPECT_FALSE(ergebnis(u, ohne.setFolderRole("series", "Filme")));
  EXPECT_FALSE(ergebnis(u, ohne.setMetadataLanguage("fr")));
  EXPECT_FALSE(ergebnis(u, ohne.setTMDbTravelCopy(true)));
  EXPECT_FALSE(ergebnis(u, ohne.clearContinueWatching()));
  EXPECT_FALSE(ergebnis(u, ohne.setWatched(true, {dienst.items()[0].id})));
  EXPECT_FALSE(ergebnis(u, ohne.introFenster(dienst.items()[1])));
  EXPECT_TRUE(dienst.anfragen().empty());

  auto& m = test::verbunden(u, dienst);
  EXPECT_EQ(ergebnis(u, m.freigaben()).size(), 2u);
  EXPECT_EQ(ergebnis(u, m.fundortAufnehmen("/srv/neu")), api::Aufnahmeergebnis::aufgenommen("neu"));
  // Taking in the same path twice is refused, but the refusal is still a value with its own case.
  // An empty optional stays reserved for calls that got no usable answer.
  const auto abgelehnt = ergebnis(u, m.fundortAufnehmen("/srv/neu"));
  ASSERT_TRUE(abgelehnt);
  EXPECT_EQ(abgelehnt->fall, api::Aufnahmeergebnis::Fall::abgelehnt);
  EXPECT_TRUE(ergebnis(u, m.fundortEntfernen("neu")));
  // The first removal took the location away, so the same name now finds nothing and yields false.
  EXPECT_FALSE(ergebnis(u, m.fundortEntfernen("neu")));
  EXPECT_TRUE(ergebnis(u, m.setFolderRole("series", "Filme")));
  EXPECT_FALSE(ergebnis(u, m.setFolderRole("series", "Gibt es nicht")));
  EXPECT_TRUE(ergebnis(u, m.setMetadataLanguage("fr")));
  EXPECT_TRUE(ergebnis(u, m.setTMDbTravelCopy(true)));
  // Reads the settings back from the service, which shows that the role and the language set above
  // arrived there and that the refused role for the unknown folder changed nothing in the first
  // folder.
  const auto einstellungen = ergebnis(u, m.librarySettings());
  ASSERT_TRUE(einstellungen);
  EXPECT_EQ(einstellungen->metadataLanguage, "fr");
  EXPECT_EQ(einstellungen->folders[0].role, "series");
  dienst.skripte(antwort("/api/settings", 500));
  EXPECT_FALSE(ergebnis(u, m.librarySettings()));
}

TEST(Einstellungen, VorspannNurFuerFolgen) {
  Bibliotheksdienst dienst;
  Umfeld u("vorspann");
  auto& m = test::verbunden(u, dienst);
  const auto items = dienst.items();
  const auto film =
      *std::find_if(items.begin(), items.end(), [](const auto& i) { return !i.kind.isEpisode(); });
  const auto folge =
      *std::find_if(items.begin(), items.end(), [](const auto& i) { return i.kind.isEpisode(); });
  dienst.leereProtokoll();
  // For a film the model answers without asking: the log stays empty although a connection exists.
  // Only the episode below leads to a window.
  EXPECT_FALSE(ergebnis(u, m.introFenster(film)));
  EXPECT_TRUE(dienst.anfragen().empty());
  const auto fenster = ergebnis(u, m.introFenster(folge));
  ASSERT_TRUE(fenster);
  EXPECT_EQ(*fenster, (model::IntroFenster{30.0, 95.0}));
}

TEST(NetzUntertitel, SprachenAusDerUmgebung) {
  struct Fall {
    std::map<std::string, std::string> umgebung;
    std::vector<std::string> sprachen;
  };
  // Regions are cut off and repeats merged: de_DE and de_CH give one "de", and the third entry,
  // fr, does not come through. English is appended unless already there, so "en_GB:fr" stays en,
  // fr. LANG serves when LANGUAGE is missing, and its encoding suffix is dropped too.
  for (const auto& f : std::vector<Fall>{
           {{{"LANGUAGE", "de_DE:de_CH:fr"}}, {"de", "en"}},
           {{}, {"en"}},
           {{{"LANGUAGE", "zh:ja"}}, {"zh", "ja", "en"}},
           {{{"LANGUAGE", "en_GB:fr"}}, {"en", "fr"}},
           {{{"LANG", "pt_BR.UTF-8"}}, {"pt", "en"}},
       }) {
    const auto werte = f.umgebung;
    // The lookup owns its copy of the map. An unset variable is nullopt rather than an empty text,
    // which the second row relies on: with nothing set, only "en" remains.
    const plattform::Umgebung umgebung = [werte](const std::string& name) -> std::optional<std::string> {
      auto it = werte.find(name);
      if (it == werte.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(AppModel::untertitelsprachen(umgebung), f.sprachen);
  }
}

TEST(NetzUntertitel, AnfrageMitSprachenUndOhneVerbindungFehler) {
  Bibliotheksdienst dienst;
  Umfeld u("netzuntertitel");
  const auto item = dienst.items()[0];
  {
    auto& ohne = u.neuesModell();
    // Unlike the settings calls, the subtitle calls throw when no library is connected, so an
    // empty hit list cannot be mistaken for a missing connection.
    EXPECT_THROW(ergebnis(u, ohne.netzUntertitel(item)), PlaybackError);
    EXPECT_THROW(ergebnis(u, ohne.ladeNetzUntertitel(model::NetzUntertitel{}, item)), PlaybackError);
    EXPECT_TRUE(dienst.anfragen().empty());
  }
  auto a = u.anschluesse();
  // The original lookup is kept and asked for every name but LANGUAGE, so the XDG folders still
  // point into this test's own folder.
  auto basis = a.umgebung;
  a.umgebung = [basis](const std::string& name) -> std::optional<std::string> {
    if (name == "LANGUAGE") return "de_DE:de_CH:fr";
    return basis(name);
  };
  // Built by hand because neuesModell always uses the plain surroundings. It is declared after u
  // and so destroyed before it, which it needs, as its connections point to u's pool, loop and
  // settings.
  AppModel m(a);
  m.libraries.set({test::eintragFuer(dienst)});
  ergebnis(u, m.select(dienst.libraryID()));
  // Without a key the service refuses, and the error reaches the caller.
  EXPECT_THROW(ergebnis(u, m.netzUntertitel(item)), api::NetzUntertitelFehler);
  EXPECT_EQ(ergebnis(u, m.storeSubDLKey("schluessel1")), "abgelegt");
  // Removes the refused search from the log; otherwise two GET requests would be counted below.
  dienst.leereProtokoll();
  const auto treffer = ergebnis(u, m.netzUntertitel(item));
  const auto gesendet = anfragen(dienst, "GET", "/api/netzuntertitel/" + item.id.rawValue);
  ASSERT_EQ(gesendet.size(), 1u);
  // %2C is the encoded comma: the languages travel as one value, "de,en", derived from the
  // LANGUAGE set above.
  EXPECT_NE(gesendet[0]["query"].get<std::string>().find("sprachen=de%2Cen"), std::string::npos);
  ASSERT_EQ(treffer.size(), 2u);
  // Takes the second hit on purpose of the check below: its id os-2 must appear in the query.
  // Search and download share one path and differ only in the method, GET against POST.
  ergebnis(u, m.ladeNetzUntertitel(treffer[1], item));
  const auto geladen = anfragen(dienst, "POST", "/api/netzuntertitel/" + item.id.rawValue);
  ASSERT_EQ(geladen.size(), 1u);
  EXPECT_NE(geladen[0]["query"].get<std::string>().find("kennung=os-2"), std::string::npos);
}

TEST(Einladung, NachDerErstenGespeichertenAdresse) {
  Bibliotheksdienst dienst;
  Umfeld u("einladung");
  auto& m = test::verbunden(u, dienst);
  // A library other than the connected one and without any address. There is nothing to put into
  // the request, so both calls end empty and unsent.
  model::KnownLibrary andere{
      *model::LibraryID::ausText("11111111-2222-4333-8444-555555555555"), "Andere", {}, {}};
  dienst.leereProtokoll();
  EXPECT_FALSE(ergebnis(u, m.invite(andere)));
  EXPECT_FALSE(ergebnis(u, m.invitationStatus(andere, "100000")));
  EXPECT_TRUE(dienst.anfragen().empty());

  andere.addresses = {{"erste.local", 7847, model::ServerAddress::Origin::manual, {}, {}},
                      {"10.0.0.2", 7000, model::ServerAddress::Origin::discovered, model::Date{}, {}}};
  const auto einladung = ergebnis(u, m.invite(andere));
  ASSERT_TRUE(einladung);
  const auto gesendet = anfragen(dienst, "POST", "/api/invite");
  ASSERT_EQ(gesendet.size(), 1u);
  EXPECT_EQ(gesendet[0]["query"], "host=erste.local&port=7847");
  // The status query repeats the address of the invitation and puts the code returned by it in
  // front.
  const auto stand = ergebnis(u, m.invitationStatus(andere, einladung->code));
  ASSERT_TRUE(stand);
  EXPECT_EQ(anfragen(dienst, "GET", "/api/invite")[0]["query"],
            "code=" + einladung->code + "&host=erste.local&port=7847");
}

TEST(Gesehen, SofortSichtbarUndNachFehlerVomDienstZurueck) {
  // The two switches choose which request fails: sending the marks, or reading the fractions back
  // afterwards. The reading matters only once the sending has failed.
  struct Fall {
    const char* name;
    bool gesehenScheitert;
    bool anteileScheitern;
  };
  for (const auto& f : std::vector<Fall>{{"beide scheitern", true, true},
                                         {"nur die Markierung scheitert", true, false},
                                         {"gelingt", false, false}}) {
    SCOPED_TRACE(f.name);
    Bibliotheksdienst dienst;
    Umfeld u("gesehen");
    auto& m = test::verbunden(u, dienst);
    const auto items = dienst.items();
    // Gives the service a fraction the model has not read yet, 300 / 1000 = 0.3. It later tells
    // the service's state apart from the marks set locally.
    ergebnis(u, m.report(items[2], 300, 1000));
    const std::vector<model::MediaID> ids = {items[0].id, items[1].id};
    if (f.gesehenScheitert) dienst.skripte(antwort("/api/watched", 500));
    if (f.anteileScheitern) dienst.skripte(antwort("/api/progress", 500, "GET"));
    // Attached after the report, so it records only what setWatched triggers.
    Meldungen meldungen(m);
    const bool ok = ergebnis(u, m.setWatched(true, ids));
    EXPECT_EQ(ok, !f.gesehenScheitert);
    EXPECT_EQ(anfragen(dienst, "POST", "/api/watched").size(), 1u);
    // The marks of all ids are one change.
    if (f.anteileScheitern) {
      // One notification: the marks were set before the request, and with the reading failed too,
      // nothing replaces them. The reported 0.3 is absent because the model never got to read it.
      EXPECT_EQ(meldungen.folge, (std::vector<std::string>{"watchFractions"}));
      EXPECT_EQ(test::anteile(m), (Zahlentabelle{{items[0].id.rawValue, 1.0}, {items[1].id.rawValue, 1.0}}));
    } else if (f.gesehenScheitert) {
      // The service's own fractions: the report, not the marks.
      EXPECT_EQ(meldungen.anzahl("watchFractions"), 2);
      EXPECT_EQ(test::anteile(m), (Zahlentabelle{{items[2].id.rawValue, 0.3}}));
    } else {
      // On success the fractions are not read again, so the map still lacks the 0.3; only the
      // continue-watching list is fetched anew, after the marks.
      EXPECT_EQ(meldungen.nur({"watchFractions", "continueWatching"}),
                (std::vector<std::string>{"watchFractions", "continueWatching"}));
      EXPECT_EQ(m.continueWatching.get()->size(), 1u);
      EXPECT_EQ(test::anteile(m), (Zahlentabelle{{items[0].id.rawValue, 1.0}, {items[1].id.rawValue, 1.0}}));
    }
  }
}

// A series page marks every episode at once: one copy of the map, one change.
TEST(Gesehen, VieleTitelEineAenderungVorDerAnfrage) {
  mavo::test::Dienstvorgaben vorgaben;
  vorgaben.anzahl = 300;
  Bibliotheksdienst dienst(vorgaben);
  Umfeld u("gesehen-viele");
  auto& m = test::verbunden(u, dienst);
  std::vector<model::MediaID> ids;
  for (const auto& i : dienst.items()) ids.push_back(i.id);
  Meldungen meldungen(m);
  EXPECT_TRUE(ergebnis(u, m.setWatched(true, ids)));
  // A notification per title would count 300 here.
  EXPECT_EQ(meldungen.anzahl("watchFractions"), 1);
  EXPECT_EQ(m.watchFractions.get()->size(), ids.size());
  for (const auto& [id, anteil] : *m.watchFractions.get()) EXPECT_EQ(anteil, 1.0) << id;

  meldungen.folge.clear();
  EXPECT_TRUE(ergebnis(u, m.setWatched(false, ids)));
  EXPECT_EQ(meldungen.anzahl("watchFractions"), 1);
  // Unmarking removes the entries instead of setting them to 0, so the map ends empty.
  EXPECT_TRUE(m.watchFractions.get()->empty());
}

TEST(Gesehen, UngesehenOhneEintragAendertNichtsUndLeereListeWirdGesendet) {
  Bibliotheksdienst dienst;
  Umfeld u("ungesehen");
  auto& m = test::verbunden(u, dienst);
  Meldungen meldungen(m);
  EXPECT_TRUE(ergebnis(u, m.setWatched(false, {dienst.items()[0].id})));
  // There was no entry to remove, so the field stays silent, yet the request is still sent: it is
  // the first of the two counted below.
  EXPECT_EQ(meldungen.anzahl("watchFractions"), 0);
  EXPECT_TRUE(ergebnis(u, m.setWatched(true, {})));
  const auto gesendet = anfragen(dienst, "POST", "/api/watched");
  ASSERT_EQ(gesendet.size(), 2u);
  // An empty list is sent as an empty JSON array, not skipped.
  EXPECT_EQ(gesendet[1]["koerper"], "[]");
  EXPECT_EQ(anfragen(dienst, "GET", "/api/continue").size(), 3u);  // the load and both marks
}

TEST(Gesehen, GeraetbetriebAllesAusDemKatalog) {
  Bibliotheksdienst dienst;
  Umfeld u("gesehen-geraet");
  auto& m = test::verbunden(u, dienst);
  const auto a = mavo::test::film("a.mkv", "A");
  const auto b = mavo::test::film("b.mkv", "B");
  auto betrieb = test::geraetebetrieb(u);
  betrieb.katalog->aendereInhalt([&](quellen::Geraetekatalog::Inhalt& i) { i.items = {a, b}; });
  betrieb.katalog->merke(b.id, 300, 1000);
  betrieb.katalog->merke(a.id, 100, 1000);
  // Switches a model that is already connected to device mode. Clearing the log afterwards makes
  // the final check cover everything done in this mode: the service must hear nothing.
  m.geraet.setzeImmer(betrieb);
  dienst.leereProtokoll();

  EXPECT_TRUE(ergebnis(u, m.setWatched(true, {a.id})));
  // The mark lifts a from 100 / 1000 to 1.0, while b keeps 300 / 1000 = 0.3. Being finished, a
  // leaves the continue-watching list and b alone remains.
  EXPECT_EQ(test::anteile(m), (Zahlentabelle{{a.id.rawValue, 1.0}, {b.id.rawValue, 0.3}}));
  EXPECT_EQ(*m.watchDates.get(), betrieb.katalog->watchDates());
  ASSERT_EQ(m.continueWatching.get()->size(), 1u);
  EXPECT_EQ(m.continueWatching.get()->front().item, b);

  // Returns how many titles were cleared. Only the begun title b loses its fraction; the finished
  // a keeps its 1.0.
  EXPECT_EQ(ergebnis(u, m.clearContinueWatching()), std::optional<std::int64_t>(1));
  EXPECT_TRUE(m.continueWatching.get()->empty());
  EXPECT_EQ(test::anteile(m), (Zahlentabelle{{a.id.rawValue, 1.0}}));
  EXPECT_TRUE(dienst.anfragen().empty());
}

TEST(Gesehen, WeiterschauenLeerenZaehltWieDerDienst) {
  Bibliotheksdienst dienst;
  Umfeld u("weiterschauen-leeren");
  auto& m = test::verbunden(u, dienst);
  const auto items = dienst.items();
  ergebnis(u, m.report(items[0], 300, 1000));
  ergebnis(u, m.report(items[1], 400, 1000));
  ergebnis(u, m.refreshContinueWatching());
  ASSERT_EQ(m.continueWatching.get()->size(), 2u);
  const auto vorher = test::anteile(m);

  // If the service fails to clear, the result is empty and the list stays as it was, so the
  // display never runs ahead of the service.
  dienst.skripte(antwort("/api/continue", 500, "DELETE"));
  EXPECT_FALSE(ergebnis(u, m.clearContinueWatching()));
  EXPECT_EQ(m.continueWatching.get()->size(), 2u);
  dienst.vergissSkripte();

  // Now only reading the fractions afterwards fails. Clearing still counts as done with the
  // service's count of 2, the list empties, and the fractions keep their former values.
  dienst.skripte(antwort("/api/progress", 500, "GET"));
  EXPECT_EQ(ergebnis(u, m.clearContinueWatching()), std::optional<std::int64_t>(2));
  EXPECT_TRUE(m.continueWatching.get()->empty());
  EXPECT_EQ(test::anteile(m), vorher);
}

// The settings folder's lock held as another process would hold it: until `gib`, at most `hoechstens`.
class FremdeSperre {
 public:
  // flock belongs to the open file description, so this separate descriptor blocks others even
  // within the same process, just as a foreign process would. The folder must already exist to be
  // opened.
  FremdeSperre(const std::filesystem::path& ordner, std::chrono::milliseconds hoechstens)
      : fd_(::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // Taken before the constructor returns, so whatever the test calls next meets a held lock.
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    faden_ = std::thread([this, hoechstens] {
      std::unique_lock lock(sperre_);
      // Ends on gib or after the time limit, whichever comes first; the predicate covers spurious
      // wake-ups and a gib that came before the wait began.
      frei_.wait_for(lock, hoechstens, [this] { return aufgegeben_; });
      // Set before the descriptor is closed, which releases the lock. A true from gehalten
      // therefore proves the lock was still held; the other order would leave a gap in which it is
      // already free.
      gehalten_ = false;
      ::close(fd_);
    });
  }
  ~FremdeSperre() { gib(); }
  // May be called repeatedly: after the first join the thread is no longer joinable, so the
  // destructor's call does nothing more.
  void gib() {
    {
      // Changing the flag under the mutex keeps the wake-up from slipping between the waiter's
      // check and its sleep.
      std::lock_guard lock(sperre_);
      aufgegeben_ = true;
    }
    frei_.notify_all();
    if (faden_.joinable()) faden_.join();
  }
  bool gehalten() const { return gehalten_; }

 private:
  int fd_;
  std::mutex sperre_;
  std::condition_variable frei_;
  bool aufgegeben_ = false;
  // Atomic because the test thread reads it without the mutex while the helper thread writes it.
  std::atomic<bool> gehalten_{true};
  std::thread faden_;
};

// The row arrangement and the known libraries are saved without the owner thread waiting for the settings
// folder's lock or the disk: both calls end while another still holds the lock, and what they changed is on
// disk once the model is gone.
TEST(Einstellungsschreiben, OhneWartenAufSperreUndPlatte) {
  Bibliotheksdienst dienst;
  Umfeld u("einstellungsschreiben");
  auto& m = u.neuesModell();
  m.libraries.set({test::eintragFuer(dienst)});
  u.voreinstellungen().setzeText("vorher", "1");
  ShelfPreferences p;
  p.buehne = false;
  {
    // Held for the scope, at most two minutes: a model that waited for it would find it free only then.
    FremdeSperre sperre(u.defaultsDatei().parent_path(), std::chrono::minutes(2));
    m.setShelfPreferences(p);
    // Still held after the return means the call did not wait for it. The field already has the
    // new value, although the file cannot be written yet.
    EXPECT_TRUE(sperre.gehalten()) << "setShelfPreferences wartete auf die Sperre";
    EXPECT_EQ(m.shelfPreferences.get(), p);
    ergebnis(u, m.select(dienst.libraryID()));
    EXPECT_TRUE(sperre.gehalten()) << "select wartete auf die Sperre";
    EXPECT_EQ(m.status.get(), AppModel::Status::ready());
  }
  // Comes after the lock's scope because ending the model completes the outstanding writes, and
  // those need the lock.
  u.entferneModelle();
  // A second store on the same file sees what is on disk, not what the first one holds in memory.
  plattform::Voreinstellungen gelesen(u.defaultsDatei());
  EXPECT_TRUE(gelesen.daten(AppModel::shelfPreferencesSchluessel));
  const auto bibliotheken = gelesen.daten(AppModel::knownLibrariesSchluessel);
  ASSERT_TRUE(bibliotheken);
  EXPECT_NE(bibliotheken->find(dienst.libraryID().description()), std::string::npos);
}

TEST(Anordnung, FeldZuerstDannKompaktGespeichertUndBeimStartGelesen) {
  Umfeld u("anordnung");
  auto& m = u.neuesModell();
  EXPECT_EQ(m.shelfPreferences.get(), ShelfPreferences{});
  ShelfPreferences p;
  p.hidden = {Shelf::Kind::genres};
  p.buehne = false;
  Meldungen meldungen(m);
  m.setShelfPreferences(p);
  EXPECT_EQ(m.shelfPreferences.get(), p);
  const auto gespeichert = u.voreinstellungen().daten(AppModel::shelfPreferencesSchluessel);
  ASSERT_TRUE(gespeichert);
  EXPECT_EQ(gespeichert->find(' '), std::string::npos);
  EXPECT_EQ(gespeichert->find('\n'), std::string::npos);
  // This also destroys the existing models, so m must not be used from here on.
  u.oeffneVoreinstellungen();
  EXPECT_EQ(u.neuesModell().shelfPreferences.get(), p);

  struct Fall {
    const char* daten;
    ShelfPreferences erwartet;
  };
  ShelfPreferences ohneBuehne;
  ohneBuehne.buehne = false;
  // A missing key takes its default, so the first row changes one value only. An unknown shelf
  // name, a wrong type or broken JSON discards the whole record: the second row loses even its
  // valid "buehne".
  for (const auto& f : std::vector<Fall>{{R"({"buehne":false})", ohneBuehne},
                                         {R"({"order":["series","nirgends"],"buehne":false})", {}},
                                         {R"({"hidden":"movies"})", {}},
                                         {"kein json", {}}}) {
    // The arrangement is read when a model starts, so each row needs a reopened store and a new
    // model.
    u.voreinstellungen().setzeDaten(AppModel::shelfPreferencesSchluessel, f.daten);
    u.oeffneVoreinstellungen();
    EXPECT_EQ(u.neuesModell().shelfPreferences.get(), f.erwartet) << f.daten;
  }
}

TEST(Kacheln, MedienkennungenUndAndereBibliotheken) {
  Umfeld u("kacheln");
  auto& m = u.neuesModell();
  // Episode 2 stands before episode 1 here, so the expected order titel[1], titel[0] shows that a
  // series tile lists its episodes by number, not as given.
  const std::vector<model::MediaItem> titel = {mavo::test::folge("Serie", 1, 2),
                                               mavo::test::folge("Serie", 1, 1),
                                               mavo::test::film("f.mkv", "F", 1999)};
  const auto zeilen = ShelfBuilder::shelves(titel, std::nullopt, {}, 0, {}, {model::GenreSummary{"Drama", 1}},
                                            {}, {}, {}, {});
  std::vector<model::MediaID> serie, film, genre;
  for (const auto& z : zeilen)
    for (const auto& e : z.entries) {
      if (e.target.series()) serie = AppModel::mediaIDs(e);
      if (e.target.movie()) film = AppModel::mediaIDs(e);
      if (e.target.genre()) genre = AppModel::mediaIDs(e);
    }
  EXPECT_EQ(serie, (std::vector<model::MediaID>{titel[1].id, titel[0].id}));
  EXPECT_EQ(film, std::vector<model::MediaID>{titel[2].id});
  // A genre tile names no titles of its own.
  EXPECT_TRUE(genre.empty());

  const auto id = [](const char* t) { return *model::LibraryID::ausText(t); };
  const model::KnownLibrary a{id("11111111-2222-4333-8444-555555555555"), "A", {}, {}};
  const model::KnownLibrary b{id("21111111-2222-4333-8444-555555555555"), "B", {}, {}};
  m.libraries.set({a, b});
  // With nothing selected, every known library counts as another one; selecting b leaves a alone.
  EXPECT_EQ(m.otherLibraries(), (std::vector<model::KnownLibrary>{a, b}));
  m.selected.set(b.id);
  EXPECT_EQ(m.otherLibraries(), std::vector<model::KnownLibrary>{a});
}

}  // namespace
}  // namespace mavo::client
