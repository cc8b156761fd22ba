// The interface's texts: the module's catalogue of localisation keys and the one-pass placeholder filling,
// for C++ and, as the singleton `Texte`, for QML (`Texte.t(key)`, `Texte.f(key, …)`).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariant>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mavo::ui {

class Texte : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // The text of a key; a key that the catalogue lacks is shown as itself.
  static std::string text(std::string_view schluessel);
  Q_INVOKABLE static QString t(const QString& schluessel);

  // The key's text with its placeholders filled in order, in one pass: "%lld" takes a whole number, "%@"
  // a text, "%%" is a percent sign. A placeholder inside an inserted value stays as it is; one without a
  // value is left standing.
  Q_INVOKABLE static QString f(const QString& schluessel, const QVariant& a = {}, const QVariant& b = {},
                               const QVariant& c = {}, const QVariant& d = {});
  static QString fuelle(const QString& muster, const QVariantList& werte);

  // Upper case by Unicode's default mapping ("ß" becomes "SS").
  Q_INVOKABLE static QString gross(const QString& text);

  // The catalogue file as shipped: language ("de", "en") → key → text.
  using Katalogdatei = std::map<std::string, std::map<std::string, std::string>>;
  static const Katalogdatei& katalogdatei();
};

}  // namespace mavo::ui
