// The player window's behaviour: start, start-up watch, time keeping, the waiting state, reports, intro
// skip, next episode, moves between episodes and closing.
#include "MavoServerApp/Abspielsteuerung.hpp"

#include <mpv/client.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "MavoClient/AppModel.hpp"
#include "MavoClient/SeriesGrouping.hpp"
#include "MavoPlattform/MpvSpieler.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoServerApp/Texte.hpp"
#include "MavoUI/AppModellAdapter.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "MavoUI/Titeldienst.hpp"

namespace mavo::app {

namespace {

std::atomic<int> koordinatoren{0};
Abspielsteuerung::Fabrik eingesetzteFabrik;

Abspielsteuerung::Wiedergabe mitMpv(const model::MediaItem& item, const std::string& url, double startAt,
                                    const std::optional<model::SubtitleOption>& untertitel) {
  auto spieler =
      std::make_unique<plattform::MpvSpieler>(ui::hauptausfuehrer(), plattform::MpvSpieler::Optionen{});
  mpv_handle* handle = spieler->handle();
  Abspielsteuerung::Wiedergabe w;
  w.handle = handle;
  w.springe = [s = spieler.get()](double sekunden) { s->springe(sekunden); };
  w.koordinator = std::make_unique<client::PlaybackCoordinator>(item, url, startAt, untertitel,
                                                                std::move(spieler), ui::oberflaechenuhr());
  return w;
}

bool gueltig(double wert) {
  return std::isfinite(wert) && wert > 0;
}

std::optional<model::MediaItem> suche(const client::AppModel& modell, const QString& mediaID) {
  const auto id = mediaID.toStdString();
  for (const auto& item : *modell.items.get())
    if (item.id.rawValue == id) return item;
  return std::nullopt;
}

// The refresh once the report of the closing place has gone: the close's own, or the one before that named
// the place already. It outlives the window.
plattform::Aufgabe<void> nachDemBericht(ui::Titeldienst& dienst, plattform::Aufgabe<void> bericht) {
  if (bericht.gueltig()) co_await bericht;
  co_await dienst.refreshContinueWatching();
}

}  // namespace

void Abspielsteuerung::setzeFabrik(Fabrik fabrik) {
  eingesetzteFabrik = std::move(fabrik);
}

int Abspielsteuerung::lebendeKoordinatoren() {
  return koordinatoren.load();
}

Abspielsteuerung::Abspielsteuerung(QObject* eltern)
    : Abspielsteuerung(ui::AppModellAdapter::instanz()->modell(), ui::titeldienst(), ui::oberflaechenuhr(),
                       eltern) {}

Abspielsteuerung::Abspielsteuerung(client::AppModel& modell, ui::Titeldienst& dienst, plattform::Uhr& uhr,
                                   QObject* eltern)
    : QObject(eltern), modell_(modell), dienst_(dienst), uhr_(uhr) {}

Abspielsteuerung::~Abspielsteuerung() {
  *lebt_ = false;
  schliesse();
}

void Abspielsteuerung::starte() {
  if (gestartet_ || geschlossen_) return;
  gestartet_ = true;
  const auto gefunden = suche(modell_, mediaID_);
  if (!gefunden) {
    // The title left the library between the detail and this window: say so instead of waiting forever.
    const auto text = texte().text("Die Wiedergabe kam nicht zustande.");
    setzeMeldung(text);
    modell_.letzterWiedergabefehler.set(text);
    pruefeWarten();
    return;
  }
  item_ = *gefunden;
  if (untertitelWert_.isValid() && !untertitelWert_.isNull()) {
    const auto json = QJsonDocument(QJsonObject::fromVariantMap(untertitelWert_.toMap())).toJson();
    try {
      untertitel_ = model::SubtitleOption::ausJson(model::Json::parse(json.toStdString()));
    } catch (const std::exception&) {
      untertitel_.reset();
    }
  }
  const auto fabrik = eingesetzteFabrik ? eingesetzteFabrik : Fabrik(&mitMpv);
  try {
    uebernimm(fabrik(item_, url_.toStdString(), startAt_, untertitel_));
  } catch (const std::exception& fehler) {
    // No player could be made: the window says why and keeps it as the failure.
    setzeMeldung(fehler.what());
    modell_.letzterWiedergabefehler.set(std::string(fehler.what()));
    pruefeWarten();
    return;
  }
  setzeMeldung(texte().text("Wird geprüft …"));
  holeIntro();
  fuehreZeitNach();
  pruefeWarten();
  auto* erster = playback_.koordinator.get();
  pruefWecker_ =
      uhr_.nach(plattform::Uhr::sekunden(pruefAbstand), [this, erster] { pruefeStart(erster, 0); });
}

void Abspielsteuerung::uebernimm(Wiedergabe neu) {
  beobachtungen_.clear();
  sprung_.reset();
  if (playback_.koordinator) entsorge(std::move(playback_));
  playback_ = std::move(neu);
  if (!playback_.koordinator) return;
  koordinatoren.fetch_add(1);
  auto* k = playback_.koordinator.get();
  // The coordinator must not be destroyed inside its own notification: the reaction comes a turn later.
  beobachtungen_.push_back(k->beobachte(client::PlaybackCoordinator::Feld::isFinished, [this, k] {
    if (!k->isFinished()) return;
    QMetaObject::invokeMethod(
        this,
        [this, k] {
          if (playback_.koordinator.get() == k) endeDerWiedergabe();
        },
        Qt::QueuedConnection);
  }));
  // A report per publication that the library would keep apart from the last report (berichte): a paused
  // player, the end right after a tick, a seek landing a little beside its target send nothing again. The
  // tear-down's publication sends none: the close or the move that tears the coordinator down sends its
  // report itself (reisseAb).
  beobachtungen_.push_back(k->beobachte(client::PlaybackCoordinator::Feld::lastReported, [this, k] {
    if (const auto& stand = k->lastReported()) berichte(aktuellesItem(), *stand);
  }));
  // A subtitle that cannot be read leaves the title without it: the status line says why until another
  // episode plays (while the start-up watch runs, the player's state goes first).
  if (untertitelMeldung_ && meldung_ == untertitelMeldung_) setzeMeldung(std::nullopt);
  untertitelMeldung_.reset();
  beobachtungen_.push_back(k->player().beobachte(plattform::Spieler::Ereignis::untertitelFehlt, [this, k] {
    untertitelMeldung_ = k->player().untertitelFehler();
    setzeMeldung(untertitelMeldung_);
  }));
  if (flaeche_) flaeche_->zeige(playback_.handle);
  playback_.koordinator->play();
  emit playbackChanged();
  pruefeWarten();
}

void Abspielsteuerung::entsorge(Wiedergabe alt) {
  if (!alt.koordinator) return;
  // The coordinator goes only once the picture no longer draws from its core.
  std::shared_ptr<client::PlaybackCoordinator> rest(alt.koordinator.release());
  auto abbau = [rest]() mutable {
    rest.reset();
    koordinatoren.fetch_sub(1);
  };
  if (flaeche_ && alt.handle && flaeche_->handle() == alt.handle) flaeche_->zeige(nullptr);
  ui::Videoflaeche::entsorge(alt.handle, std::move(abbau));
}

void Abspielsteuerung::setzeFlaeche(ui::Videoflaeche* flaeche) {
  if (flaeche_ == flaeche) return;
  // The old surface lets go first: a core is drawn by one surface at a time.
  if (flaeche_ && playback_.handle && flaeche_->handle() == playback_.handle) flaeche_->zeige(nullptr);
  flaeche_ = flaeche;
  if (flaeche_ && playback_.koordinator) flaeche_->zeige(playback_.handle);
  emit flaecheChanged();
}

void Abspielsteuerung::setzeMeldung(std::optional<std::string> text) {
  if (meldung_ == text) return;
  meldung_ = std::move(text);
  emit meldungChanged();
}

void Abspielsteuerung::pruefeStart(client::PlaybackCoordinator* erster, int zaehler) {
  // The watch belongs to the first coordinator; a move that replaced it ends the watch.
  if (geschlossen_ || playback_.koordinator.get() != erster) return;
  if (auto diagnose = erster->diagnosis()) setzeMeldung(std::move(diagnose));
  if (erster->player().gang().art == plattform::Spieler::Gang::Art::spielt) {
    setzeMeldung(untertitelMeldung_);
    return;
  }
  if (zaehler == pruefungen - 1) {
    modell_.letzterWiedergabefehler.set(meldung_ ? *meldung_
                                                 : texte().text("Die Wiedergabe kam nicht zustande."));
    return;
  }
  pruefWecker_ = uhr_.nach(plattform::Uhr::sekunden(pruefAbstand),
                           [this, erster, zaehler] { pruefeStart(erster, zaehler + 1); });
}

void Abspielsteuerung::fuehreZeitNach() {
  if (geschlossen_) return;
  std::optional<double> rest, pos, dauer;
  if (playback_.koordinator)
    if (auto stand = playback_.koordinator->aktuellerStand(); stand && stand->duration > 0) {
      rest = std::max(0.0, stand->duration - stand->position);
      pos = stand->position;
      dauer = stand->duration;
    }
  restzeit_ = rest;
  position_ = pos;
  dauer_ = dauer;
  emit zeitChanged();
  emit knoepfeChanged();
  zeitWecker_ = uhr_.nach(plattform::Uhr::sekunden(1.0), [this] { fuehreZeitNach(); });
}

bool Abspielsteuerung::sendeBericht(const model::MediaItem& item,
                                    const client::PlaybackCoordinator::Stand& stand) {
  // Whole seconds need finite numbers; the coordinator promises them, the guard keeps it so.
  if (!gueltig(stand.position) || !gueltig(stand.duration)) return false;
  auto form = modell_.berichtsform(stand.position, stand.duration);
  if (gesendet_ && gesendet_->mediaID == item.id.rawValue && gesendet_->form == form) return false;
  gesendet_ = Gesendet{item.id.rawValue, form, dienst_.report(item, stand.position, stand.duration)};
  return true;
}

void Abspielsteuerung::berichte(const model::MediaItem& item,
                                const client::PlaybackCoordinator::Stand& stand) {
  if (sendeBericht(item, stand) && *lebt_)
    emit berichtet(QString::fromStdString(item.id.rawValue), stand.position, stand.duration);
}

void Abspielsteuerung::pruefeWarten() {
  bool neu = false;
  if (!geschlossen_) {
    if (wechselt_)
      neu = true;
    else if (!playback_.koordinator)
      // Before the start; a start that could not make a player says so in the status line instead.
      neu = !gestartet_;
    else if (!playback_.koordinator->isFinished())
      neu = playback_.koordinator->player().gang().art == plattform::Spieler::Gang::Art::wartet;
    wartWecker_ = uhr_.nach(plattform::Uhr::sekunden(wartAbstand), [this] { pruefeWarten(); });
  }
  if (neu == wartet_) return;
  wartet_ = neu;
  if (*lebt_) emit wartetChanged();
}

void Abspielsteuerung::holeIntro() {
  auto lebt = lebt_;
  const auto fuer = aktuellesItem().id;
  [](Abspielsteuerung* self, std::shared_ptr<bool> lebt, model::MediaItem item) -> plattform::Aufgabe<void> {
    auto intro = co_await self->dienst_.introFenster(item);
    if (!*lebt || self->aktuellesItem().id != item.id) co_return;
    self->intro_ = intro;
    emit self->knoepfeChanged();
  }(this, lebt, aktuellesItem());
}

bool Abspielsteuerung::automatischWeiter() const {
  return plattform::Voreinstellungen::standard().wahrheitswert("autoplayNext").value_or(true);
}

bool Abspielsteuerung::spielt() const {
  return playback_.koordinator &&
         playback_.koordinator->player().gang().art == plattform::Spieler::Gang::Art::spielt;
}

bool Abspielsteuerung::introSichtbar() const {
  return intro_ && position_ && !introUebersprungen_ && intro_->start + 0.5 < *position_ &&
         *position_ < intro_->ende - 2.0;
}

bool Abspielsteuerung::karteSichtbar() const {
  if (!restzeit_ || *restzeit_ > kartenZeit || wechselt_ || !automatischWeiter()) return false;
  if (playback_.koordinator && playback_.koordinator->abbruchGrund()) return false;
  return const_cast<Abspielsteuerung*>(this)->naechste().has_value();
}

double Abspielsteuerung::kartenAnteil() const {
  return restzeit_ ? std::clamp(*restzeit_ / kartenZeit, 0.0, 1.0) : 0.0;
}

QString Abspielsteuerung::titel() const {
  const auto& item = aktuellesItem();
  return QString::fromStdString(item.metadata.title.value_or(item.fileName()));
}

std::optional<model::MediaItem> Abspielsteuerung::naechste() {
  const auto& alle = modell_.items.get();
  const auto& fuer = aktuellesItem().id.rawValue;
  if (naechsteAus_.lock() != alle.zeiger() || naechsteFuer_ != fuer) {
    naechsteAus_ = alle.zeiger();
    naechsteFuer_ = fuer;
    naechste_ = client::SeriesGrouping::naechsteFolge(aktuellesItem(), *alle);
  }
  return naechste_;
}

void Abspielsteuerung::introUeberspringen() {
  if (!intro_ || introUebersprungen_) return;
  introUebersprungen_ = true;
  springe(intro_->ende);
  emit knoepfeChanged();
}

void Abspielsteuerung::naechsteFolge() {
  if (!karteSichtbar()) return;
  beginneWechsel();
}

void Abspielsteuerung::beginneWechsel() {
  // One move at a time, whoever started it.
  if (wechselt_ || geschlossen_) return;
  auto neu = naechste();
  if (!neu) return;
  wechselt_ = true;
  emit knoepfeChanged();
  pruefeWarten();
  springeZu(*neu);
}

void Abspielsteuerung::endeDerWiedergabe() {
  if (geschlossen_) return;
  const bool aufgegeben = playback_.koordinator && playback_.koordinator->abbruchGrund();
  if (!aufgegeben && automatischWeiter() && naechste()) {
    beginneWechsel();
    return;
  }
  if (!aufgegeben && wechselt_) return;
  // The window closes; the reason stays where the playback was started from, until the next start.
  if (aufgegeben) modell_.letzterWiedergabefehler.set(*playback_.koordinator->abbruchGrund());
  reisseAb();
  emit schliessenAngefordert();
}

plattform::Aufgabe<void> Abspielsteuerung::springeZu(model::MediaItem neu) {
  auto lebt = lebt_;
  if (playback_.koordinator)
    if (auto stand = playback_.koordinator->aktuellerStand()) berichte(aktuellesItem(), *stand);
  reisseAb();
  restzeit_.reset();
  emit knoepfeChanged();

  auto optionen = co_await dienst_.subtitles(neu);
  if (!*lebt || geschlossen_) co_return;
  std::string adresse;
  std::optional<std::string> ohneAdresse;
  try {
    adresse = co_await dienst_.playbackURL(neu, !optionen.empty());
  } catch (...) {
    ohneAdresse = client::AppModel::describe(std::current_exception());
  }
  if (!*lebt || geschlossen_) {
    if (!ohneAdresse) dienst_.wiedergabeEnde(adresse);
    co_return;
  }
  if (!ohneAdresse) {
    // The previous episode's playback has ended: its address goes.
    dienst_.wiedergabeEnde(laufendeAdresse());
    adresse_ = adresse;
  }
  if (ohneAdresse) {
    // As a give-up: the window closes and the reason stays with the title it was started from.
    modell_.letzterWiedergabefehler.set(std::move(ohneAdresse));
    reisseAb();
    wechselt_ = false;
    pruefeWarten();
    emit schliessenAngefordert();
    co_return;
  }
  double ab = 0;
  try {
    ab = co_await dienst_.resumePosition(neu);
  } catch (...) {
    // No stored position: the next episode starts from the beginning.
    ab = 0;
  }
  if (!*lebt || geschlossen_) co_return;

  aktuellesItem_ = neu;
  intro_.reset();
  introUebersprungen_ = false;
  holeIntro();
  const auto untertitel = model::SubtitleOption::passend(untertitel_, optionen);
  const auto fabrik = eingesetzteFabrik ? eingesetzteFabrik : Fabrik(&mitMpv);
  try {
    uebernimm(fabrik(neu, adresse, ab, untertitel));
  } catch (const std::exception& fehler) {
    // As at the start: the window says why no player could be made and keeps it as the failure.
    setzeMeldung(fehler.what());
    modell_.letzterWiedergabefehler.set(std::string(fehler.what()));
  }
  wechselt_ = false;
  emit knoepfeChanged();
  pruefeWarten();
}

void Abspielsteuerung::fertig() {
  reisseAb();
  emit schliessenAngefordert();
}

void Abspielsteuerung::reisseAb() {
  if (!playback_.koordinator) return;
  beobachtungen_.clear();
  playback_.koordinator->tearDown();
}

void Abspielsteuerung::schliesse() {
  if (geschlossen_) return;
  geschlossen_ = true;
  pruefWecker_ = {};
  zeitWecker_ = {};
  wartWecker_ = {};
  std::optional<client::PlaybackCoordinator::Stand> stand;
  if (playback_.koordinator) stand = playback_.koordinator->aktuellerStand();
  // The closing report below is this close's one report, unless the last report named the place already.
  reisseAb();
  const auto item = aktuellesItem();
  const bool gesendet = stand && sendeBericht(item, *stand);
  plattform::Aufgabe<void> letzter;
  if (gesendet_) letzter = std::move(gesendet_->bericht);
  nachDemBericht(dienst_, std::move(letzter));
  if (const auto adresse = laufendeAdresse(); !adresse.empty()) dienst_.wiedergabeEnde(adresse);
  beobachtungen_.clear();
  entsorge(std::move(playback_));
  playback_ = {};
  pruefeWarten();
  if (!*lebt_) return;
  emit playbackChanged();
  if (gesendet) emit berichtet(QString::fromStdString(item.id.rawValue), stand->position, stand->duration);
  emit beendet();
}

void Abspielsteuerung::umschalten() {
  if (!playback_.koordinator) return;
  if (spielt())
    playback_.koordinator->pause();
  else
    playback_.koordinator->play();
  emit zeitChanged();
}

void Abspielsteuerung::springe(double sekunden) {
  if (!playback_.koordinator || !playback_.springe || !std::isfinite(sekunden)) return;
  playback_.springe(sekunden);
  sprung_ = Sprung{sekunden, uhr_.jetzt()};
}

void Abspielsteuerung::springeUm(double sekunden) {
  if (!playback_.koordinator || !std::isfinite(sekunden)) return;
  auto& player = playback_.koordinator->player();
  // The player reports a seek's target only once it has taken the seek up: until then presses in a row add
  // to the target of the seek under way, not to the position before it.
  auto von = player.zeit();
  if (sprung_ && uhr_.jetzt() - sprung_->um < plattform::Uhr::sekunden(sprungGilt) &&
      !(von && *von >= sprung_->ziel - 0.5 && *von <= sprung_->ziel + sprungGilt))
    von = sprung_->ziel;
  if (!von) return;
  double ziel = std::max(0.0, *von + sekunden);
  if (const auto laenge = player.dauer(); laenge && *laenge > 0) ziel = std::min(ziel, *laenge);
  springe(ziel);
}

}  // namespace mavo::app
