// The hierarchical styles over Erscheinung's opacities.
#include "MavoUI/Stil.hpp"

#include "MavoUI/Erscheinung.hpp"

namespace mavo::ui {

QColor Stil::primaer(const QColor& text) {
  return ebene(text, 0);
}
QColor Stil::sekundaer(const QColor& text) {
  return ebene(text, 1);
}
QColor Stil::tertiaer(const QColor& text) {
  return ebene(text, 2);
}
QColor Stil::quartaer(const QColor& text) {
  return ebene(text, 3);
}

}  // namespace mavo::ui
