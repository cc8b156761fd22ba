// `FakeModell`: a scripted client model behind the onboarding views' port. Answers are queued per
// operation with a delay in milliseconds and delivered on the interface thread; every call is logged.
// Scriptable from QML (the quick tests reach it through `testhilfe.fakeModell()`).
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <deque>
#include <map>

#include "MavoPlattform/Beobachtbar.hpp"
#include "MavoUI/ModellPort.hpp"

namespace mavo::test {

class FakeModell : public QObject, public ui::ModellPort {
  Q_OBJECT
  Q_PROPERTY(bool heimnetzErlaubt READ heimnetzErlaubt WRITE setzeHeimnetzErlaubt NOTIFY geaendert)
  Q_PROPERTY(
      bool vorfuehrungVorhanden READ vorfuehrungVorhanden WRITE setzeVorfuehrungVorhanden NOTIFY geaendert)
  // [{"name": operation, "argumente": [...]}], oldest first.
  Q_PROPERTY(QVariantList aufrufe READ aufrufe NOTIFY aufrufeChanged)
  // Answers delivered so far.
  Q_PROPERTY(int beantwortet READ beantwortet NOTIFY aufrufeChanged)

 public:
  explicit FakeModell(QObject* eltern = nullptr);
  ~FakeModell() override;

  // Queues the next answer of an operation ("librarySettings": a map with "hasOpenSubtitlesKey" and
  // "hasSubDLKey" (bool or null), or null for none; "storeOpenSubtitlesKey"/"storeSubDLKey": a text;
  // "addManualAddress": anything, only its delay counts). Without a queued answer, settings are none and
  // stores answer "fehlgeschlagen", at once; an address attempt ends at once.
  Q_INVOKABLE void antworte(const QString& operation, const QVariant& antwort, int verzoegerung = 0);
  Q_INVOKABLE int zaehle(const QString& operation) const;
  Q_INVOKABLE void leereAufrufe();

  bool heimnetzErlaubt() const override { return heimnetz_.get(); }
  void setzeHeimnetzErlaubt(bool wert);
  bool vorfuehrungVorhanden() const override { return vorfuehrung_; }
  void setzeVorfuehrungVorhanden(bool wert);
  QVariantList aufrufe() const { return aufrufe_; }
  int beantwortet() const { return beantwortet_; }

  plattform::Beobachtung beobachteHeimnetzErlaubt(std::function<void()> meldung) override;
  void sucheNachErlaubnisNeu() override;
  void addManualAddress(const std::string& host, int port, std::function<void()> fertig) override;
  void waehleQuelle(const quellen::QuellenEintrag& eintrag, std::optional<std::string> tmdbToken) override;
  void librarySettings(std::function<void(std::optional<model::LibrarySettings>)> ergebnis) override;
  void storeOpenSubtitlesKey(const std::string& key, std::function<void(std::string)> ergebnis) override;
  void storeSubDLKey(const std::string& key, std::function<void(std::string)> ergebnis) override;

 signals:
  void geaendert();
  void aufrufeChanged();

 private:
  struct Antwort {
    QVariant wert;
    int verzoegerung = 0;
  };
  void protokolliere(const QString& name, QVariantList argumente);
  Antwort naechste(const QString& operation, QVariant standard);
  void store(const QString& operation, const std::string& key, std::function<void(std::string)> ergebnis);
  template <class F>
  void spaeter(int verzoegerung, F aufgabe);

  plattform::Beobachtbar<bool> heimnetz_{true};
  bool vorfuehrung_ = false;
  QVariantList aufrufe_;
  int beantwortet_ = 0;
  std::map<QString, std::deque<Antwort>> antworten_;
};

}  // namespace mavo::test
