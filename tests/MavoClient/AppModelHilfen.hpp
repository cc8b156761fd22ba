// What the client-model tests share: the model on a real single-thread loop with its own pool, settings file
// and XDG folders in a fresh folder; a recorder of every field's notifications; reading the stand-in's log.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MavoClient/AppModel.hpp"
#include "MavoPlattform/Arbeiterpool.hpp"
#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"
#include "support/Hilfen.hpp"
#include "support/Warten.hpp"

namespace mavo::client::test {

using namespace std::chrono_literals;

// One test's surroundings. Members are destroyed in reverse order: models first, then the pool, then the
// loop, which runs what the models left queued.
class Umfeld {
 public:
  explicit Umfeld(const std::string& name) : ordner_(mavo::test::frischerOrdner(name)) {
    umgebung_ = {{"XDG_CACHE_HOME", (ordner_ / "cache").string()},
                 {"XDG_CONFIG_HOME", (ordner_ / "config").string()},
                 {"XDG_DATA_HOME", (ordner_ / "data").string()},
                 {"HOME", ordner_.string()}};
    oeffneVoreinstellungen();
  }

  plattform::Umgebung umgebung() const {
    auto werte = umgebung_;
    return [werte](const std::string& name) -> std::optional<std::string> {
      auto it = werte.find(name);
      if (it == werte.end()) return std::nullopt;
      return it->second;
    };
  }
  // HOME, with the XDG folders below it.
  const std::filesystem::path& heim() const { return ordner_; }
  std::filesystem::path cache() const { return ordner_ / "cache"; }
  std::filesystem::path defaultsDatei() const { return ordner_ / "config" / "MavoPro" / "defaults.json"; }
  std::filesystem::path merkdatei(const model::LibraryID& id) const {
    return cache() / "MavoMediathek" / (id.description() + ".json");
  }

  plattform::Voreinstellungen& voreinstellungen() { return *voreinstellungen_; }
  // A fresh store on the same file, as the next process start would read it.
  void oeffneVoreinstellungen() {
    modelle_.clear();
    voreinstellungen_ = std::make_unique<plattform::Voreinstellungen>(defaultsDatei());
  }

  AppModel::Anschluesse anschluesse() {
    AppModel::Anschluesse a;
    a.ausfuehrer = schlange_.ausfuehrer();
    a.pool = &pool_;
    a.voreinstellungen = voreinstellungen_.get();
    a.umgebung = umgebung();
    a.adressquelle = [] { return std::vector<std::string>{"192.168.178.20"}; };
    a.protokoll = [this](const std::string& zeile) { protokoll.push_back(zeile); };
    return a;
  }
  // The lines the models logged, in order.
  std::vector<std::string> protokoll;
  // Whether a logged line begins with `anfang`.
  bool protokolliert(const std::string& anfang) const {
    return std::any_of(protokoll.begin(), protokoll.end(),
                       [&](const std::string& z) { return z.rfind(anfang, 0) == 0; });
  }
  AppModel& neuesModell() {
    modelle_.push_back(std::make_unique<AppModel>(anschluesse()));
    return *modelle_.back();
  }
  void entferneModelle() { modelle_.clear(); }

  plattform::Warteschlange& schlange() { return schlange_; }

  // How long a wait may take before the test gives up: a loaded machine running the sanitizer build needs
  // far more than the few seconds a wait takes otherwise.
  static constexpr std::chrono::milliseconds geduld = mavo::test::geduld;

  // Runs the loop until the task has ended.
  template <class T>
  void warte(const plattform::Aufgabe<T>& aufgabe) {
    ASSERT_TRUE(schlange_.laufeBis([&] { return aufgabe.istFertig(); }, geduld)) << "Aufgabe endet nicht";
  }
  bool laufeBis(const std::function<bool()>& bedingung, std::chrono::milliseconds frist = geduld) {
    return schlange_.laufeBis(bedingung, frist);
  }
  // For what happens on the pool without a word to the loop (a file written in the background, a request
  // reaching the stand-in): runs the loop in short turns until the condition holds.
  bool pruefeBis(const std::function<bool()>& bedingung, std::chrono::milliseconds frist = geduld) {
    return mavo::test::bisGilt(
        bedingung, [&] { schlange_.laufeFuer(10ms); }, frist);
  }

