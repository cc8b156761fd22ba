// The title operations of the process: the client model's (through the adaptor's model), or, without one,
// nothing to show and no playback.
#include "MavoUI/Titeldienst.hpp"

#include <memory>

#include "MavoClient/AppModel.hpp"
#include "MavoUI/AppModellAdapter.hpp"

namespace mavo::ui {

namespace {

class OhneVerbindung final : public Titeldienst {
 public:
  plattform::Aufgabe<std::optional<model::MovieDetails>> movieDetails(model::MediaItem) override {
    co_return std::nullopt;
  }
  plattform::Aufgabe<std::optional<model::SeriesDetails>> seriesDetails(
      std::vector<model::MediaItem>) override {
    co_return std::nullopt;
  }
  plattform::Aufgabe<std::vector<model::SubtitleOption>> subtitles(model::MediaItem) override {
    co_return std::vector<model::SubtitleOption>{};
  }
  plattform::Aufgabe<double> resumePosition(model::MediaItem) override { co_return 0.0; }
  plattform::Aufgabe<std::string> playbackURL(model::MediaItem, bool) override {
    throw client::AppModel::PlaybackError(client::AppModel::PlaybackError::Fall::notConnected);
    co_return std::string();
  }
  plattform::Aufgabe<void> report(model::MediaItem, double, double) override { co_return; }
  void wiedergabeEnde(const std::string&) override {}
  plattform::Aufgabe<void> refreshContinueWatching() override { co_return; }
  plattform::Aufgabe<std::optional<model::IntroFenster>> introFenster(model::MediaItem) override {
    co_return std::nullopt;
  }
  plattform::Aufgabe<bool> setWatched(bool, std::vector<model::MediaID>) override { co_return false; }
  plattform::Aufgabe<bool> hide(model::MediaItem) override { co_return false; }
  plattform::Aufgabe<bool> deleteItem(model::MediaItem) override { co_return false; }
  plattform::Aufgabe<std::vector<model::NetzUntertitel>> netzUntertitel(model::MediaItem) override {
    throw client::AppModel::PlaybackError(client::AppModel::PlaybackError::Fall::notConnected);
    co_return std::vector<model::NetzUntertitel>{};
  }
  plattform::Aufgabe<void> ladeNetzUntertitel(model::NetzUntertitel, model::MediaItem) override {
    throw client::AppModel::PlaybackError(client::AppModel::PlaybackError::Fall::notConnected);
    co_return;
  }
};

// The client model's own operations.
class AusDemModell final : public Titeldienst {
 public:
  explicit AusDemModell(client::AppModel& modell) : m_(modell) {}
  client::AppModel& modell() const { return m_; }

  plattform::Aufgabe<std::optional<model::MovieDetails>> movieDetails(model::MediaItem item) override {
    return m_.movieDetails(std::move(item));
  }
  plattform::Aufgabe<std::optional<model::SeriesDetails>> seriesDetails(
      std::vector<model::MediaItem> matching) override {
    return m_.seriesDetails(std::move(matching));
  }
  plattform::Aufgabe<std::vector<model::SubtitleOption>> subtitles(model::MediaItem item) override {
    return m_.subtitles(std::move(item));
  }
  plattform::Aufgabe<double> resumePosition(model::MediaItem item) override {
    return m_.resumePosition(std::move(item));
  }
  plattform::Aufgabe<std::string> playbackURL(model::MediaItem item, bool hasSubtitles) override {
    return m_.playbackURL(std::move(item), hasSubtitles);
  }
  plattform::Aufgabe<void> report(model::MediaItem item, double position, double duration) override {
    return m_.report(std::move(item), position, duration);
  }
  void wiedergabeEnde(const std::string& adresse) override { m_.wiedergabeEnde(adresse); }
  plattform::Aufgabe<void> refreshContinueWatching() override { return m_.refreshContinueWatching(); }
  plattform::Aufgabe<std::optional<model::IntroFenster>> introFenster(model::MediaItem item) override {
    return m_.introFenster(std::move(item));
  }
  plattform::Aufgabe<bool> setWatched(bool watched, std::vector<model::MediaID> ids) override {
    return m_.setWatched(watched, std::move(ids));
  }
  plattform::Aufgabe<bool> hide(model::MediaItem item) override { return m_.hide(std::move(item)); }
  plattform::Aufgabe<bool> deleteItem(model::MediaItem item) override {
    return m_.deleteItem(std::move(item));
  }
  plattform::Aufgabe<std::vector<model::NetzUntertitel>> netzUntertitel(model::MediaItem item) override {
    return m_.netzUntertitel(std::move(item));
  }
  plattform::Aufgabe<void> ladeNetzUntertitel(model::NetzUntertitel hit, model::MediaItem fuer) override {
    return m_.ladeNetzUntertitel(std::move(hit), std::move(fuer));
  }

 private:
  client::AppModel& m_;
};

Titeldienst* eingesetzt = nullptr;

}  // namespace

Titeldienst& titeldienst() {
  static OhneVerbindung ohne;
  static std::unique_ptr<AusDemModell> ausDemModell;
  if (eingesetzt) return *eingesetzt;
  auto* adapter = AppModellAdapter::instanz();
  if (!adapter) return ohne;
  if (!ausDemModell || &ausDemModell->modell() != &adapter->modell())
    ausDemModell = std::make_unique<AusDemModell>(adapter->modell());
  return *ausDemModell;
}

void setzeTiteldienst(Titeldienst* dienst) {
  eingesetzt = dienst;
}

}  // namespace mavo::ui
