// The contrast of every visible text on its ground, measured on the drawn window: the ground is the most
// frequent colour around the text's box, the text its colour at its effective opacity laid over that ground.
#pragma once

#include <QColor>
#include <QStringList>

class QQuickItem;

namespace mavo::test {

// WCAG's contrast ratio of two opaque colours (1 to 21).
double kontrastverhaeltnis(const QColor& a, const QColor& b);

// One line per text below `wurzel` whose contrast is under `mindestens`: texts that are shown, enabled,
// not empty, not a placeholder and not wholly clipped away.
QStringList kontrastmaengel(QQuickItem* wurzel, double mindestens);

}  // namespace mavo::test