 private:
  std::filesystem::path ordner_;
  std::map<std::string, std::string> umgebung_;
  plattform::Warteschlange schlange_;
  plattform::Arbeiterpool pool_{16};
  std::unique_ptr<plattform::Voreinstellungen> voreinstellungen_;
  std::vector<std::unique_ptr<AppModel>> modelle_;
};

// Every notification of the model's observable fields, in order, as "feld" or "feld wert".
class Meldungen {
 public:
  explicit Meldungen(AppModel& m) {
    auto melde = [this](std::string eintrag) { folge.push_back(std::move(eintrag)); };
    b_.push_back(m.libraries.beobachte([=] { melde("libraries"); }));
    b_.push_back(m.selected.beobachte([=] { melde("selected"); }));
    b_.push_back(m.items.beobachte([=, &m] { melde("items " + std::to_string(m.items.get()->size())); }));
    b_.push_back(m.overview.beobachte([=] { melde("overview"); }));
    b_.push_back(m.status.beobachte([=, &m] { melde("status " + text(m.status.get())); }));
    b_.push_back(
        m.artworkBase.beobachte([=, &m] { melde("artworkBase " + m.artworkBase.get().value_or("-")); }));
    b_.push_back(m.artworkVersion.beobachte([=] { melde("artworkVersion"); }));
    b_.push_back(m.storedFacts.beobachte([=] { melde("storedFacts"); }));
    b_.push_back(m.genres.beobachte([=] { melde("genres"); }));
    b_.push_back(m.boxSets.beobachte([=] { melde("boxSets"); }));
    b_.push_back(m.watchFractions.beobachte([=] { melde("watchFractions"); }));
    b_.push_back(m.watchDates.beobachte([=] { melde("watchDates"); }));
    b_.push_back(m.continueWatching.beobachte([=] { melde("continueWatching"); }));
    b_.push_back(m.letzterWiedergabefehler.beobachte([=] { melde("letzterWiedergabefehler"); }));
    b_.push_back(m.geraet.beobachte([=] { melde("geraet"); }));
    b_.push_back(m.erfassung.beobachte([=] { melde("erfassung"); }));
    b_.push_back(m.heimnetzErlaubt.beobachte([=] { melde("heimnetzErlaubt"); }));
    b_.push_back(m.connection.beobachte([=] { melde("connection"); }));
    b_.push_back(m.client.beobachte([=] { melde("client"); }));
  }

  static std::string text(const AppModel::Status& s) {
    using F = AppModel::Status::Fall;
    switch (s.fall()) {
      case F::connecting:
        return "connecting " + s.text();
      case F::recovering:
        return "recovering";
      case F::failed:
        return "failed " + s.text();
      case F::idle:
        return "idle";
      case F::searching:
        return "searching";
      case F::ready:
        return "ready";
    }
    return "?";
  }

  // How often the field notified.
  int anzahl(const std::string& feld) const {
    int n = 0;
    for (const auto& e : folge)
      if (e == feld || e.rfind(feld + " ", 0) == 0) ++n;
    return n;
  }
  // The fields that notified, each once, sorted.
  std::vector<std::string> felder() const {
    std::vector<std::string> aus;
    for (const auto& e : folge) {
      auto feld = e.substr(0, e.find(' '));
      if (std::find(aus.begin(), aus.end(), feld) == aus.end()) aus.push_back(feld);
    }
    std::sort(aus.begin(), aus.end());
    return aus;
  }
  // Only the entries of these fields, in order.
  std::vector<std::string> nur(std::initializer_list<std::string> felder) const {
    std::vector<std::string> aus;
    for (const auto& e : folge)
      for (const auto& f : felder)
        if (e == f || e.rfind(f + " ", 0) == 0) aus.push_back(e);
    return aus;
  }

  std::vector<std::string> folge;

 private:
  std::vector<plattform::Beobachtung> b_;
};

// A known library entry for a stand-in.
inline model::KnownLibrary eintragFuer(const mavo::test::Bibliotheksdienst& d,
                                       std::string name = "Mediathek") {
  return {d.libraryID(), std::move(name), {d.adresse()}, std::nullopt};
}

// The offsets of the logged item-page requests, in arrival order.
inline std::vector<std::int64_t> seitenOffsets(const mavo::test::Bibliotheksdienst& d) {
  std::vector<std::int64_t> aus;
  for (const auto& e : d.anfragen("/api/items")) {
    const auto q = e["query"].get<std::string>();
    const auto p = q.find("offset=");
    aus.push_back(p == std::string::npos ? -1 : std::stoll(q.substr(p + 7)));
  }
  return aus;
}

// How many requests came for exactly this path.
inline std::size_t anfragenAn(const mavo::test::Bibliotheksdienst& d, const std::string& pfad) {
  std::size_t n = 0;
  for (const auto& e : d.anfragen(pfad))
    if (e["pfad"] == pfad) ++n;
  return n;
}

// Runs jq on a file and returns its output without the final newline.
inline std::string jq(const std::string& filter, const std::filesystem::path& datei) {
  std::string aus;
  const int code = mavo::test::fuehreAus({"jq", "-c", filter, datei.string()}, &aus);
  EXPECT_EQ(code, 0) << "jq " << filter << " " << datei;
  while (!aus.empty() && aus.back() == '\n') aus.pop_back();
  return aus;
}

// A rule of the stand-in's script.
inline mavo::test::Skriptregel regel(std::string pfad, std::string abfrage = {}) {
  mavo::test::Skriptregel r;
  r.pfad = std::move(pfad);
  r.abfrage = std::move(abfrage);
  return r;
}

}  // namespace mavo::client::test
