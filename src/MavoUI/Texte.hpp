// The interface's texts: the module's catalogue Texte.json, compiled into the library
// (cmake/MavoKatalog.cmake), for C++ through texte() and for QML as the singleton `Texte`
// (`Texte.t(key)`, `Texte.f(key, …)`, `Texte.f("%lld Titel", Texte.zahl(n))`).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariant>

#include "MavoPlattform/Lokalisierung.hpp"

namespace mavo::ui {

const plattform::Modulkatalog& texte();

class Texte : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // The text of a key in the user's language; a key that the catalogue lacks is shown as itself.
  Q_INVOKABLE static QString t(const QString& schluessel);

  // The key's text with its placeholders filled in one pass (plattform::formatiere): a whole number for
  // "%lld", a text for "%@". A number with a fraction counts as its rounded whole number.
  Q_INVOKABLE static QString f(const QString& schluessel, const QVariant& a = {}, const QVariant& b = {},
                               const QVariant& c = {}, const QVariant& d = {});

  // A count as users read it, grouped by the locale ("50.000"), for a "%lld" of `f`.
  Q_INVOKABLE static QString zahl(double anzahl);

  // Upper case by Unicode's default mapping ("ß" becomes "SS").
  Q_INVOKABLE static QString gross(const QString& text);
};

}  // namespace mavo::ui
