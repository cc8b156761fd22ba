// `AppModell`: the client model for QML. Each observed field becomes a property whose change signal the
// model's own notification feeds; lists become list models (the items, the known libraries, the home rows
// and their tiles), so a large library never becomes a JavaScript array. Operations are invokables that
// return a request number; their results come back through `beendet` on the interface's thread.
//
// One adaptor per process, over the one model; QML reaches it as the singleton `AppModell`, the onboarding
// views through its `ModellPort`.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "MavoClient/AppModel.hpp"
#include "MavoClient/ShelfPreferences.hpp"
#include "MavoUI/ModellPort.hpp"
#include "MavoUI/Regalmodell.hpp"
#include "MavoUI/Titelliste.hpp"
#include "MavoUI/Werteliste.hpp"

class QQmlEngine;
class QJSEngine;

namespace mavo::ui {

class AppModellAdapter : public QObject, public ModellPort {
  Q_OBJECT
  QML_NAMED_ELEMENT(AppModell)
  QML_SINGLETON

  // The status's case by name: "connecting", "recovering", "failed", "idle", "searching", "ready".
  Q_PROPERTY(QString status READ status NOTIFY statusChanged)
  // The library's name while connecting, the failure text when failed (an overlong word in it shortened,
  // so a pasted address of any length is echoed in a line or two); empty otherwise.
  Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
  // The status is a failure to tell the user: false for the failure of the window's own quiet attempt at
  // the service on this computer (verbindeLokal), until the next attempt the user starts.
  Q_PROPERTY(bool fehlerGemeldet READ fehlerGemeldet NOTIFY statusChanged)
  // The status is a failure whose library or source answered with data that did not decode.
  Q_PROPERTY(bool antwortUnlesbar READ antwortUnlesbar NOTIFY statusChanged)
  // The selected library's overview: {libraryID, displayName, localizedName, volumes, isComplete, itemCount,
  // revision}; undefined before the first answer.
  Q_PROPERTY(QVariant overview READ overview NOTIFY overviewChanged)
  // The known libraries: rows {id, displayName}.
  Q_PROPERTY(mavo::ui::Werteliste* libraries READ libraries CONSTANT)
  // The selected library's id; empty when none.
  Q_PROPERTY(QString selected READ selected NOTIFY selectedChanged)
  Q_PROPERTY(mavo::ui::Titelliste* items READ items CONSTANT)
  Q_PROPERTY(QString artworkBase READ artworkBase NOTIFY artworkBaseChanged)
  Q_PROPERTY(qint64 artworkVersion READ artworkVersion NOTIFY artworkVersionChanged)
  // The stored facts, genres, box sets and watch maps by count; rows for genres {name, count} and box sets
  // {kind, name, count}; the watch maps through anteil() and gesehenAm().
  Q_PROPERTY(int storedFacts READ storedFacts NOTIFY storedFactsChanged)
  Q_PROPERTY(mavo::ui::Werteliste* genres READ genres CONSTANT)
  Q_PROPERTY(mavo::ui::Werteliste* boxSets READ boxSets CONSTANT)
  Q_PROPERTY(int watchFractions READ watchFractions NOTIFY watchFractionsChanged)
  Q_PROPERTY(int watchDates READ watchDates NOTIFY watchDatesChanged)
  // The continue list: rows {mediaID, titel, position, duration}.
  Q_PROPERTY(mavo::ui::Werteliste* continueWatching READ continueWatching CONSTANT)
  // {order: [kind…], hidden: [kind…], buehne}.
  Q_PROPERTY(QVariantMap shelfPreferences READ shelfPreferences NOTIFY shelfPreferencesChanged)
  Q_PROPERTY(QVariant letzterWiedergabefehler READ letzterWiedergabefehler WRITE setzeLetztenWiedergabefehler
                 NOTIFY letzterWiedergabefehlerChanged)
  Q_PROPERTY(bool heimnetzErlaubt READ heimnetzErlaubt NOTIFY heimnetzErlaubtChanged)
  // A device-mode source is active.
  Q_PROPERTY(bool geraetAktiv READ geraetAktiv NOTIFY geraetChanged)
  // That source is the demo library: the home offers the way out of it.
  Q_PROPERTY(bool vorfuehrungAktiv READ vorfuehrungAktiv NOTIFY geraetChanged)
  // No library known and no on-device source: the home offers the first steps.
  Q_PROPERTY(bool ersteSchritte READ ersteSchritte NOTIFY ersteSchritteChanged)
  // The home rows and the stage, built once per change of their inputs.
  Q_PROPERTY(mavo::ui::Regalmodell* regale READ regale CONSTANT)

