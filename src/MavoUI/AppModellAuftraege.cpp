// The client model's operations for QML: each numbered, its result reported through `beendet` on the
// interface's thread, never inside the call that started it; and the onboarding views' port.
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "MavoPlattform/Aufgabe.hpp"
#include "MavoUI/AppModellAdapter.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "MavoUI/Vorfuehrungstexte.hpp"

namespace mavo::ui {

namespace {

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

void berichte(QPointer<AppModellAdapter> adapter, int auftrag, QVariant ergebnis) {
  hauptausfuehrer()([adapter, auftrag, ergebnis = std::move(ergebnis)] {
    if (adapter) emit adapter->beendet(auftrag, ergebnis);
  });
}

// The operations reached from here give their failures as results; one that throws all the same has met
// something unforeseen, which the model logs and shows as a failed status instead of losing it.
plattform::Aufgabe<void> melde(plattform::Aufgabe<void> aufgabe, QPointer<AppModellAdapter> adapter, int auftrag,
                               const char* wobei) {
  try {
    co_await aufgabe;
  } catch (...) {
    if (adapter) adapter->modell().unerwartet(wobei, std::current_exception());
  }
  berichte(adapter, auftrag, QVariant());
}

// Waits for an operation of the model and reports its result, turned into a QML value.
template <class T, class F>
plattform::Aufgabe<void> melde(plattform::Aufgabe<T> aufgabe, QPointer<AppModellAdapter> adapter, int auftrag,
                               const char* wobei, QVariant ersatz, F wandle) {
  QVariant ergebnis = std::move(ersatz);
  try {
    ergebnis = wandle(co_await aufgabe);
  } catch (...) {
    if (adapter) adapter->modell().unerwartet(wobei, std::current_exception());
  }
  berichte(adapter, auftrag, std::move(ergebnis));
}

// Waits for an operation of the model and hands its result to a callback on the interface's thread.
template <class T>
plattform::Aufgabe<void> rufeZurueck(plattform::Aufgabe<T> aufgabe, QPointer<AppModellAdapter> adapter,
                                     const char* wobei, T ersatz, std::function<void(T)> ergebnis) {
  T wert = std::move(ersatz);
  try {
    wert = co_await aufgabe;
  } catch (...) {
    if (adapter) adapter->modell().unerwartet(wobei, std::current_exception());
  }
  hauptausfuehrer()([adapter, wert = std::move(wert), ergebnis = std::move(ergebnis)]() mutable {
    if (adapter) ergebnis(std::move(wert));
  });
}

model::MatchCandidate kandidatAus(const QVariantMap& m) {
  model::MatchCandidate k;
  k.id = m.value("id").toString().toStdString();
  k.title = m.value("title").toString().toStdString();
  if (m.value("year").isValid() && !m.value("year").isNull()) k.year = m.value("year").toLongLong();
  if (m.value("detail").isValid() && !m.value("detail").isNull()) k.detail = m.value("detail").toString().toStdString();
  k.provider = m.value("provider").toString().toStdString();
  return k;
}

QVariant kandidaten(const std::vector<model::MatchCandidate>& liste) {
  QVariantList aus;
  for (const auto& k : liste)
    aus.push_back(QVariantMap{{"id", q(k.id)},
                              {"title", q(k.title)},
                              {"year", k.year ? QVariant(qint64{*k.year}) : QVariant()},
                              {"detail", k.detail ? QVariant(q(*k.detail)) : QVariant()},
                              {"provider", q(k.provider)}});
  return aus;
}

}  // namespace

int AppModellAdapter::reload() {
  const int auftrag = naechsterAuftrag();
  // A search the user asks for: with no library known, the service on this computer too.
  verbindeLokal();
  melde(modell_.reload(), this, auftrag, "Aktualisieren");
  return auftrag;
}

int AppModellAdapter::startBrowsing() {
  const int auftrag = naechsterAuftrag();
  // The first time also re-enters the remembered demo, or forgets a remembered source that cannot be.
  modell_.starte(Vorfuehrungstexte::name().toStdString());
  berichte(this, auftrag, QVariant());
  return auftrag;
}

int AppModellAdapter::waehleDienst() {
  const int auftrag = naechsterAuftrag();
  // Back from the demo with no library known: the service on this computer is tried as at the window's
  // showing.
  melde(
      [](client::AppModel& modell, QPointer<AppModellAdapter> adapter) -> plattform::Aufgabe<void> {
        co_await modell.waehleDienst();
        if (adapter) adapter->verbindeLokal();
      }(modell_, this),
      this, auftrag, "Vorführung beenden");
  return auftrag;
}

int AppModellAdapter::seriesCandidates(const QString& query) {
  const int auftrag = naechsterAuftrag();
  melde(modell_.seriesCandidates(query.toStdString()), this, auftrag, "Seriensuche", QVariantList(), kandidaten);
  return auftrag;
}

int AppModellAdapter::movieCandidates(const QString& query) {
  const int auftrag = naechsterAuftrag();
  melde(modell_.movieCandidates(query.toStdString()), this, auftrag, "Filmsuche", QVariantList(), kandidaten);
  return auftrag;
}

int AppModellAdapter::applySeriesMatch(const QVariantMap& kandidat, const QString& schluessel) {
  const int auftrag = naechsterAuftrag();
  melde(modell_.applyMatch(kandidatAus(kandidat), schluessel.toStdString()), this, auftrag, "Zuordnung", false,
        [](bool ok) { return QVariant(ok); });
  return auftrag;
}

int AppModellAdapter::applyMovieMatch(const QVariantMap& kandidat, const QString& mediaID) {
  const int auftrag = naechsterAuftrag();
  const auto* item = items_->titel(mediaID.toStdString());
  if (!item) {
    berichte(this, auftrag, false);
    return auftrag;
  }
  melde(modell_.applyMatch(kandidatAus(kandidat), *item), this, auftrag, "Zuordnung", false,
        [](bool ok) { return QVariant(ok); });
  return auftrag;
}

int AppModellAdapter::librarySettings() {
  const int auftrag = naechsterAuftrag();
  melde(modell_.librarySettings(), this, auftrag, "Einstellungen", QVariant(), [](const std::optional<model::LibrarySettings>& s) {
    if (!s) return QVariant();
    return QVariant(QVariantMap{{"hasTMDbToken", s->hasTMDbToken},
                                {"metadataLanguage", q(s->metadataLanguage)},
                                {"tmdbTokenLocation", q(s->tmdbTokenLocation)}});
  });
  return auftrag;
}

// ---- ModellPort ----

plattform::Beobachtung AppModellAdapter::beobachteHeimnetzErlaubt(std::function<void()> meldung) {
  return modell_.heimnetzErlaubt.beobachte(std::move(meldung));
}

void AppModellAdapter::librarySettings(std::function<void(std::optional<model::LibrarySettings>)> ergebnis) {
  rufeZurueck<std::optional<model::LibrarySettings>>(modell_.librarySettings(), this, "Einstellungen", std::nullopt,
                                                     std::move(ergebnis));
}

void AppModellAdapter::storeOpenSubtitlesKey(const std::string& key, std::function<void(std::string)> ergebnis) {
  rufeZurueck<std::string>(modell_.storeOpenSubtitlesKey(key), this, "Schlüssel", client::AppModel::schluesselFehlgeschlagen,
                           std::move(ergebnis));
}

void AppModellAdapter::storeSubDLKey(const std::string& key, std::function<void(std::string)> ergebnis) {
  rufeZurueck<std::string>(modell_.storeSubDLKey(key), this, "Schlüssel", client::AppModel::schluesselFehlgeschlagen,
                           std::move(ergebnis));
}

bool AppModellAdapter::vorfuehrungVorhanden() const {
  return client::AppModel::vorfuehrungVorhanden();
}

void AppModellAdapter::sucheNachErlaubnisNeu() {
  modell_.sucheNachErlaubnisNeu();
  // "Erneut suchen" looks on this computer too.
  verbindeLokal();
}

void AppModellAdapter::addManualAddress(const std::string& host, int port, std::function<void()> fertig) {
  // The user's own attempt: its failure is told, and so is a quiet one's from now on.
  if (stillerFehler_) {
    stillerFehler_.reset();
    emit statusChanged();
  }
  [](plattform::Aufgabe<void> versuch, QPointer<AppModellAdapter> adapter,
     std::function<void()> fertig) -> plattform::Aufgabe<void> {
    try {
      co_await versuch;
    } catch (...) {
      if (adapter) adapter->modell().unerwartet("Adresse verbinden", std::current_exception());
    }
    if (fertig) hauptausfuehrer()(std::move(fertig));
  }(modell_.addManualAddress(host, port), this, std::move(fertig));
}

void AppModellAdapter::verbindeLokal() {
  // The model decides whether to try (no library known, no device source shown or being entered).
  [](client::AppModel& modell, QPointer<AppModellAdapter> adapter) -> plattform::Aufgabe<void> {
    std::optional<client::AppModel::Status> fehler;
    try {
      fehler = co_await modell.versucheDiesenRechner();
    } catch (...) {
      if (adapter) adapter->modell().unerwartet("Dienst dieses Rechners", std::current_exception());
    }
    // On the owner thread, in the turn that set it: the failure is never shown as the user's.
    if (adapter && fehler && adapter->modell().status.get() == *fehler) {
      adapter->stillerFehler_ = *fehler;
      emit adapter->statusChanged();
    }
  }(modell_, this);
}

void AppModellAdapter::waehleQuelle(const quellen::QuellenEintrag& eintrag, std::optional<std::string> tmdbToken) {
  melde(modell_.waehleQuelle(eintrag, std::move(tmdbToken)), this, naechsterAuftrag(), "Quelle wählen");
}

}  // namespace mavo::ui
