// `TMDbZugang`: the texts of the TMDb key guide, looked up anew on every access.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QStringList>

namespace mavo::ui {

class TMDbZugang : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString titel READ titel CONSTANT)
  Q_PROPERTY(QStringList schritte READ schritte CONSTANT)

 public:
  using QObject::QObject;

  // "tmdb.anleitung.titel".
  static QString titel();
  // "tmdb.anleitung.1" to "tmdb.anleitung.4", in this order.
  static QStringList schritte();
};

}  // namespace mavo::ui
