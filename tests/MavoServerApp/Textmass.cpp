// Text sizes and cut texts, read from the laid-out items.
#include "Textmass.hpp"

#include <QFont>
#include <QFontInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <algorithm>

namespace mavo::test {

namespace {

// Walks the item tree below a root and gathers one message per fault, with an empty list meaning
// none was found. For texts, `gehe` carries the visible rectangle and the clipping state down by
// value, so what one branch narrows never reaches its siblings, and `pruefe` measures each text
// against them. Symbols have a simpler walk of their own that looks only at size. Types and values
// are read by class and property name, and geometry is taken as it stands, so the layout must be
// settled before the call.
bool istText(const QQuickItem* item) {
  return item->inherits("QQuickText") || item->inherits("QQuickTextEdit") ||
         item->inherits("QQuickTextInput");
}

struct Lauf {
  double mindestgroesse;
  // Held by reference: the caller's list must outlive the run, which it does within `textmaengel`.
  const QStringList& gekuerzt;
  QSizeF fenster;
  QStringList maengel;

  // Whether a clipping ancestor scrolls across or down: only then may a text lie partly beyond the clip.
  struct Rollen {
    bool quer = false;
    bool hinab = false;
  };

  // `beschnitten`: an ancestor clips, so what lies beyond it scrolls rather than sticks out.
  void gehe(QQuickItem* item, bool beschnitten, QRectF sichtbar, Rollen rollen) {
    // An item that is hidden or fully transparent takes its whole subtree out of the walk.
    if (!item->isVisible() || item->opacity() <= 0) return;
    const QRectF kasten = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (item->clip()) {
      // Narrowed before the item itself is checked, so a clipping item counts against its own box
      // too. In a 400 wide window, a clip from 50 to 250 leaves just that strip for everything
      // below it.
      sichtbar = sichtbar.intersected(kasten);
      beschnitten = true;
      if (item->inherits("QQuickFlickable")) {
        // Content must exceed the box by more than a pixel to count as scrolling: 300 in 299 does
        // not. A direction once set stays set for all descendants.
        rollen.quer = rollen.quer || item->property("contentWidth").toDouble() > item->width() + 1;
        rollen.hinab = rollen.hinab || item->property("contentHeight").toDouble() > item->height() + 1;
      }
    }
    if (istText(item) && !item->inherits("QQuickPlaceholderText"))
      pruefe(item, kasten, beschnitten, sichtbar, rollen);
    for (QQuickItem* kind : item->childItems()) gehe(kind, beschnitten, sichtbar, rollen);
  }

  void melde(QQuickItem* item, const QString& text, const QString& was) {
    QString name = item->objectName();
    if (name.isEmpty()) name = QString::fromLatin1(item->metaObject()->className());
    // The three-argument `arg` replaces all markers in one pass, so a "%1" inside a shown text is
    // not taken for a marker.
    maengel << QStringLiteral("%1 „%2“: %3").arg(name, text.left(40), was);
  }

  void pruefe(QQuickItem* item, const QRectF& kasten, bool beschnitten, const QRectF& sichtbar,
              Rollen rollen) {
    const QString text = item->property("text").toString();
    if (text.trimmed().isEmpty()) return;
    const QRectF gezeigt = kasten.intersected(sichtbar);
    // Less than a pixel left in view counts as scrolled away: a row starting exactly where its
    // list ends is not judged.
    if (gezeigt.width() < 1 || gezeigt.height() < 1) return;

    const QFont schrift = item->property("font").value<QFont>();
    // A font set in points has a `pixelSize` of -1; `QFontInfo` then gives the size it resolves
    // to.
    const int pixel = schrift.pixelSize() > 0 ? schrift.pixelSize() : QFontInfo(schrift).pixelSize();
    if (pixel < mindestgroesse)
      melde(item, text, QStringLiteral("%1 px statt mindestens %2").arg(pixel).arg(mindestgroesse));

    const bool istEingabe = item->inherits("QQuickTextInput");
    const double breite = item->property("contentWidth").toDouble();
    const double hoehe = item->property("contentHeight").toDouble();
    if (!gekuerzt.contains(item->objectName()) && item->property("truncated").toBool())
      melde(item, text, QStringLiteral("gekürzt"));
    if (hoehe > item->height() + 1)
      melde(item, text, QStringLiteral("%1 hoch im Kasten von %2").arg(hoehe).arg(item->height()));
    const bool umbricht = item->property("wrapMode").toInt() != 0;
    const bool auslassung = item->property("elide").toInt() != 0;
    if (!istEingabe && !umbricht && !auslassung && breite > item->width() + 1)
      melde(item, text, QStringLiteral("%1 breit im Kasten von %2").arg(breite).arg(item->width()));
    // Text wholly outside has already returned above, so this concerns text partly in view. In an
    // 800 wide window a right edge at 801 still passes, one at 900 is reported.
    if (!beschnitten && (kasten.right() > fenster.width() + 1 || kasten.left() < -1 ||
                         kasten.bottom() > fenster.height() + 1))
      melde(item, text, QStringLiteral("ragt aus dem Fenster"));
    // Cut by a clip that does not scroll that way: a text wider than a row of a list that only scrolls down.
    if (beschnitten && !gekuerzt.contains(item->objectName()) &&
        ((!rollen.quer && (kasten.left() < sichtbar.left() - 1 || kasten.right() > sichtbar.right() + 1)) ||
         (!rollen.hinab && (kasten.top() < sichtbar.top() - 1 || kasten.bottom() > sichtbar.bottom() + 1))))
      melde(item, text, QStringLiteral("vom Rand abgeschnitten"));
  }
};

}  // namespace

namespace {

void sammleSymbole(QQuickItem* item, double mindestens, QStringList& maengel) {
  if (!item->isVisible() || item->opacity() <= 0) return;
  if (item->inherits("mavo::ui::Symbol") || item->inherits("QQuickIconImage")) {
    const QString name = item->inherits("QQuickIconImage") ? item->property("source").toUrl().fileName()
                                                           : item->property("name").toString();
    const double kante = std::min(item->width(), item->height());
    // The shorter side decides, so a 24 by 10 symbol counts as 10; one without a name or source is
    // passed over.
    if (!name.isEmpty() && kante < mindestens)
      maengel << QStringLiteral("%1 „%2“: %3 px statt mindestens %4")
                     .arg(item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                       : item->objectName(),
                          name)
                     .arg(kante)
                     .arg(mindestens);
  }
  for (QQuickItem* kind : item->childItems()) sammleSymbole(kind, mindestens, maengel);
}

}  // namespace

QStringList symbolmaengel(QQuickItem* wurzel, double massstab) {
  // A missing root yields a message rather than an empty list, so a test expecting no faults
  // cannot pass by measuring nothing.
  if (!wurzel) return {QStringLiteral("kein Element")};
  QStringList maengel;
  sammleSymbole(wurzel, 12 * massstab - 0.5, maengel);
  return maengel;
}

QStringList textmaengel(QQuickItem* wurzel, double massstab, const QStringList& gekuerzt) {
  if (!wurzel || !wurzel->window()) return {QStringLiteral("kein Fenster")};
  const QSizeF fenster = wurzel->window()->size();
  // The half pixel allows for rounding: at factor 1.25 the limit is 12.5 - 0.5 = 12, so 12 pixels
  // pass and 11 are reported.
  Lauf lauf{10 * massstab - 0.5, gekuerzt, fenster, {}};
  lauf.gehe(wurzel, false, QRectF(QPointF(0, 0), fenster), {});
  return lauf.maengel;
}

}  // namespace mavo::test
