// The title detail's behaviour: loading in a fixed order, the texts, the subtitle choice, the start, the
// menu's actions and the file manager.
#include "MavoServerApp/Titelsteuerung.hpp"

#include <QJsonDocument>
#include <QUrl>

#include "MavoClient/AppModel.hpp"
#include "MavoClient/Bildadressen.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoPlattform/Arbeiterpool.hpp"
#include "MavoServerApp/Dateimanager.hpp"
#include "MavoServerApp/Netzuntertitelsteuerung.hpp"
#include "MavoServerApp/Texte.hpp"
#include "MavoServerApp/Titelangaben.hpp"
#include "MavoUI/AppModellAdapter.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "MavoUI/Titeldienst.hpp"

namespace mavo::app {

namespace {

// Copies one title out of the model's list and derives the page's texts on demand from that copy,
// the loaded details and the model's observed values, so a change needs only a signal and the
// getters compute again. Loading, starting and the menu's service calls are coroutines that wait
// for the answer; where one touches the page afterwards, it first checks a shared flag that the
// destructor clears. The title must be set before loading, since the requests use the copied item.
// A start sends its address out through a signal, and the opened player comes back through
// begleite(), whose closing updates the resume position.
Titelsteuerung::Oeffner eingesetzterOeffner;

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

QString q(const client::Adresse& a) {
  return a ? QString::fromStdString(*a) : QString();
}

// An unset preference reads as the empty string, the same value waehleUntertitel() stores for
// "Aus" and for an option without a language.
std::string gemerkteSprache() {
  return plattform::Voreinstellungen::standard().text("untertitelSprache").value_or("");
}

}  // namespace

void Titelsteuerung::setzeOeffner(Oeffner oeffner) {
  eingesetzterOeffner = std::move(oeffner);
}

// QML creates the object without a model or service, so this one takes the shared ones. Both are
// kept as references and must outlive the page.
Titelsteuerung::Titelsteuerung(QObject* eltern)
    : Titelsteuerung(ui::AppModellAdapter::instanz()->modell(), ui::titeldienst(), eltern) {}

Titelsteuerung::Titelsteuerung(client::AppModel& modell, ui::Titeldienst& dienst, QObject* eltern)
    : QObject(eltern), modell_(modell), dienst_(dienst) {
  beobachtungen_.push_back(modell_.watchFractions.beobachte([this] { emit gesehenChanged(); }));
  beobachtungen_.push_back(modell_.artworkBase.beobachte([this] { emit geaendert(); }));
  // The last playback failure belongs to the whole model, so a page that has started nothing
  // ignores it, as fehlermeldung() does.
  beobachtungen_.push_back(modell_.letzterWiedergabefehler.beobachte([this] {
    if (hatGestartet_) emit geaendert();
  }));
  connect(&Untertitelmeldung::instanz(), &Untertitelmeldung::geladen, this, [this](const QString& id) {
    // Until a title is set the own id is empty, and an empty reported id would match it.
    if (!item_.id.rawValue.empty() && id == mediaID()) ladeUntertitelNeu();
  });
}

// Waiting coroutines hold their own copy of the pointer, so the flag outlives the page and they
// read false from it.
Titelsteuerung::~Titelsteuerung() {
  *lebt_ = false;
}

void Titelsteuerung::setzeMediaID(const QString& id) {
  const auto roh = id.toStdString();
  for (const auto& item : *modell_.items.get())
    if (item.id.rawValue == roh) {
      // A copy: later changes to the model's list reach the page only when the id is set again.
      item_ = item;
      break;
    }
  emit geaendert();
  emit gesehenChanged();
}

QString Titelsteuerung::titel() const {
  return q(app::titel(item_, filmangaben_));
}

QString Titelsteuerung::serie() const {
  const auto zeile = serienzeile(item_, serienangaben_);
  return zeile ? q(*zeile) : QString();
}

QStringList Titelsteuerung::kapseln() const {
  QStringList r;
  for (const auto& k : app::kapseln(item_, filmangaben_)) r << q(k);
  return r;
}

QString Titelsteuerung::ueberblick() const {
  // The loaded film details win; until they arrive, or if they have no overview, the item's own
  // metadata is shown.
  if (filmangaben_ && filmangaben_->overview) return q(*filmangaben_->overview);
  return q(item_.metadata.overview.value_or(""));
}

QString Titelsteuerung::regie() const {
  if (!filmangaben_ || !filmangaben_->director || filmangaben_->director->empty()) return {};
  return q(texte().formatiert("Regie: %@", {*filmangaben_->director}));
}

QString Titelsteuerung::besetzung() const {
  // One branch is a temporary, so the whole expression yields a copy, whose life the reference
  // extends to the end of the function.
  const auto& cast = filmangaben_ ? filmangaben_->cast
                                  : (serienangaben_ ? serienangaben_->cast : std::vector<std::string>{});
  if (cast.empty()) return {};
  std::string namen;
  // At most eight names, with the separator before each but the first: three names give "A, B, C".
  for (std::size_t i = 0; i < cast.size() && i < 8; ++i) namen += (i ? ", " : "") + cast[i];
  return q(texte().formatiert("Mit %@", {namen}));
}

QStringList Titelsteuerung::tonzeilen() const {
  QStringList r;
  if (item_.streams)
    for (const auto& z : app::tonzeilen(*item_.streams)) r << q(z);
  return r;
}

QString Titelsteuerung::weg() const {
  return item_.streams ? q(texte().formatiert("Wiedergabe: %@", {app::weg(*item_.streams)})) : QString();
}

QString Titelsteuerung::bild() const {
  return q(client::Bildadressen::fuer(item_, modell_.artworkBase.get()).bild);
}
QString Titelsteuerung::ersatz() const {
  return q(client::Bildadressen::fuer(item_, modell_.artworkBase.get()).ersatz);
}
QString Titelsteuerung::breitbild() const {
  return q(client::Bildadressen::fuer(item_, modell_.artworkBase.get()).breitbild);
}

QString Titelsteuerung::starttext() const {
  if (fortsetzenAb_ <= 0) return q(texte().text("Abspielen"));
  const auto minuten = static_cast<std::int64_t>(restminuten(item_, fortsetzenAb_, gemeldeteDauer_));
  return q(texte().formatiert("Fortsetzen — noch %lld min", {minuten}));
}

QVariantList Titelsteuerung::untertitelwahl() const {
  QVariantList r;
  if (untertitel_.empty()) return r;
  // The empty id is also what gewaehlterUntertitel() returns without a choice, and what
  // waehleUntertitel() takes as off.
  r << QVariantMap{{"id", QString()}, {"text", q(texte().text("Aus"))}};
  for (const auto& o : untertitel_) {
    std::string text = o.displayName().value_or(texte().text("Untertitel"));
    if (o.isForced) text += " · " + texte().text("erzwungen");
    r << QVariantMap{{"id", q(o.id)}, {"text", q(text)}};
  }
  return r;
}

QString Titelsteuerung::gewaehlterUntertitel() const {
  return gewaehlt_ ? q(gewaehlt_->id) : QString();
}

bool Titelsteuerung::gesehen() const {
  const auto& anteile = *modell_.watchFractions.get();
  const auto it = anteile.find(item_.id.rawValue);
  // A title without an entry is passed on as no value, not as a fraction of 0.
  return app::gesehen(it == anteile.end() ? std::nullopt : std::optional<double>(it->second));
}

QString Titelsteuerung::serienname() const {
  if (!item_.kind.episodeInfo) return {};
  return q(serienangaben_ ? serienangaben_->name : item_.kind.episodeInfo->series);
}

QString Titelsteuerung::serienschluessel() const {
  return item_.kind.episodeInfo ? q(model::SeriesKey::make(item_.kind.episodeInfo->series)) : QString();
}

plattform::Aufgabe<void> Titelsteuerung::ladeAngaben() {
  // Copied before the first wait: once the page is gone, lebt_ itself can no longer be read.
  auto lebt = lebt_;
  if (!item_.kind.isEpisode()) {
    auto film = co_await dienst_.movieDetails(item_);
    if (!*lebt) co_return;
    filmangaben_ = std::move(film);
  } else {
    const auto schluessel = model::SeriesKey::make(item_.kind.episodeInfo->series);
    std::vector<model::MediaItem> folgen;
    // Gathers the library's episodes of this series, compared by key and not by the raw name,
    // because the series details are asked for with the whole group.
    for (const auto& i : *modell_.items.get())
      if (i.kind.episodeInfo && model::SeriesKey::make(i.kind.episodeInfo->series) == schluessel)
        folgen.push_back(i);
    auto serie = co_await dienst_.seriesDetails(std::move(folgen));
    if (!*lebt) co_return;
    serienangaben_ = std::move(serie);
  }
  emit geaendert();
}

plattform::Aufgabe<void> Titelsteuerung::ladeAlles() {
  auto lebt = lebt_;
  // All three start now; their results are applied in this order whatever order they arrive in.
  auto angaben = ladeAngaben();
  auto optionen = dienst_.subtitles(item_);
  auto position = dienst_.resumePosition(item_);
  co_await angaben;
  if (!*lebt) co_return;
  auto liste = co_await optionen;
  if (!*lebt) co_return;
  untertitel_ = std::move(liste);
  // Chosen from the list just stored, so this must follow the assignment above.
  gewaehlt_ = model::SubtitleOption::zurSprache(gemerkteSprache(), untertitel_);
  emit geaendert();
  const double ab = co_await position;
  // If the player closed at 1800 while this answer, say 600, was still on its way, the 1800 stays.
  if (!*lebt || stelleVomSpieler_) co_return;
  fortsetzenAb_ = ab;
  emit geaendert();
}

QString Titelsteuerung::fehlermeldung() const {
  if (fehlermeldung_) return QString::fromStdString(*fehlermeldung_);
  if (const auto& wiedergabe = modell_.letzterWiedergabefehler.get(); hatGestartet_ && wiedergabe)
    return QString::fromStdString(*wiedergabe);
  return {};
}

void Titelsteuerung::lade() {
  ladeAlles();
}

void Titelsteuerung::ladeAngabenNeu() {
  ladeAngaben();
}

void Titelsteuerung::ladeUntertitelNeu() {
  // The lambda captures nothing and takes parameters instead: those are copied into the
  // coroutine's frame, while captures would die with the lambda at the end of this statement,
  // before the answer arrives.
  [](Titelsteuerung* self, std::shared_ptr<bool> lebt) -> plattform::Aufgabe<void> {
    auto liste = co_await self->dienst_.subtitles(self->item_);
    if (!*lebt) co_return;
    // The choice is left alone, unlike in ladeAlles(); it is a copy, so replacing the list does
    // not invalidate it.
    self->untertitel_ = std::move(liste);
    emit self->geaendert();
  }(this, lebt_);
}

plattform::Aufgabe<void> Titelsteuerung::starteAufgabe(double ab) {
  auto lebt = lebt_;
  // Set before the first wait, so that a second click meets the guard in starte().
  startLaeuft_ = true;
  fehlermeldung_.reset();
  // Cleared before hatGestartet_ is set, or the failure of an earlier playback would show as this
  // page's own.
  modell_.letzterWiedergabefehler.set(std::nullopt);
  hatGestartet_ = true;
  emit geaendert();
  std::string adresse;
  std::optional<std::string> fehler;
  try {
    adresse = co_await dienst_.playbackURL(item_, !untertitel_.empty());
  } catch (...) {
    // Only a local is written here: the page may have gone during the wait, and its members may be
    // touched only after the check below.
    fehler = client::AppModel::describe(std::current_exception());
  }
  if (!*lebt) co_return;
  if (fehler) {
    startLaeuft_ = false;
    fehlermeldung_ = fehler;
    emit geaendert();
    co_return;
  }
  QVariant wahl;
  if (gewaehlt_)
    wahl = QJsonDocument::fromJson(QByteArray::fromStdString(gewaehlt_->alsJson().dump())).toVariant();
  // The window opens in here and is handed back through begleite().
  emit abspielen(q(adresse), ab, wahl);
  // A handler of the signal may have destroyed the page.
  if (!*lebt) co_return;
  // Cleared only after the signal: begleite() has set spieler_ by then, so one of the two guards
  // in starte() holds throughout.
  startLaeuft_ = false;
  emit geaendert();
}

void Titelsteuerung::starte(double ab) {
  // One start at a time, and none while its player is open: impatient clicks open no second player.
  if (startLaeuft_ || spieler_) return;
  starteAufgabe(ab);
}

void Titelsteuerung::begleite(Abspielsteuerung* spieler) {
  // Taking the same player twice would connect its signals twice.
  if (!spieler || spieler_ == spieler) return;
  spieler_ = spieler;
  gemeldet_.reset();
  // The id is fixed at opening, so positions the player reports for another title are ignored.
  const auto id = mediaID();
  connect(spieler, &Abspielsteuerung::berichtet, this,
          [this, id](const QString& fuer, double position, double dauer) {
            if (fuer == id) gemeldet_ = std::pair(position, dauer);
          });
  const auto zu = [this, spieler] {
    // A player that closes after a newer one took its place changes nothing. A null pointer
    // passes, because QPointer is already cleared when destroyed arrives. After beendet that
    // second call finds no report left and only signals again.
    if (spieler_ != spieler && !spieler_.isNull()) return;
    spieler_.clear();
    if (gemeldet_) {
      // What the player reported is the newest there is: the library may not have it yet.
      const auto [position, dauer] = *gemeldet_;
      fortsetzenAb_ = client::AppModel::fortsetzbar(position, dauer);
      gemeldeteDauer_ = dauer;
      stelleVomSpieler_ = true;
      gemeldet_.reset();
    }
    emit geaendert();
  };
  connect(spieler, &Abspielsteuerung::beendet, this, zu);
  connect(spieler, &QObject::destroyed, this, zu);
  emit geaendert();
}

void Titelsteuerung::waehleUntertitel(const QString& id) {
  // Reset first, so an empty or unknown id means off.
  gewaehlt_.reset();
  for (const auto& o : untertitel_)
    if (!id.isEmpty() && q(o.id) == id) {
      gewaehlt_ = o;
      break;
    }
  // The language is stored, not the option's id, so the choice carries over to other titles:
  // picking an option in "de" stores "de", and the next lade() looks for "de" among its own
  // options.
  plattform::Voreinstellungen::standard().setzeText(
      "untertitelSprache", gewaehlt_ ? gewaehlt_->language.value_or("") : std::string(),
      plattform::Voreinstellungen::Schreiben::spaeter);
  emit geaendert();
}

void Titelsteuerung::umschaltenGesehen() {
  // Takes the service, the new state and the id but not the page, so it needs no check of lebt_
  // and can finish after the page has gone. The refresh comes second so that it follows the
  // changed mark.
  [](ui::Titeldienst& dienst, bool neu, model::MediaID id) -> plattform::Aufgabe<void> {
    co_await dienst.setWatched(neu, {id});
    co_await dienst.refreshContinueWatching();
  }(dienst_, !gesehen(), item_.id);
}

void Titelsteuerung::setzeNavigation(ui::Pfad* pfad) {
  if (navigation_ == pfad) return;
  navigation_ = pfad;
  emit navigationChanged();
}

namespace {

// After a successful hide or delete. The model drops the title before the answer arrives, so the page may
// already be gone: the path is shortened from here, and only while this title is still its last target
// (the user may have moved on meanwhile).
void verlasse(Titelsteuerung* self, const std::shared_ptr<bool>& lebt, const QPointer<ui::Pfad>& navigation,
              bool hatteNavigation, const model::MediaID& id) {
  // A path destroyed during the wait and a page that never had one both leave a null pointer; the
  // flag taken beforehand tells them apart, and only the latter emits verlassen().
  if (hatteNavigation) {
    if (navigation && !navigation->ziele().empty() && navigation->ziele().back() == client::Ziel::film(id))
      navigation->nimmWeg(1);
    return;
  }
  if (*lebt) emit self->verlassen();
}

}  // namespace

void Titelsteuerung::verstecke() {
  [](Titelsteuerung* self, std::shared_ptr<bool> lebt, QPointer<ui::Pfad> navigation, bool hatteNavigation,
     model::MediaItem item) -> plattform::Aufgabe<void> {
    // The page is used here before the wait begins; item and path are copies, so what follows
    // works without it. If the answer is false, the page stays.
    const bool ok = co_await self->dienst_.hide(item);
    if (ok) verlasse(self, lebt, navigation, hatteNavigation, item.id);
  }(this, lebt_, navigation_, !navigation_.isNull(), item_);
}

void Titelsteuerung::loesche() {
  [](Titelsteuerung* self, std::shared_ptr<bool> lebt, QPointer<ui::Pfad> navigation, bool hatteNavigation,
     model::MediaItem item) -> plattform::Aufgabe<void> {
    const bool ok = co_await self->dienst_.deleteItem(item);
    if (ok) verlasse(self, lebt, navigation, hatteNavigation, item.id);
  }(this, lebt_, navigation_, !navigation_.isNull(), item_);
}

void Titelsteuerung::zeigeImDateimanager() {
  const auto& overview = modell_.overview.get();
  if (!overview || overview->volumes.empty()) return;
  // Resolving touches the disks (a sleeping disk or a stale network mount can take long): on the pool, one
  // at a time, so that a mount that never answers holds one of its threads and no more; the answer back on
  // the interface thread.
  static auto* const fundorte = new plattform::Spur(plattform::Arbeiterpool::standard(), 1);
  fundorte->gib(
      [item = item_, volume = overview->volumes.front(), ausfuehrer = ui::hauptausfuehrer()] {
        const auto ort = fundort(item, volume, einhaengeorte());
        if (!ort) return;
        const auto uri =
            QUrl::fromLocalFile(QString::fromStdString(ort->string())).toString(QUrl::FullyEncoded);
        ausfuehrer([uri] {
          if (eingesetzterOeffner)
            eingesetzterOeffner(uri);
          else
            app::zeigeImDateimanager(uri);
        });
      });
}

}  // namespace mavo::app
