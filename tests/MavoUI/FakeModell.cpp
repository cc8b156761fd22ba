// The scripted client model.
#include "MavoUI/FakeModell.hpp"

#include <QJSValue>
#include <QTimer>

#include "MavoUI/Kontext.hpp"

namespace mavo::test {

FakeModell::FakeModell(QObject* eltern) : QObject(eltern) {}

FakeModell::~FakeModell() {
  if (auto* zugang = ui::Kontext::instanz().modell(); zugang && zugang->port() == this)
    ui::Kontext::setzeModell(nullptr);
}

void FakeModell::antworte(const QString& operation, const QVariant& antwort, int verzoegerung) {
  // A JavaScript object arrives wrapped; the answers read plain maps.
  const QVariant wert =
      antwort.metaType() == QMetaType::fromType<QJSValue>() ? antwort.value<QJSValue>().toVariant() : antwort;
  antworten_[operation].push_back({wert, verzoegerung});
}

int FakeModell::zaehle(const QString& operation) const {
  int n = 0;
  for (const auto& a : aufrufe_)
    if (a.toMap().value(QStringLiteral("name")).toString() == operation) ++n;
  return n;
}

void FakeModell::leereAufrufe() {
  aufrufe_.clear();
  emit aufrufeChanged();
}

void FakeModell::setzeHeimnetzErlaubt(bool wert) {
  heimnetz_.set(wert);
  emit geaendert();
}

void FakeModell::setzeVorfuehrungVorhanden(bool wert) {
  vorfuehrung_ = wert;
  emit geaendert();
}

plattform::Beobachtung FakeModell::beobachteHeimnetzErlaubt(std::function<void()> meldung) {
  return heimnetz_.beobachte(std::move(meldung));
}

void FakeModell::sucheNachErlaubnisNeu() {
  protokolliere(QStringLiteral("sucheNachErlaubnisNeu"), {});
}

void FakeModell::addManualAddress(const std::string& host, int port, std::function<void()> fertig) {
  protokolliere(QStringLiteral("addManualAddress"), {QString::fromStdString(host), port});
  const auto antwort = naechste(QStringLiteral("addManualAddress"), {});
  spaeter(antwort.verzoegerung, [fertig = std::move(fertig)] {
    if (fertig) fertig();
  });
}

void FakeModell::waehleQuelle(const quellen::QuellenEintrag& eintrag, std::optional<std::string> tmdbToken) {
  protokolliere(QStringLiteral("waehleQuelle"),
                {QVariantMap{{QStringLiteral("id"), QString::fromStdString(eintrag.id)},
                             {QStringLiteral("art"), QString::fromUtf8(model::rawValue(eintrag.art))},
                             {QStringLiteral("name"), QString::fromStdString(eintrag.name)},
                             {QStringLiteral("adresse"), QString::fromStdString(eintrag.adresse)},
                             {QStringLiteral("pfad"), QString::fromStdString(eintrag.pfad)},
                             {QStringLiteral("benutzer"), QString::fromStdString(eintrag.benutzer)},
                             {QStringLiteral("domaene"), QString::fromStdString(eintrag.domaene)}},
                 tmdbToken ? QVariant(QString::fromStdString(*tmdbToken)) : QVariant::fromValue(nullptr)});
}

void FakeModell::librarySettings(std::function<void(std::optional<model::LibrarySettings>)> ergebnis) {
  protokolliere(QStringLiteral("librarySettings"), {});
  const auto antwort = naechste(QStringLiteral("librarySettings"), QVariant::fromValue(nullptr));
  spaeter(antwort.verzoegerung, [ergebnis = std::move(ergebnis), wert = antwort.wert] {
    if (wert.isNull() || wert.typeId() != QMetaType::QVariantMap) return ergebnis(std::nullopt);
    const auto m = wert.toMap();
    model::LibrarySettings s;
    auto flagge = [&m](const char* name) -> std::optional<bool> {
      const auto v = m.value(QString::fromLatin1(name));
      if (!v.isValid() || v.isNull()) return std::nullopt;
      return v.toBool();
    };
    s.hasOpenSubtitlesKey = flagge("hasOpenSubtitlesKey");
    s.hasSubDLKey = flagge("hasSubDLKey");
    ergebnis(s);
  });
}

void FakeModell::storeOpenSubtitlesKey(const std::string& key, std::function<void(std::string)> ergebnis) {
  store(QStringLiteral("storeOpenSubtitlesKey"), key, std::move(ergebnis));
}

void FakeModell::storeSubDLKey(const std::string& key, std::function<void(std::string)> ergebnis) {
  store(QStringLiteral("storeSubDLKey"), key, std::move(ergebnis));
}

void FakeModell::store(const QString& operation, const std::string& key,
                       std::function<void(std::string)> ergebnis) {
  protokolliere(operation, {QString::fromStdString(key)});
  const auto antwort = naechste(operation, QStringLiteral("fehlgeschlagen"));
  spaeter(antwort.verzoegerung,
          [ergebnis = std::move(ergebnis), wert = antwort.wert.toString().toStdString()] { ergebnis(wert); });
}

void FakeModell::protokolliere(const QString& name, QVariantList argumente) {
  aufrufe_.push_back(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("argumente"), argumente}});
  emit aufrufeChanged();
}

FakeModell::Antwort FakeModell::naechste(const QString& operation, QVariant standard) {
  auto& schlange = antworten_[operation];
  if (schlange.empty()) return {std::move(standard), 0};
  auto a = schlange.front();
  schlange.pop_front();
  return a;
}

template <class F>
void FakeModell::spaeter(int verzoegerung, F aufgabe) {
  // Always through the event loop, as a real model answers: never inside the call.
  QTimer::singleShot(verzoegerung, this, [this, aufgabe = std::move(aufgabe)]() mutable {
    ++beantwortet_;
    aufgabe();
    emit aufrufeChanged();
  });
}

}  // namespace mavo::test
