// `Texturbild`: the base of items that show one picture they make themselves (symbols, picture grounds).
// The picture is made once per change of what it shows or of the item's pixel size, and handed to the
// scene graph as a texture that small pictures share in the window's atlas: moving the item costs
// nothing, and many such items draw in few batches.
#pragma once

#include <QImage>
#include <QQuickItem>
#include <QSize>

namespace mavo::ui {

class Texturbild : public QQuickItem {
  Q_OBJECT

 public:
  explicit Texturbild(QQuickItem* eltern = nullptr);

 protected:
  // The picture for `pixel` device pixels at `dpr`; null when nothing is to be drawn.
  virtual QImage mache(QSize pixel, qreal dpr) = 0;
  // What the picture shows changed: it is made anew before the next frame.
  void erneuere();

  QSGNode* updatePaintNode(QSGNode* alt, UpdatePaintNodeData* daten) override;
  void geometryChange(const QRectF& neu, const QRectF& alt) override;
  void itemChange(ItemChange art, const ItemChangeData& wert) override;

 private:
  // The picture as it is to be drawn now: in device pixels at the window's pixel ratio.
  QImage aktuellesBild();

  bool veraltet_ = true;
};

}  // namespace mavo::ui
