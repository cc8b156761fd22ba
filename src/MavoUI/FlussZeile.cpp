// The flow layout: the measuring and placing rule, and the item that applies it to its children.
#include "MavoUI/FlussZeile.hpp"

#include <algorithm>
#include <limits>

namespace mavo::ui {

Flusslage fliesse(const std::vector<Flussgroesse>& kinder, std::optional<double> breite, double spalt,
                  double zeilenabstand) {
  const double maxBreite = breite.value_or(std::numeric_limits<double>::infinity());
  Flusslage lage;
  double x = 0, y = 0, zeilenhoehe = 0;
  for (const auto& kind : kinder) {
    // A line breaks only when it holds a child already; a child ending exactly at the edge stays.
    if (x > 0 && x + kind.breite > maxBreite) {
      y += zeilenhoehe + zeilenabstand;
      zeilenhoehe = 0;
      x = 0;
    }
    lage.orte.push_back({x, y});
    x += kind.breite + spalt;
    zeilenhoehe = std::max(zeilenhoehe, kind.hoehe);
  }
  lage.groesse = {breite ? *breite : x, y + zeilenhoehe};
  return lage;
}

FlussZeile::FlussZeile(QQuickItem* eltern) : QQuickItem(eltern) {}

void FlussZeile::setzeSpalt(double wert) {
  if (spalt_ == wert) return;
  spalt_ = wert;
  emit spaltChanged();
  polish();
}

void FlussZeile::setzeZeilenabstand(double wert) {
  if (zeilenabstand_ == wert) return;
  zeilenabstand_ = wert;
  emit zeilenabstandChanged();
  polish();
}

void FlussZeile::beobachte(QQuickItem* kind) {
  connect(kind, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
  connect(kind, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
  connect(kind, &QQuickItem::visibleChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
}

void FlussZeile::itemChange(ItemChange aenderung, const ItemChangeData& daten) {
  if (aenderung == ItemChildAddedChange) beobachte(daten.item);
  if (aenderung == ItemChildAddedChange || aenderung == ItemChildRemovedChange) polish();
  QQuickItem::itemChange(aenderung, daten);
}

void FlussZeile::geometryChange(const QRectF& neu, const QRectF& alt) {
  QQuickItem::geometryChange(neu, alt);
  if (neu.width() != alt.width()) polish();
}

void FlussZeile::updatePolish() {
  std::vector<QQuickItem*> sichtbare;
  std::vector<Flussgroesse> groessen;
  for (auto* kind : childItems()) {
    if (!kind->isVisible()) continue;
    sichtbare.push_back(kind);
    groessen.push_back({kind->implicitWidth(), kind->implicitHeight()});
  }
  // The proposed width is the item's own once it has one; without, a single line.
  const std::optional<double> breite = width() > 0 ? std::optional<double>(width()) : std::nullopt;
  const auto lage = fliesse(groessen, breite, spalt_, zeilenabstand_);
  for (std::size_t i = 0; i < sichtbare.size(); ++i) {
    sichtbare[i]->setPosition({lage.orte[i].x, lage.orte[i].y});
    sichtbare[i]->setSize({groessen[i].breite, groessen[i].hoehe});
  }
  // The single-line width stands as the implicit width; the height follows the lines at the current width.
  setImplicitWidth(fliesse(groessen, std::nullopt, spalt_, zeilenabstand_).groesse.breite);
  setImplicitHeight(lage.groesse.hoehe);
}

}  // namespace mavo::ui
