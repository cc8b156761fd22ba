// The setup model's check `pruefe` against the stand-in service on 127.0.0.1:7847, answering and silent
// (every connection closed unanswered), beside `curl -m 3` fetching the same /api/library. Reports the
// check's whole time and the time its owner thread spends on it ("besitzer_us": the start of the call plus
// every task it posts back). Needs the port free; a temporary home keeps the check away from real files.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "MavoEinrichtung/Einrichtung.hpp"
#include "MavoPlattform/Prozess.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"

using namespace mavo;
using Zeit = std::chrono::steady_clock;

namespace {

std::unique_ptr<test::Bibliotheksdienst> starteDienst(bool stumm) {
  test::Dienstvorgaben v;
  v.port = 7847;
  v.anzahl = 100;
  if (stumm) {
    test::Skriptregel schweigen;
    schweigen.pfad = "*";
    schweigen.schliessen = true;
    v.regeln.push_back(schweigen);
  }
  try {
    return std::make_unique<test::Bibliotheksdienst>(v);
  } catch (...) {
    return nullptr;
  }
}

const std::filesystem::path& heim() {
  static const auto pfad = [] {
    auto p = std::filesystem::temp_directory_path() / "mavo-einrichtung-bench";
    std::filesystem::create_directories(p);
    return p;
  }();
  return pfad;
}

void pruefe(benchmark::State& state, bool stumm) {
  auto dienst = starteDienst(stumm);
  if (!dienst) {
    state.SkipWithError("127.0.0.1:7847 ist belegt");
    return;
  }
  plattform::Warteschlange schlange;
  plattform::VirtuelleUhr uhr;
  Zeit::duration besitzer{};
  // Every task the model posts back is timed where it runs.
  plattform::Ausfuehrer gemessen = [&schlange, &besitzer](std::function<void()> aufgabe) {
    schlange.poste([&besitzer, a = std::move(aufgabe)] {
      const auto start = Zeit::now();
      a();
      besitzer += Zeit::now() - start;
    });
  };
  einrichtung::Einrichtungsvorgaben v;
  v.umgebung = [](const std::string& name) -> std::optional<std::string> {
    if (name == "HOME") return heim().string();
    if (name == "USER") return "bench";
    return std::nullopt;
  };
  v.dienstordner.reset();
  einrichtung::Einrichtung modell(gemessen, uhr, v);
  std::int64_t pruefungen = 0;
  for (auto _ : state) {
    const auto start = Zeit::now();
    auto aufgabe = modell.pruefe();
    besitzer += Zeit::now() - start;
    if (!schlange.laufeBis([&] { return aufgabe.istFertig(); }, std::chrono::seconds(10))) {
      state.SkipWithError("die Prüfung endet nicht in 10 s");
      break;
    }
    ++pruefungen;
  }
  state.counters["besitzer_us"] =
      std::chrono::duration<double, std::micro>(besitzer).count() / static_cast<double>(pruefungen);
  state.SetLabel(modell.schritt().get().beschreibung().substr(0, 40));
}

void curl(benchmark::State& state, bool stumm) {
  auto dienst = starteDienst(stumm);
  if (!dienst) {
    state.SkipWithError("127.0.0.1:7847 ist belegt");
    return;
  }
  for (auto _ : state) {
    auto ergebnis = plattform::fuehreAus(
        "/usr/bin/curl", {"-s", "-m", "3", "-o", "/dev/null", "http://127.0.0.1:7847/api/library"});
    benchmark::DoNotOptimize(ergebnis.status);
  }
}

void BM_PruefeAntwortend(benchmark::State& state) {
  pruefe(state, false);
}
void BM_PruefeStumm(benchmark::State& state) {
  pruefe(state, true);
}
void BM_CurlAntwortend(benchmark::State& state) {
  curl(state, false);
}
void BM_CurlStumm(benchmark::State& state) {
  curl(state, true);
}

}  // namespace

BENCHMARK(BM_PruefeAntwortend)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlAntwortend)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PruefeStumm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlStumm)->Unit(benchmark::kMillisecond)->UseRealTime();
