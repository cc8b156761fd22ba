// One playback of one title: starts the player a little before the saved position, picks the chosen
// subtitle, watches for failures, stalls and the end, reloads the stream when trouble persists, gives up with
// a short German diagnosis when it lasts too long, and publishes the position for the progress report.
// Lives on its owner thread; all timers run on the injected clock.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MavoModel/MediaItem.hpp"
#include "MavoModel/Subtitles.hpp"
#include "MavoPlattform/Beobachtbar.hpp"
#include "MavoPlattform/Spieler.hpp"
#include "MavoPlattform/Uhr.hpp"

namespace mavo::client {

class PlaybackCoordinator {
 public:
  // A published position with the length of the title, in seconds; both finite and above 0.
  struct Stand {
    double position = 0;
    double duration = 0;
    bool operator==(const Stand&) const = default;
  };

  // The fields that tell their observers about changes.
  enum class Feld { isFinished, abbruchGrund, isRecovering, lastReported };

  // Trouble lasting this long ends the playback.
  static constexpr double silentRecoveryWindow = 25.0;
  // A player waiting this long after a stall counts as trouble (strictly longer).
  static constexpr double stallGrenze = 12.0;
  // How far before the saved position playback starts.
  static constexpr double vorlauf = 8.0;
  static constexpr double tickAbstand = 5.0;
  // How long a reload may take to answer before it counts as trouble.
  static constexpr double neubauFrist = 10.0;

  // Loads the first stream (at startAt − 8 s when startAt is above 8) but does not start playing.
  PlaybackCoordinator(model::MediaItem item, std::string url, double startAt,
                      std::optional<model::SubtitleOption> untertitel,
                      std::unique_ptr<plattform::Spieler> player, plattform::Uhr& uhr);
  // Cancels every timer and stops listening to the player, then releases it.
  ~PlaybackCoordinator();
  PlaybackCoordinator(const PlaybackCoordinator&) = delete;
  PlaybackCoordinator& operator=(const PlaybackCoordinator&) = delete;

  plattform::Spieler& player() { return *player_; }
  const model::MediaItem& mediaItem() const { return item_; }

  void play();
  void pause();
  // Publishes the position once more, stops listening and ticking, and pauses. Calling it again publishes
  // and pauses again; timers that fall due afterwards do nothing.
  void tearDown();

  bool isFinished() const { return isFinished_.get(); }
  const std::optional<std::string>& abbruchGrund() const { return abbruchGrund_.get(); }
  bool isRecovering() const { return isRecovering_.get(); }
  const std::optional<Stand>& lastReported() const { return lastReported_.get(); }
  // isFinished, abbruchGrund and isRecovering notify on real changes; lastReported on every publication.
  // Observers must not destroy the coordinator from inside a notification.
  plattform::Beobachtung beobachte(Feld feld, std::function<void()> rueckruf);

  // The live position and length when the player has both, else lastReported.
  std::optional<Stand> aktuellerStand() const;
  // What the player is doing in a few German words; none while it plays.
  std::optional<std::string> diagnosis() const;

  // The index of the subtitle to pick: the first with exactly that name, else the first whose language
  // begins with the language (without regard to case), else none.
  static std::optional<std::size_t> passendeSpur(const std::vector<plattform::Spieler::Untertitelspur>& unter,
                                                 const std::optional<std::string>& name,
                                                 const std::optional<std::string>& sprache);

 private:
  void lauscheAufPlayer();
  void tick();
  void planeTick();
  void reportProgress();
  void handleTrouble();
  void neubauFaellig(double resumeTime);
  void neubauBeendet();
  void giveUp();
  void waehleUntertitel();
  void beiBereit();
  void beiFehlschlag();
  bool istAbgelaufen(const std::optional<plattform::Uhr::Zeitpunkt>& seit, double sekunden) const;

  const model::MediaItem item_;
  const std::string url_;
  const double startAt_;
  const std::optional<model::SubtitleOption> untertitel_;
  std::unique_ptr<plattform::Spieler> player_;
  plattform::Uhr& uhr_;

  plattform::Beobachtbar<bool> isFinished_{false};
  plattform::Beobachtbar<std::optional<std::string>> abbruchGrund_;
  plattform::Beobachtbar<std::optional<Stand>> lastReported_;
  plattform::Beobachtbar<bool> isRecovering_{false};

  std::optional<plattform::Uhr::Zeitpunkt> troubleBegan_;
  int recoveryAttempts_ = 0;
  double lastKnownTime_ = 0;
  bool bautGeradeNeuAuf_ = false;
  std::optional<plattform::Uhr::Zeitpunkt> stallBegan_;
  // A reload was sent and waits for the player's answer.
  bool neubauLaedt_ = false;
  bool abgebaut_ = false;

  plattform::Wecker tickWecker_;
  plattform::Wecker neubauWecker_;
  plattform::Wecker fristWecker_;
  std::vector<plattform::Beobachtung> playerBeobachtungen_;
};

}  // namespace mavo::client
