// `FlussZeile`: places its children left to right in lines and starts a new line when the next child would
// cross the right edge, like words in a paragraph; every child keeps its own implicit size. The measuring
// and placing is a plain function (`fliesse`), the item only applies it.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QQuickItem>
#include <optional>
#include <vector>

namespace mavo::ui {

struct Flussgroesse {
  double breite = 0;
  double hoehe = 0;
  bool operator==(const Flussgroesse&) const = default;
};

struct Flussort {
  double x = 0;
  double y = 0;
  bool operator==(const Flussort&) const = default;
};

struct Flusslage {
  // Top-leading corner of each child, relative to the layout's origin, in order.
  std::vector<Flussort> orte;
  // The size the layout needs: the whole proposed width, or with none the width of its single line.
  Flussgroesse groesse;
};

// Measures and places children of these sizes; `breite` none means no width is proposed.
Flusslage fliesse(const std::vector<Flussgroesse>& kinder, std::optional<double> breite, double spalt,
                  double zeilenabstand);

class FlussZeile : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double spalt READ spalt WRITE setzeSpalt NOTIFY spaltChanged)
  Q_PROPERTY(double zeilenabstand READ zeilenabstand WRITE setzeZeilenabstand NOTIFY zeilenabstandChanged)

 public:
  explicit FlussZeile(QQuickItem* eltern = nullptr);

  double spalt() const { return spalt_; }
  void setzeSpalt(double wert);
  double zeilenabstand() const { return zeilenabstand_; }
  void setzeZeilenabstand(double wert);

 signals:
  void spaltChanged();
  void zeilenabstandChanged();

 protected:
  void itemChange(ItemChange aenderung, const ItemChangeData& daten) override;
  void geometryChange(const QRectF& neu, const QRectF& alt) override;
  void updatePolish() override;

 private:
  void beobachte(QQuickItem* kind);

  double spalt_ = 8;
  double zeilenabstand_ = 6;
};

}  // namespace mavo::ui
