/*
 * Turns delays into due times and runs tasks in that order, on a thread of its own or whenever a
 * caller moves time. Both clocks keep pending tasks in a map sorted by due time and share a flag
 * with the Wecker they return. Cancelling only sets that flag: the entry stays in the map until it
 * is due and is then dropped unrun.
 */
#include "MavoPlattform/Uhr.hpp"

#include <cmath>

namespace mavo::plattform {

Uhr::Dauer Uhr::sekunden(double s) {
  // NaN needs its own test, as it would fail both comparisons and reach the cast.
  if (std::isnan(s) || s <= 0) return Dauer::zero();
  // About 292 years fit into nanoseconds; a longer time is as good as never.
  if (s > 9.0e9) return Dauer::max();
  return std::chrono::duration_cast<Dauer>(std::chrono::duration<double>(s));
}

// The thread starts last, once the members that laufe uses exist.
Systemuhr::Systemuhr(Ausfuehrer ausfuehrer) : ausfuehrer_(std::move(ausfuehrer)), faden_([this] { laufe(); }) {}

Systemuhr::~Systemuhr() {
  {
    // Set under the lock, so the thread cannot miss it between its check and its wait. Tasks not
    // yet handed over are dropped.
    std::lock_guard sperre(sperre_);
    endet_ = true;
  }
  geaendert_.notify_all();
  faden_.join();
}

Wecker Systemuhr::nach(Dauer dauer, std::function<void()> aufgabe) {
  auto abgebrochen = std::make_shared<std::atomic<bool>>(false);
  const auto jetzt = std::chrono::steady_clock::now();
  // Compared before adding, as jetzt + Dauer::max() would overflow.
  const auto faellig = dauer <= Dauer::zero()                       ? jetzt
                       : dauer >= Zeitpunkt::max() - jetzt          ? Zeitpunkt::max()
                                                                    : jetzt + dauer;
  {
    std::lock_guard sperre(sperre_);
    termine_.emplace(faellig, Termin{std::move(aufgabe), abgebrochen});
  }
  geaendert_.notify_all();
  return Wecker(abgebrochen);
}

void Systemuhr::laufe() {
  std::unique_lock sperre(sperre_);
  while (!endet_) {
    if (termine_.empty()) {
      geaendert_.wait(sperre);
      continue;
    }
    const auto faellig = termine_.begin()->first;
    if (std::chrono::steady_clock::now() < faellig) {
      geaendert_.wait_until(sperre, faellig);
      // Looks at the map afresh: an earlier task may have come during the wait.
      continue;
    }
    auto termin = std::move(termine_.begin()->second);
    termine_.erase(termine_.begin());
    if (termin.abgebrochen->load()) continue;
    // Unlocked, so that a task run directly by the executor can call nach.
    sperre.unlock();
    // Checked again on the owner thread: a cancel there after posting still holds.
    ausfuehrer_([t = std::move(termin)] {
      if (!t.abgebrochen->load()) t.aufgabe();
    });
    sperre.lock();
  }
}

VirtuelleUhr::VirtuelleUhr(std::function<void()> zwischendurch)
    : zwischendurch_(std::move(zwischendurch)), start_(Zeitpunkt{} + std::chrono::hours(1000)), jetzt_(start_) {}

Wecker VirtuelleUhr::nach(Dauer dauer, std::function<void()> aufgabe) {
  auto abgebrochen = std::make_shared<std::atomic<bool>>(false);
  const auto faellig = dauer <= Dauer::zero()                 ? jetzt_
                       : dauer >= Zeitpunkt::max() - jetzt_   ? Zeitpunkt::max()
                                                              : jetzt_ + dauer;
  // The counter keeps keys unique and equal due times in order of creation.
  termine_.emplace(std::make_pair(faellig, zaehler_++), Termin{std::move(aufgabe), abgebrochen});
  return Wecker(abgebrochen);
}

void VirtuelleUhr::vorstellen(Dauer dauer) { vorstellenBis(jetzt_ + dauer); }

void VirtuelleUhr::vorstellenBis(Zeitpunkt ziel) {
  if (zwischendurch_) zwischendurch_();
  while (!termine_.empty() && termine_.begin()->first.first <= ziel) {
    // Taken out before it runs, so the task may set timers itself; one due by `ziel` still runs in
    // this loop.
    auto knoten = termine_.extract(termine_.begin());
    if (knoten.key().first > jetzt_) jetzt_ = knoten.key().first;
    if (!knoten.mapped().abgebrochen->load()) {
      knoten.mapped().aufgabe();
      if (zwischendurch_) zwischendurch_();
    }
  }
  if (ziel > jetzt_) jetzt_ = ziel;
}

std::optional<Uhr::Zeitpunkt> VirtuelleUhr::naechsterTermin() const {
  for (const auto& [schluessel, termin] : termine_) {
    if (!termin.abgebrochen->load()) return schluessel.first;
  }
  return std::nullopt;
}

}  // namespace mavo::plattform
