// A stand-in for the client model's title operations: scripted answers, optional delays on the interface's
// clock, and a log of every call, so the player window and the detail can be driven without a library.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "MavoUI/Hauptausfuehrer.hpp"
#include "MavoUI/Titeldienst.hpp"

namespace mavo::app::test {

class Titeldienstattrappe final : public ui::Titeldienst {
 public:
  struct Bericht {
    std::string mediaID;
    double position = 0;
    double duration = 0;
  };

  explicit Titeldienstattrappe(plattform::Uhr& uhr = ui::oberflaechenuhr())
      : uhr_(uhr), bank_(ui::hauptausfuehrer(), plattform::Arbeiterpool::standard()) {}
  ~Titeldienstattrappe() override { bank_.beende(); }

  // Answers; by media id where it matters.
  std::map<std::string, std::string> adressen;  // none: the address throws "Keine Adresse."
  std::map<std::string, std::vector<model::SubtitleOption>> untertitel;
  std::map<std::string, double> fortsetzen;
  std::map<std::string, model::IntroFenster> intros;
  std::optional<model::MovieDetails> film;
  std::optional<model::SeriesDetails> serie;
  // Wait this long (interface clock) before the subtitles answer.
  double untertitelVerzoegerung = 0;
  // Wait this long (interface clock) before the playback address answers.
  double adresseVerzoegerung = 0;
  // Wait this long (interface clock) before the resume position answers.
  double fortsetzenVerzoegerung = 0;
  // Wait this long (interface clock) before a download of an online subtitle ends.
  double ladeVerzoegerung = 0;
  // Wait this long (interface clock) before a progress report has gone.
  double berichtVerzoegerung = 0;
  // The stored position cannot be read (as a failing pool call in device mode).
  bool fortsetzenScheitert = false;

  // Log.
  std::vector<std::string> aufrufe;
  // The addresses whose playback ended, in order.
  std::vector<std::string> beendet;
  std::vector<Bericht> berichte;
  // Reports that have gone (after their delay).
  std::size_t berichteGegangen = 0;

  plattform::Aufgabe<std::optional<model::MovieDetails>> movieDetails(model::MediaItem item) override {
    aufrufe.push_back("movieDetails " + item.id.rawValue);
    co_return film;
  }
  plattform::Aufgabe<std::optional<model::SeriesDetails>> seriesDetails(
      std::vector<model::MediaItem> matching) override {
    aufrufe.push_back("seriesDetails " + std::to_string(matching.size()));
    co_return serie;
  }
  plattform::Aufgabe<std::vector<model::SubtitleOption>> subtitles(model::MediaItem item) override {
    aufrufe.push_back("subtitles " + item.id.rawValue);
    if (untertitelVerzoegerung > 0)
      co_await bank_.schlafe(uhr_, plattform::Uhr::sekunden(untertitelVerzoegerung));
    co_return untertitel[item.id.rawValue];
  }
  plattform::Aufgabe<double> resumePosition(model::MediaItem item) override {
    aufrufe.push_back("resumePosition " + item.id.rawValue);
    if (fortsetzenVerzoegerung > 0)
      co_await bank_.schlafe(uhr_, plattform::Uhr::sekunden(fortsetzenVerzoegerung));
    if (fortsetzenScheitert) throw std::runtime_error("Stand nicht lesbar.");
    co_return fortsetzen[item.id.rawValue];
  }
  plattform::Aufgabe<std::string> playbackURL(model::MediaItem item, bool hasSubtitles) override {
    aufrufe.push_back("playbackURL " + item.id.rawValue + (hasSubtitles ? " mit" : " ohne"));
    if (adresseVerzoegerung > 0) co_await bank_.schlafe(uhr_, plattform::Uhr::sekunden(adresseVerzoegerung));
    const auto it = adressen.find(item.id.rawValue);
    if (it == adressen.end()) throw std::runtime_error("Keine Adresse.");
    co_return it->second;
  }
  plattform::Aufgabe<void> report(model::MediaItem item, double position, double duration) override {
    aufrufe.push_back("report " + item.id.rawValue);
    berichte.push_back({item.id.rawValue, position, duration});
    if (berichtVerzoegerung > 0) co_await bank_.schlafe(uhr_, plattform::Uhr::sekunden(berichtVerzoegerung));
    ++berichteGegangen;
    co_return;
  }
  void wiedergabeEnde(const std::string& adresse) override { beendet.push_back(adresse); }
  plattform::Aufgabe<void> refreshContinueWatching() override {
    aufrufe.push_back("refreshContinueWatching");
    co_return;
  }
  plattform::Aufgabe<std::optional<model::IntroFenster>> introFenster(model::MediaItem item) override {
    aufrufe.push_back("introFenster " + item.id.rawValue);
    const auto it = intros.find(item.id.rawValue);
    if (it == intros.end()) co_return std::nullopt;
    co_return it->second;
  }
  plattform::Aufgabe<bool> setWatched(bool watched, std::vector<model::MediaID> ids) override {
    aufrufe.push_back(std::string("setWatched ") + (watched ? "true " : "false ") + ids.at(0).rawValue);
    co_return true;
  }
  plattform::Aufgabe<bool> hide(model::MediaItem item) override {
    aufrufe.push_back("hide " + item.id.rawValue);
    if (vorDerAntwort) vorDerAntwort();
    co_return versteckenGelingt;
  }
  plattform::Aufgabe<bool> deleteItem(model::MediaItem item) override {
    aufrufe.push_back("delete " + item.id.rawValue);
    if (vorDerAntwort) vorDerAntwort();
    co_return loeschenGelingt;
  }
  plattform::Aufgabe<std::vector<model::NetzUntertitel>> netzUntertitel(model::MediaItem item) override {
    aufrufe.push_back("netzUntertitel " + item.id.rawValue);
    if (sucheFehler) std::rethrow_exception(sucheFehler);
    co_return funde;
  }
  plattform::Aufgabe<void> ladeNetzUntertitel(model::NetzUntertitel hit, model::MediaItem) override {
    aufrufe.push_back("ladeNetzUntertitel " + hit.id);
    if (ladeVerzoegerung > 0) co_await bank_.schlafe(uhr_, plattform::Uhr::sekunden(ladeVerzoegerung));
    if (ladeFehler) std::rethrow_exception(ladeFehler);
    co_return;
  }

  bool versteckenGelingt = true;
  // Runs before a hide or delete answers (the real model drops the title from the items there).
  std::function<void()> vorDerAntwort;
  bool loeschenGelingt = true;
  std::vector<model::NetzUntertitel> funde;
  std::exception_ptr sucheFehler;
  std::exception_ptr ladeFehler;

  std::size_t zahl(const std::string& anfang) const {
    std::size_t n = 0;
    for (const auto& a : aufrufe)
      if (a.rfind(anfang, 0) == 0) ++n;
    return n;
  }

 private:
  plattform::Uhr& uhr_;
  plattform::Werkbank bank_;
};

}  // namespace mavo::app::test
