// The expandable text's button rule.
#include "MavoUI/AufklappbarerText.hpp"

namespace mavo::ui::AufklappbarerText {

bool zeigeKnopf(double sichtbareHoehe, double ganzeHoehe, bool offen) {
  return ganzeHoehe > sichtbareHoehe + 1 || offen;
}

}  // namespace mavo::ui::AufklappbarerText
