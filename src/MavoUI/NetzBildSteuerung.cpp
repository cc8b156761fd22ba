// Loads run on the process's worker pool; their results come back through the interface's executor and
// count only for the generation they were started for.
#include "MavoUI/NetzBildSteuerung.hpp"

#include <QPointer>

#include "MavoPlattform/Arbeiterpool.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "MavoUI/NetzBildLader.hpp"
#include "MavoUI/NetzBildZustand.hpp"

namespace mavo::ui {

namespace {
std::optional<std::string> alsAdresse(const QUrl& url) {
  if (url.isEmpty() || !url.isValid()) return std::nullopt;
  return url.toString(QUrl::FullyEncoded).toStdString();
}
}  // namespace

NetzBildSteuerung::NetzBildSteuerung(QObject* eltern) : QObject(eltern) {
  zustand_ = std::make_unique<NetzBildZustand>(
      oberflaechenuhr(),
      NetzBildZustand::Rueckrufe{[this](const std::optional<std::string>& adresse, std::uint64_t generation) {
                                   lade(adresse, generation);
                                 },
                                 [this](bool da) { emit ausgang(da); }});
}

NetzBildSteuerung::~NetzBildSteuerung() {
  halt_.request_stop();
}

void NetzBildSteuerung::componentComplete() {
  fertig_ = true;
  pruefeSichtbarkeit();
}

void NetzBildSteuerung::setzeUrl(const QUrl& url) {
  if (url == url_) return;
  url_ = url;
  zustand_->setzeURL(alsAdresse(url_));
  emit urlChanged();
}

void NetzBildSteuerung::setzeErsatzURL(const QUrl& url) {
  if (url == ersatzURL_) return;
  ersatzURL_ = url;
  zustand_->setzeErsatzURL(alsAdresse(ersatzURL_));
  emit ersatzURLChanged();
}

void NetzBildSteuerung::setzeModus(Bildflaeche::Modus modus) {
  if (modus == modus_) return;
  modus_ = modus;
  emit modusChanged();
}

void NetzBildSteuerung::setzeZielgroesse(const QSize& groesse) {
  if (groesse == zielgroesse_) return;
  zielgroesse_ = groesse;
  emit zielgroesseChanged();
  pruefeSichtbarkeit();
}

void NetzBildSteuerung::setzeAktiv(bool aktiv) {
  if (aktiv == aktiv_) return;
  aktiv_ = aktiv;
  emit aktivChanged();
  pruefeSichtbarkeit();
}

void NetzBildSteuerung::pruefeSichtbarkeit() {
  const bool sichtbar = fertig_ && aktiv_ && !zielgroesse_.isEmpty();
  if (sichtbar == sichtbar_) return;
  sichtbar_ = sichtbar;
  if (sichtbar_)
    zustand_->erscheint();
  else
    zustand_->verschwindet();
}

void NetzBildSteuerung::lade(const std::optional<std::string>& adresse, std::uint64_t generation) {
  halt_.request_stop();
  halt_ = std::stop_source();
  generation_ = generation;
  if (!bild_.isNull()) {
    bild_ = QImage();
    emit bildChanged();
  }
  const QString neu = adresse ? QString::fromStdString(*adresse) : QString();
  if (neu != adresse_) {
    adresse_ = neu;
    emit adresseChanged();
  }
  if (!adresse) return;
  QPointer<NetzBildSteuerung> selbst(this);
  plattform::Arbeiterpool::standard().gib([selbst, generation, adresse = *adresse, ziel = zielgroesse_,
                                           modus = modus_, halt = halt_.get_token()] {
    auto bild = NetzBildLader::lade(adresse, ziel, modus, halt);
    if (halt.stop_requested()) return;
    hauptausfuehrer()([selbst, generation, bild = std::move(bild)]() mutable {
      if (selbst) selbst->ergebnis(generation, std::move(bild));
    });
  });
}

void NetzBildSteuerung::ergebnis(std::uint64_t generation, std::optional<QImage> bild) {
  if (generation != generation_) return;
  if (!bild) {
    zustand_->ladenFehlgeschlagen(generation);
    return;
  }
  bild_ = std::move(*bild);
  emit bildChanged();
  zustand_->bildGezeigt(generation);
}

}  // namespace mavo::ui
