// Device mode: selecting a WebDAV entry on rclone whose stored catalogue holds 20,000 items (made by a run as
// KatalogBench makes it) until `ready`, with the longest owner-thread task; beside it the peer, the work that
// cannot be avoided: the catalogue's construction, one copy of its content and opening the source. Goals: the
// selection ≤ 1.2× the peer, no owner-thread task over 16 ms. The two run in turns, fifteen times each, and
// the medians count: on a loaded machine single runs of either spread widely. The peer runs on the main
// thread and, as the selection does its work, on a pool thread (glibc gives each its own malloc arena, and a
// fresh arena costs a selection more than the main thread's warm one).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../tests/MavoQuellen/RcloneDienst.hpp"
#include "Katalogbestand.hpp"
#include "MavoClient/AppModel.hpp"
#include "MavoQuellen/Quellenbau.hpp"

using namespace mavo;

namespace {

std::chrono::nanoseconds fadenzeit() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

struct Aufbau {
  std::filesystem::path ordner;
  plattform::Umgebung umgebung;
  std::unique_ptr<quellen::test::RcloneDienst> rclone;
  std::optional<quellen::QuellenEintrag> eintrag;
  plattform::Warteschlange schlange;
  plattform::Arbeiterpool pool{32};
  std::unique_ptr<plattform::Voreinstellungen> voreinstellungen;
  std::chrono::nanoseconds laengste{0};     // wall time
  std::chrono::nanoseconds laengsteCpu{0};  // the owner thread's own CPU time, blind to preemption
  std::unique_ptr<client::AppModel> modell;

  Aufbau()
      : ordner(std::filesystem::temp_directory_path() / ("mavo-geraetbench-" + std::to_string(::getpid()))) {
    // No Secret Service: the share needs no secret and no token is looked up in one.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mavo-bench-bus", 1);
    std::filesystem::remove_all(ordner);
    std::filesystem::create_directories(ordner / "freigabe");
    const auto o = ordner;
    umgebung = [o](const std::string& name) -> std::optional<std::string> {
      if (name == "XDG_CACHE_HOME") return (o / "cache").string();
      if (name == "XDG_DATA_HOME") return (o / "daten").string();
      if (name == "XDG_CONFIG_HOME") return (o / "config").string();
      return std::nullopt;
    };
    rclone = std::make_unique<quellen::test::RcloneDienst>(ordner / "freigabe", "", "");
    eintrag.emplace("geraet-bench", quellen::QuellenEintrag::Art::webdav, "Bestand", rclone->url(), "/", "",
                    "");
    voreinstellungen = std::make_unique<plattform::Voreinstellungen>(ordner / "defaults.json");

    // The stored catalogue: one completed run over the 20,000 files.
    quellen::Erfassungsanbieter anbieter;
    anbieter.serien = [] { return std::make_unique<bench::Serien>(); };
    anbieter.filme = [](const std::string&, const std::string&) { return std::make_unique<bench::Filme>(); };
    bench::Bestand bestand;
    quellen::Geraetekatalog katalog(*eintrag, umgebung);
    katalog.erfasse(
        bestand, "token", "de-DE", [](const quellen::Geraetekatalog::Fortschritt&) {}, {}, anbieter);
  }
  ~Aufbau() {
    modell.reset();
    rclone.reset();
    std::filesystem::remove_all(ordner);
  }

  void neuesModell() {
    modell.reset();
    client::AppModel::Anschluesse a;
    a.ausfuehrer = [this](std::function<void()> f) {
      schlange.poste([this, f = std::move(f)] {
        const auto start = std::chrono::steady_clock::now();
        const auto startCpu = fadenzeit();
        f();
        laengste = std::max<std::chrono::nanoseconds>(laengste, std::chrono::steady_clock::now() - start);
        laengsteCpu = std::max<std::chrono::nanoseconds>(laengsteCpu, fadenzeit() - startCpu);
      });
    };
    a.pool = &pool;
    a.voreinstellungen = voreinstellungen.get();
    a.umgebung = umgebung;
    modell = std::make_unique<client::AppModel>(std::move(a));
  }
};

Aufbau& aufbau() {
  static Aufbau a;
  return a;
}

double ms(std::chrono::nanoseconds d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> werte) {
  std::sort(werte.begin(), werte.end());
  return werte[werte.size() / 2];
}

// One selection until ready, on a fresh model; nothing when it is not ready within two minutes.
std::optional<std::chrono::nanoseconds> waehle(Aufbau& a, std::chrono::nanoseconds& laengste,
                                               std::chrono::nanoseconds& cpu) {
  a.neuesModell();
  a.laengste = {};
  a.laengsteCpu = {};
  const auto start = std::chrono::steady_clock::now();
  auto wahl = a.modell->waehleQuelle(*a.eintrag, "");
  const bool fertig = a.schlange.laufeBis([&] { return wahl.istFertig(); }, std::chrono::minutes(2));
  const auto dauer = std::chrono::steady_clock::now() - start;
  if (!fertig || a.modell->status.get() != client::AppModel::Status::ready() ||
      a.modell->items.get()->size() != 20000)
    return std::nullopt;
  laengste = std::max(laengste, a.laengste);
  cpu = std::max(cpu, a.laengsteCpu);
  a.modell.reset();
  return dauer;
}

// The peer: what any selection has to do, on one thread.
std::chrono::nanoseconds peer(Aufbau& a) {
  const auto start = std::chrono::steady_clock::now();
  quellen::Geraetekatalog katalog(*a.eintrag, a.umgebung);
  auto inhalt = katalog.inhalt();
  auto quelle = quellen::Quellenbau::quelle(*a.eintrag);
  quelle->oeffne({});
  benchmark::DoNotOptimize(inhalt);
  const auto dauer = std::chrono::steady_clock::now() - start;
  if (inhalt.items.size() != 20000) throw std::runtime_error("Katalog unvollständig");
  return dauer;
}

// The peer on a thread of the model's pool, where the selection does that work: same allocator arenas.
std::chrono::nanoseconds peerImPool(Aufbau& a) {
  std::promise<std::chrono::nanoseconds> ergebnis;
  a.pool.gib([&] {
    try {
      ergebnis.set_value(peer(a));
    } catch (...) {
      ergebnis.set_exception(std::current_exception());
    }
  });
  return ergebnis.get_future().get();
}

// Selection and peer in turns, so that both meet the same load; the medians count.
void WaehleQuelleGegenPeer(benchmark::State& state) {
  auto& a = aufbau();
  constexpr int runden = 15;
  std::vector<double> wahlen, peers, poolPeers;
  std::chrono::nanoseconds laengste{0}, cpu{0};
  for (auto _ : state) {
    for (int i = 0; i < runden; ++i) {
      auto wahl = waehle(a, laengste, cpu);
      if (!wahl) {
        state.SkipWithError("nicht bereit nach 2 Minuten");
        return;
      }
      wahlen.push_back(ms(*wahl));
      peers.push_back(ms(peer(a)));
      poolPeers.push_back(ms(peerImPool(a)));
    }
  }
  const auto w = median(wahlen), p = median(peers);
  state.counters["items"] = 20000;
  state.counters["wahl_median_ms"] = w;
  state.counters["peer_median_ms"] = p;
  state.counters["verhaeltnis"] = w / p;
  state.counters["peer_pool_median_ms"] = median(poolPeers);
  state.counters["verhaeltnis_pool"] = w / median(poolPeers);
  state.counters["laengsteAufgabe_ms"] = ms(laengste);
  state.counters["laengsteAufgabeCpu_ms"] = ms(cpu);
}
BENCHMARK(WaehleQuelleGegenPeer)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
