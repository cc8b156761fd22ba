// Colours and names of the appearance settings: the accent colours, the display names of brightness and
// accent, the light and dark palettes, and the hierarchical text styles.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <array>

#include "MavoModel/Settings.hpp"

namespace mavo::ui {

// Opaque sRGB from fractions of full intensity.
QColor farbe(double r, double g, double b);
QColor farbe(const model::RGB& rgb);

// `AccentColor.farbe`.
QColor akzentfarbe(model::AccentColor akzent);
// `AccentColor.anzeigename` and `Appearance.name`: localised.
QString anzeigename(model::AccentColor akzent);
QString anzeigename(model::Appearance erscheinung);

// The light and the dark palette; `system` gives the platform's.
QPalette palette(model::Appearance erscheinung);

// Opacity of the hierarchical styles over the text colour: primary, secondary, tertiary, quaternary.
inline constexpr std::array<double, 4> ebenenDeckkraft{1.0, 0.6, 0.3, 0.1};
// The text colour at the opacity of style `ebene` (0 to 3; beyond counts as the nearest).
QColor ebene(const QColor& text, int ebene);

}  // namespace mavo::ui
