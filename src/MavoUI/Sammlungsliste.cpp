// The tiles of a collection page: loaded once through the client model, sorted once per change.
#include "MavoUI/Sammlungsliste.hpp"

#include <QPointer>
#include <QVariantMap>

#include "MavoClient/AppModel.hpp"
#include "MavoModel/Json.hpp"
#include "MavoPlattform/Aufgabe.hpp"
#include "MavoUI/AppModellAdapter.hpp"

namespace mavo::ui {

namespace {

client::AppModel* prozessmodell() {
  auto* adapter = AppModellAdapter::instanz();
  return adapter ? &adapter->modell() : nullptr;
}

// Asks the model for the collection's entries (after loading the library again when `erstNeu`) and hands
// them to the list if it is still there. No failure reaches the page: it sees an empty list.
plattform::Aufgabe<void> ladeIn(QPointer<Sammlungsliste> liste, client::AppModel* modell, client::Ziel ziel,
                                bool erstNeu) {
  std::vector<client::ShelfEntry> eintraege;
  if (modell) {
    try {
      if (erstNeu) {
        co_await modell->reload();
        // The reload belongs to the correction; the list only to a page still open.
        if (!liste) co_return;
      }
      if (const auto* genre = ziel.genre())
        eintraege = co_await modell->entries(*genre);
      else if (const auto* epoche = ziel.epoche()) {
        // The rows over all titles are built on a worker, not on this thread.
        while (!modell->sucheBereit()) {
          co_await modell->bereiteSucheVor();
          if (!liste) co_return;
        }
        eintraege = modell->entries(*epoche);
      }
      else if (const auto* kasten = ziel.sammlung())
        eintraege = co_await modell->entries(*kasten);
    } catch (...) {
      eintraege.clear();
    }
  }
  if (liste) liste->uebernimm(std::move(eintraege));
}

}  // namespace

Sammlungsliste::Sammlungsliste(QObject* eltern) : Sammlungsliste(prozessmodell(), eltern) {}

Sammlungsliste::Sammlungsliste(client::AppModel* modell, QObject* eltern)
    : QObject(eltern), modell_(modell), kacheln_(new Kachelliste(this)) {}

void Sammlungsliste::setzeZiel(const ZielWert& ziel) {
  if (ziel_ == ziel) return;
  ziel_ = ziel;
  emit zielChanged();
}

QString Sammlungsliste::merkmal() const {
  return QString::fromLatin1(model::rawValue(merkmal_));
}

void Sammlungsliste::setzeMerkmal(const QString& merkmal) {
  if (auto neu = model::ausRawValue<client::SortCriterion>(merkmal.toStdString())) setzeMerkmal(*neu);
}

void Sammlungsliste::setzeMerkmal(client::SortCriterion merkmal) {
  if (merkmal == merkmal_) return;
  merkmal_ = merkmal;
  const bool richtung = client::startsAscending(merkmal);
  const bool gedreht = richtung != aufsteigend_;
  aufsteigend_ = richtung;
  sortiere();
  emit merkmalChanged();
  if (gedreht) emit aufsteigendChanged();
}

void Sammlungsliste::setzeAufsteigend(bool aufsteigend) {
  if (aufsteigend == aufsteigend_) return;
  aufsteigend_ = aufsteigend;
  sortiere();
  emit aufsteigendChanged();
}

QVariantList Sammlungsliste::merkmale() {
  QVariantList aus;
  for (const auto& [merkmal, wert] : model::Faelle<client::SortCriterion>::faelle)
    aus.push_back(QVariantMap{{"wert", QString::fromLatin1(wert.data(), static_cast<qsizetype>(wert.size()))},
                              {"label", QString::fromStdString(client::label(merkmal))}});
  return aus;
}

void Sammlungsliste::laden() {
  if (!leer() || unterwegs_) return;
  const auto& ziel = ziel_.ziel();
  if (!ziel) return;
  unterwegs_ = true;
  ++ladevorgaenge_;
  emit ladevorgaengeChanged();
  ladeIn(this, modell_, *ziel, false);
}

void Sammlungsliste::nachBerichtigung() {
  const auto& ziel = ziel_.ziel();
  if (!ziel) return;
  ++ladevorgaenge_;
  emit ladevorgaengeChanged();
  ladeIn(this, modell_, *ziel, true);
}

void Sammlungsliste::uebernimm(std::vector<client::ShelfEntry> eintraege) {
  const bool warLeer = leer();
  unterwegs_ = false;
  // Folded in by id, so after a reload the tiles that stay keep their delegates.
  kacheln_->setzeEintraege(client::ShelfSorting::sorted(std::move(eintraege), merkmal_, aufsteigend_));
  ++sortierungen_;
  emit sortiert();
  if (warLeer != leer()) emit leerChanged();
  if (laeuft_) {
    laeuft_ = false;
    emit laeuftChanged();
  }
}

void Sammlungsliste::sortiere() {
  kacheln_->ordneNeu([this](std::vector<client::ShelfEntry> eintraege) {
    return client::ShelfSorting::sorted(std::move(eintraege), merkmal_, aufsteigend_);
  });
  ++sortierungen_;
  emit sortiert();
}

}  // namespace mavo::ui
