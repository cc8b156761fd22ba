// The palettes follow the usual desktop light and dark schemes; accents and names come from the model's
// cases and the module's catalogue.
#include "MavoUI/Erscheinung.hpp"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>

#include "MavoUI/Texte.hpp"

namespace mavo::ui {

QColor farbe(double r, double g, double b) {
  return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 1.0f);
}

QColor farbe(const model::RGB& rgb) {
  return farbe(rgb.r, rgb.g, rgb.b);
}

QColor akzentfarbe(model::AccentColor akzent) {
  return farbe(model::rgb(akzent));
}

QString anzeigename(model::AccentColor akzent) {
  return Texte::t(QStringLiteral("farbe.") + QString::fromUtf8(model::rawValue(akzent)));
}

QString anzeigename(model::Appearance erscheinung) {
  switch (erscheinung) {
    case model::Appearance::system:
      return Texte::t(QStringLiteral("erscheinung.system"));
    case model::Appearance::light:
      return Texte::t(QStringLiteral("erscheinung.hell"));
    case model::Appearance::dark:
      return Texte::t(QStringLiteral("erscheinung.dunkel"));
    case model::Appearance::black:
      return Texte::t(QStringLiteral("erscheinung.schwarz"));
  }
  return {};
}

namespace {

QPalette baue(QColor fenster, QColor text, QColor grund, QColor wechsel, QColor knopf, QColor hervor,
              QColor platzhalter, QColor verweis) {
  QPalette p;
  p.setColor(QPalette::Window, fenster);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, grund);
  p.setColor(QPalette::AlternateBase, wechsel);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, knopf);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, QColor(0xff, 0x3b, 0x30));
  p.setColor(QPalette::Highlight, hervor);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::PlaceholderText, platzhalter);
  p.setColor(QPalette::ToolTipBase, grund);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Link, verweis);
  p.setColor(QPalette::LinkVisited, verweis.darker(120));
  p.setColor(QPalette::Light, knopf.lighter(130));
  p.setColor(QPalette::Midlight, knopf.lighter(115));
  p.setColor(QPalette::Mid, knopf.darker(130));
  p.setColor(QPalette::Dark, knopf.darker(160));
  p.setColor(QPalette::Shadow, Qt::black);
  // Disabled controls: faint text.
  QColor abgeschaltet = text;
  abgeschaltet.setAlphaF(static_cast<float>(abgeschaltetDeckkraft));
  p.setColor(QPalette::Disabled, QPalette::WindowText, abgeschaltet);
  p.setColor(QPalette::Disabled, QPalette::Text, abgeschaltet);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, abgeschaltet);
  return p;
}

}  // namespace

QPalette palette(model::Appearance erscheinung) {
  switch (erscheinung) {
    // A field's placeholder reads as a text does (4.5:1 on the field).
    case model::Appearance::light:
      return baue(QColor(0xec, 0xec, 0xec), QColor(0x1d, 0x1d, 0x1f), Qt::white, QColor(0xf5, 0xf5, 0xf5),
                  QColor(0xfb, 0xfb, 0xfb), QColor(0x00, 0x63, 0xe1), QColor(0, 0, 0, 0x8c),
                  QColor(0x00, 0x68, 0xda));
    case model::Appearance::dark:
    case model::Appearance::black:
      return baue(QColor(0x1e, 0x1e, 0x1e), QColor(0xf5, 0xf5, 0xf7), QColor(0x28, 0x28, 0x28),
                  QColor(0x32, 0x32, 0x32), QColor(0x3a, 0x3a, 0x3c), QColor(0x00, 0x58, 0xd0),
                  QColor(255, 255, 255, 0x80), QColor(0x41, 0x9c, 0xff));
    case model::Appearance::system:
      break;
  }
  return QGuiApplication::palette();
}

namespace {

double leuchtdichte(const QColor& f) {
  const auto kanal = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * kanal(f.redF()) + 0.7152 * kanal(f.greenF()) + 0.0722 * kanal(f.blueF());
}

}  // namespace

QColor ueberdeckt(const QColor& farbe, const QColor& grund) {
  const float a = farbe.alphaF();
  const auto mische = [a](float oben, float unten) { return oben * a + unten * (1 - a); };
  return QColor::fromRgbF(mische(farbe.redF(), grund.redF()), mische(farbe.greenF(), grund.greenF()),
                          mische(farbe.blueF(), grund.blueF()));
}

double kontrast(const QColor& a, const QColor& b) {
  const double la = leuchtdichte(a), lb = leuchtdichte(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor textAuf(const QColor& grund) {
  return kontrast(Qt::white, grund) >= kontrast(Qt::black, grund) ? QColor(Qt::white) : QColor(Qt::black);
}

QColor lesbar(QColor farbe, const QColor& grund, double mindestens) {
  const QColor anfang = farbe;
  const bool hell = leuchtdichte(grund) > 0.18;
  for (int schritt = 0; schritt < 40 && kontrast(farbe, grund) < mindestens; ++schritt)
    farbe = hell ? farbe.darker(108) : farbe.lighter(108);
  if (kontrast(farbe, grund) >= mindestens) return farbe;
  // Pure black cannot lighten, nor white darken: mixed towards white or black, it keeps what hue it has.
  const QColor ziel = textAuf(grund);
  for (int anteil = 1; anteil <= 20; ++anteil) {
    const float a = static_cast<float>(anteil) / 20.0f;
    const auto mische = [a](float von, float nach) { return von + (nach - von) * a; };
    farbe = QColor::fromRgbF(mische(anfang.redF(), ziel.redF()), mische(anfang.greenF(), ziel.greenF()),
                             mische(anfang.blueF(), ziel.blueF()));
    if (kontrast(farbe, grund) >= mindestens) return farbe;
  }
  return ziel;
}

QColor lesbar(QColor farbe, std::initializer_list<QColor> gruende, double mindestens) {
  for (const QColor& grund : gruende) farbe = lesbar(farbe, grund, mindestens);
  return farbe;
}

QColor ebene(const QColor& text, int stufe) {
  QColor f = text;
  f.setAlphaF(static_cast<float>(f.alphaF() * ebenenDeckkraft[std::clamp(stufe, 0, 3)]));
  return f;
}

}  // namespace mavo::ui
