// The series page's behaviour: its files, details, texts, rows and menu actions.
#include "MavoServerApp/Seriensteuerung.hpp"

#include <unordered_map>

#include "MavoClient/AppModel.hpp"
#include "MavoClient/Bildadressen.hpp"
#include "MavoClient/SeriesGrouping.hpp"
#include "MavoClient/Ziel.hpp"
#include "MavoServerApp/Serienangaben.hpp"
#include "MavoServerApp/Texte.hpp"
#include "MavoUI/AppModellAdapter.hpp"

namespace mavo::app {

namespace {

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

QString q(const client::Adresse& a) {
  return a ? QString::fromStdString(*a) : QString();
}

// Whether the path ends with this series' page.
bool endetMit(const ui::Pfad* pfad, const std::string& schluessel) {
  return pfad && !pfad->ziele().empty() && pfad->ziele().back() == client::Ziel::serie(schluessel);
}

}  // namespace

Seriensteuerung::Seriensteuerung(QObject* eltern)
    : Seriensteuerung(ui::AppModellAdapter::instanz()->modell(), eltern) {}

Seriensteuerung::Seriensteuerung(client::AppModel& modell, QObject* eltern)
    : QObject(eltern), modell_(modell), liste_(new ui::Folgenliste(this)) {
  beobachtungen_.push_back(modell_.watchFractions.beobachte([this] { baueZeilen(); }));
  beobachtungen_.push_back(modell_.artworkBase.beobachte([this] {
    baueZeilen();
    emit geaendert();
  }));
}

Seriensteuerung::~Seriensteuerung() {
  *lebt_ = false;
}

void Seriensteuerung::setzeSchluessel(const QString& schluessel) {
  const auto neu = schluessel.toStdString();
  if (neu == schluessel_) return;
  schluessel_ = neu;
  baueZeilen();
  emit geaendert();
}

void Seriensteuerung::setzeFolgen(const QStringList& ids) {
  if (ids == ids_) return;
  ids_ = ids;
  nimmFolgen();
  baueZeilen();
  emit geaendert();
}

void Seriensteuerung::setzePfad(ui::Pfad* pfad) {
  if (pfad == pfad_) return;
  pfad_ = pfad;
  emit pfadChanged();
}

void Seriensteuerung::nimmFolgen() {
  std::unordered_map<std::string, const model::MediaItem*> nachId;
  nachId.reserve(static_cast<std::size_t>(ids_.size()));
  for (const auto& id : ids_) nachId.emplace(id.toStdString(), nullptr);
  for (const auto& item : *modell_.items.get()) {
    const auto it = nachId.find(item.id.rawValue);
    if (it != nachId.end() && !it->second) it->second = &item;
  }
  folgen_.clear();
  for (const auto& id : ids_)
    if (const auto* item = nachId[id.toStdString()]) folgen_.push_back(*item);
}

void Seriensteuerung::baueZeilen() {
  const auto& basis = modell_.artworkBase.get();
  const auto& anteile = *modell_.watchFractions.get();
  std::vector<ui::Folgenzeile> zeilen;
  zeilen.reserve(folgen_.size());
  for (const auto& staffel : client::SeriesGrouping::staffeln(std::span<const model::MediaItem>(folgen_))) {
    const QString abschnitt = q(staffelueberschrift(staffel.nummer));
    for (const auto& folge : staffel.folgen) {
      const auto& item = *folge;
      const auto bilder = client::Bildadressen::fuer(item, basis);
      const auto gefunden = anteile.find(item.id.rawValue);
      const auto marken =
          folgenmarken(gefunden == anteile.end() ? std::nullopt : std::optional<double>(gefunden->second));
      zeilen.push_back({item.id.rawValue, abschnitt, q(folgentitelzeile(item)),
                        q(laufzeitzeile(item).value_or("")), q(bilder.bild), q(bilder.ersatz),
                        marken.anteil ? QVariant(*marken.anteil) : QVariant(), marken.gesehen});
    }
  }
  liste_->setzeZeilen(std::move(zeilen));
}

QString Seriensteuerung::name() const {
  return q(serienname(folgen_, angaben_, schluessel_));
}

QString Seriensteuerung::unterzeile() const {
  return q(serienunterzeile(folgen_, angaben_));
}

QString Seriensteuerung::ueberblick() const {
  return angaben_ && angaben_->overview ? q(*angaben_->overview) : QString();
}

QString Seriensteuerung::bild() const {
  return q(client::Bildadressen::serie(schluessel_, modell_.artworkBase.get()));
}

QString Seriensteuerung::breitbild() const {
  const auto plakat = client::Bildadressen::serie(schluessel_, modell_.artworkBase.get());
  return plakat ? q(*plakat + "/backdrop") : QString();
}

std::vector<model::MediaID> Seriensteuerung::ids() const {
  std::vector<model::MediaID> aus;
  aus.reserve(folgen_.size());
  for (const auto& f : folgen_) aus.push_back(f.id);
  return aus;
}

bool Seriensteuerung::zuoberst() const {
  return !pfad_ || pfad_->ziele().empty() || endetMit(pfad_, schluessel_);
}

void Seriensteuerung::setzeFehler(std::optional<std::string> text) {
  if (text == fehlermeldung_) return;
  fehlermeldung_ = std::move(text);
  emit fehlermeldungChanged();
}

void Seriensteuerung::lade() {
  // Only the newest load applies: the page may come on screen again before an answer.
  const int nummer = ++ladung_;
  [](Seriensteuerung* self, std::shared_ptr<bool> lebt, int nummer,
     std::vector<model::MediaItem> folgen) -> plattform::Aufgabe<void> {
    auto angaben = co_await self->modell_.seriesDetails(std::move(folgen));
    if (!*lebt || nummer != self->ladung_) co_return;
    self->angaben_ = std::move(angaben);
    emit self->geaendert();
  }(this, lebt_, nummer, folgen_);
}

void Seriensteuerung::markiere(bool gesehen) {
  [](client::AppModel& modell, bool gesehen, std::vector<model::MediaID> ids) -> plattform::Aufgabe<void> {
    co_await modell.setWatched(gesehen, std::move(ids));
    co_await modell.refreshContinueWatching();
  }(modell_, gesehen, ids());
}

void Seriensteuerung::entferne() {
  [](client::AppModel& modell, std::vector<model::MediaID> ids, QPointer<Seriensteuerung> self,
     QPointer<ui::Pfad> pfad, std::string schluessel) -> plattform::Aufgabe<void> {
    const bool ok = co_await modell.hide(std::move(ids));
    if (ok) {
      // The user may have gone elsewhere meanwhile: then the path is theirs.
      if (endetMit(pfad, schluessel)) pfad->nimmWeg(1);
    } else if (self && self->zuoberst()) {
      self->setzeFehler(texte().text("Konnte nicht entfernt werden."));
    }
  }(modell_, ids(), this, pfad_, schluessel_);
}

void Seriensteuerung::loesche() {
  [](client::AppModel& modell, std::vector<model::MediaID> ids, QPointer<Seriensteuerung> self,
     QPointer<ui::Pfad> pfad, std::string schluessel) -> plattform::Aufgabe<void> {
    const auto fehlgeschlagen = co_await modell.deleteItems(std::move(ids));
    if (fehlgeschlagen && *fehlgeschlagen == 0) {
      if (endetMit(pfad, schluessel)) pfad->nimmWeg(1);
    } else if (self && self->zuoberst()) {
      self->setzeFehler(texte().text(fehlgeschlagen ? "Nicht alle Dateien ließen sich löschen."
                                                    : "Konnte nicht gelöscht werden."));
    }
  }(modell_, ids(), this, pfad_, schluessel_);
}

void Seriensteuerung::schliesseFehler() {
  setzeFehler(std::nullopt);
}

}  // namespace mavo::app
