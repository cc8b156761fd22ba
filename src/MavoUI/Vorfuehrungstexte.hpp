// `Vorfuehrungstexte`: the demo library's four texts, looked up anew on every read; and the demo
// selection that the demo button and the first steps share.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace mavo::ui {

class ModellPort;

class Vorfuehrungstexte : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(QString ansehen READ ansehen CONSTANT)
  Q_PROPERTY(QString erklaerung READ erklaerung CONSTANT)
  Q_PROPERTY(QString beenden READ beenden CONSTANT)

 public:
  using QObject::QObject;

  static QString name();        // "vorfuehrung.name": the demo source's name
  static QString ansehen();     // "vorfuehrung.ansehen": the button
  static QString erklaerung();  // "vorfuehrung.erklaerung": under the button
  static QString beenden();     // "vorfuehrung.beenden": for clients that offer leaving the demo
};

// Hands the model the demo entry under the localised name (an empty name becomes "Vorführung"), without a
// TMDb token. Its outcome shows in the model's status.
void waehleVorfuehrung(ModellPort& modell);

}  // namespace mavo::ui
