// The texture node owns its texture; a new picture replaces the texture in the node that holds it, so the
// scene graph frees the old one on its own thread.
#include "MavoUI/Texturbild.hpp"

#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <cmath>
#include <memory>

namespace mavo::ui {

namespace {

class Knoten : public QSGSimpleTextureNode {
 public:
  void setzeTextur(QSGTexture* neu) {
    setTexture(neu);
    textur_.reset(neu);
  }

 private:
  std::unique_ptr<QSGTexture> textur_;
};

}  // namespace

Texturbild::Texturbild(QQuickItem* eltern) : QQuickItem(eltern) {
  setFlag(ItemHasContents, true);
}

QImage Texturbild::aktuellesBild() {
  const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const QSize pixel(static_cast<int>(std::ceil(width() * dpr)), static_cast<int>(std::ceil(height() * dpr)));
  return pixel.isEmpty() ? QImage() : mache(pixel, dpr);
}

void Texturbild::erneuere() {
  veraltet_ = true;
  update();
}

void Texturbild::geometryChange(const QRectF& neu, const QRectF& alt) {
  QQuickItem::geometryChange(neu, alt);
  if (neu.size() != alt.size()) erneuere();
}

void Texturbild::itemChange(ItemChange art, const ItemChangeData& wert) {
  // A new window makes a new node anyway; a new pixel ratio needs a new picture.
  if (art == ItemDevicePixelRatioHasChanged) erneuere();
  if (art == ItemVisibleHasChanged && wert.boolValue && veraltet_) update();
  QQuickItem::itemChange(art, wert);
}

QSGNode* Texturbild::updatePaintNode(QSGNode* alt, UpdatePaintNodeData*) {
  auto* knoten = static_cast<Knoten*>(alt);
  // A hidden item makes no picture (the scene graph still asks it); it does when it shows.
  if (!isVisible()) return knoten;
  if (!veraltet_ && knoten) {
    knoten->setRect(boundingRect());
    return knoten;
  }
  veraltet_ = false;
  const QImage bild = aktuellesBild();
  if (bild.isNull()) {
    delete knoten;
    return nullptr;
  }
  QSGTexture* textur = window()->createTextureFromImage(bild, QQuickWindow::TextureCanUseAtlas);
  if (!textur) {
    delete knoten;
    return nullptr;
  }
  if (!knoten) {
    knoten = new Knoten;
    knoten->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
  }
  knoten->setzeTextur(textur);
  knoten->setRect(boundingRect());
  return knoten;
}

}  // namespace mavo::ui
