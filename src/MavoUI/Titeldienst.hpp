// What the title detail, the player window and the online-subtitle sheet ask of the client model: details,
// subtitles, resume position, the playback address, progress reports, catalogue actions and online
// subtitles. The views reach the model only through this, so a test can answer in its place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MavoModel/Details.hpp"
#include "MavoModel/Identifiers.hpp"
#include "MavoModel/MediaItem.hpp"
#include "MavoModel/NetzUntertitel.hpp"
#include "MavoModel/Subtitles.hpp"
#include "MavoPlattform/Aufgabe.hpp"

namespace mavo::ui {

class Titeldienst {
 public:
  virtual ~Titeldienst() = default;

  virtual plattform::Aufgabe<std::optional<model::MovieDetails>> movieDetails(model::MediaItem item) = 0;
  virtual plattform::Aufgabe<std::optional<model::SeriesDetails>> seriesDetails(
      std::vector<model::MediaItem> matching) = 0;
  virtual plattform::Aufgabe<std::vector<model::SubtitleOption>> subtitles(model::MediaItem item) = 0;
  virtual plattform::Aufgabe<double> resumePosition(model::MediaItem item) = 0;
  // Throws when no address can be had; the text comes from AppModel::describe.
  virtual plattform::Aufgabe<std::string> playbackURL(model::MediaItem item, bool hasSubtitles) = 0;
  virtual plattform::Aufgabe<void> report(model::MediaItem item, double position, double duration) = 0;
  // The player is done with an address playbackURL gave.
  virtual void wiedergabeEnde(const std::string& adresse) = 0;
  virtual plattform::Aufgabe<void> refreshContinueWatching() = 0;
  virtual plattform::Aufgabe<std::optional<model::IntroFenster>> introFenster(model::MediaItem item) = 0;
  virtual plattform::Aufgabe<bool> setWatched(bool watched, std::vector<model::MediaID> ids) = 0;
  virtual plattform::Aufgabe<bool> hide(model::MediaItem item) = 0;
  virtual plattform::Aufgabe<bool> deleteItem(model::MediaItem item) = 0;
  // Both throw: no connection, or the service's refusal (the online-subtitle error).
  virtual plattform::Aufgabe<std::vector<model::NetzUntertitel>> netzUntertitel(model::MediaItem item) = 0;
  virtual plattform::Aufgabe<void> ladeNetzUntertitel(model::NetzUntertitel hit, model::MediaItem fuer) = 0;
};

}  // namespace mavo::ui

namespace mavo::ui {

// The process's service: one put in by a test, else the client model of the adaptor, else one without a
// connection.
Titeldienst& titeldienst();
// Owner thread only, before the views that use it are made; nullptr: back to none.
void setzeTiteldienst(Titeldienst* dienst);

}  // namespace mavo::ui