 public:
  explicit AppModellAdapter(client::AppModel& modell, QObject* eltern = nullptr);
  ~AppModellAdapter() override;

  // The process's adaptor for QML; set by the program (or a test) before QML first reads it.
  static void setzeInstanz(AppModellAdapter* adapter);
  static AppModellAdapter* instanz();
  static AppModellAdapter* create(QQmlEngine*, QJSEngine*);

  client::AppModel& modell() const { return modell_; }

  QString status() const;
  QString statusText() const;
  bool fehlerGemeldet() const;
  bool antwortUnlesbar() const;
  QVariant overview() const;
  Werteliste* libraries() const { return libraries_; }
  QString selected() const;
  Titelliste* items() const { return items_; }
  QString artworkBase() const;
  qint64 artworkVersion() const { return modell_.artworkVersion.get(); }
  int storedFacts() const;
  Werteliste* genres() const { return genres_; }
  Werteliste* boxSets() const { return boxSets_; }
  int watchFractions() const { return static_cast<int>(modell_.watchFractions.get()->size()); }
  int watchDates() const { return static_cast<int>(modell_.watchDates.get()->size()); }
  Werteliste* continueWatching() const { return continueWatching_; }
  QVariantMap shelfPreferences() const;
  QVariant letzterWiedergabefehler() const;
  void setzeLetztenWiedergabefehler(const QVariant& text);
  bool heimnetzErlaubt() const override { return modell_.heimnetzErlaubt.get(); }
  bool geraetAktiv() const { return modell_.geraet.get().has_value(); }
  bool vorfuehrungAktiv() const {
    const auto& g = modell_.geraet.get();
    return g && g->eintrag.istVorfuehrung();
  }
  bool ersteSchritte() const;
  Regalmodell* regale() const { return regale_; }

  void setShelfPreferences(client::ShelfPreferences anordnung) { modell_.setShelfPreferences(std::move(anordnung)); }
  // What the rows are built from, as the model holds it now.
  Regalmodell::Eingaben eingaben() const;

  // ---- Lookups for the destination pages ----
  // The watched fraction of an item; undefined when it was never started.
  Q_INVOKABLE QVariant anteil(const QString& mediaID) const;
  // An item as {mediaID, titel, dateiname, serie, staffel, folge, jahr}; undefined when not in the items.
  Q_INVOKABLE QVariant titel(const QString& mediaID) const;
  // The ids of the episodes whose series name gives that key, in the items' order.
  Q_INVOKABLE QStringList folgen(const QString& schluessel) const;
  // The series key of a series name.
  Q_INVOKABLE static QString serienschluessel(const QString& name);
  // Localised names: a genre's, an epoch's.
  Q_INVOKABLE static QString genrename(const QString& name);
  Q_INVOKABLE static QString epochentitel(const QString& id, qint64 von, qint64 bis);

