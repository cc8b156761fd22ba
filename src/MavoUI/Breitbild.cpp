// The banner's picture shift.
#include "MavoUI/Breitbild.hpp"

#include <algorithm>

namespace mavo::ui::Breitbild {

// Limits the shift: w 1600 makes h 900, so hoehe 850 gives 50, 700 gives 90, 1000 gives 0.
double verschiebung(double w, double hoehe) {
  const double h = w * 9.0 / 16.0;
  const double d = h - hoehe;
  return d >= 0 ? std::min(d, h * anschnitt) : std::min(0.0, h * anschnitt);
}

}  // namespace mavo::ui::Breitbild
