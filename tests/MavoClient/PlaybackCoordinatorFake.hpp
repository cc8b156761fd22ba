// A scripted player for the coordinator's tests: records every call with the virtual time it came at,
// answers loads as the test says, and delivers events through the test's queue like a real player.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/Spieler.hpp"
#include "MavoPlattform/Uhr.hpp"

namespace mavo::client::test {

class FakeSpieler final : public plattform::Spieler {
 public:
  struct Laden {
    std::string url;
    double start = 0;
    double um = 0;  // seconds on the virtual clock
  };

  FakeSpieler(plattform::Warteschlange& schlange, const plattform::VirtuelleUhr& uhr)
      : schlange_(schlange), uhr_(uhr) {}
  ~FakeSpieler() override { *lebt_ = false; }

  // Runs after each load (the load's number counting from 0); the default leaves the load unanswered.
  std::function<void(FakeSpieler&, std::size_t)> beimLaden;

  void lade(const std::string& url, double start) override {
    ladungen.push_back({url, start, uhr_.sekundenSeitStart()});
    statusWert = {Status::Art::unbekannt, std::nullopt};
    gangWert = {Gang::Art::wartet, std::nullopt};
    zeitWert.reset();
    dauerWert.reset();
    if (beimLaden) beimLaden(*this, ladungen.size() - 1);
  }
  void spiele() override {
    ++spieleAufrufe;
    if (statusWert.art == Status::Art::bereit) gangWert = {Gang::Art::spielt, std::nullopt};
  }
  void pausiere() override {
    ++pausiereAufrufe;
    gangWert = {Gang::Art::pausiert, std::nullopt};
  }
  std::optional<double> zeit() const override { return zeitWert; }
  std::optional<double> dauer() const override { return dauerWert; }
  Gang gang() const override { return gangWert; }
  Status status() const override { return statusWert; }
  std::vector<Untertitelspur> untertitelSpuren() const override { return spuren; }
  void waehleUntertitel(std::optional<std::size_t> index) override { wahlen.push_back(index); }

  // Script steps: change the state, then deliver the event through the queue.
  void wirdBereit(bool spielt = true) {
    statusWert = {Status::Art::bereit, std::nullopt};
    gangWert = {spielt ? Gang::Art::spielt : Gang::Art::pausiert, std::nullopt};
    zeitWert = 1.0;
    dauerWert = 100.0;
    sende(Ereignis::bereit);
  }
  void scheitert(std::optional<Fehler> fehler) {
    statusWert = {Status::Art::fehlgeschlagen, std::move(fehler)};
    gangWert = {Gang::Art::wartet, std::nullopt};
    sende(Ereignis::fehlgeschlagen);
  }
  void stockt() {
    gangWert = {Gang::Art::wartet, "paused-for-cache"};
    sende(Ereignis::stockt);
  }
  // Queued like a real player's event; dropped when the player is gone by then.
  void sende(Ereignis e) {
    schlange_.poste([this, lebt = std::weak_ptr<bool>(lebt_), e] {
      if (auto l = lebt.lock(); l && *l) melde(e);
    });
  }

  std::vector<double> ladezeiten() const {
    std::vector<double> r;
    for (const auto& l : ladungen) r.push_back(l.um);
    return r;
  }

  std::vector<Laden> ladungen;
  int spieleAufrufe = 0;
  int pausiereAufrufe = 0;
  std::vector<std::optional<std::size_t>> wahlen;
  Status statusWert;
  Gang gangWert;
  std::optional<double> zeitWert;
  std::optional<double> dauerWert;
  std::vector<Untertitelspur> spuren;

 private:
  plattform::Warteschlange& schlange_;
  const plattform::VirtuelleUhr& uhr_;
  std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);
};

}  // namespace mavo::client::test
