// The contrast of every visible text, symbol and state mark on its ground, measured on the drawn window: the
// ground is the most frequent colour around the item's box, the text its colour (a symbol its primary
// colour, a mark its fill) at its effective opacity laid over that ground.
#pragma once

#include <QColor>
#include <QStringList>

class QQuickItem;

namespace mavo::test {

// WCAG's contrast ratio of two opaque colours (1 to 21).
double kontrastverhaeltnis(const QColor& a, const QColor& b);

// One line per text below `wurzel` whose contrast is under `mindestens`: texts that are shown, enabled,
// not empty and not wholly clipped away, a field's placeholder among them.
QStringList kontrastmaengel(QQuickItem* wurzel, double mindestens);
// The same for the symbols of the set (mavo::ui::Symbol) and the icons of controls below `wurzel`.
QStringList zeichenmaengel(QQuickItem* wurzel, double mindestens);
// The same for the shown items below `wurzel` whose objectName is one of `namen` (state marks such as a
// dot), by their `color`, else their `primaer`.
QStringList markenmaengel(QQuickItem* wurzel, const QStringList& namen, double mindestens);

// The most frequent colour drawn inside the item's box: the face of a button or a row.
QColor flaechenfarbe(QQuickItem* item);

}  // namespace mavo::test
