// Inheritance of the text scale along the item tree: each attached object listens to its parent item's.
#include "MavoUI/Massstab.hpp"

#include <QtQml/qqml.h>

#include <QQuickItem>

namespace mavo::ui {

Massstab::Massstab(QObject* traeger) : QObject(traeger) {
  if (auto* item = qobject_cast<QQuickItem*>(traeger)) {
    connect(item, &QQuickItem::parentChanged, this, &Massstab::verbindeEltern);
    verbindeEltern();
  }
}

Massstab* Massstab::qmlAttachedProperties(QObject* traeger) {
  return new Massstab(traeger);
}

void Massstab::setzeWert(double wert) {
  const double vorher = this->wert();
  gesetzt_ = true;
  eigen_ = wert;
  // Equal as floating-point numbers means unchanged (so a NaN always counts as a change).
  if (!(vorher == wert)) emit wertChanged();
}

void Massstab::setzeZurueck() {
  const double vorher = wert();
  gesetzt_ = false;
  if (!(vorher == wert())) emit wertChanged();
}

void Massstab::verbindeEltern() {
  disconnect(elternVerbindung_);
  eltern_.clear();
  auto* item = qobject_cast<QQuickItem*>(parent());
  if (auto* elternItem = item ? item->parentItem() : nullptr) {
    eltern_ = qobject_cast<Massstab*>(qmlAttachedPropertiesObject<Massstab>(elternItem, true));
    if (eltern_) elternVerbindung_ = connect(eltern_, &Massstab::wertChanged, this, &Massstab::uebernimm);
  }
  uebernimm();
}

void Massstab::uebernimm() {
  const double neu = eltern_ ? eltern_->wert() : 1.0;
  if (neu == geerbt_) return;
  geerbt_ = neu;
  if (!gesetzt_) emit wertChanged();
}

}  // namespace mavo::ui
