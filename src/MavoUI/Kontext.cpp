// The placed client model and its QML access.
#include "MavoUI/Kontext.hpp"

#include <QJSEngine>

#include "MavoUI/Einstieg.hpp"
#include "MavoUI/Vorfuehrungstexte.hpp"

namespace mavo::ui {

// Wraps the placed client model for QML and swaps it at run time. setzeModell puts a Modellzugang
// over the port into the one Kontext; later calls forward through port_, which loese clears so
// that a retired wrapper does nothing.
Modellzugang::Modellzugang(ModellPort& port, QObject* eltern) : QObject(eltern), port_(&port) {
  beobachtung_ = port.beobachteHeimnetzErlaubt([this] { emit heimnetzErlaubtChanged(); });
}

void Modellzugang::loese() {
  beobachtung_.trenne();
  port_ = nullptr;
}

void Modellzugang::sucheNachErlaubnisNeu() {
  if (port_) port_->sucheNachErlaubnisNeu();
}

void Modellzugang::verbinde(const QString& adresse) {
  const auto ziel = Einstieg::zerlegt(adresse);
  if (!ziel || !port_) return;
  // Counts attempts instead of setting a flag: with two running, the first answer leaves 1 and
  // verbindet stays true until the second brings 0.
  ++laufend_;
  versuchteAdresse_ =
      Einstieg::gekuerzt(QString::fromStdString(ziel->host) + u':' + QString::number(ziel->port));
  emit verbindetChanged();
  port_->addManualAddress(ziel->host, ziel->port, [selbst = QPointer<Modellzugang>(this)] {
    if (!selbst) return;
    --selbst->laufend_;
    emit selbst->verbindetChanged();
  });
}

void Modellzugang::waehleVorfuehrung() {
  if (port_) ui::waehleVorfuehrung(*port_);
}

Kontext& Kontext::instanz() {
  static Kontext* kontext = new Kontext;
  return *kontext;
}

Kontext* Kontext::create(QQmlEngine*, QJSEngine*) {
  auto* k = &instanz();
  // Without this the engine could delete the static object that C++ still uses.
  QJSEngine::setObjectOwnership(k, QJSEngine::CppOwnership);
  return k;
}

void Kontext::setzeModell(ModellPort* port) {
  auto& k = instanz();
  auto alt = std::move(k.zugang_);
  if (port) k.zugang_ = std::make_unique<Modellzugang>(*port);
  // Detached before modellChanged, so the old wrapper no longer touches a port that may go once
  // this returns.
  if (alt) alt->loese();
  emit k.modellChanged();
  // Bindings may still hold the old object until they have run again.
  if (alt) alt.release()->deleteLater();
}

}  // namespace mavo::ui
