// The setup model's adaptor: observations turned into change signals and list updates, operations turned
// into numbered requests whose end is reported on the interface's thread.
#include "MavoUI/EinrichtungAdapter.hpp"

#include <QJSEngine>
#include <QPointer>
#include <algorithm>
#include <optional>
#include <string>

#include "MavoPlattform/Arbeiterpool.hpp"
#include "MavoPlattform/Aufgabe.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"

namespace mavo::ui {

namespace {

// Connects the setup model to QML in both directions. Changes of the model's observed values
// become change signals or refill four lists, while the getters read the model afresh at each
// call. An operation takes a number, starts the model's work and returns the number; the end
// arrives later through beendet with the same number. Coroutines of the model are awaited by
// melde, blocking helpers run on the worker pool through imPool, and both finish in berichte. The
// pointer here is the one instance that create hands to QML engines.
EinrichtungAdapter* prozessinstanz = nullptr;

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

QStringList liste(const std::vector<std::string>& texte) {
  QStringList aus;
  aus.reserve(static_cast<qsizetype>(texte.size()));
  for (const auto& t : texte) aus.push_back(q(t));
  return aus;
}

// Reports the end through the loop, never inside the call that started the operation: the caller has its
// number before the answer comes.
void berichte(QPointer<EinrichtungAdapter> adapter, int auftrag, QVariant ergebnis) {
  hauptausfuehrer()([adapter, auftrag, ergebnis = std::move(ergebnis)] {
    // Checked when the loop gets to it, since the adaptor may have been destroyed after the report
    // was queued.
    if (adapter) emit adapter->beendet(auftrag, ergebnis);
  });
}

// Waits for an operation of the model and reports its end while the adaptor lives. The model ends its
// own suspended operations when it goes, and this frame with them.
plattform::Aufgabe<void> melde(plattform::Aufgabe<void> aufgabe, QPointer<EinrichtungAdapter> adapter,
                               int auftrag) {
  // A failure is swallowed so that the end is reported all the same; QML gets an empty value
  // whether the operation succeeded or threw.
  try {
    co_await aufgabe;
  } catch (...) {
  }
  berichte(adapter, auftrag, QVariant());
}

// Chosen by the return type of the model's operation, when that is an optional text. No text and
// an exception both arrive as an invalid value, so a listener cannot tell them apart.
plattform::Aufgabe<void> melde(plattform::Aufgabe<std::optional<std::string>> aufgabe,
                               QPointer<EinrichtungAdapter> adapter, int auftrag) {
  QVariant ergebnis;
  try {
    if (auto text = co_await aufgabe) ergebnis = q(*text);
  } catch (...) {
  }
  berichte(adapter, auftrag, ergebnis);
}

// A blocking helper of the model on the worker pool; its answer comes back through the interface's loop.
template <class F>
void imPool(EinrichtungAdapter* adapter, int auftrag, F arbeit) {
  // The worker only carries this guarded pointer along; it is tested and used in berichte's
  // callback on the interface's thread.
  QPointer<EinrichtungAdapter> ziel(adapter);
  plattform::Arbeiterpool::standard().gib([ziel, auftrag, arbeit = std::move(arbeit)]() mutable {
    QVariant ergebnis;
    try {
      // Runs on a pool thread, possibly after the adaptor has gone, so the work passed in must not
      // touch the adaptor or the model's state. If it throws, the result stays invalid.
      ergebnis = arbeit();
    } catch (...) {
    }
    berichte(ziel, auftrag, ergebnis);
  });
}

}  // namespace

// The names given to each list fix the order of its columns. The rows built in the uebernimm
// methods are positional, so a column added or moved here must be changed there too.
EinrichtungAdapter::EinrichtungAdapter(einrichtung::Einrichtung& modell, QObject* eltern)
    : QObject(eltern),
      modell_(modell),
      kandidaten_(new Werteliste({"name", "pfad", "freiBytes", "hatMediathek"}, this)),
      fundorte_(new Werteliste({"name", "pfad", "vorhanden", "items"}, this)),
      freigaben_(new Werteliste({"name", "pfad", "istNetzfreigabe"}, this)),
      ordner_(new Werteliste({"name", "role", "isSet", "items"}, this)) {
  beobachtungen_.push_back(modell_.schritt().beobachte([this] { emit schrittChanged(); }));
  beobachtungen_.push_back(modell_.meldung().beobachte([this] { emit meldungChanged(); }));
  beobachtungen_.push_back(modell_.zugaenge().beobachte([this] { emit zugaengeChanged(); }));
  beobachtungen_.push_back(modell_.kandidaten().beobachte([this] { uebernimmKandidaten(); }));
  beobachtungen_.push_back(modell_.fundorte().beobachte([this] { uebernimmFundorte(); }));
  beobachtungen_.push_back(modell_.freigaben().beobachte([this] { uebernimmFreigaben(); }));
  beobachtungen_.push_back(modell_.ordner().beobachte([this] { uebernimmOrdner(); }));
  // Fills the lists with what the model already holds, so that they do not stay empty until its
  // next change.
  uebernimmKandidaten();
  uebernimmFundorte();
  uebernimmFreigaben();
  uebernimmOrdner();
}

EinrichtungAdapter::~EinrichtungAdapter() {
  // Asks service checks and restarts still in the pool to stop, through the tokens they hold; the
  // destructor does not wait for them here.
  ende_.request_stop();
  // Leaves the entry alone if another adaptor has been registered meanwhile.
  if (prozessinstanz == this) prozessinstanz = nullptr;
}

// Stores the pointer without taking ownership. It has to be set before an engine asks create for
// the singleton, which otherwise gets null.
void EinrichtungAdapter::setzeInstanz(EinrichtungAdapter* adapter) {
  prozessinstanz = adapter;
}
EinrichtungAdapter* EinrichtungAdapter::instanz() {
  return prozessinstanz;
}

EinrichtungAdapter* EinrichtungAdapter::create(QQmlEngine*, QJSEngine*) {
  // The program owns the adaptor; no engine may delete it.
  if (prozessinstanz) QJSEngine::setObjectOwnership(prozessinstanz, QJSEngine::CppOwnership);
  return prozessinstanz;
}

QString EinrichtungAdapter::schritt() const {
  return QString::fromLatin1(einrichtung::name(modell_.schritt().get().fall()));
}

// Empty when the current step carries no text.
QString EinrichtungAdapter::schrittText() const {
  const auto* text = modell_.schritt().get().text();
  return text ? q(*text) : QString();
}

// 0 stands both for a step without a library and for a library without titles; schritt tells which
// step it is.
qint64 EinrichtungAdapter::bestandTitel() const {
  const auto* bestand = modell_.schritt().get().bestand();
  return bestand ? bestand->titel : 0;
}

QStringList EinrichtungAdapter::bestandPlatten() const {
  const auto* bestand = modell_.schritt().get().bestand();
  return bestand ? liste(bestand->platten) : QStringList();
}

QString EinrichtungAdapter::bestandAdresse() const {
  const auto* bestand = modell_.schritt().get().bestand();
  return bestand ? q(bestand->adresse) : QString();
}

QStringList EinrichtungAdapter::gesperrtePlatten() const {
  const auto* platten = modell_.schritt().get().platten();
  return platten ? liste(*platten) : QStringList();
}

// An invalid value means no message, which keeps it distinct from an empty text.
QVariant EinrichtungAdapter::meldung() const {
  const auto& m = modell_.meldung().get();
  return m ? QVariant(q(*m)) : QVariant();
}

bool EinrichtungAdapter::tmdb() const {
  return modell_.zugaenge().get().tmdb;
}
bool EinrichtungAdapter::opensubtitles() const {
  return modell_.zugaenge().get().opensubtitles;
}
bool EinrichtungAdapter::subdl() const {
  return modell_.zugaenge().get().subdl;
}

// Rebuilds all rows on each change. Unknown free space becomes an invalid value instead of 0,
// which would read as a full disk.
void EinrichtungAdapter::uebernimmKandidaten() {
  QList<Werteliste::Zeile> zeilen;
  for (const auto& k : modell_.kandidaten().get())
    zeilen.push_back(
        {q(k.name), q(k.pfad), k.freiBytes ? QVariant(qint64{*k.freiBytes}) : QVariant(), k.hatMediathek});
  kandidaten_->setzeZeilen(std::move(zeilen));
}

void EinrichtungAdapter::uebernimmFundorte() {
  QList<Werteliste::Zeile> zeilen;
  for (const auto& f : modell_.fundorte().get())
    zeilen.push_back({q(f.name), q(f.pfad), f.vorhanden, qint64{f.items}});
  fundorte_->setzeZeilen(std::move(zeilen));
}

void EinrichtungAdapter::uebernimmFreigaben() {
  QList<Werteliste::Zeile> zeilen;
  for (const auto& f : modell_.freigaben().get()) zeilen.push_back({q(f.name), q(f.pfad), f.istNetzfreigabe});
  freigaben_->setzeZeilen(std::move(zeilen));
}

void EinrichtungAdapter::uebernimmOrdner() {
  QList<Werteliste::Zeile> zeilen;
  for (const auto& o : modell_.ordner().get())
    zeilen.push_back({q(o.name), q(o.role), o.isSet, qint64{o.items}});
  ordner_->setzeZeilen(std::move(zeilen));
}

int EinrichtungAdapter::pruefe() {
  const int auftrag = naechsterAuftrag();
  melde(modell_.pruefe(), this, auftrag);
  return auftrag;
}

int EinrichtungAdapter::richteEin(const QString& pfad) {
  const int auftrag = naechsterAuftrag();
  // QML passes only the path, while the model wants the whole candidate, so it is looked up in the
  // current list.
  const auto& kandidaten = modell_.kandidaten().get();
  const auto platte = std::find_if(kandidaten.begin(), kandidaten.end(),
                                   [&](const einrichtung::Kandidat& k) { return q(k.pfad) == pfad; });
  // The list may have changed since QML showed it. The request still ends with an empty result, so
  // a caller waiting for its number is not left hanging.
  if (platte == kandidaten.end()) {
    berichte(this, auftrag, QVariant());
    return auftrag;
  }
  melde(modell_.richteEin(*platte), this, auftrag);
  return auftrag;
}

int EinrichtungAdapter::setzeRolle(const QString& rolle, const QString& fuer) {
  const int auftrag = naechsterAuftrag();
  melde(modell_.setzeRolle(rolle.toStdString(), fuer.toStdString()), this, auftrag);
  return auftrag;
}

int EinrichtungAdapter::hinterlege(const QString& schluessel, const QString& weg) {
  const int auftrag = naechsterAuftrag();
  melde(modell_.hinterlege(schluessel.toStdString(), weg.toStdString()), this, auftrag);
  return auftrag;
}

int EinrichtungAdapter::nimmAuf(const QString& pfad) {
  const int auftrag = naechsterAuftrag();
  melde(modell_.nimmAuf(pfad.toStdString()), this, auftrag);
  return auftrag;
}

int EinrichtungAdapter::entferne(const QString& name) {
  const int auftrag = naechsterAuftrag();
  melde(modell_.entferne(name.toStdString()), this, auftrag);
  return auftrag;
}

int EinrichtungAdapter::haltAn() {
  const int auftrag = naechsterAuftrag();
  melde(modell_.haltAn(), this, auftrag);
  return auftrag;
}

// The return value is the request's number; whether the service runs comes as a bool through
// beendet, or as an invalid value if the check threw.
int EinrichtungAdapter::dienstLaeuft() {
  const int auftrag = naechsterAuftrag();
  // Captures the stop token instead of this, so the job stays valid when it outlives the adaptor.
  imPool(this, auftrag,
         [halt = ende_.get_token()] { return QVariant(einrichtung::Einrichtung::dienstLaeuft(halt)); });
  return auftrag;
}

int EinrichtungAdapter::starteDienstNeu() {
  const int auftrag = naechsterAuftrag();
  // Only the end is reported, with an empty value; whether the service is up again has to be asked
  // with dienstLaeuft.
  imPool(this, auftrag, [halt = ende_.get_token()] {
    einrichtung::Einrichtung::starteDienstNeu(halt);
    return QVariant();
  });
  return auftrag;
}

}  // namespace mavo::ui
