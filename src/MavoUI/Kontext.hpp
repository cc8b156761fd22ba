// `Kontext`: where the onboarding views find the client model. The program places its one model with
// `setzeModell`; QML reads `Kontext.modell`, a `Modellzugang` over it (null while none is placed).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "MavoPlattform/Beobachtbar.hpp"
#include "MavoUI/ModellPort.hpp"

class QQmlEngine;
class QJSEngine;

namespace mavo::ui {

// The client model for QML: the hint's flag, the search restart, the manual address and the demo
// selection. The other operations are reached from C++ through `port()`.
class Modellzugang : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Das Modell setzt das Programm über Kontext.")
  Q_PROPERTY(bool heimnetzErlaubt READ heimnetzErlaubt NOTIFY heimnetzErlaubtChanged)
  Q_PROPERTY(bool vorfuehrungVorhanden READ vorfuehrungVorhanden CONSTANT)
  // A typed address is being tried, and which ("host:port", shortened for display).
  Q_PROPERTY(bool verbindet READ verbindet NOTIFY verbindetChanged)
  Q_PROPERTY(QString versuchteAdresse READ versuchteAdresse NOTIFY verbindetChanged)

 public:
  explicit Modellzugang(ModellPort& port, QObject* eltern = nullptr);

  // None once the model has been taken away (a view may still hold this object for a moment).
  ModellPort* port() const { return port_; }
  bool heimnetzErlaubt() const { return port_ ? port_->heimnetzErlaubt() : true; }
  bool vorfuehrungVorhanden() const { return port_ && port_->vorfuehrungVorhanden(); }

  bool verbindet() const { return laufend_ > 0; }
  QString versuchteAdresse() const { return versuchteAdresse_; }

  Q_INVOKABLE void sucheNachErlaubnisNeu();
  // The typed address, read by Einstieg::zerlegt; nothing happens when no host is left, otherwise the
  // model tries that host and port.
  Q_INVOKABLE void verbinde(const QString& adresse);
  // The demo selection of the demo button and the first steps (waehleVorfuehrung).
  Q_INVOKABLE void waehleVorfuehrung();

 signals:
  void heimnetzErlaubtChanged();
  void verbindetChanged();

 private:
  friend class Kontext;
  // Lets go of the model before it goes away.
  void loese();

  ModellPort* port_;
  plattform::Beobachtung beobachtung_;
  int laufend_ = 0;
  QString versuchteAdresse_;
};

class Kontext : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(mavo::ui::Modellzugang* modell READ modell NOTIFY modellChanged)

 public:
  static Kontext& instanz();
  static Kontext* create(QQmlEngine*, QJSEngine*);

  // Places the model (nullptr: none). It must stay until it is replaced or removed. Interface thread only.
  static void setzeModell(ModellPort* port);

  Modellzugang* modell() const { return zugang_.get(); }

 signals:
  void modellChanged();

 private:
  Kontext() = default;
  std::unique_ptr<Modellzugang> zugang_;
};

}  // namespace mavo::ui
