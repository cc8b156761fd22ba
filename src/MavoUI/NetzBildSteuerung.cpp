// Loads run in the pictures' lanes of the process's worker pool; their results come back through the
// interface's executor and count only for the generation they were started for.
#include "MavoUI/NetzBildSteuerung.hpp"

#include <QPointer>

#include "MavoUI/Hauptausfuehrer.hpp"
#include "MavoUI/NetzBildZustand.hpp"

namespace mavo::ui {

namespace {
std::optional<std::string> alsAdresse(const QUrl& url) {
  // With no usable address this yields nothing, and `lade` given nothing clears the picture and
  // starts no request.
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
  // Queued loads end before they ask and waits for the budget break off. A result already posted
  // is held back by the QPointer in `hole`.
  halt_.request_stop();
}

void NetzBildSteuerung::componentComplete() {
  // Until QML has set the initial properties this stays false, so no load starts with a half-set
  // address, size or mode.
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
  // Visibility goes first because `pruefeSchaerfe` returns early while `sichtbar_` is false.
  pruefeSichtbarkeit();
  pruefeSchaerfe();
}

void NetzBildSteuerung::setzeAktiv(bool aktiv) {
  if (aktiv == aktiv_) return;
  aktiv_ = aktiv;
  emit aktivChanged();
  pruefeSichtbarkeit();
}

void NetzBildSteuerung::pruefeSichtbarkeit() {
  const bool sichtbar = fertig_ && aktiv_ && !zielgroesse_.isEmpty();
  // Only a change is passed on, so a resize from one non-empty size to another does not tell
  // `zustand_` again.
  if (sichtbar == sichtbar_) return;
  sichtbar_ = sichtbar;
  if (sichtbar_)
    zustand_->erscheint();
  else
    zustand_->verschwindet();
}

void NetzBildSteuerung::hole(const std::string& adresse,
                             std::function<void(std::optional<NetzBildLader::Dekodiert>)> fertig) {
  QPointer<NetzBildSteuerung> selbst(this);
  const auto herkunft = NetzBildLader::herkunft(QUrl(QString::fromStdString(adresse)));
  // Size, mode and stop token are copied here on the object's thread; the worker never reads
  // members, which may change or be gone by then.
  NetzBildLader::gib(herkunft, [selbst, adresse, ziel = zielgroesse_, modus = modus_,
                                halt = halt_.get_token(), fertig = std::move(fertig)]() mutable {
    // A load whose picture is no longer wanted ends before it asks.
    if (halt.stop_requested()) return;
    auto bild = NetzBildLader::lade(adresse, ziel, modus, halt);
    // A halted load returns nothing, just like a failed one, so it must end here or it would be
    // posted as a failure.
    if (halt.stop_requested()) return;
    // The picture keeps its share of the budget until the window thread takes it over (or drops it).
    hauptausfuehrer()([selbst, bild = std::move(bild), fertig = std::move(fertig)]() mutable {
      // `fertig` holds a bare `this`, so it may run only while the object lives.
      if (selbst) fertig(std::move(bild));
    });
  });
}

void NetzBildSteuerung::lade(const std::optional<std::string>& adresse, std::uint64_t generation) {
  // A stopped source cannot be reused, hence the new one. Stopping the old one also cancels a
  // pending refetch, which shares it.
  halt_.request_stop();
  halt_ = std::stop_source();
  generation_ = generation;
  // A cancelled refetch never reaches its callback, so its target is cleared here; left standing,
  // it would count as on its way and hold back later refetches.
  nachladeziel_ = QSize();
  if (!bild_.isNull()) {
    bild_ = QImage();
    eigen_ = QSize();
    emit bildChanged();
  }
  const QString neu = adresse ? QString::fromStdString(*adresse) : QString();
  if (neu != adresse_) {
    adresse_ = neu;
    emit adresseChanged();
  }
  if (!adresse) return;
  hole(*adresse, [this, generation](std::optional<NetzBildLader::Dekodiert> bild) {
    ergebnis(generation, std::move(bild));
  });
}

void NetzBildSteuerung::ergebnis(std::uint64_t generation, std::optional<NetzBildLader::Dekodiert> bild) {
  // The stop token cannot recall a result that was already posted; the generation sorts it out.
  if (generation != generation_) return;
  if (!bild) {
    zustand_->ladenFehlgeschlagen(generation);
    return;
  }
  // Only the image is moved out. The budget share stays in `bild` and is given back when this
  // function ends.
  bild_ = std::move(bild->bild);
  eigen_ = bild->eigen;
  emit bildChanged();
  zustand_->bildGezeigt(generation);
}

void NetzBildSteuerung::pruefeSchaerfe() {
  if (bild_.isNull() || !sichtbar_ || adresse_.isEmpty() || zielgroesse_.isEmpty()) return;
  const QSize noetig = NetzBildLader::dekodiergroesse(eigen_, zielgroesse_, modus_);
  // What is shown, or on its way: a tenth of slack, so that a window being dragged larger does not fetch
  // at every step.
  const QSize hat = bild_.size().expandedTo(nachladeziel_);
  // For a 2000x3000 original shown at 200x300, a target of 210x315 stays within 220x330 and
  // fetches nothing, while 240x360 does. With that pending, 260x390 is within 264x396 and waits.
  if (noetig.width() <= hat.width() * 1.1 && noetig.height() <= hat.height() * 1.1) return;
  // A newer refetch does not stop an older one, but the older result no longer matches the number
  // and is dropped.
  const auto nummer = ++nachladung_;
  const auto generation = generation_;
  nachladeziel_ = noetig;
  hole(adresse_.toStdString(), [this, nummer, generation](std::optional<NetzBildLader::Dekodiert> bild) {
    if (nummer != nachladung_) return;
    // Cleared before the checks below, so that after a failure the next size change can try again.
    // The failure itself leaves the shown picture and `zustand_` untouched.
    nachladeziel_ = QSize();
    if (!bild || generation != generation_ || bild_.isNull()) return;
    bild_ = std::move(bild->bild);
    eigen_ = bild->eigen;
    emit bildChanged();
  });
}

}  // namespace mavo::ui
