// `Einstieg`: the constants and small rules of the first steps: the stored flag "einstieg.zuQuellen", the
// web page about the desktop application (German or English) and its shown form, the store address, and
// the trimming of a typed address. The web host and the store address are build settings.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace mavo::ui {

class Einstieg : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString zuQuellenSchluessel READ zuQuellenSchluesselText CONSTANT)
  Q_PROPERTY(QString appStoreAdresse READ appStoreAdresseText CONSTANT)
  // The page for the current language, and how the page shows it ("tarnbek.de/mac").
  Q_PROPERTY(QString macAdresse READ macAdresseText CONSTANT)
  Q_PROPERTY(QString angezeigteMacAdresse READ angezeigteMacAdresse CONSTANT)

 public:
  using QObject::QObject;

  static constexpr char zuQuellenSchluessel[] = "einstieg.zuQuellen";
  // The library service's port, for every typed address.
  static constexpr int dienstPort = 7847;

  // The German page ("/mac/") for exactly "de", the English one ("/en/mac/") for anything else.
  static std::string macAdresse(const std::optional<std::string>& sprache);
  // The same for the language of the current locale.
  static std::string macAdresse();
  // The current locale's language code; none when it has none.
  static std::optional<std::string> aktuelleSprache();
  static std::string appStoreAdresse();
  // Host and path of an address, "/" removed from both ends; empty for an address without a host.
  static std::string angezeigt(std::string_view adresse);

  // Blanks and tabs removed from both ends; line breaks and inner blanks stay.
  Q_INVOKABLE static QString bereinigt(const QString& text);
  // Writes true to the flag in the settings store.
  Q_INVOKABLE static void setzeZuQuellen();

  static QString zuQuellenSchluesselText() { return QString::fromLatin1(zuQuellenSchluessel); }
  static QString appStoreAdresseText() { return QString::fromStdString(appStoreAdresse()); }
  static QString macAdresseText() { return QString::fromStdString(macAdresse()); }
  static QString angezeigteMacAdresse() { return QString::fromStdString(angezeigt(macAdresse())); }
};

}  // namespace mavo::ui