  // ---- Operations: each returns its number; `beendet` follows with the result ----
  // Connects the selected library again from the start; the outcome shows in the status. With no library
  // known, also the quiet try of the service on this computer (verbindeLokal).
  Q_INVOKABLE int reload();
  // At the window's showing: the first time also re-enters a remembered demo; then browses.
  Q_INVOKABLE int startBrowsing();
  // The window's connect step besides browsing: while no library is known and no device source is shown
  // or being entered, the service on this computer (127.0.0.1, port 7847) is tried
  // (AppModel::versucheDiesenRechner); a failure of that try stays quiet.
  Q_INVOKABLE void verbindeLokal();
  // Leaves device mode (the demo) for the libraries: the first known one, else the first steps and the
  // try of the service on this computer.
  Q_INVOKABLE int waehleDienst();
  // Candidates as [{id, title, year, detail, provider}]; an empty list on any failure.
  Q_INVOKABLE int seriesCandidates(const QString& query);
  Q_INVOKABLE int movieCandidates(const QString& query);
  // Saves a candidate (as the searches give it) as the match of a series (by key) or a film (by media id);
  // the result is a flag, false also for a film no longer among the items.
  Q_INVOKABLE int applySeriesMatch(const QVariantMap& kandidat, const QString& schluessel);
  Q_INVOKABLE int applyMovieMatch(const QVariantMap& kandidat, const QString& mediaID);
  // The service's settings as {hasTMDbToken, …}, or undefined without a library or on failure.
  Q_INVOKABLE int librarySettings();
  // Switches the stage on or off (the row settings change the rest).
  Q_INVOKABLE void setzeBuehne(bool an);

  // ---- ModellPort: what the onboarding views use ----
  plattform::Beobachtung beobachteHeimnetzErlaubt(std::function<void()> meldung) override;
  void sucheNachErlaubnisNeu() override;
  void addManualAddress(const std::string& host, int port, std::function<void()> fertig) override;
  bool vorfuehrungVorhanden() const override;
  void waehleQuelle(const quellen::QuellenEintrag& eintrag, std::optional<std::string> tmdbToken) override;
  void librarySettings(std::function<void(std::optional<model::LibrarySettings>)> ergebnis) override;
  void storeOpenSubtitlesKey(const std::string& key, std::function<void(std::string)> ergebnis) override;
  void storeSubDLKey(const std::string& key, std::function<void(std::string)> ergebnis) override;

 signals:
  void statusChanged();
  void overviewChanged();
  void selectedChanged();
  void artworkBaseChanged();
  void artworkVersionChanged();
  void storedFactsChanged();
  void watchFractionsChanged();
  void watchDatesChanged();
  void shelfPreferencesChanged();
  void letzterWiedergabefehlerChanged();
  void heimnetzErlaubtChanged();
  void geraetChanged();
  void ersteSchritteChanged();
  void beendet(int auftrag, const QVariant& ergebnis);

 private:
  int naechsterAuftrag() { return ++auftraege_; }
  // Rebuilds the rows once the current turn of the loop is done, however many inputs changed in it.
  void vormerken();
  // Builds the rows from the inputs as they are now on a worker and folds the result in here; while one
  // build runs, further changes wait and bring one more build after it.
  void baueRegale();
  void uebernimmLibraries();
  void uebernimmGenres();
  void uebernimmBoxSets();
  void uebernimmContinue();

  client::AppModel& modell_;
  Werteliste* libraries_;
  Titelliste* items_;
  Werteliste* genres_;
  Werteliste* boxSets_;
  Werteliste* continueWatching_;
  Regalmodell* regale_;
  bool vorgemerkt_ = false;
  bool bauLaeuft_ = false;
  bool nochmalBauen_ = false;
  // Used by the one build that runs.
  std::shared_ptr<Regalmodell::Umwandlung> umwandlung_ = std::make_shared<Regalmodell::Umwandlung>();
  // The failure left by the last quiet attempt, until the user starts one.
  std::optional<client::AppModel::Status> stillerFehler_;
  bool ersteSchritte_ = false;
  int auftraege_ = 0;
  std::vector<plattform::Beobachtung> beobachtungen_;
};

// The name of a status case, as written in code.
const char* name(client::AppModel::Status::Fall fall);

}  // namespace mavo::ui
