// Contrast of texts on the drawn window.
#include "Kontrast.hpp"

#include <QHash>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <cmath>

namespace mavo::test {

namespace {

// Undoes the sRGB curve for one channel between 0 and 1: dark values lie on a straight piece, the
// others on a power curve. A channel of 0.5 gives ((0.5 + 0.055) / 1.055)^2.4, about 0.214.
double kanal(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The three weights add up to 1, so white gives 1 and black 0. Alpha is not looked at: a
// translucent colour has to be laid over its ground first.
double leuchtdichte(const QColor& f) {
  return 0.2126 * kanal(f.redF()) + 0.7152 * kanal(f.greenF()) + 0.0722 * kanal(f.blueF());
}

// inherits() compares class names along the meta-object chain, so derived controls count too and
// no private Qt header is needed.
bool istText(const QQuickItem* item) {
  return item->inherits("QQuickText") || item->inherits("QQuickTextEdit") ||
         item->inherits("QQuickTextInput");
}

// The most frequent colour of the picture in a ring of a few pixels around the box and in the box's
// own edge rows: the ground the text stands on, also where large glyphs fill most of a tight box.
QColor grund(const QImage& bild, const QRect& kasten) {
  QHash<QRgb, int> zahl;
  // With a box of 10 by 10 pixels the outer rectangle is 16 by 16 and the skipped core 6 by 6, so
  // 220 pixels are counted if the picture reaches that far.
  const QRect innen = kasten.adjusted(2, 2, -2, -2);
  const QRect r = kasten.adjusted(-3, -3, 3, 3).intersected(bild.rect());
  // The alpha byte is forced to opaque so that equal colours share one key. A box wholly outside
  // the picture counts nothing and yields the black set below.
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (!innen.contains(x, y)) ++zahl[bild.pixel(x, y) | 0xff000000u];
  QRgb haeufigste = 0xff000000u;
  // Starting below zero lets the first entry win. Between equal counts the hash's order decides,
  // which is not fixed.
  int meiste = -1;
  for (auto it = zahl.cbegin(); it != zahl.cend(); ++it)
    if (it.value() > meiste) {
      meiste = it.value();
      haeufigste = it.key();
    }
  return QColor::fromRgb(haeufigste);
}

// A symbol of the set, or the icon of a control (a button's, a menu entry's).
bool istSymbol(const QQuickItem* item) {
  return item->inherits("mavo::ui::Symbol") || item->inherits("QQuickIconImage");
}

enum class Art { text, symbol, marke };

// Unlike grund() this counts the whole box, glyphs included, so the result is the face only while
// the face covers more pixels than any other single colour.
QColor haeufigste(const QImage& bild, const QRect& kasten) {
  QHash<QRgb, int> zahl;
  const QRect r = kasten.intersected(bild.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++zahl[bild.pixel(x, y) | 0xff000000u];
  QRgb aus = 0xff000000u;
  int meiste = -1;
  for (auto it = zahl.cbegin(); it != zahl.cend(); ++it)
    if (it.value() > meiste) {
      meiste = it.value();
      aus = it.key();
    }
  return QColor::fromRgb(aus);
}

// The pixel inside the box that stands out most from the ground.
QColor tinte(const QImage& bild, const QRect& kasten, const QColor& unten) {
  // Starts from the ground itself with ratio 1, the ratio of equal colours. If nothing in the box
  // differs from the ground, the caller gets the ground back and measures 1:1.
  QColor aus = unten;
  double besterKontrast = 1;
  const QRect r = kasten.intersected(bild.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor p = QColor::fromRgb(bild.pixel(x, y) | 0xff000000u);
      if (const double k = kontrastverhaeltnis(p, unten); k > besterKontrast) {
        besterKontrast = k;
        aus = p;
      }
    }
  return aus;
}

// Scene units become device pixels, rounded outwards so that partly covered pixels belong to the
// box. At a ratio of 1.5, x 10.3 with width 9.8 spans 15.45 to 30.15, hence pixels 15 to 30.
QRect inPixeln(const QRectF& box, qreal dpr) {
  return QRectF(box.x() * dpr, box.y() * dpr, box.width() * dpr, box.height() * dpr).toAlignedRect();
}

// One walk over an item tree against one picture. The picture is held by reference and has to
// outlive the walk; findings gather in `maengel` in tree order, parents before children.
struct Lauf {
  const QImage& bild;
  qreal dpr;
  double mindestens;
  Art art;
  QStringList namen;
  QStringList maengel;

  void gehe(QQuickItem* item, qreal deckkraft, QRectF sichtbar) {
    // Returning here drops the whole subtree, as children of a hidden or fully transparent item
    // are not drawn either.
    if (!item->isVisible() || item->opacity() <= 0) return;
    // Opacity and visible area are passed by value, so each branch narrows its own copy and
    // siblings do not affect each other. A parent at 0.5 with a child at 0.5 gives 0.25.
    deckkraft *= item->opacity();
    const QRectF kasten = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (item->clip()) sichtbar = sichtbar.intersected(kasten);
    const bool gemeint = art == Art::marke    ? namen.contains(item->objectName())
                         : art == Art::symbol ? istSymbol(item)
                                              : istText(item);
    // An item that is not meant, or is disabled, is only left unchecked itself; the walk still
    // goes on to its children.
    if (gemeint && item->isEnabled()) pruefe(item, deckkraft, kasten.intersected(sichtbar));
    for (QQuickItem* kind : item->childItems()) gehe(kind, deckkraft, sichtbar);
  }

  void pruefe(QQuickItem* item, qreal deckkraft, const QRectF& box) {
    const bool icon = item->inherits("QQuickIconImage");
    // The text both labels the finding and decides whether there is something to check: an empty
    // one ends the check below.
    const QString text = art == Art::marke    ? item->objectName()
                         : icon               ? item->property("source").toUrl().fileName()
                         : art == Art::symbol ? item->property("name").toString()
                                              : item->property("text").toString();
    if (text.trimmed().isEmpty() || box.width() < 2 || box.height() < 2) return;
    QColor farbe = item->property(art == Art::symbol && !icon ? "primaer" : "color").value<QColor>();
    if (art == Art::marke && !farbe.isValid()) farbe = item->property("primaer").value<QColor>();
    const QRect pixel = inPixeln(box, dpr);
    const QColor unten = grund(bild, pixel);
    // Plain alpha blending over the ground. Black with alpha 0.8 at an opacity of 0.5 gives a =
    // 0.4, so on white each channel becomes 0.6.
    const double a = farbe.alphaF() * deckkraft;
    QColor oben = QColor::fromRgbF(static_cast<float>(farbe.redF() * a + unten.redF() * (1 - a)),
                                   static_cast<float>(farbe.greenF() * a + unten.greenF() * (1 - a)),
                                   static_cast<float>(farbe.blueF() * a + unten.blueF() * (1 - a)));
    // An icon left in its own colours: the drawn pixel that stands out most.
    if (icon && farbe.alpha() == 0) oben = tinte(bild, pixel, unten);
    const double v = kontrastverhaeltnis(oben, unten);
    if (v >= mindestens) return;
    QString name = item->objectName();
    if (name.isEmpty()) name = QString::fromLatin1(item->metaObject()->className());
    // All five strings go into one arg() call, so a "%1" inside an item's text is not taken for a
    // placeholder.
    maengel << QStringLiteral("%1 „%2“: %3:1 (%4 auf %5)")
                   .arg(name, text.left(40), QString::number(v, 'f', 2), oben.name(), unten.name());
  }
};

}  // namespace

double kontrastverhaeltnis(const QColor& a, const QColor& b) {
  const double la = leuchtdichte(a), lb = leuchtdichte(b);
  // The 0.05 keeps the divisor above zero; white on black gives 1.05 / 0.05 = 21. Taking the
  // larger luminance on top makes the order of the arguments irrelevant.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

QStringList maengel(QQuickItem* wurzel, double mindestens, Art art, const QStringList& namen = {}) {
  // A missing item or window is reported as a finding, so a test that expects an empty list cannot
  // pass without having measured anything.
  if (!wurzel || !wurzel->window()) return {QStringLiteral("kein Fenster")};
  const QImage bild = wurzel->window()->grabWindow();
  Lauf lauf{bild, bild.devicePixelRatio(), mindestens, art, namen, {}};
  // The opacity of the root's ancestors counts as well.
  qreal deckkraft = 1;
  // opacity() is an item's own value only. The root's own factor is left out here because gehe()
  // multiplies it in.
  for (QQuickItem* p = wurzel->parentItem(); p; p = p->parentItem()) deckkraft *= p->opacity();
  lauf.gehe(wurzel, deckkraft, QRectF(QPointF(0, 0), wurzel->window()->size()));
  return lauf.maengel;
}

}  // namespace

QStringList kontrastmaengel(QQuickItem* wurzel, double mindestens) {
  return maengel(wurzel, mindestens, Art::text);
}

QStringList zeichenmaengel(QQuickItem* wurzel, double mindestens) {
  return maengel(wurzel, mindestens, Art::symbol);
}

QStringList markenmaengel(QQuickItem* wurzel, const QStringList& namen, double mindestens) {
  return maengel(wurzel, mindestens, Art::marke, namen);
}

QColor flaechenfarbe(QQuickItem* item) {
  // Without a window there is nothing drawn, and the caller gets an invalid colour.
  if (!item || !item->window()) return {};
  const QImage bild = item->window()->grabWindow();
  return haeufigste(bild, inPixeln(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())),
                                   bild.devicePixelRatio()));
}

}  // namespace mavo::test
