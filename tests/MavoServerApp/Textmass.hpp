// Whether the window's texts follow the text size and show whole: measured on the items as laid out, for
// the views' tests at a large text size.
#pragma once

#include <QStringList>

class QQuickItem;

namespace mavo::test {

// One line per shown text below `wurzel` (not empty, not a placeholder, not wholly clipped away) that
//  - is drawn smaller than the smallest text style at `massstab` (10 pixels times the factor), or
//  - is cut: elided or cut to fewer lines, its lines taller than its box, a line without wrapping wider
//    than its box (a field's own scrolling aside), or partly beyond a clipping ancestor that does not
//    scroll that way.
// Texts whose objectName is in `gekuerzt` may be elided by design (a folded overview).
QStringList textmaengel(QQuickItem* wurzel, double massstab, const QStringList& gekuerzt = {});

// One line per shown symbol below `wurzel` (a symbol of the set, the icon of a button or menu entry) drawn
// smaller than the smallest symbol at `massstab` (12 pixels times the factor): symbols grow with the text.
QStringList symbolmaengel(QQuickItem* wurzel, double massstab);

}  // namespace mavo::test
