// The service the title views use until the program puts the client model's in place: nothing to show, and
// no playback without a connection.
#include "MavoUI/Titeldienst.hpp"

#include <stdexcept>

#include "MavoUI/Texte.hpp"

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
    throw std::runtime_error(texte().text("Keine Verbindung zur Bibliothek."));
    co_return std::string();
  }
  plattform::Aufgabe<void> report(model::MediaItem, double, double) override { co_return; }
  plattform::Aufgabe<void> refreshContinueWatching() override { co_return; }
  plattform::Aufgabe<std::optional<model::IntroFenster>> introFenster(model::MediaItem) override {
    co_return std::nullopt;
  }
  plattform::Aufgabe<bool> setWatched(bool, std::vector<model::MediaID>) override { co_return false; }
  plattform::Aufgabe<bool> hide(model::MediaItem) override { co_return false; }
  plattform::Aufgabe<bool> deleteItem(model::MediaItem) override { co_return false; }
  plattform::Aufgabe<std::vector<model::NetzUntertitel>> netzUntertitel(model::MediaItem) override {
    throw std::runtime_error(texte().text("Keine Verbindung zur Bibliothek."));
    co_return std::vector<model::NetzUntertitel>{};
  }
  plattform::Aufgabe<void> ladeNetzUntertitel(model::NetzUntertitel, model::MediaItem) override {
    throw std::runtime_error(texte().text("Keine Verbindung zur Bibliothek."));
    co_return;
  }
};

Titeldienst* eingesetzt = nullptr;

}  // namespace

Titeldienst& titeldienst() {
  static OhneVerbindung ohne;
  return eingesetzt ? *eingesetzt : ohne;
}

void setzeTiteldienst(Titeldienst* dienst) {
  eingesetzt = dienst;
}

}  // namespace mavo::ui
