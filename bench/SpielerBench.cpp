// The libmpv player over loopback (vo=null, ao=null): a load until ready beside the mpv command showing its
// first frame; a reload of the playback coordinator from due until playing again beside a bare libmpv
// "loadfile … start="; what a chosen subtitle rendition of a 2-hour packaged film adds after ready; and how
// long the event drains keep the owner thread.
#include <benchmark/benchmark.h>
#include <mpv/client.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Benchdatei.hpp"
#include "MavoClient/PlaybackCoordinator.hpp"
#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/MpvSpieler.hpp"
#include "MavoPlattform/Uhr.hpp"
#include "MavoRemux/Durchreiche.hpp"
#include "MavoRemux/Ortsdienst.hpp"
#include "MavoRemux/UmpackAngebot.hpp"

namespace {

using mavo::bench::fuehreAus;

using namespace mavo;
using plattform::Spieler;
using Uhrzeit = std::chrono::steady_clock;

// Ten minutes of H.264 320x240 with a key frame each second and AAC, index at the front.
std::filesystem::path clip() {
  // 25 frames per second with a key frame every 25 frames gives one each second. keyint_min at the
  // same 25 and sc_threshold 0 keep scene changes from adding others, so a load that starts at a
  // whole second, as in LibmpvLadenMitStart, begins on a key frame.
  return mavo::bench::benchDatei("spieler-10min.mp4", {"-f",
                                                       "lavfi",
                                                       "-i",
                                                       "testsrc2=size=320x240:rate=25:duration=600",
                                                       "-f",
                                                       "lavfi",
                                                       "-i",
                                                       "sine=frequency=440:sample_rate=48000:duration=600",
                                                       "-c:v",
                                                       "libx264",
                                                       "-preset",
                                                       "ultrafast",
                                                       "-g",
                                                       "25",
                                                       "-keyint_min",
                                                       "25",
                                                       "-sc_threshold",
                                                       "0",
                                                       "-pix_fmt",
                                                       "yuv420p",
                                                       "-c:a",
                                                       "aac",
                                                       "-b:a",
                                                       "96k",
                                                       "-movflags",
                                                       "+faststart"});
}

// Two hours of Matroska with H.264, AAC and the subtitles "de" and "en" (a cue every 10 s).
std::filesystem::path film() {
  std::filesystem::path ordner = MAVO_BENCH_DATEN;
  std::filesystem::create_directories(ordner);
  std::vector<std::string> srt;
  // The order matters: srt[0] becomes "de" and srt[1] "en", and the ffmpeg arguments below tag
  // them as ger and eng by position alone.
  for (const std::string sprache : {"de", "en"}) {
    const auto pfad = ordner / ("spieler-2h." + sprache + ".srt");
    // Noted before the check for an existing file, so srt holds both paths whether or not the
    // files have to be written.
    srt.push_back(pfad.string());
    if (std::filesystem::exists(pfad)) continue;
    // The stream closes at the end of each pass, so both subtitle files are complete on disk
    // before ffmpeg reads them.
    std::ofstream aus(pfad);
    // Whole seconds to an SRT time, with the milliseconds fixed at 000: 3661 becomes 01:01:01,000.
    const auto zeit = [](int s) {
      char puffer[32];
      std::snprintf(puffer, sizeof puffer, "%02d:%02d:%02d,000", s / 3600, s / 60 % 60, s % 60);
      return std::string(puffer);
    };
    // 720 cues at 10 s cover the 7200 s of the film. Cue i shows from i*10+1 to i*10+5; the last,
    // i = 719, runs from 01:59:51 to 01:59:55 and so still ends inside it.
    for (int i = 0; i < 720; ++i)
      aus << i + 1 << "\n"
          << zeit(i * 10 + 1) << " --> " << zeit(i * 10 + 5) << "\n"
          << sprache << " " << i << "\n\n";
  }
  // Inputs count from 0: picture, tone, the "de" file, the "en" file, which is why the subtitles
  // are mapped as 2:s and 3:s. At 5 frames per second, -g 5 again means a key frame each second.
  return mavo::bench::benchDatei("spieler-2h.mkv", {"-f",
                                                    "lavfi",
                                                    "-i",
                                                    "testsrc2=size=320x240:rate=5:duration=7200",
                                                    "-f",
                                                    "lavfi",
                                                    "-i",
                                                    "sine=frequency=440:sample_rate=48000:duration=7200",
                                                    "-i",
                                                    srt[0],
                                                    "-i",
                                                    srt[1],
                                                    "-map",
                                                    "0:v",
                                                    "-map",
                                                    "1:a",
                                                    "-map",
                                                    "2:s",
                                                    "-map",
                                                    "3:s",
                                                    "-c:v",
                                                    "libx264",
                                                    "-preset",
                                                    "ultrafast",
                                                    "-g",
                                                    "5",
                                                    "-keyint_min",
                                                    "5",
                                                    "-sc_threshold",
                                                    "0",
                                                    "-pix_fmt",
                                                    "yuv420p",
                                                    "-c:a",
                                                    "aac",
                                                    "-b:a",
                                                    "32k",
                                                    "-c:s",
                                                    "srt",
                                                    "-metadata:s:s:0",
                                                    "language=ger",
                                                    "-metadata:s:s:1",
                                                    "language=eng"});
}

// The loopback server the benchmarks share, with the ten-minute clip on offer for as long as it
// lives. The packaged film is instead offered anew on each call of filmangebot.
struct Dienst {
  remux::Ortsdienst ortsdienst;
  std::string clipUrl;
  Dienst() {
    // libmpv needs the "C" numeric locale, and mpv_create returns null under another one. Each
    // benchmark here that creates a player or a core calls dienst() first, so this has run by
    // then.
    std::setlocale(LC_NUMERIC, "C");
    ortsdienst.starte();
    // biete returns the base URL of the offer, to which the file name is appended. The key is
    // drawn anew for every run of the program.
    clipUrl = ortsdienst.biete(std::make_shared<remux::Durchreiche>(
                                   std::make_shared<remux::DateiQuelle>(clip()), "video/mp4"),
                               remux::Ortsdienst::neuerSchluessel()) +
              "clip.mp4";
  }
  // A fresh offer of the packaged film, so that nothing of it is cached yet.
  std::pair<std::string, std::shared_ptr<remux::UmpackAngebot>> filmangebot() {
    // The list of side files stays empty, so the subtitle renditions come from the tracks inside
    // the Matroska file.
    auto angebot = std::make_shared<remux::UmpackAngebot>(
        std::make_shared<remux::HLSUmpacker>(std::make_shared<remux::DateiQuelle>(film()), "mkv"),
        std::vector<remux::UmpackAngebot::Nebendatei>{});
    // The offer goes back beside its URL because UntertitelNachBereit asks it for the name of the
    // English rendition.
    return {ortsdienst.biete(angebot, remux::Ortsdienst::neuerSchluessel()) + "master.m3u8", angebot};
  }
};

// Built on the first call and kept until the program ends. That first call also makes the clip if
// needed, so the benchmarks that play it fetch its URL before their timing loop.
Dienst& dienst() {
  static Dienst d;
  return d;
}

// Null outputs for video and audio and no further mpv options. The third member takes option
// pairs, as LeerenAufDemEigentuemer does with its speed.
plattform::MpvSpieler::Optionen kopflos() {
  return {"null", "null", {}};
}

double millisekunden(Uhrzeit::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// --- lade → bereit beside the mpv command ------------------------------------------------------------------

void LadeBisBereit(benchmark::State& state) {
  const auto url = dienst().clipUrl;
  // Declared before the player so that it is destroyed after it: the player posts its tasks into
  // this queue through the executor.
  plattform::Warteschlange schlange;
  plattform::MpvSpieler spieler(schlange.ausfuehrer(), kopflos());
  // A count and not a flag, because one player serves all iterations. Each pass waits for the
  // count to exceed the value it read before lade: with vorher = 3 it is done at 4.
  int bereit = 0;
  auto b = spieler.beobachte(Spieler::Ereignis::bereit, [&] { ++bereit; });
  for (auto _ : state) {
    const int vorher = bereit;
    spieler.lade(url, 0);
    // The player's events arrive as tasks of this queue, so the count can only change while the
    // queue is being worked here on the benchmark's thread.
    if (!schlange.laufeBis([&] { return bereit > vorher; }, std::chrono::seconds(30))) {
      // SkipWithError marks the run as failed but does not leave the loop; the break has to do
      // that.
      state.SkipWithError("kein bereit");
      break;
    }
  }
}
// Wall time, because much of a load passes on libmpv's own threads or in waiting, which the CPU
// time of this thread would not show.
BENCHMARK(LadeBisBereit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Each iteration starts a new mpv process that ends after one frame, so process start and exit are
// part of the time. LadeBisBereit, by contrast, creates its player once, before the loop.
void MpvBefehlErstesBild(benchmark::State& state) {
  const auto url = dienst().clipUrl;
  for (auto _ : state)
    if (fuehreAus({"mpv", "--no-config", "--vo=null", "--ao=null", "--frames=1", url}) != 0) {
      state.SkipWithError("mpv scheiterte");
      break;
    }
}
BENCHMARK(MpvBefehlErstesBild)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// --- a reload of the coordinator beside a bare libmpv load -------------------------------------------------

// The real player, with a way to report trouble on demand.
class Stoerbarer final : public Spieler {
 public:
  explicit Stoerbarer(std::unique_ptr<plattform::MpvSpieler> innen) : innen_(std::move(innen)) {
    // The coordinator observes this wrapper and not the player inside, so these four events are
    // reported again from here. The callbacks hold this, so the object must stay at its address;
    // it lives behind a unique_ptr for that.
    for (auto e : {Ereignis::bereit, Ereignis::fehlgeschlagen, Ereignis::stockt, Ereignis::zuEnde})
      weiter_.push_back(innen_->beobachte(e, [this, e] { melde(e); }));
  }
  // Reports a failure although the player inside has none and goes on as before; an observer
  // cannot tell it from a forwarded one.
  void stoere() { melde(Ereignis::fehlgeschlagen); }
  void lade(const std::string& url, double start) override {
    // Kept so that the benchmark can show from which second the last load started.
    letzterStart = start;
    innen_->lade(url, start);
  }
  void spiele() override { innen_->spiele(); }
  void pausiere() override { innen_->pausiere(); }
  std::optional<double> zeit() const override { return innen_->zeit(); }
  std::optional<double> dauer() const override { return innen_->dauer(); }
  Gang gang() const override { return innen_->gang(); }
  Status status() const override { return innen_->status(); }
  std::vector<Untertitelspur> untertitelSpuren() const override { return innen_->untertitelSpuren(); }
  void waehleUntertitel(std::optional<std::size_t> index) override { innen_->waehleUntertitel(index); }
  double letzterStart = 0;

 private:
  std::unique_ptr<plattform::MpvSpieler> innen_;
  // Declared after innen_ and so destroyed before it: the subscriptions end while the player they
  // belong to still exists.
  std::vector<plattform::Beobachtung> weiter_;
};

void NeubauBisEsWiederSpielt(benchmark::State& state) {
  const auto url = dienst().clipUrl;
  plattform::Warteschlange schlange;
  // The coordinator gets this clock, which the loop moves by hand, while mpv itself plays in real
  // time. The callback works the queue off, so tasks the player has posted get their turn as the
  // clock moves.
  plattform::VirtuelleUhr uhr([&] { schlange.arbeiteAb(); });
  auto s =
      std::make_unique<Stoerbarer>(std::make_unique<plattform::MpvSpieler>(schlange.ausfuehrer(), kopflos()));
  // Taken before s is moved into the coordinator, which owns the player from then on. The pointer
  // is therefore used only before tearDown, and the start_s counter is read ahead of it too.
  auto* spieler = s.get();
  client::PlaybackCoordinator k(model::MediaItem{}, url, 120, std::nullopt, std::move(s), uhr);
  k.play();
  const auto spielt = [&] { return spieler->gang().art == Spieler::Gang::Art::spielt; };
  // Playback has to be running before the first iteration, since each one measures the way from a
  // disturbance back to playing.
  if (!schlange.laufeBis(spielt, std::chrono::seconds(30))) {
    state.SkipWithError("spielt nicht");
    k.tearDown();
    return;
  }
  for (auto _ : state) {
    // The tick, the reported failure and the tasks left in the queue are preparation and stay out
    // of the measured time.
    state.PauseTiming();
    // A tick that sees it playing ends the previous spell, so every reload is the first of its spell.
    uhr.vorstellenSekunden(client::PlaybackCoordinator::tickAbstand);
    spieler->stoere();
    schlange.arbeiteAb();
    state.ResumeTiming();
    // Moves the virtual clock past the point where the reload is due, so the coordinator's waiting
    // time is not waited out for real. What follows is the load itself.
    uhr.vorstellenSekunden(0.5);
    if (!schlange.laufeBis(spielt, std::chrono::seconds(30))) {
      state.SkipWithError("spielt nicht wieder");
      break;
    }
  }
  state.counters["start_s"] = spieler->letzterStart;
  k.tearDown();
}
BENCHMARK(NeubauBisEsWiederSpielt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void LibmpvLadenMitStart(benchmark::State& state) {
  const auto url = dienst().clipUrl;
  mpv_handle* h = mpv_create();
  // Set before mpv_initialize because options such as config and load-scripts take effect during
  // initialisation.
  for (const auto& [n, w] : std::vector<std::pair<const char*, const char*>>{{"cache", "yes"},
                                                                             {"cache-pause", "yes"},
                                                                             {"demuxer-readahead-secs", "30"},
                                                                             {"keep-open", "yes"},
                                                                             {"ytdl", "no"},
                                                                             {"load-scripts", "no"},
                                                                             {"config", "no"},
                                                                             {"vo", "null"},
                                                                             {"ao", "null"}})
    mpv_set_option_string(h, n, w);
  mpv_initialize(h);
  // Raised before each load, so the first one starts at 113 and the next at 114. No two loads
  // begin at the same position, and the cast to int writes plain "start=113" without decimals.
  double start = 112;
  // A break inside the event loop leaves only that loop. This flag carries the failure out to the
  // benchmark loop, which then stops at its next pass.
  bool geladen = true;
  for (auto _ : state) {
    if (!geladen) break;
    start += 1;
    const std::string optionen = "start=" + std::to_string(static_cast<int>(start));
    const char* befehl[] = {"loadfile", url.c_str(), "replace", optionen.c_str(), nullptr};
    // Returns once the command is accepted; the file is opened afterwards, so the end of the load
    // has to be read from the events.
    mpv_command(h, befehl);
    for (;;) {
      mpv_event* e = mpv_wait_event(h, 30);
      if (e->event_id == MPV_EVENT_PLAYBACK_RESTART) break;
      // MPV_EVENT_NONE means 30 s went by without any event. An END_FILE alone is no failure:
      // "replace" first ends the file of the previous iteration, which is reported with another
      // reason than an error, and the loop waits on.
      if (e->event_id == MPV_EVENT_NONE || e->event_id == MPV_EVENT_END_FILE) {
        const auto* ende = static_cast<mpv_event_end_file*>(e->data);
        // The test for NONE must come first, since that event carries no data and ende is then
        // null.
        if (e->event_id == MPV_EVENT_NONE || ende->reason == MPV_END_FILE_REASON_ERROR) {
          state.SkipWithError("libmpv lud nicht");
          geladen = false;
          break;
        }
      }
    }
  }
  mpv_terminate_destroy(h);
}
BENCHMARK(LibmpvLadenMitStart)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// --- a chosen subtitle rendition of a 2-hour packaged film
// ---------------------------------------------------

std::string eigenschaft(mpv_handle* h, const char* name) {
  // The string belongs to the caller and is released with mpv_free. It is null when the property
  // is unavailable, for instance while no subtitle is selected; that becomes an empty string here.
  char* wert = mpv_get_property_string(h, name);
  std::string r = wert ? wert : "";
  mpv_free(wert);
  return r;
}

// Iteration time: from ready until the chosen rendition is the shown subtitle. Counters: lade → bereit with
// the player, and a bare libmpv load of the same playlist until its file is loaded.
void UntertitelNachBereit(benchmark::State& state) {
  double bereitMs = 0, libmpvMs = 0;
  for (auto _ : state) {
    auto [url, angebot] = dienst().filmangebot();
    std::string name;
    // The name serves twice below: to find the track in the player's list, and to recognise it as
    // the title of the subtitle being shown.
    for (const auto& u : angebot->untertitelangebote())
      if (u.sprache == "en") name = u.name;
    plattform::Warteschlange schlange;
    plattform::MpvSpieler spieler(schlange.ausfuehrer(), kopflos());
    bool bereit = false;
    auto b = spieler.beobachte(Spieler::Ereignis::bereit, [&] { bereit = true; });
    // Taken after the player has been built, so its creation is not part of bereit_ms.
    const auto t0 = Uhrzeit::now();
    spieler.lade(url, 0);
    if (!schlange.laufeBis([&] { return bereit; }, std::chrono::seconds(60))) {
      state.SkipWithError("kein bereit");
      break;
    }
    const auto t1 = Uhrzeit::now();
    const auto spuren = spieler.untertitelSpuren();
    const auto index = client::PlaybackCoordinator::passendeSpur(spuren, name, "en");
    if (!index) {
      state.SkipWithError("keine englische Spur");
      break;
    }
    spieler.waehleUntertitel(index);
    // Choosing a track does not mean it is shown yet, so the core is asked for the title of its
    // current subtitle until that is the wanted name. The limit is longer than for the load
    // because the rendition of the whole film may have to be fetched.
    if (!schlange.laufeBis([&] { return eigenschaft(spieler.handle(), "current-tracks/sub/title") == name; },
                           std::chrono::seconds(120))) {
      state.SkipWithError("Untertitel kam nicht");
      break;
    }
    const auto t2 = Uhrzeit::now();
    // Only the span from ready to the shown subtitle counts as iteration time. The load before it
    // and the bare core after it go into the counters instead.
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    bereitMs += millisekunden(t1 - t0);

    // The same playlist of a fresh offer, loaded by a bare core.
    auto [url2, angebot2] = dienst().filmangebot();
    mpv_handle* h = mpv_create();
    // Paused, so the bare core only opens the playlist and does not start to play it.
    for (const auto& [n, w] : std::vector<std::pair<const char*, const char*>>{
             {"config", "no"}, {"vo", "null"}, {"ao", "null"}, {"pause", "yes"}})
      mpv_set_option_string(h, n, w);
    mpv_initialize(h);
    // Started after mpv_initialize, as t0 is after the player's construction, so that both loads
    // are measured without their setup.
    const auto t3 = Uhrzeit::now();
    const char* befehl[] = {"loadfile", url2.c_str(), nullptr};
    mpv_command(h, befehl);
    mpv_event* e = mpv_wait_event(h, 60);
    // Passes over other events, such as the start of the file. It ends when the file is loaded,
    // when 60 s bring no event, or when 60 s have gone by in all although events kept coming.
    while (e->event_id != MPV_EVENT_FILE_LOADED && e->event_id != MPV_EVENT_NONE &&
           Uhrzeit::now() - t3 < std::chrono::seconds(60))
      e = mpv_wait_event(h, 60);
    libmpvMs += millisekunden(Uhrzeit::now() - t3);
    mpv_terminate_destroy(h);
    if (e->event_id != MPV_EVENT_FILE_LOADED) {
      state.SkipWithError("libmpv lud die Liste nicht");
      break;
    }
  }
  // At least 1, so a run that fails before completing an iteration does not divide by zero. The
  // type is spelled out because std::max needs both arguments to have the same one.
  const auto n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["bereit_ms"] = bereitMs / n;
  state.counters["libmpv_geladen_ms"] = libmpvMs / n;
}
BENCHMARK(UntertitelNachBereit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// --- drain time on the owner thread ---------------------------------------------------------------------

// One playback of the first minute at speed 8; every task the player posts is timed. Counters in µs.
void LeerenAufDemEigentuemer(benchmark::State& state) {
  const auto url = dienst().clipUrl;
  // Outside the loop, so the percentiles are taken over the tasks of all iterations together.
  std::vector<double> dauern;
  for (auto _ : state) {
    plattform::Warteschlange schlange;
    // Stands in for the queue's own executor and wraps each task in a timer. The clock starts when
    // the task runs, not when it is posted, so time spent waiting in the queue is not counted. The
    // durations are appended by the running tasks, on the thread that works the queue, and need no
    // lock.
    plattform::Ausfuehrer messend = [&](std::function<void()> aufgabe) {
      schlange.poste([&dauern, a = std::move(aufgabe)] {
        const auto t = Uhrzeit::now();
        a();
        dauern.push_back(std::chrono::duration<double, std::micro>(Uhrzeit::now() - t).count());
      });
    };
    // At speed 8 the first 60 s of the clip take about 7.5 s, well within the limit of 60 s below.
    plattform::MpvSpieler spieler(messend, {"null", "null", {{"speed", "8"}}});
    spieler.lade(url, 0);
    spieler.spiele();
    // The player has no time to report before the file is loaded; value_or(0) treats that as not
    // there yet.
    if (!schlange.laufeBis([&] { return spieler.zeit().value_or(0) > 60; }, std::chrono::seconds(60))) {
      state.SkipWithError("keine Minute in 60 s");
      break;
    }
  }
  std::sort(dauern.begin(), dauern.end());
  // Picks from the sorted values by cut-off index: of 200 durations, p50 is the one at index 100
  // and p99 the one at 198. The min keeps the index inside the list, and the empty case is handled
  // first because size() - 1 would wrap around there.
  const auto anteil = [&](double p) {
    return dauern.empty() ? 0.0
                          : dauern[std::min(dauern.size() - 1, static_cast<std::size_t>(p * dauern.size()))];
  };
  state.counters["leerungen"] = static_cast<double>(dauern.size());
  state.counters["p50_us"] = anteil(0.50);
  state.counters["p99_us"] = anteil(0.99);
  state.counters["max_us"] = dauern.empty() ? 0.0 : dauern.back();
}
// The iteration time is mostly the playback itself, about 7.5 s; the counters hold the result.
BENCHMARK(LeerenAufDemEigentuemer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same playback on a bare core whose wakeup posts a drain that only empties the queue: what libmpv's
// own mpv_wait_event costs on this machine.
void LibmpvLeeren(benchmark::State& state) {
  const auto url = dienst().clipUrl;
  std::vector<double> dauern;
  for (auto _ : state) {
    plattform::Warteschlange schlange;
    mpv_handle* h = mpv_create();
    for (const auto& [n, w] : std::vector<std::pair<const char*, const char*>>{
             {"config", "no"}, {"vo", "null"}, {"ao", "null"}, {"speed", "8"}, {"keep-open", "yes"}})
      mpv_set_option_string(h, n, w);
    mpv_initialize(h);
    // Changes of these properties arrive as events and so cause wakeups to drain. The 1 is the
    // reply id, which the drain does not read.
    for (const char* name : {"time-pos", "duration", "pause", "paused-for-cache", "seeking", "eof-reached"})
      mpv_observe_property(h, 1, name,
                           std::string_view(name) == "time-pos" || std::string_view(name) == "duration"
                               ? MPV_FORMAT_DOUBLE
                               : MPV_FORMAT_FLAG);
    // All the wakeup callback can reach, since libmpv hands it a single pointer. geplant is atomic
    // because libmpv calls back from its own threads while the drain runs on this one; zeit and
    // dauern are touched only on the thread that works the queue.
    struct Kontext {
      plattform::Warteschlange* schlange;
      mpv_handle* h;
      std::vector<double>* dauern;
      double zeit = 0;
      std::atomic<bool> geplant{false};
    } k{&schlange, h, &dauern};
    // The callback may come from any thread and must not call into the mpv API, so it only posts
    // the drain.
    mpv_set_wakeup_callback(
        h,
        [](void* roh) {
          auto* k = static_cast<Kontext*>(roh);
          // True means a drain is already waiting in the queue and will fetch this event too, so a
          // burst of wakeups leads to one task.
          if (k->geplant.exchange(true)) return;
          k->schlange->poste([k] {
            const auto t = Uhrzeit::now();
            // Cleared before the queue is emptied: an event that arrives during the drain then
            // posts another one. Cleared afterwards, an event arriving between the last empty
            // answer and the reset would find the flag set and be left lying.
            k->geplant = false;
            // With a timeout of 0 the call does not wait and answers NONE when nothing is left.
            // All events have to be taken, as one wakeup can stand for several.
            for (mpv_event* e = mpv_wait_event(k->h, 0); e->event_id != MPV_EVENT_NONE;
                 e = mpv_wait_event(k->h, 0))
              if (e->event_id == MPV_EVENT_PROPERTY_CHANGE) {
                const auto* p = static_cast<mpv_event_property*>(e->data);
                // A property without a value arrives with MPV_FORMAT_NONE and no data, so the
                // format is checked before the pointer is read.
                if (p->format == MPV_FORMAT_DOUBLE && std::string_view(p->name) == "time-pos")
                  k->zeit = *static_cast<double*>(p->data);
              }
            k->dauern->push_back(std::chrono::duration<double, std::micro>(Uhrzeit::now() - t).count());
          });
        },
        &k);
    const char* befehl[] = {"loadfile", url.c_str(), nullptr};
    mpv_command(h, befehl);
    const bool gespielt = schlange.laufeBis([&] { return k.zeit > 60; }, std::chrono::seconds(60));
    // The order of these three steps matters. Without the callback no new drains are posted; the
    // ones still queued then run while the handle they use exists; only after that is the core
    // destroyed.
    mpv_set_wakeup_callback(h, nullptr, nullptr);
    schlange.arbeiteAb();
    mpv_terminate_destroy(h);
    // Checked after the cleanup, so a playback that ran out of time releases its core as well.
    if (!gespielt) {
      state.SkipWithError("keine Minute in 60 s");
      break;
    }
  }
  // Evaluated as in LeerenAufDemEigentuemer, so the counters of both can be set side by side.
  std::sort(dauern.begin(), dauern.end());
  const auto anteil = [&](double p) {
    return dauern.empty() ? 0.0
                          : dauern[std::min(dauern.size() - 1, static_cast<std::size_t>(p * dauern.size()))];
  };
  state.counters["leerungen"] = static_cast<double>(dauern.size());
  state.counters["p50_us"] = anteil(0.50);
  state.counters["p99_us"] = anteil(0.99);
  state.counters["max_us"] = dauern.empty() ? 0.0 : dauern.back();
}
BENCHMARK(LibmpvLeeren)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
