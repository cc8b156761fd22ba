// Colours and names of the appearance settings: the accent colours, the display names of brightness and
// accent, the light and dark palettes, and the hierarchical text styles.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <array>
#include <initializer_list>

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

// Opacity of the hierarchical styles over the text colour: primary, secondary, tertiary, quaternary. Text
// in the first three reads on the window's ground of every palette (at least 4.5:1); the quaternary is for
// fills and lines.
inline constexpr std::array<double, 4> ebenenDeckkraft{1.0, 0.72, 0.64, 0.1};
// Opacity of the text of a disabled control: plainly fainter than any readable text.
inline constexpr double abgeschaltetDeckkraft = 0.38;
// The text colour at the opacity of style `ebene` (0 to 3; beyond counts as the nearest).
QColor ebene(const QColor& text, int ebene);

// A colour with its opacity laid over an opaque ground.
QColor ueberdeckt(const QColor& farbe, const QColor& grund);

// WCAG's contrast ratio of two opaque colours (1 to 21); text wants 4.5, a symbol or another mark 3.
double kontrast(const QColor& a, const QColor& b);
inline constexpr double lesbarerKontrast = 4.5;
inline constexpr double zeichenKontrast = 3.0;
// White or black, whichever stands out more on the ground (always at least 4.58:1).
QColor textAuf(const QColor& grund);
// The colour made darker on a light ground, lighter on a dark one, until it stands out from it by
// `mindestens`; unchanged when it already does. A colour that cannot darken or lighten (black on a dark
// ground) is mixed with white or black instead, so black becomes a grey, not white.
QColor lesbar(QColor farbe, const QColor& grund, double mindestens = lesbarerKontrast);
// The same on every ground of a palette (all light or all dark).
QColor lesbar(QColor farbe, std::initializer_list<QColor> gruende, double mindestens = lesbarerKontrast);

}  // namespace mavo::ui
