// The client model's operations for QML: each numbered, its result reported through `beendet` on the
// interface's thread, never inside the call that started it. Requests the model does not offer as
// operations yet go to its library client on the worker pool; they give the same results (empty lists,
// false, none) on any failure.
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include "MavoPlattform/Arbeiterpool.hpp"
#include "MavoPlattform/Aufgabe.hpp"
#include "MavoUI/AppModellAdapter.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"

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

plattform::Aufgabe<void> melde(plattform::Aufgabe<void> aufgabe, QPointer<AppModellAdapter> adapter, int auftrag) {
  try {
    co_await aufgabe;
  } catch (...) {
  }
  berichte(adapter, auftrag, QVariant());
}

// A request of the library client on the pool; without a client the fallback answers at once.
template <class F>
void imPool(AppModellAdapter* adapter, int auftrag, QVariant ersatz, F arbeit) {
  QPointer<AppModellAdapter> ziel(adapter);
  auto client = adapter->modell().client.get();
  if (!client) {
    berichte(ziel, auftrag, std::move(ersatz));
    return;
  }
  plattform::Arbeiterpool::standard().gib(
      [ziel, auftrag, ersatz = std::move(ersatz), client = std::move(client), arbeit = std::move(arbeit)]() mutable {
        QVariant ergebnis = ersatz;
        try {
          ergebnis = arbeit(*client);
        } catch (...) {
        }
        berichte(ziel, auftrag, std::move(ergebnis));
      });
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
  const auto& gewaehlt = modell_.selected.get();
  if (!gewaehlt) {
    berichte(this, auftrag, QVariant());
    return auftrag;
  }
  melde(modell_.select(*gewaehlt), this, auftrag);
  return auftrag;
}

int AppModellAdapter::startBrowsing() {
  const int auftrag = naechsterAuftrag();
  // Until discovery runs here: the first known library is selected when none is and no source is active.
  const auto& bekannt = modell_.libraries.get();
  if (!modell_.selected.get() && !bekannt.empty() && !modell_.geraet.get()) {
    melde(modell_.select(bekannt.front().id), this, auftrag);
    return auftrag;
  }
  berichte(this, auftrag, QVariant());
  return auftrag;
}

int AppModellAdapter::seriesCandidates(const QString& query) {
  const int auftrag = naechsterAuftrag();
  imPool(this, auftrag, QVariantList(), [text = query.toStdString()](const api::LibraryClient& c) {
    return kandidaten(c.seriesCandidates(text));
  });
  return auftrag;
}

int AppModellAdapter::movieCandidates(const QString& query) {
  const int auftrag = naechsterAuftrag();
  imPool(this, auftrag, QVariantList(), [text = query.toStdString()](const api::LibraryClient& c) {
    return kandidaten(c.movieCandidates(text));
  });
  return auftrag;
}

int AppModellAdapter::applySeriesMatch(const QString& providerID, const QString& schluessel) {
  const int auftrag = naechsterAuftrag();
  imPool(this, auftrag, false,
         [id = providerID.toStdString(), key = schluessel.toStdString()](const api::LibraryClient& c) {
           c.applySeriesMatch(key, id);
           return QVariant(true);
         });
  return auftrag;
}

int AppModellAdapter::applyMovieMatch(const QString& providerID, const QString& mediaID) {
  const int auftrag = naechsterAuftrag();
  imPool(this, auftrag, false,
         [id = providerID.toStdString(), media = model::MediaID(mediaID.toStdString())](const api::LibraryClient& c) {
           c.applyMovieMatch(media, id);
           return QVariant(true);
         });
  return auftrag;
}

int AppModellAdapter::librarySettings() {
  const int auftrag = naechsterAuftrag();
  imPool(this, auftrag, QVariant(), [](const api::LibraryClient& c) {
    const auto s = c.settings();
    return QVariant(QVariantMap{{"hasTMDbToken", s.hasTMDbToken},
                                {"metadataLanguage", q(s.metadataLanguage)},
                                {"tmdbTokenLocation", q(s.tmdbTokenLocation)}});
  });
  return auftrag;
}

}  // namespace mavo::ui
