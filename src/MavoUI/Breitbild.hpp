// The wide picture of the stage banner: a 16:9 picture across the banner's width, shifted up by at most a
// tenth of its height when it is taller than the banner.
#pragma once

namespace mavo::ui::Breitbild {

// The largest upward shift, as a share of the picture's height.
inline constexpr double anschnitt = 0.1;

// The upward shift in points of a picture w wide (h = w × 9/16) in a banner `hoehe` high: with
// d = h − hoehe, min(d, h × anschnitt) when d ≥ 0, else min(0, h × anschnitt).
double verschiebung(double w, double hoehe);

}  // namespace mavo::ui::Breitbild
