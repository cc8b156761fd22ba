// Symbols: each file is parsed once per layer (the other layer hidden) and kept for the process; each layer
// is rendered into a mask and painted in its colour.
#include "MavoUI/Symbol.hpp"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <mutex>

#include "MavoUI/Symbole.hpp"

namespace mavo::ui {

struct Symbolbild {
  // Windows may render on threads of their own; a renderer draws for one of them at a time.
  mutable std::mutex sperre;
  std::unique_ptr<QSvgRenderer> primaer;
  std::unique_ptr<QSvgRenderer> sekundaer;  // null when the file has no second layer
  QRectF ansicht;
};

namespace {

std::shared_ptr<const Symbolbild> lade(const QString& name) {
  static std::mutex sperre;
  static QHash<QString, std::shared_ptr<const Symbolbild>> vorrat;
  QString gezeigt = Symbole::vorhanden(name, QString::fromLatin1(Symbole::ersatz));
  std::lock_guard lock(sperre);
  if (auto it = vorrat.constFind(gezeigt); it != vorrat.constEnd()) return *it;
  QFile datei(Symbole::pfad(gezeigt));
  if (!datei.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray svg = datei.readAll();
  auto bild = std::make_shared<Symbolbild>();
  auto ohne = [&svg](const char* gruppe) {
    QByteArray kopie = svg;
    const QByteArray id = QByteArray("id=\"") + gruppe + "\"";
    return kopie.replace(id, id + " display=\"none\"");
  };
  bild->primaer = std::make_unique<QSvgRenderer>(ohne("sekundaer"));
  if (svg.contains("id=\"sekundaer\"")) bild->sekundaer = std::make_unique<QSvgRenderer>(ohne("primaer"));
  bild->ansicht = bild->primaer->viewBoxF();
  vorrat.insert(gezeigt, bild);
  return bild;
}

// The view box fitted into the frame, centred, aspect kept.
QRectF eingepasst(const QRectF& ansicht, const QRectF& rahmen) {
  if (ansicht.isEmpty()) return rahmen;
  const double s = std::min(rahmen.width() / ansicht.width(), rahmen.height() / ansicht.height());
  const QSizeF g = ansicht.size() * s;
  return {rahmen.center() - QPointF(g.width() / 2, g.height() / 2), g};
}

void zeichneEbene(QPainter* maler, QSvgRenderer& ebene, const QRectF& ziel, const QColor& farbe) {
  if (!farbe.isValid() || farbe.alpha() == 0 || ziel.isEmpty()) return;
  const qreal dpr = maler->device()->devicePixelRatioF();
  const QRect pixel = ziel.toAlignedRect();
  QImage maske((pixel.size() * dpr), QImage::Format_ARGB32_Premultiplied);
  maske.setDevicePixelRatio(dpr);
  maske.fill(Qt::transparent);
  {
    QPainter p(&maske);
    p.setRenderHint(QPainter::Antialiasing);
    ebene.render(&p, ziel.translated(-pixel.topLeft()));
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(pixel.size())), farbe);
  }
  maler->drawImage(pixel.topLeft(), maske);
}

}  // namespace

Symbol::Symbol(QQuickItem* eltern) : QQuickPaintedItem(eltern) {
  setImplicitSize(16, 16);
  setAntialiasing(true);
  bild_ = lade(QString());
}

Symbol::~Symbol() = default;

void Symbol::setzeName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  bild_ = lade(name_);
  emit nameChanged();
  update();
}

QString Symbol::gezeigt() const {
  return Symbole::vorhanden(name_, QString::fromLatin1(Symbole::ersatz));
}

void Symbol::setzePrimaer(const QColor& farbe) {
  if (farbe == primaer_) return;
  primaer_ = farbe;
  emit primaerChanged();
  update();
}

void Symbol::setzeSekundaer(const QColor& farbe) {
  if (farbe == sekundaer_) return;
  sekundaer_ = farbe;
  emit sekundaerChanged();
  update();
}

void Symbol::paint(QPainter* maler) {
  if (!bild_) return;
  const QRectF ziel = eingepasst(bild_->ansicht, QRectF(0, 0, width(), height()));
  std::lock_guard lock(bild_->sperre);
  if (bild_->sekundaer) zeichneEbene(maler, *bild_->sekundaer, ziel, sekundaer_.isValid() ? sekundaer_ : primaer_);
  zeichneEbene(maler, *bild_->primaer, ziel, primaer_);
}

}  // namespace mavo::ui
