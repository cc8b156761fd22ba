// The client model against a library of 50,000 items served by the stand-in as a process of its own:
// select until ready without a cached copy (with the longest owner-thread task and the peak resident size),
// reading, decoding, encoding and writing the cached copy, and the comparisons of reselecting the unchanged
// library; beside them a plain nlohmann::json::parse of the same 50 pages, the second half of the peer that
// bench/client-vergleich times with curl. Goals: select ≤ 1.2× the peer, no owner-thread task over 16 ms,
// peak resident size below 3× the JSON bytes; the copy written under 0.5 s; the comparisons under 10 ms.
//
// MAVO_BIBLIOTHEK=host:port uses a running stand-in; otherwise the program starts one. MAVO_KOPIE=<file>
// keeps the cached copy there for the script's python comparison. MAVO_MALLINFO=1 adds the bytes in use at
// ready (the allocator's statistics; walking its lists costs the owner thread milliseconds).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "MavoClient/AppModel.hpp"
#include "MavoPlattform/Http.hpp"

extern char** environ;

using namespace mavo;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t anzahl = 50'000;
const char* const bibliotheksID = "5A0B6C1E-3F2D-4E8A-9B7C-1D2E3F4A5B6C";

// The stand-in as a child process, ended when the program ends.
class Ersatzdienst {
 public:
  Ersatzdienst() {
    if (const char* ziel = std::getenv("MAVO_BIBLIOTHEK")) {
      std::string text = ziel;
      const auto p = text.rfind(':');
      host_ = text.substr(0, p);
      port_ = std::stoll(text.substr(p + 1));
      return;
    }
    int rohr[2];
    if (::pipe(rohr) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_adddup2(&aktionen, rohr[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
    std::string programm = MAVO_BIBLIOTHEKSDIENST, a1 = "--anzahl", a2 = std::to_string(anzahl);
    char* argv[] = {programm.data(), a1.data(), a2.data(), nullptr};
    if (posix_spawn(&kind_, programm.c_str(), &aktionen, nullptr, argv, environ) != 0)
      throw std::runtime_error("mavo-bibliotheksdienst startet nicht");
    posix_spawn_file_actions_destroy(&aktionen);
    ::close(rohr[1]);
    // Its first line is its port; a stand-in that has not said it within 30 s counts as not started.
    std::string zeile;
    const auto frist = std::chrono::steady_clock::now() + 30s;
    pollfd warte{rohr[0], POLLIN, 0};
    char c = 0;
    while (c != '\n') {
      const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(frist - std::chrono::steady_clock::now());
      if (rest.count() <= 0 || ::poll(&warte, 1, static_cast<int>(rest.count())) <= 0 || ::read(rohr[0], &c, 1) != 1)
        break;
      if (c != '\n') zeile += c;
    }
    ::close(rohr[0]);
    if (c == '\n' && !zeile.empty() && zeile.find_first_not_of("0123456789") == std::string::npos)
      port_ = std::stoll(zeile);
  }
  // Whether the stand-in runs (or was named).
  bool laeuft() const { return port_ > 0; }
  ~Ersatzdienst() {
    if (kind_ > 0) {
      ::kill(kind_, SIGTERM);
      ::waitpid(kind_, nullptr, 0);
    }
  }
  model::ServerAddress adresse() const {
    return {host_, port_, model::ServerAddress::Origin::discovered, std::nullopt, std::nullopt};
  }

 private:
  pid_t kind_ = -1;
  std::string host_ = "127.0.0.1";
  std::int64_t port_ = 0;
};

Ersatzdienst& dienst() {
  static Ersatzdienst einziger;
  return einziger;
}

// Ends the benchmark with an error when the stand-in did not start.
bool ohneDienst(benchmark::State& state) {
  if (dienst().laeuft()) return false;
  state.SkipWithError("mavo-bibliotheksdienst ist nicht gestartet");
  return true;
}

model::KnownLibrary bibliothek() {
  return {*model::LibraryID::ausText(bibliotheksID), "Mediathek", {dienst().adresse()}, std::nullopt};
}

// The 50 page bodies, fetched once.
// Empty when the stand-in cannot be reached.
const std::vector<std::string>& seiten() {
  static const auto alle = [] {
    std::vector<std::string> aus;
    try {
      plattform::HttpClient http;
      for (std::int64_t o = 0; o < anzahl; o += 1000) {
        plattform::HttpAnfrage a;
        a.url = *dienst().adresse().baseURL() + "/api/items?limit=1000&offset=" + std::to_string(o);
        a.hoechstgroesse = api::LibraryClient::Antwortgrenze::seite;
        aus.push_back(http.sende(a).koerper);
      }
    } catch (const std::exception&) {
      aus.clear();
    }
    return aus;
  }();
  return alle;
}

std::size_t jsonBytes() {
  std::size_t n = 0;
  for (const auto& s : seiten()) n += s.size();
  return n;
}

std::size_t rssBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t gesamt = 0, resident = 0;
  statm >> gesamt >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Samples the resident size every millisecond while it lives.
class RssSpitze {
 public:
  RssSpitze()
      : faden_([this](std::stop_token halt) {
          while (!halt.stop_requested()) {
            auto jetzt = rssBytes();
            auto bisher = spitze_.load();
            while (jetzt > bisher && !spitze_.compare_exchange_weak(bisher, jetzt)) {
            }
            std::this_thread::sleep_for(1ms);
          }
        }) {}
  std::size_t spitze() const { return spitze_.load(); }

 private:
  std::atomic<std::size_t> spitze_{rssBytes()};
  std::jthread faden_;
};

std::chrono::nanoseconds fadenzeit() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// A model on a plain loop whose executor times every task.
struct Aufbau {
  std::filesystem::path ordner;
  plattform::Warteschlange schlange;
  plattform::Arbeiterpool pool{32};
  std::unique_ptr<plattform::Voreinstellungen> voreinstellungen;
  std::chrono::nanoseconds laengste{0};     // wall time
  std::chrono::nanoseconds laengsteCpu{0};  // the owner thread's own CPU time, blind to preemption
  std::unique_ptr<client::AppModel> modell;

  Aufbau()
      : ordner(std::filesystem::temp_directory_path() / ("mavo-clientbench-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(ordner);
    std::filesystem::create_directories(ordner);
    voreinstellungen = std::make_unique<plattform::Voreinstellungen>(ordner / "defaults.json");
  }
  ~Aufbau() {
    modell.reset();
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
    const auto cache = (ordner / "cache").string();
    a.umgebung = [cache](const std::string& name) -> std::optional<std::string> {
      if (name == "XDG_CACHE_HOME") return cache;
      return std::nullopt;
    };
    modell = std::make_unique<client::AppModel>(std::move(a));
    modell->libraries.set({bibliothek()});
  }
  // Whether the selection ended within two minutes.
  bool waehle() {
    auto a = modell->select(bibliothek().id);
    return schlange.laufeBis([&] { return a.istFertig(); }, std::chrono::minutes(2));
  }
  bool bereit() const { return modell->status.get() == client::AppModel::Status::ready(); }
  std::filesystem::path kopie() const {
    return *client::GemerkteMediathek::ort(bibliothek().id, ordner / "cache");
  }
};

double ms(std::chrono::nanoseconds d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void SelectBisBereit(benchmark::State& state) {
  if (ohneDienst(state)) return;
  Aufbau aufbau;
  // The resident size of the process's first run tells: later runs, repetitions included, start on memory
  // the allocator kept, so every repetition reports the figures of that first run.
  static std::size_t vorher = 0, spitze = 0, nachher = 0, mitKopie = 0, belegt = 0;
  static bool ersterImProzess = true;
  std::size_t items = 0;
  std::chrono::nanoseconds laengste{0}, laengsteCpu{0};
  bool erster = ersterImProzess;
  for (auto _ : state) {
    state.PauseTiming();
    aufbau.neuesModell();
    std::filesystem::remove(aufbau.kopie());
    aufbau.laengste = {};
    aufbau.laengsteCpu = {};
    if (erster) vorher = rssBytes();
    auto rss = std::make_unique<RssSpitze>();
    // Measured the moment the status turns ready, before the background write of the copy begins.
    auto beiBereit = aufbau.modell->status.beobachte([&] {
      if (!erster || aufbau.modell->status.get() != client::AppModel::Status::ready()) return;
      spitze = std::max(rss->spitze(), rssBytes());
      nachher = rssBytes();
      // Walking the allocator's lists takes milliseconds of this task: only on request.
      if (std::getenv("MAVO_MALLINFO")) {
        const auto info = ::mallinfo2();
        belegt = info.uordblks + info.hblkhd;
      }
    });
    state.ResumeTiming();
    const bool fertig = aufbau.waehle();
    state.PauseTiming();
    beiBereit.trenne();
    if (!fertig || !aufbau.bereit()) {
      // The timer stays paused: a skipped run must not resume it.
      state.SkipWithError(fertig ? "nicht bereit" : "nicht bereit nach 2 Minuten");
      break;
    }
    items = aufbau.modell->items.get()->size();
    laengste = std::max(laengste, aufbau.laengste);
    laengsteCpu = std::max(laengsteCpu, aufbau.laengsteCpu);
    // Ending the model waits for the background write of the copy, outside the measured time.
    aufbau.modell.reset();
    if (erster) mitKopie = rss->spitze();
    rss.reset();
    erster = ersterImProzess = false;
    state.ResumeTiming();
  }
  if (state.error_occurred()) return;
  state.counters["items"] = static_cast<double>(items);
  state.counters["laengsteAufgabe_ms"] = ms(laengste);
  state.counters["laengsteAufgabeCpu_ms"] = ms(laengsteCpu);
  state.counters["rssVorher_MB"] = static_cast<double>(vorher) / 1e6;
  state.counters["rssSpitze_MB"] = static_cast<double>(spitze) / 1e6;
  state.counters["rssBereit_MB"] = static_cast<double>(nachher) / 1e6;
  if (belegt > 0) state.counters["mallocBelegt_MB"] = static_cast<double>(belegt) / 1e6;
  state.counters["rssMitKopie_MB"] = static_cast<double>(mitKopie) / 1e6;
  state.counters["json_MB"] = static_cast<double>(jsonBytes()) / 1e6;
  const double jeJson = static_cast<double>(spitze) / static_cast<double>(jsonBytes());
  state.counters["spitzeJeJson"] = jeJson;
  state.SetLabel(std::string(ms(laengste) <= 16 ? "erfüllt" : "verfehlt") + ": längste Aufgabe ≤ 16 ms; " +
                 (jeJson < 3 ? "erfüllt" : "verfehlt") + ": Spitze < 3× JSON");
}
BENCHMARK(SelectBisBereit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void SeitenParsen(benchmark::State& state) {
  if (ohneDienst(state)) return;
  const auto& alle = seiten();
  if (alle.empty()) {
    state.SkipWithError("die Seiten kamen nicht");
    return;
  }
  for (auto _ : state)
    for (const auto& s : alle) benchmark::DoNotOptimize(nlohmann::json::parse(s));
  state.counters["json_MB"] = static_cast<double>(jsonBytes()) / 1e6;
}
BENCHMARK(SeitenParsen)->Unit(benchmark::kMillisecond)->UseRealTime();

// One loaded copy of the library for the cache benchmarks; none when the selection did not end.
client::GemerkteMediathek* geladeneKopie() {
  static const auto kopie = []() -> std::unique_ptr<client::GemerkteMediathek> {
    if (!dienst().laeuft()) return nullptr;
    Aufbau aufbau;
    aufbau.neuesModell();
    if (!aufbau.waehle()) return nullptr;
    aufbau.modell.reset();
    auto g = client::GemerkteMediathek::lies(bibliothek().id, aufbau.ordner / "cache");
    if (!g) return nullptr;
    return std::make_unique<client::GemerkteMediathek>(std::move(*g));
  }();
  return kopie.get();
}

// The loaded copy, or none after ending the benchmark with an error.
client::GemerkteMediathek* kopieFuer(benchmark::State& state) {
  auto* kopie = geladeneKopie();
  if (!kopie) state.SkipWithError("keine Kopie der Mediathek");
  return kopie;
}

void KopieSchreiben(benchmark::State& state) {
  auto* geladen = kopieFuer(state);
  if (!geladen) return;
  auto& kopie = *geladen;
  const auto ordner =
      std::filesystem::temp_directory_path() / ("mavo-clientbench-kopie-" + std::to_string(::getpid()));
  for (auto _ : state) kopie.schreibe(ordner);
  const auto datei = *client::GemerkteMediathek::ort(kopie.libraryID, ordner);
  state.counters["datei_MB"] = static_cast<double>(std::filesystem::file_size(datei)) / 1e6;
  if (const char* ziel = std::getenv("MAVO_KOPIE"))
    std::filesystem::copy_file(datei, ziel, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove_all(ordner);
}
BENCHMARK(KopieSchreiben)->Unit(benchmark::kMillisecond)->UseRealTime();

// The encoding alone, the larger part of writing.
void KopieKodieren(benchmark::State& state) {
  auto* geladen = kopieFuer(state);
  if (!geladen) return;
  auto& kopie = *geladen;
  for (auto _ : state) benchmark::DoNotOptimize(kopie.alsText());
}
BENCHMARK(KopieKodieren)->Unit(benchmark::kMillisecond)->UseRealTime();

void KopieLesen(benchmark::State& state) {
  auto* geladen = kopieFuer(state);
  if (!geladen) return;
  auto& kopie = *geladen;
  const auto ordner =
      std::filesystem::temp_directory_path() / ("mavo-clientbench-lesen-" + std::to_string(::getpid()));
  kopie.schreibe(ordner);
  for (auto _ : state) {
    auto g = client::GemerkteMediathek::lies(kopie.libraryID, ordner);
    if (!g || g->items->size() != static_cast<std::size_t>(anzahl)) {
      state.SkipWithError("unlesbar");
      break;
    }
    benchmark::DoNotOptimize(g);
  }
  std::filesystem::remove_all(ordner);
}
BENCHMARK(KopieLesen)->Unit(benchmark::kMillisecond)->UseRealTime();

// What reselecting the unchanged ready library compares: fresh values equal to the held ones, off the owner
// thread.
void ErneutWaehlenVergleiche(benchmark::State& state) {
  auto* geladen = kopieFuer(state);
  if (!geladen) return;
  auto& kopie = *geladen;
  for (auto _ : state) {
    state.PauseTiming();
    client::Geteilt items(*kopie.items);
    client::Geteilt fakten(*kopie.storedFacts);
    client::Geteilt anteile(*kopie.watchFractions);
    client::Geteilt daten(*kopie.watchDates);
    client::Geteilt weiter(*kopie.continueWatching);
    state.ResumeTiming();
    items.gleicheAb(kopie.items);
    fakten.gleicheAb(kopie.storedFacts);
    anteile.gleicheAb(kopie.watchFractions);
    daten.gleicheAb(kopie.watchDates);
    weiter.gleicheAb(kopie.continueWatching);
    if (!items.selbes(kopie.items)) {
      state.SkipWithError("ungleich");
      break;
    }
  }
}
BENCHMARK(ErneutWaehlenVergleiche)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reselecting the ready library end to end: the longest owner-thread task is what the windows feel.
void ErneutWaehlen(benchmark::State& state) {
  if (ohneDienst(state)) return;
  Aufbau aufbau;
  aufbau.neuesModell();
  if (!aufbau.waehle() || !aufbau.bereit()) {
    state.SkipWithError("nicht bereit");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    aufbau.laengste = {};
    aufbau.laengsteCpu = {};
    state.ResumeTiming();
    const bool fertig = aufbau.waehle();
    state.PauseTiming();
    if (!fertig || !aufbau.bereit()) {
      state.SkipWithError("nicht bereit");
      break;
    }
    state.counters["laengsteAufgabe_ms"] =
        std::max<double>(state.counters["laengsteAufgabe_ms"], ms(aufbau.laengste));
    state.counters["laengsteAufgabeCpu_ms"] =
        std::max<double>(state.counters["laengsteAufgabeCpu_ms"], ms(aufbau.laengsteCpu));
    state.ResumeTiming();
  }
}
BENCHMARK(ErneutWaehlen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
