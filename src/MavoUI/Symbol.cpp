// Symbols: each file is parsed once per layer (the other layer hidden) and kept for the process; each layer
// is rendered into a mask and painted in its colour. Finished pictures are kept by name, colours and size,
// so the hundred tiles of a library render their placeholder once.
#include "MavoUI/Symbol.hpp"

#include <QCache>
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
  std::unique_ptr<QSvgRenderer> sekundaer;   // null when the file has no such group
  std::unique_ptr<QSvgRenderer> aussparung;  // cut out of the drawn shapes; null when none
  QRectF ansicht;
};

namespace {

const char* const gruppen[] = {"primaer", "sekundaer", "aussparung"};

// The file with every group but one hidden; null when the file lacks that group.
std::unique_ptr<QSvgRenderer> nurGruppe(const QByteArray& svg, const char* gruppe) {
  const auto id = [](const char* g) { return QByteArray("id=\"") + g + "\""; };
  if (!svg.contains(id(gruppe))) return nullptr;
  QByteArray kopie = svg;
  for (const char* andere : gruppen)
    if (qstrcmp(andere, gruppe) != 0) kopie.replace(id(andere), id(andere) + " display=\"none\"");
  return std::make_unique<QSvgRenderer>(kopie);
}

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
  bild->primaer = nurGruppe(svg, "primaer");
  bild->sekundaer = nurGruppe(svg, "sekundaer");
  bild->aussparung = nurGruppe(svg, "aussparung");
  if (!bild->primaer) return nullptr;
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

// One group as a mask in `farbe`, laid onto the picture with `modus`.
void lege(QImage& bild, QSvgRenderer& gruppe, const QRectF& ziel, const QColor& farbe,
          QPainter::CompositionMode modus) {
  QImage maske(bild.size(), QImage::Format_ARGB32_Premultiplied);
  maske.setDevicePixelRatio(bild.devicePixelRatio());
  maske.fill(Qt::transparent);
  {
    QPainter p(&maske);
    p.setRenderHint(QPainter::Antialiasing);
    gruppe.render(&p, ziel);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(bild.size()) / bild.devicePixelRatio()), farbe);
  }
  QPainter p(&bild);
  p.setCompositionMode(modus);
  p.drawImage(QPointF(0, 0), maske);
}

}  // namespace

Symbol::Symbol(QQuickItem* eltern) : Texturbild(eltern) {
  setImplicitSize(16, 16);
  bild_ = lade(QString());
}

Symbol::~Symbol() = default;

void Symbol::setzeName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  bild_ = lade(name_);
  emit nameChanged();
  erneuere();
}

QString Symbol::gezeigt() const {
  return Symbole::vorhanden(name_, QString::fromLatin1(Symbole::ersatz));
}

void Symbol::setzePrimaer(const QColor& farbe) {
  if (farbe == primaer_) return;
  primaer_ = farbe;
  emit primaerChanged();
  erneuere();
}

void Symbol::setzeSekundaer(const QColor& farbe) {
  if (farbe == sekundaer_) return;
  sekundaer_ = farbe;
  emit sekundaerChanged();
  erneuere();
}

QImage Symbol::mache(QSize pixel, qreal dpr) {
  if (!bild_ || !primaer_.isValid() || pixel.isEmpty()) return {};
  static std::mutex sperre;
  // At most a few megabytes of finished pictures.
  static QCache<QString, QImage> fertige(4 << 20);
  const QString schluessel = QStringLiteral("%1|%2|%3|%4x%5@%6")
                                 .arg(gezeigt(), primaer_.name(QColor::HexArgb),
                                      sekundaer_.isValid() ? sekundaer_.name(QColor::HexArgb) : QString())
                                 .arg(pixel.width())
                                 .arg(pixel.height())
                                 .arg(dpr);
  {
    std::lock_guard lock(sperre);
    if (const QImage* fertig = fertige.object(schluessel)) return *fertig;
  }
  const QRectF ziel = eingepasst(bild_->ansicht, QRectF(QPointF(0, 0), QSizeF(pixel) / dpr));
  QImage bild(pixel, QImage::Format_ARGB32_Premultiplied);
  bild.setDevicePixelRatio(dpr);
  bild.fill(Qt::transparent);
  {
    std::lock_guard lock(bild_->sperre);
    // Two colours: the second layer first with its cut-outs, the first layer over it. One colour: every
    // layer, then the cut-outs.
    const bool zweifarbig = bild_->sekundaer && sekundaer_.isValid();
    if (bild_->sekundaer)
      lege(bild, *bild_->sekundaer, ziel, zweifarbig ? sekundaer_ : primaer_,
           QPainter::CompositionMode_SourceOver);
    if (zweifarbig && bild_->aussparung)
      lege(bild, *bild_->aussparung, ziel, Qt::black, QPainter::CompositionMode_DestinationOut);
    lege(bild, *bild_->primaer, ziel, primaer_, QPainter::CompositionMode_SourceOver);
    if (!zweifarbig && bild_->aussparung)
      lege(bild, *bild_->aussparung, ziel, Qt::black, QPainter::CompositionMode_DestinationOut);
  }
  std::lock_guard lock(sperre);
  fertige.insert(schluessel, new QImage(bild), static_cast<qsizetype>(bild.sizeInBytes()));
  return bild;
}

}  // namespace mavo::ui
