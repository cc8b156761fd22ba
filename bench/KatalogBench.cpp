// A cataloguing run over 20,000 files (300 series of 66 episodes, 200 films) with providers that answer at
// once: the whole run, how often it wrote katalog.json and what one write costs, and the file's size. Goal:
// the run under 5 s.
#include <benchmark/benchmark.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Katalogbestand.hpp"
#include "MavoQuellen/Erfassung.hpp"
#include "MavoQuellen/Geraetekatalog.hpp"

using namespace mavo;
using namespace mavo::quellen;
using namespace mavo::bench;

namespace {

std::filesystem::path benchOrdner() {
  auto p = std::filesystem::temp_directory_path() / "mavo-katalog-bench";
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

// Counts the writes of katalog.json in one folder by inotify: each write closes a temporary file of its own
// (".katalog.json.tmp-…"), and distinct names keep the kernel from merging the events.
class Schreibzaehler {
 public:
  explicit Schreibzaehler(const std::filesystem::path& ordner)
      : fd_(inotify_init1(IN_NONBLOCK)), uhr_(inotify_add_watch(fd_, ordner.c_str(), IN_CLOSE_WRITE)) {}
  ~Schreibzaehler() { close(fd_); }
  std::int64_t zaehle() {
    alignas(inotify_event) char puffer[64 * 1024];
    for (ssize_t n; (n = read(fd_, puffer, sizeof puffer)) > 0;)
      for (char* p = puffer; p < puffer + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        if (e->len && std::string_view(e->name).starts_with(".katalog.json")) ++gezaehlt_;
        p += sizeof(inotify_event) + e->len;
      }
    return gezaehlt_;
  }

 private:
  int fd_;
  int uhr_;
  std::int64_t gezaehlt_ = 0;
};

void Erfassungslauf20000(benchmark::State& state) {
  const auto ordner = benchOrdner();
  plattform::Umgebung umgebung = [ordner](const std::string& name) -> std::optional<std::string> {
    if (name == "XDG_CACHE_HOME") return (ordner / "cache").string();
    if (name == "XDG_DATA_HOME") return (ordner / "daten").string();
    return std::nullopt;
  };
  Erfassungsanbieter anbieter;
  anbieter.serien = [] { return std::make_unique<Serien>(); };
  anbieter.filme = [](const std::string&, const std::string&) { return std::make_unique<Filme>(); };
  Bestand quelle;

  std::int64_t geschrieben = 0;
  double jeSchreiben = 0;
  std::filesystem::path datei;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(ordner / "cache");
    Geraetekatalog katalog("bench", umgebung);
    Schreibzaehler zaehler(katalog.ordner());
    state.ResumeTiming();
    katalog.erfasse(
        quelle, "token", "de-DE", [](const Geraetekatalog::Fortschritt&) {}, {}, anbieter);
    state.PauseTiming();
    geschrieben = zaehler.zaehle();

    // One whole save of the finished catalogue, timed alone (three times, the mean).
    datei = katalog.ordner() / "katalog.json";
    auto inhalt = katalog.inhalt();
    auto beginn = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) katalog.setzeInhalt(inhalt);
    jeSchreiben = std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn).count() / 3;
    state.ResumeTiming();
  }
  state.counters["dateien"] = 20000;
  state.counters["sicherungspunkte"] = 1 + serienZahl + filmZahl / 10 + 1;
  state.counters["katalog_geschrieben"] = static_cast<double>(geschrieben);
  state.counters["sichern_je_mal_s"] = jeSchreiben;
  state.counters["sichern_gesamt_s"] = jeSchreiben * static_cast<double>(geschrieben);
  state.counters["katalog_json_bytes"] = static_cast<double>(std::filesystem::file_size(datei));
}
BENCHMARK(Erfassungslauf20000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
