// `Stil`: the hierarchical foreground styles for QML: the text colour at the opacities of ebenenDeckkraft
// (primary, secondary, tertiary, quaternary).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>

namespace mavo::ui {

class Stil : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE static QColor primaer(const QColor& text);
  Q_INVOKABLE static QColor sekundaer(const QColor& text);
  Q_INVOKABLE static QColor tertiaer(const QColor& text);
  Q_INVOKABLE static QColor quartaer(const QColor& text);
};

}  // namespace mavo::ui
