// The online-subtitle sheet: search, rows, downloads and the messages of their failures.
#include "MavoServerApp/Netzuntertitelsteuerung.hpp"

#include "MavoAPI/LibraryClient.hpp"
#include "MavoClient/AppModel.hpp"
#include "MavoModel/Subtitles.hpp"
#include "MavoPlattform/Zahlformat.hpp"
#include "MavoServerApp/Texte.hpp"
#include "MavoUI/AppModellAdapter.hpp"
#include "MavoUI/Texte.hpp"
#include "MavoUI/Titeldienst.hpp"

namespace mavo::app {

namespace {

// Runs the subtitle search and the downloads as coroutines and offers the results as rows.
// setzeMediaID picks the title, suche fills funde_, zeilen turns them into maps, and lade fetches
// one of them by its id, while laufend_ and fertig_ hold the state of the rows. Both coroutines
// carry a share of lebt_, which the destructor sets to false, and look at it after their co_await
// before they touch the object again. fall gives a caught NetzUntertitelFehler's case and nothing
// for other exceptions, which then get the general message.
std::optional<api::NetzUntertitelFehler::Fall> fall(std::exception_ptr fehler) {
  try {
    std::rethrow_exception(fehler);
  } catch (const api::NetzUntertitelFehler& f) {
    return f.fall();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

// Made at the first call and never destroyed, so a download that ends late still has an object to
// send its signal from.
Untertitelmeldung& Untertitelmeldung::instanz() {
  static Untertitelmeldung* meldung = new Untertitelmeldung;
  return *meldung;
}

// Needs the AppModellAdapter's instance to be set already, since its model is taken from it at
// once.
Netzuntertitelsteuerung::Netzuntertitelsteuerung(QObject* eltern)
    : Netzuntertitelsteuerung(ui::AppModellAdapter::instanz()->modell(), ui::titeldienst(), eltern) {}

Netzuntertitelsteuerung::Netzuntertitelsteuerung(client::AppModel& modell, ui::Titeldienst& dienst,
                                                 QObject* eltern)
    : QObject(eltern), modell_(modell), dienst_(dienst) {}

Netzuntertitelsteuerung::~Netzuntertitelsteuerung() {
  *lebt_ = false;
}

void Netzuntertitelsteuerung::setzeMediaID(const QString& id) {
  const auto roh = id.toStdString();
  // An id that no item carries leaves item_ as it was; geaendert is sent all the same.
  for (const auto& item : *modell_.items.get())
    if (item.id.rawValue == roh) item_ = item;
  emit geaendert();
}

// No language gives the text for unknown, a code with a known name gives that name, and another
// code is shown itself, passed through ui::Texte::gross.
std::string Netzuntertitelsteuerung::sprachzeile(const std::optional<std::string>& sprache) {
  if (!sprache) return texte().text("Unbekannt");
  if (auto name = model::SubtitleLanguage::name(sprache)) return *name;
  return ui::Texte::gross(QString::fromStdString(*sprache)).toStdString();
}

QVariantList Netzuntertitelsteuerung::zeilen() const {
  QVariantList r;
  if (!funde_) return r;
  for (const auto& f : *funde_) {
    const auto id = QString::fromStdString(f.id);
    QStringList marken;
    if (f.passtGenau.value_or(false))
      marken << QString::fromStdString(texte().text("Passt genau zu dieser Datei"));
    if (f.ladungen >= 1) marken << QString::fromStdString(texte().formatiert("%lld× geladen", {plattform::ganzzahl(f.ladungen)}));
    if (f.fuerHoergeschaedigte) marken << QString::fromStdString(texte().text("Mit Geräuschbeschreibung"));
    if (f.maschinell) marken << QString::fromStdString(texte().text("Maschinell übersetzt"));
    // fertig_ is asked first: lade sends geladen while the id is still in laufend_ too, and a
    // listener that reads the rows then already gets "fertig".
    r << QVariantMap{{"id", id},
                     {"sprache", QString::fromStdString(sprachzeile(f.sprache))},
                     {"name", QString::fromStdString(f.name)},
                     {"marken", marken},
                     {"passtGenau", f.passtGenau.value_or(false)},
                     {"zustand", fertig_.contains(id)    ? "fertig"
                                 : laufend_.contains(id) ? "laeuft"
                                                         : "offen"}};
  }
  return r;
}

void Netzuntertitelsteuerung::suche() {
  // The lambda captures nothing and takes all it needs as parameters: these are copied into the
  // coroutine's frame, while captures would go with the lambda object at the end of this
  // statement.
  [](Netzuntertitelsteuerung* self, std::shared_ptr<bool> lebt) -> plattform::Aufgabe<void> {
    std::optional<std::vector<model::NetzUntertitel>> funde;
    std::exception_ptr fehler;
    try {
      funde = co_await self->dienst_.netzUntertitel(self->item_);
    } catch (...) {
      fehler = std::current_exception();
    }
    if (!*lebt) co_return;
    if (funde) {
      self->funde_ = std::move(funde);
    } else {
      const auto f = fall(fehler);
      using F = api::NetzUntertitelFehler::Fall;
      // Only the two key cases set it; a failure without a case compares unequal to both. Earlier
      // finds stay in funde_ after a failed search.
      self->umSchluessel_ = f == F::keinSchluessel || f == F::schluesselAbgelehnt;
      self->meldung_ =
          texte().text(f == F::keinSchluessel ? "Dafür fehlt ein Schlüssel — OpenSubtitles oder SubDL. Beide "
                                                "werden am Rechner in Mavo Pro Server "
                                                "hinterlegt."
                       : f == F::schluesselAbgelehnt ? "Der Anbieter weist den hinterlegten Schlüssel zurück."
                                                     : "Die Suche hat nicht geklappt.");
    }
    emit self->geaendert();
  }(this, lebt_);
}

void Netzuntertitelsteuerung::lade(const QString& id) {
  // A second request for a row that is still loading is dropped; before a successful search there
  // is nothing to load.
  if (!funde_ || laufend_.contains(id)) return;
  std::optional<model::NetzUntertitel> treffer;
  for (const auto& f : *funde_)
    if (QString::fromStdString(f.id) == id) treffer = f;
  if (!treffer) return;
  laufend_.insert(id);
  emit geaendert();
  // Hit and title go in by value, so a new search or another title during the download does not
  // change what is loaded and reported.
  [](Netzuntertitelsteuerung* self, std::shared_ptr<bool> lebt, model::NetzUntertitel hit,
     model::MediaItem item, QString id) -> plattform::Aufgabe<void> {
    std::exception_ptr fehler;
    try {
      co_await self->dienst_.ladeNetzUntertitel(hit, item);
    } catch (...) {
      fehler = std::current_exception();
    }
    // The detail hears of it whether the sheet is still open or not.
    if (!fehler) emit Untertitelmeldung::instanz().geladen(QString::fromStdString(item.id.rawValue));
    if (!*lebt) co_return;
    if (!fehler) {
      self->fertig_.insert(id);
      emit self->geladen();
    } else {
      const bool kontingent = fall(fehler) == api::NetzUntertitelFehler::Fall::kontingentErschoepft;
      self->meldung_ = texte().text(
          kontingent ? "Das Tageskontingent des Anbieters ist aufgebraucht. Morgen geht es wieder."
                     : "Das Laden hat nicht geklappt.");
    }
    // Taken out after a failure too, so the row is "offen" again and can be tried once more.
    self->laufend_.remove(id);
    emit self->geaendert();
  }(this, lebt_, *treffer, item_, id);
}

}  // namespace mavo::app
