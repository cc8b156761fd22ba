// The rule of the expandable text: when its more/less button shows.
#pragma once

namespace mavo::ui::AufklappbarerText {

// With V the height of the text as displayed, G its height without a line limit at the same width and O
// whether it is unfolded: the button shows exactly when G > V + 1 or O (the point of tolerance keeps
// sub-point differences between the two layouts from showing a button for a text that fits).
bool zeigeKnopf(double sichtbareHoehe, double ganzeHoehe, bool offen);

}  // namespace mavo::ui::AufklappbarerText
