// The symbol set: one SVG file per symbol name among the module's resources, and the checks whether a name
// has one (`Symbole.kennt`, `Symbole.vorhanden`).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace mavo::ui {

class Symbole : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // The symbol drawn for a name the set lacks.
  static constexpr char ersatz[] = "film.fill";

  // Whether the set has a symbol of that name.
  Q_INVOKABLE static bool kennt(const QString& name);
  // The name when the set has it, else `sonst` (unchanged, not itself looked up).
  Q_INVOKABLE static QString vorhanden(const QString& name, const QString& sonst);
  // The resource path of a known name; empty for any other.
  static QString pfad(const QString& name);
};

}  // namespace mavo::ui
