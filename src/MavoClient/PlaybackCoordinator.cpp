// The playback coordinator's state machine: ticks, trouble, reloads, giving up, subtitles and diagnosis.
#include "MavoClient/PlaybackCoordinator.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "MavoClient/Texte.hpp"
#include "MavoModel/Text.hpp"

namespace mavo::client {

using plattform::Spieler;
using plattform::Uhr;

namespace {

// Guards both values of a published position: a missing, NaN, infinite, zero or negative number
// fails, so a player still standing at 0 publishes nothing.
bool positivUndEndlich(const std::optional<double>& wert) {
  return wert && std::isfinite(*wert) && *wert > 0;
}

}  // namespace

PlaybackCoordinator::PlaybackCoordinator(model::MediaItem item, std::string url, double startAt,
                                         std::optional<model::SubtitleOption> untertitel,
                                         std::unique_ptr<Spieler> player, Uhr& uhr)
    : item_(std::move(item)),
      url_(std::move(url)),
      startAt_(startAt),
      untertitel_(std::move(untertitel)),
      player_(std::move(player)),
      uhr_(uhr) {
  // The first stream starts a little before the saved position; NaN compares false and starts at 0.
  double start = 0;
  // With startAt 100 the stream loads at 92; with 8 or less it loads at 0. Presetting
  // lastKnownTime_ lets a reload that comes before the first known position return to 92 instead
  // of 0.
  if (startAt_ > vorlauf) {
    start = startAt_ - vorlauf;
    lastKnownTime_ = start;
  }
  // Listening begins before the load, so an event the player raises while loading already finds
  // its observer.
  lauscheAufPlayer();
  player_->lade(url_, start);
  planeTick();
}

// The timers and player observers call back through a plain `this`, so they are cut off before the
// members go.
PlaybackCoordinator::~PlaybackCoordinator() {
  tickWecker_.brichAb();
  neubauWecker_.brichAb();
  fristWecker_.brichAb();
  playerBeobachtungen_.clear();
}

plattform::Beobachtung PlaybackCoordinator::beobachte(Feld feld, std::function<void()> rueckruf) {
  switch (feld) {
    case Feld::isFinished:
      return isFinished_.beobachte(std::move(rueckruf));
    case Feld::abbruchGrund:
      return abbruchGrund_.beobachte(std::move(rueckruf));
    case Feld::isRecovering:
      return isRecovering_.beobachte(std::move(rueckruf));
    case Feld::lastReported:
      break;
  }
  return lastReported_.beobachte(std::move(rueckruf));
}

void PlaybackCoordinator::play() {
  player_->spiele();
}

void PlaybackCoordinator::pause() {
  player_->pausiere();
}

void PlaybackCoordinator::lauscheAufPlayer() {
  playerBeobachtungen_.clear();
  playerBeobachtungen_.push_back(player_->beobachte(Spieler::Ereignis::bereit, [this] { beiBereit(); }));
  playerBeobachtungen_.push_back(
      player_->beobachte(Spieler::Ereignis::fehlgeschlagen, [this] { beiFehlschlag(); }));
  // Keeps the time of the first stall signal, so repeated signals don't push the limit back. The
  // verdict is left to tick().
  playerBeobachtungen_.push_back(player_->beobachte(Spieler::Ereignis::stockt, [this] {
    if (!stallBegan_) stallBegan_ = uhr_.jetzt();
  }));
  // The last position goes out first, so whoever reacts to isFinished finds it in lastReported.
  playerBeobachtungen_.push_back(player_->beobachte(Spieler::Ereignis::zuEnde, [this] {
    reportProgress();
    isFinished_.set(true);
  }));
}

void PlaybackCoordinator::planeTick() {
  // From now, not from when this tick was due: a tick held up by a busy loop is not followed by a catch-up
  // one moments later, so publications stay a whole interval apart.
  tickWecker_ = uhr_.nach(Uhr::sekunden(tickAbstand), [this] { tick(); });
}

// An empty start time never counts as expired.
bool PlaybackCoordinator::istAbgelaufen(const std::optional<Uhr::Zeitpunkt>& seit, double sekunden) const {
  return seit && uhr_.jetzt() - *seit > Uhr::sekunden(sekunden);
}

void PlaybackCoordinator::tick() {
  if (abgebaut_) return;
  // Armed before anything below notifies observers, so a tearDown() called by one of them cancels
  // this new timer too.
  planeTick();
  // While loading the player has no position; a reload must not go back to 0 for that.
  if (const auto zeit = player_->zeit(); zeit && std::isfinite(*zeit)) lastKnownTime_ = *zeit;
  if (player_->gang().art != Spieler::Gang::Art::spielt) {
    // Stalls are judged on ticks alone: one beginning 1 s before a tick is 11 s old two ticks
    // later, which is still allowed, and becomes trouble at 16 s.
    if (istAbgelaufen(stallBegan_, stallGrenze)) {
      stallBegan_.reset();
      handleTrouble();
    }
  } else {
    stallBegan_.reset();
    // Seeing the player play is what ends trouble. The next trouble gets a fresh window and the
    // shortest delay again; a reload still waiting for its delay finds troubleBegan_ empty and
    // drops itself.
    if (troubleBegan_) {
      troubleBegan_.reset();
      recoveryAttempts_ = 0;
      isRecovering_.set(false);
    }
  }
  // Trouble may have ended the playback above; its observers may still read the position.
  reportProgress();
}

void PlaybackCoordinator::reportProgress() {
  if (player_->status().art == Spieler::Status::Art::keins) return;
  const auto dauer = player_->dauer();
  const auto zeit = player_->zeit();
  if (positivUndEndlich(dauer) && positivUndEndlich(zeit)) lastReported_.setzeImmer(Stand{*zeit, *dauer});
}

// Entry point for stalls, failures and overdue reloads. The flag stays set from here until the
// reload is answered, dropped or given up, so further trouble in between starts no second reload.
void PlaybackCoordinator::handleTrouble() {
  if (bautGeradeNeuAuf_) return;
  bautGeradeNeuAuf_ = true;
  if (!troubleBegan_) troubleBegan_ = uhr_.jetzt();
  isRecovering_.set(true);
  // Measured from the first trouble, across all attempts since. It is checked when new trouble
  // arrives, so a reload already under way may run past the 25 s.
  if (uhr_.jetzt() - *troubleBegan_ >= Uhr::sekunden(silentRecoveryWindow)) {
    giveUp();
    return;
  }
  ++recoveryAttempts_;
  // The wait grows by half a second per attempt: 0.5, 1.0, 1.5, up to 3.0 from the sixth on.
  const double verzoegerung = std::min(0.5 * recoveryAttempts_, 3.0);
  const double resumeTime = lastKnownTime_;
  neubauWecker_ = uhr_.nach(Uhr::sekunden(verzoegerung), [this, resumeTime] { neubauFaellig(resumeTime); });
}

void PlaybackCoordinator::neubauFaellig(double resumeTime) {
  if (abgebaut_) return;
  if (!troubleBegan_) {
    // A tick saw the player playing meanwhile.
    bautGeradeNeuAuf_ = false;
    return;
  }
  // A stall of the old stream must not count against the new one.
  stallBegan_.reset();
  // Flag and deadline are set before the load, so an answer arriving during the call is already
  // recognised as the reload's.
  neubauLaedt_ = true;
  fristWecker_ = uhr_.nach(Uhr::sekunden(neubauFrist), [this] {
    if (abgebaut_ || !neubauLaedt_) return;
    // Ending the reload first clears the flag that would make handleTrouble() return at once.
    neubauBeendet();
    handleTrouble();
  });
  player_->lade(url_, resumeTime);
}

void PlaybackCoordinator::neubauBeendet() {
  neubauLaedt_ = false;
  fristWecker_.brichAb();
  bautGeradeNeuAuf_ = false;
}

// Runs for the first stream and for each reload, as a new stream needs its subtitle picked again.
// Only a reload starts playing by itself. Being ready doesn't end the trouble: a stream that fails
// again before a tick sees it playing keeps using up the same window.
void PlaybackCoordinator::beiBereit() {
  waehleUntertitel();
  if (neubauLaedt_) {
    player_->spiele();
    neubauBeendet();
  }
}

void PlaybackCoordinator::beiFehlschlag() {
  // A failed reload ends the reload; the failure itself is trouble like any other.
  if (neubauLaedt_) neubauBeendet();
  handleTrouble();
}

void PlaybackCoordinator::giveUp() {
  bautGeradeNeuAuf_ = false;
  isRecovering_.set(false);
  // The reason is set before isFinished, so observers of the end can read it. The catalogue text
  // steps in when diagnosis() has nothing to say.
  abbruchGrund_.set(diagnosis().value_or(texte().text("playback.gaveUp")));
  isFinished_.set(true);
}

void PlaybackCoordinator::waehleUntertitel() {
  const auto spuren = player_->untertitelSpuren();
  if (spuren.empty()) return;
  // No chosen subtitle means switching subtitles off, whatever the player would pick by itself.
  if (!untertitel_) {
    player_->waehleUntertitel(std::nullopt);
    return;
  }
  // Without a matching track the player's current selection stays as it is.
  if (const auto index = passendeSpur(spuren, untertitel_->playlistName,
                                      model::SubtitleLanguage::bcp47(untertitel_->language))) {
    player_->waehleUntertitel(index);
  }
}

void PlaybackCoordinator::tearDown() {
  // Reported while the player still runs; the observers go before the pause, so the pause triggers
  // no callback here.
  reportProgress();
  playerBeobachtungen_.clear();
  tickWecker_.brichAb();
  neubauWecker_.brichAb();
  fristWecker_.brichAb();
  abgebaut_ = true;
  player_->pausiere();
}

std::optional<PlaybackCoordinator::Stand> PlaybackCoordinator::aktuellerStand() const {
  const auto dauer = player_->dauer();
  const auto zeit = player_->zeit();
  if (player_->status().art != Spieler::Status::Art::keins && positivUndEndlich(dauer) &&
      positivUndEndlich(zeit))
    return Stand{*zeit, *dauer};
  return lastReported_.get();
}

// The load status is asked first; what the player is doing counts only once the stream is ready.
std::optional<std::string> PlaybackCoordinator::diagnosis() const {
  const auto status = player_->status();
  switch (status.art) {
    case Spieler::Status::Art::keins:
      return "kein Medium geladen";
    case Spieler::Status::Art::unbekannt:
      return "wartet auf Antwort …";
    case Spieler::Status::Art::fehlgeschlagen:
      // The player's sentence; its code means nothing to the user.
      if (!status.fehler || status.fehler->text.empty()) return "fehlgeschlagen";
      return status.fehler->text;
    case Spieler::Status::Art::bereit:
      break;
  }
  const auto gang = player_->gang();
  switch (gang.art) {
    case Spieler::Gang::Art::pausiert:
      return "angehalten";
    case Spieler::Gang::Art::wartet:
      // The player's own names for why stay inside: a reason without German words is plain waiting.
      if (gang.grund == Spieler::wartetAufDaten) return "wartet auf Daten …";
      if (gang.grund == Spieler::suchtDieStelle) return "sucht die Stelle …";
      return "wartet …";
    case Spieler::Gang::Art::spielt:
      break;
  }
  return std::nullopt;
}

std::optional<std::size_t> PlaybackCoordinator::passendeSpur(
    const std::vector<Spieler::Untertitelspur>& unter, const std::optional<std::string>& name,
    const std::optional<std::string>& sprache) {
  // The name is tried on the whole list before any language, so a later track with the right name
  // beats an earlier one with the right language.
  if (name) {
    for (std::size_t i = 0; i < unter.size(); ++i)
      if (unter[i].name == *name) return i;
  }
  // The wanted language is a prefix: "de" finds "de-DE", but "de-DE" doesn't find "de".
  if (sprache) {
    const auto gesucht = model::text::klein(*sprache);
    for (std::size_t i = 0; i < unter.size(); ++i)
      if (unter[i].sprache && model::text::klein(*unter[i].sprache).starts_with(gesucht)) return i;
  }
  return std::nullopt;
}

}  // namespace mavo::client
