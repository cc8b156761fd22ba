// The client model's adaptor: observations turned into change signals, records into QML values and list
// models, and the home rows rebuilt once per change of their inputs.
#include "MavoUI/AppModellAdapter.hpp"

#include <QJSEngine>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "MavoClient/Genrename.hpp"
#include "MavoClient/ShelfBuilder.hpp"
#include "MavoModel/Json.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "MavoPlattform/Arbeiterpool.hpp"
#include "MavoUI/Einstieg.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"

namespace mavo::ui {

namespace {

// Mirrors the client model into QML. The constructor observes the model's fields; each observer
// emits a change signal, refills a list model or does both, and the inputs of the home rows also
// ask for a rebuild. That request runs from vormerken through the main executor to baueRegale,
// which builds on a worker and posts the result back to the main executor. The getters read the
// model directly and keep no copy. setzeInstanz must have been called before QML asks create for
// the singleton.
AppModellAdapter* prozessinstanz = nullptr;

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

// The text fills the "kind" column of the box set rows; a value outside the enumeration gives an
// empty text.
const char* artText(model::BoxSet::Kind k) {
  switch (k) {
    case model::BoxSet::Kind::collection:
      return "collection";
    case model::BoxSet::Kind::director:
      return "director";
    case model::BoxSet::Kind::network:
      return "network";
  }
  return "";
}

}  // namespace

const char* name(client::AppModel::Status::Fall fall) {
  using F = client::AppModel::Status::Fall;
  switch (fall) {
    case F::connecting:
      return "connecting";
    case F::recovering:
      return "recovering";
    case F::failed:
      return "failed";
    case F::idle:
      return "idle";
    case F::searching:
      return "searching";
    case F::ready:
      return "ready";
  }
  return "";
}

// The list models are children of this object, so Qt deletes them with it. Their column names fix
// the order in which the uebernimm methods must supply values. Observers are registered first,
// then the lists and rows are filled once from what the model already holds.
AppModellAdapter::AppModellAdapter(client::AppModel& modell, QObject* eltern)
    : QObject(eltern),
      modell_(modell),
      libraries_(new Werteliste({"id", "displayName"}, this)),
      items_(new Titelliste(this)),
      genres_(new Werteliste({"name", "count"}, this)),
      boxSets_(new Werteliste({"kind", "name", "count"}, this)),
      continueWatching_(new Werteliste({"mediaID", "titel", "position", "duration"}, this)),
      regale_(new Regalmodell(this)) {
  auto& m = modell_;
  const auto neuBauen = [this] { vormerken(); };
  // The observers capture a plain this, so their handles are kept in beobachtungen_ and must not
  // outlive the adaptor.
  beobachtungen_.push_back(m.status.beobachte([this] { emit statusChanged(); }));
  beobachtungen_.push_back(m.overview.beobachte([this] { emit overviewChanged(); }));
  beobachtungen_.push_back(m.selected.beobachte([this] { emit selectedChanged(); }));
  beobachtungen_.push_back(m.libraries.beobachte([this] { uebernimmLibraries(); }));
  // The device source also decides ersteSchritte, which uebernimmLibraries recomputes, hence the
  // second call.
  beobachtungen_.push_back(m.geraet.beobachte([this] {
    emit geraetChanged();
    uebernimmLibraries();
  }));
  beobachtungen_.push_back(m.letzterWiedergabefehler.beobachte([this] { emit letzterWiedergabefehlerChanged(); }));
  beobachtungen_.push_back(m.heimnetzErlaubt.beobachte([this] { emit heimnetzErlaubtChanged(); }));
  // The ten inputs of the rows.
  beobachtungen_.push_back(m.items.beobachte([this, neuBauen] {
    items_->setzeTitel(modell_.items.get().zeiger());
    neuBauen();
  }));
  beobachtungen_.push_back(m.artworkBase.beobachte([this, neuBauen] {
    emit artworkBaseChanged();
    neuBauen();
  }));
  beobachtungen_.push_back(m.artworkVersion.beobachte([this, neuBauen] {
    emit artworkVersionChanged();
    neuBauen();
  }));
  beobachtungen_.push_back(m.continueWatching.beobachte([this, neuBauen] {
    uebernimmContinue();
    neuBauen();
  }));
  beobachtungen_.push_back(m.storedFacts.beobachte([this, neuBauen] {
    emit storedFactsChanged();
    neuBauen();
  }));
  beobachtungen_.push_back(m.genres.beobachte([this, neuBauen] {
    uebernimmGenres();
    neuBauen();
  }));
  beobachtungen_.push_back(m.boxSets.beobachte([this, neuBauen] {
    uebernimmBoxSets();
    neuBauen();
  }));
  beobachtungen_.push_back(m.shelfPreferences.beobachte([this, neuBauen] {
    emit shelfPreferencesChanged();
    neuBauen();
  }));
  beobachtungen_.push_back(m.watchFractions.beobachte([this, neuBauen] {
    emit watchFractionsChanged();
    neuBauen();
  }));
  beobachtungen_.push_back(m.watchDates.beobachte([this, neuBauen] {
    emit watchDatesChanged();
    neuBauen();
  }));
  items_->setzeTitel(m.items.get().zeiger());
  uebernimmLibraries();
  uebernimmGenres();
  uebernimmBoxSets();
  uebernimmContinue();
  // Starts the first build directly instead of through vormerken; its rows still arrive later,
  // through the main executor.
  baueRegale();
}

// The observers are dropped before anything else is torn down, since they use this. The process
// pointer is cleared only if it still names this adaptor, so one set in the meantime stays.
AppModellAdapter::~AppModellAdapter() {
  beobachtungen_.clear();
  if (prozessinstanz == this) prozessinstanz = nullptr;
}

// Stores the bare pointer without taking ownership; null removes the instance.
void AppModellAdapter::setzeInstanz(AppModellAdapter* adapter) {
  prozessinstanz = adapter;
}
AppModellAdapter* AppModellAdapter::instanz() {
  return prozessinstanz;
}

AppModellAdapter* AppModellAdapter::create(QQmlEngine*, QJSEngine*) {
  // The program owns the adaptor; no engine may delete it.
  if (prozessinstanz) QJSEngine::setObjectOwnership(prozessinstanz, QJSEngine::CppOwnership);
  return prozessinstanz;
}

// Collapses many changes into one build: if items, genres and boxSets change before the posted
// task runs, the first call posts it and the other two return at the flag. The flag is cleared
// before the build starts, so a change after that point posts a new task. The QPointer covers an
// adaptor destroyed while the task waits.
void AppModellAdapter::vormerken() {
  if (vorgemerkt_) return;
  vorgemerkt_ = true;
  QPointer<AppModellAdapter> selbst(this);
  hauptausfuehrer()([selbst] {
    if (!selbst) return;
    selbst->vorgemerkt_ = false;
    selbst->baueRegale();
  });
}

// Keeps at most one build running, because builds share umwandlung_. Calls during a build only set
// nochmalBauen_: three of them lead to one further build, which reads the inputs afresh and so
// covers all three changes.
void AppModellAdapter::baueRegale() {
  if (bauLaeuft_) {
    nochmalBauen_ = true;
    return;
  }
  bauLaeuft_ = true;
  QPointer<AppModellAdapter> selbst(this);
  // The captures are evaluated here, before the task is handed over, so the worker reads this
  // snapshot and not the model. The shared pointer keeps the conversion alive even if the adaptor
  // goes away. The worker merely passes selbst along; it is dereferenced only in the task posted
  // back.
  plattform::Arbeiterpool::standard().gib([selbst, eingaben = eingaben(), umwandlung = umwandlung_] {
    std::shared_ptr<Regalmodell::Bau> bau;
    try {
      bau = std::make_shared<Regalmodell::Bau>(Regalmodell::baueZeilen(eingaben, *umwandlung));
    } catch (...) {
      // Out of memory: the rows stay as they are; the next change tries again.
    }
    // Posted after a failed build too, with bau empty: otherwise bauLaeuft_ would stay true and no
    // later build could start.
    hauptausfuehrer()([selbst, bau] {
      if (!selbst) return;
      if (bau) selbst->regale_->uebernimm(std::move(*bau));
      selbst->bauLaeuft_ = false;
      // The mark is taken back before the next build starts, so that build can collect its own
      // late changes. bauLaeuft_ must already be false here, or baueRegale would only set the mark
      // again.
      if (std::exchange(selbst->nochmalBauen_, false)) selbst->baueRegale();
    });
  });
}

// Designated initialisers must follow the declaration order of Eingaben. A new input needs a line
// here and an observer in the constructor that calls neuBauen, or its changes would not rebuild
// the rows.
Regalmodell::Eingaben AppModellAdapter::eingaben() const {
  const auto& m = modell_;
  return {.items = m.items.get().zeiger(),
          .artworkBase = m.artworkBase.get(),
          .continueWatching = m.continueWatching.get(),
          .artworkVersion = m.artworkVersion.get(),
          .facts = m.storedFacts.get(),
          .genres = m.genres.get(),
          .boxSets = m.boxSets.get(),
          .preferences = m.shelfPreferences.get(),
          .watch = m.watchFractions.get(),
          .watchDates = m.watchDates.get()};
}

// Changes a copy of the whole preferences, so order and hidden keep their values.
void AppModellAdapter::setzeBuehne(bool an) {
  auto neu = modell_.shelfPreferences.get();
  neu.buehne = an;
  setShelfPreferences(std::move(neu));
}

void AppModellAdapter::uebernimmLibraries() {
  QList<Werteliste::Zeile> zeilen;
  for (const auto& l : modell_.libraries.get()) zeilen.push_back({q(l.id.description()), q(l.displayName)});
  libraries_->setzeZeilen(std::move(zeilen));
  // This runs for changes of the libraries and of the device source, so the signal is sent only
  // when the answer differs from the last one stored.
  const bool neu = ersteSchritte();
  if (neu != ersteSchritte_) {
    ersteSchritte_ = neu;
    emit ersteSchritteChanged();
  }
}

void AppModellAdapter::uebernimmGenres() {
  QList<Werteliste::Zeile> zeilen;
  // Values go by position: name, then count, as the constructor named the columns.
  for (const auto& g : modell_.genres.get()) zeilen.push_back({q(g.name), qint64{g.count}});
  genres_->setzeZeilen(std::move(zeilen));
}

void AppModellAdapter::uebernimmBoxSets() {
  QList<Werteliste::Zeile> zeilen;
  for (const auto& b : modell_.boxSets.get())
    zeilen.push_back({QString::fromLatin1(artText(b.kind)), q(b.name), qint64{b.count}});
  boxSets_->setzeZeilen(std::move(zeilen));
}

void AppModellAdapter::uebernimmContinue() {
  QList<Werteliste::Zeile> zeilen;
  for (const auto& c : *modell_.continueWatching.get()) {
    // An item without a title is shown by its file name.
    const auto& t = c.item.metadata.title;
    zeilen.push_back({q(c.item.id.description()), t ? q(*t) : q(c.item.fileName()), c.position, c.duration});
  }
  continueWatching_->setzeZeilen(std::move(zeilen));
}

QString AppModellAdapter::status() const {
  return QString::fromLatin1(name(modell_.status.get().fall()));
}

// Only a failure text is shortened; the text of any other status passes unchanged.
QString AppModellAdapter::statusText() const {
  const auto& status = modell_.status.get();
  if (status.fall() != client::AppModel::Status::Fall::failed) return q(status.text());
  return Einstieg::gekuerzt(q(status.text()));
}

// Compares with the remembered quiet failure instead of testing a flag, so a different failure is
// reported even while stillerFehler_ is set. With nothing remembered, every failure counts as
// reported.
bool AppModellAdapter::fehlerGemeldet() const {
  const auto& status = modell_.status.get();
  return status.fall() == client::AppModel::Status::Fall::failed && status != stillerFehler_;
}

bool AppModellAdapter::antwortUnlesbar() const {
  const auto& status = modell_.status.get();
  return status.fall() == client::AppModel::Status::Fall::failed && status.unlesbar();
}

QVariant AppModellAdapter::overview() const {
  const auto& o = modell_.overview.get();
  if (!o) return {};
  QStringList volumes;
  for (const auto& v : o->volumes) volumes.push_back(q(v));
  return QVariantMap{{"libraryID", q(o->libraryID.description())},
                     {"displayName", q(o->displayName)},
                     {"localizedName", q(o->localizedName())},
                     {"volumes", volumes},
                     {"isComplete", o->isComplete},
                     {"itemCount", qint64{o->itemCount}},
                     {"revision", q(o->revision)}};
}

QString AppModellAdapter::selected() const {
  const auto& s = modell_.selected.get();
  return s ? q(s->description()) : QString();
}

QString AppModellAdapter::artworkBase() const {
  const auto& b = modell_.artworkBase.get();
  return b ? q(*b) : QString();
}

// One number for both kinds: 3 series and 5 films give 8.
int AppModellAdapter::storedFacts() const {
  const auto& f = *modell_.storedFacts.get();
  return static_cast<int>(f.series.size() + f.movies.size());
}

QVariantMap AppModellAdapter::shelfPreferences() const {
  const auto& a = modell_.shelfPreferences.get();
  QStringList order, hidden;
  for (auto k : a.order) order.push_back(q(std::string(k.rawValue())));
  for (auto k : a.hidden) hidden.push_back(q(std::string(k.rawValue())));
  return {{"order", order}, {"hidden", hidden}, {"buehne", a.buehne}};
}

QVariant AppModellAdapter::letzterWiedergabefehler() const {
  const auto& f = modell_.letzterWiedergabefehler.get();
  return f ? QVariant(q(*f)) : QVariant();
}

// Null and undefined from QML both clear the error; anything else is stored as text.
void AppModellAdapter::setzeLetztenWiedergabefehler(const QVariant& text) {
  if (text.isNull() || !text.isValid())
    modell_.letzterWiedergabefehler.set(std::nullopt);
  else
    modell_.letzterWiedergabefehler.set(text.toString().toStdString());
}

bool AppModellAdapter::ersteSchritte() const {
  return modell_.libraries.get().empty() && !modell_.geraet.get().has_value();
}

// A missing entry gives undefined and not 0, so QML can tell an item never started from one with
// fraction 0.
QVariant AppModellAdapter::anteil(const QString& mediaID) const {
  const auto& t = *modell_.watchFractions.get();
  const auto it = t.find(mediaID.toStdString());
  return it == t.end() ? QVariant() : QVariant(it->second);
}

// Copies every role the list declares under its role name, so a role added to Titelliste appears
// here by itself. A negative position means the id is not in the list.
QVariant AppModellAdapter::titel(const QString& mediaID) const {
  const int stelle = items_->stelle(mediaID);
  if (stelle < 0) return {};
  QVariantMap aus;
  const auto index = items_->index(stelle);
  const auto rollen = items_->roleNames();
  for (auto it = rollen.begin(); it != rollen.end(); ++it)
    aus.insert(QString::fromLatin1(it.value()), items_->data(index, it.key()));
  return aus;
}

QStringList AppModellAdapter::folgen(const QString& schluessel) const {
  return items_->folgenIds(schluessel);
}

// Gives the form of key that folgen expects.
QString AppModellAdapter::serienschluessel(const QString& name) {
  return q(model::SeriesKey::make(name.toStdString()));
}

QString AppModellAdapter::genrename(const QString& name) {
  return q(client::Genrename::anzeige(name.toStdString()));
}

QString AppModellAdapter::epochentitel(const QString& id, qint64 von, qint64 bis) {
  return q(client::title(model::Epoch{id.toStdString(), von, bis}));
}

}  // namespace mavo::ui
