// `Einstieg`: the constants and small rules of the first steps: the stored flag "einstieg.zuQuellen", the
// web page about the desktop application (German or English) and its shown form, the store address, and
// the reading of a typed address. The web host and the store address are build settings.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

class QQmlEngine;
class QJSEngine;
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
  // The page about the desktop program for this platform in the current language, and how the page shows
  // it ("tarnbek.de/linux").
  Q_PROPERTY(QString macAdresse READ macAdresseText CONSTANT)
  Q_PROPERTY(QString angezeigteMacAdresse READ angezeigteMacAdresse CONSTANT)
  // Whether the first steps' wait has had its turn in this run: it shows once per start, and first steps
  // made later (a return to the library without one) begin with the question. Tests set it back.
  Q_PROPERTY(bool gewartet READ gewartet WRITE setzeGewartet NOTIFY gewartetChanged)

 public:
  static constexpr char zuQuellenSchluessel[] = "einstieg.zuQuellen";
  // The library service's port, for every typed address.
  static constexpr int dienstPort = 7847;

  // The German page ("/linux/") for exactly "de", the English one ("/en/linux/") for anything else.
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

  // A typed or pasted address: a host, a host with its port ("10.0.0.7:17847", "[::1]:17847"), or a web
  // address whose scheme, user, path, query and fragment are dropped. A host with more than one colon
  // and no brackets is an IPv6 address. Without a port, dienstPort; a text after the colon that is no port
  // from 1 to 65535 stays part of the host, for the model to judge. None when no host is left.
  struct Adresse {
    std::string host;
    int port = dienstPort;
    bool operator==(const Adresse&) const = default;
  };
  static std::optional<Adresse> zerlegt(const QString& text);
  // Every run of characters without a blank longer than `hoechstens` shortened in its middle to that
  // length with "…", so a pasted text of any length is echoed in a line or two.
  static QString gekuerzt(const QString& text, qsizetype hoechstens = 60);

  // Writes true to the flag in the settings store, then tells the host (`zuQuellenGewaehlt`).
  Q_INVOKABLE static void setzeZuQuellen();
  // The films lie on this computer: tells the host (`zumDienstGewaehlt`), which leads to where its library
  // service is set up.
  Q_INVOKABLE static void zumDienst();
  static Einstieg& instanz();
  static Einstieg* create(QQmlEngine*, QJSEngine*);

  bool gewartet() const { return gewartet_; }
  void setzeGewartet(bool gewartet);

 signals:
  // The network-storage answer was chosen: the host leads to where such a library is set up.
  void zuQuellenGewaehlt();
  void gewartetChanged();
  void zumDienstGewaehlt();

 public:
  static QString zuQuellenSchluesselText() { return QString::fromLatin1(zuQuellenSchluessel); }
  static QString appStoreAdresseText() { return QString::fromStdString(appStoreAdresse()); }
  static QString macAdresseText() { return QString::fromStdString(macAdresse()); }
  static QString angezeigteMacAdresse() { return QString::fromStdString(angezeigt(macAdresse())); }

 private:
  // One per process (instanz), also for QML.
  Einstieg() = default;

  bool gewartet_ = false;
};

}  // namespace mavo::ui
