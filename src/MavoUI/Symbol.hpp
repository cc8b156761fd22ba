// `Symbol`: one symbol of the set. Each SVG holds its shapes in a group "primaer", optionally a group
// "sekundaer" drawn in a second colour, and optionally a group "aussparung" cut out of the shapes (out of
// the second layer when two colours are given, else out of all). An unknown name draws "film.fill".
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QString>
#include <memory>

#include "MavoUI/Texturbild.hpp"

namespace mavo::ui {

struct Symbolbild;

class Symbol : public Texturbild {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name WRITE setzeName NOTIFY nameChanged)
  // The name actually drawn: `name`, or "film.fill" when the set lacks it.
  Q_PROPERTY(QString gezeigt READ gezeigt NOTIFY nameChanged)
  Q_PROPERTY(QColor primaer READ primaer WRITE setzePrimaer NOTIFY primaerChanged)
  // Unset (invalid): the primary colour.
  Q_PROPERTY(QColor sekundaer READ sekundaer WRITE setzeSekundaer NOTIFY sekundaerChanged)

 public:
  explicit Symbol(QQuickItem* eltern = nullptr);
  ~Symbol() override;

  QString name() const { return name_; }
  void setzeName(const QString& name);
  QString gezeigt() const;
  QColor primaer() const { return primaer_; }
  void setzePrimaer(const QColor& farbe);
  QColor sekundaer() const { return sekundaer_; }
  void setzeSekundaer(const QColor& farbe);

 signals:
  void nameChanged();
  void primaerChanged();
  void sekundaerChanged();

 protected:
  QImage mache(QSize pixel, qreal dpr) override;

 private:
  QString name_;
  std::shared_ptr<const Symbolbild> bild_;
  QColor primaer_ = Qt::black;
  QColor sekundaer_;
};

}  // namespace mavo::ui
