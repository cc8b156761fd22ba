// The coordinator driving the real libmpv player (headless, speed 8) against clips on 127.0.0.1: to the end,
// a packaged film with a chosen subtitle rendition, a stall that is rebuilt and one that clears, and a cut
// stream followed by refusals until it gives up, a position that stands still until it gives up, a library
// that goes away during an episode; and the player beside another user's program on the library's port,
// which it never asks (at every address of this computer, with and without proxy variables), also when that
// program takes the port during a film. The coordinator's clock is virtual and runs 8 times as fast as real
// time, like the clips.
#include <gtest/gtest.h>
#include <mpv/client.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "MavoClient/PlaybackCoordinator.hpp"
#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/MpvSpieler.hpp"
#include "MavoPlattform/Uhr.hpp"
#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/Ortsdienst.hpp"
#include "MavoRemux/UmpackAngebot.hpp"
#include "support/Fremddienst.hpp"
#include "support/Hilfen.hpp"
#include "support/Medienserver.hpp"
#include "support/Netzraum.hpp"
#include "support/Warten.hpp"

// libmpv 0.35 leaves a few small blocks of a load behind when the core is destroyed during playback; its
// frames carry no frame pointers, so the leak reports stop inside the library and are matched by its name.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libmpv.so\n";
}

// FFmpeg hands frames between its decoder threads by reference counts and flags of its own, atomics that
// ThreadSanitizer cannot see in a library built without it: the reports in libavcodec and libavutil are
// about FFmpeg's memory, not ours (read only by a build with -fsanitize=thread).
extern "C" const char* __tsan_default_suppressions() {
  return "race:libavcodec.so\nrace:libavutil.so\n";
}

namespace mavo::client {
namespace {

using namespace std::chrono_literals;
using plattform::Spieler;
using Ereignis = Spieler::Ereignis;

// Passes everything to the real player and records the loads and events on the coordinator's clock.
class Spion final : public Spieler {
 public:
  Spion(std::unique_ptr<plattform::MpvSpieler> innen, const plattform::VirtuelleUhr& uhr)
      : innen_(std::move(innen)), uhr_(uhr) {
    for (auto e : {Ereignis::bereit, Ereignis::fehlgeschlagen, Ereignis::stockt, Ereignis::zuEnde})
      weiter_.push_back(innen_->beobachte(e, [this, e] {
        ereignisse.emplace_back(e, uhr_.sekundenSeitStart());
        melde(e);
      }));
  }

  void lade(const std::string& url, double start) override {
    starts.push_back(start);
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

  std::size_t anzahl(Ereignis e) const {
    return std::count_if(ereignisse.begin(), ereignisse.end(), [e](const auto& p) { return p.first == e; });
  }
  std::string eigenschaft(const char* name) const {
    char* wert = mpv_get_property_string(innen_->handle(), name);
    std::string r = wert ? wert : "<keine>";
    mpv_free(wert);
    return r;
  }

  std::vector<double> starts;
  std::vector<std::pair<Ereignis, double>> ereignisse;

 private:
  std::unique_ptr<plattform::MpvSpieler> innen_;
  const plattform::VirtuelleUhr& uhr_;
  std::vector<plattform::Beobachtung> weiter_;
};

class MpvWiedergabe : public ::testing::Test {
 protected:
  // `weitere`: mpv options after the speed.
  PlaybackCoordinator& starte(const std::string& url, double startAt = 0,
                              std::optional<model::SubtitleOption> untertitel = std::nullopt,
                              std::vector<std::pair<std::string, std::string>> weitere = {}) {
    weitere.insert(weitere.begin(), {"speed", "8"});
    auto spieler = std::make_unique<plattform::MpvSpieler>(
        schlange.ausfuehrer(), plattform::MpvSpieler::Optionen{"null", "null", std::move(weitere)});
    auto s = std::make_unique<Spion>(std::move(spieler), uhr);
    spion = s.get();
    model::MediaItem item;
    item.relativePath = "Filme/Probe.mp4";
    k = std::make_unique<PlaybackCoordinator>(item, url, startAt, std::move(untertitel), std::move(s), uhr);
    beobachtungen.push_back(k->beobachte(PlaybackCoordinator::Feld::isRecovering, [this] {
      if (k->isRecovering() && !aergerSeit) aergerSeit = uhr.sekundenSeitStart();
    }));
    beobachtungen.push_back(k->beobachte(PlaybackCoordinator::Feld::isFinished, [this] {
      if (k->isFinished()) endeUm = uhr.sekundenSeitStart();
    }));
    k->play();
    return *k;
  }

  // Drains the queue in small real slices and moves the coordinator's clock `faktor` times as far (0 holds
  // it). A slice counts at most 50 ms: on a busy machine one slice can take far longer, and the clock must
  // not leap past a limit the player never had the real time to reach.
  bool bis(const std::function<bool()>& bedingung, double faktor = 8, std::chrono::seconds frist = 120s) {
    const auto ende = std::chrono::steady_clock::now() + frist;
    auto zuletzt = std::chrono::steady_clock::now();
    while (!bedingung()) {
      if (std::chrono::steady_clock::now() > ende) return false;
      schlange.laufeFuer(20ms);
      const auto jetzt = std::chrono::steady_clock::now();
      const auto scheibe = std::min<std::chrono::steady_clock::duration>(jetzt - zuletzt, 50ms);
      uhr.vorstellen(std::chrono::duration_cast<plattform::Uhr::Dauer>(scheibe * faktor));
      zuletzt = jetzt;
    }
    return true;
  }
  bool spielt() const { return spion->gang().art == Spieler::Gang::Art::spielt; }
  // What the player reported and when, for a failure's message.
  std::string verlauf() const {
    std::string text = "Ereignisse (Sekunde):";
    for (const auto& [e, um] : spion->ereignisse)
      text += " " + std::to_string(static_cast<int>(e)) + "@" + std::to_string(um);
    text += "; Ladungen ab:";
    for (const double s : spion->starts) text += " " + std::to_string(s);
    text += "; time-pos " + spion->eigenschaft("time-pos") + ", duration " + spion->eigenschaft("duration");
    return text;
  }

  // The requests the server saw, for a failure's message: where each began, and how it was answered.
  std::string anfragenText() const {
    std::string text = "Anfragen:";
    for (const auto& a : server.anfragen())
      text += " " + std::to_string(a.status) + "@" + (a.bereichVon ? std::to_string(*a.bereichVon) : "-");
    return text;
  }

  void TearDown() override {
    if (k) k->tearDown();
    beobachtungen.clear();
    k.reset();
  }

  // Declared first: it outlives the players that read from it.
  test::Medienserver server;
  plattform::Warteschlange schlange;
  plattform::VirtuelleUhr uhr{[this] { schlange.arbeiteAb(); }};
  Spion* spion = nullptr;
  std::optional<double> aergerSeit;
  std::optional<double> endeUm;
  std::unique_ptr<PlaybackCoordinator> k;
  std::vector<plattform::Beobachtung> beobachtungen;
};

TEST_F(MpvWiedergabe, EinClipLaeuftBisZumEnde) {
  server.biete("clip.mp4", test::spielclip(30));
  auto& c = starte(server.url("clip.mp4"));
  ASSERT_TRUE(bis([&] { return c.isFinished(); }));
  EXPECT_EQ(c.abbruchGrund(), std::nullopt);
  ASSERT_TRUE(c.lastReported());
  EXPECT_GE(c.lastReported()->position, 29.0);
  EXPECT_NEAR(c.lastReported()->duration, 30.0, 0.5);
  EXPECT_EQ(spion->starts.size(), 1u);
  EXPECT_FALSE(aergerSeit);
}

TEST_F(MpvWiedergabe, EinUmgepackterFilmMitGewaehltemUntertitel) {
  const auto film = test::spielMkv(20);
  auto angebot = std::make_shared<remux::UmpackAngebot>(
      std::make_shared<remux::HLSUmpacker>(std::make_shared<remux::DateiQuelle>(film), "mkv"),
      std::vector<remux::UmpackAngebot::Nebendatei>{});
  std::optional<std::string> englisch;
  for (const auto& u : angebot->untertitelangebote())
    if (u.sprache == "en") englisch = u.name;
  ASSERT_TRUE(englisch);
  remux::Ortsdienst ortsdienst;
  ortsdienst.starte();
  const auto basis = ortsdienst.biete(angebot, remux::Ortsdienst::neuerSchluessel());

  model::SubtitleOption option;
  option.id = "en";
  option.language = "eng";
  option.playlistName = englisch;
  auto& c = starte(basis + "master.m3u8", 0, option);
  ASSERT_TRUE(bis([&] { return spion->eigenschaft("current-tracks/sub/title") == *englisch; }));
  EXPECT_EQ(spion->eigenschaft("current-tracks/sub/lang"), "en");
  ASSERT_TRUE(bis([&] { return c.isFinished(); }));
  EXPECT_EQ(c.abbruchGrund(), std::nullopt);
  EXPECT_GE(c.lastReported()->position, 19.0);
  c.tearDown();
  k.reset();
  ortsdienst.stoppe();
}

TEST_F(MpvWiedergabe, EinHaengenderStromWirdNeuGeladenUndSetztFort) {
  server.biete("clip.mp4", test::spielclip(120));
  server.drossele(test::spielclipRate);
  auto& c = starte(server.url("clip.mp4"));
  ASSERT_TRUE(bis([&] { return spion->zeit().value_or(0) >= 3.0 && c.lastReported(); }));
  server.halteOffene();
  ASSERT_TRUE(bis([&] { return spion->starts.size() == 2; }));
  EXPECT_GE(spion->anzahl(Ereignis::stockt), 1u);
  // The reload resumes where the last tick saw the player. The coordinator's clock holds while it loads:
  // how long a load may take is not under test here, and a busy machine loads slowly.
  const double lastKnownTime = spion->starts[1];
  EXPECT_GT(lastKnownTime, 0.0);
  ASSERT_TRUE(bis([&] { return spielt() && spion->zeit(); }, 0));
  EXPECT_GE(*spion->zeit(), lastKnownTime - 1);
  // The reload reads the index at the front, then the pictures from where it resumes.
  const auto anfragen = server.anfragen();
  ASSERT_GE(anfragen.size(), 2u);
  EXPECT_GT(anfragen.back().bereichVon.value_or(0), 0);
  ASSERT_TRUE(bis([&] { return !c.isRecovering(); }));
  EXPECT_EQ(spion->starts.size(), 2u);
  EXPECT_FALSE(c.isFinished());
}

TEST_F(MpvWiedergabe, EinStockenDasSichNachAchtSekundenLoestBrauchtKeinenNeubau) {
  server.biete("clip.mp4", test::spielclip(120));
  server.drossele(test::spielclipRate);
  auto& c = starte(server.url("clip.mp4"));
  ASSERT_TRUE(bis([&] { return spion->zeit().value_or(0) >= 3.0; }));
  server.halteOffene();
  // What was already in the socket can end the first wait and start a second one at once: the stall is
  // timed from the first, which the coordinator's own stall start can only follow.
  ASSERT_TRUE(bis([&] { return spion->anzahl(Ereignis::stockt) >= 1; }));
  const auto erstes = std::find_if(spion->ereignisse.begin(), spion->ereignisse.end(),
                                   [](const auto& e) { return e.first == Ereignis::stockt; });
  const double stockt = erstes->second;
  ASSERT_TRUE(bis([&] { return uhr.sekundenSeitStart() >= stockt + 8; }));
  const double stand = spion->zeit().value_or(0);
  // Unthrottled from here: on a loaded machine a throttled refill could wait again before a tick saw it
  // play, and under test is the stall that clears, not the rate.
  server.drossele(0);
  server.gibFrei();
  // The coordinator's clock holds while the player catches up, then runs on past the next tick.
  ASSERT_TRUE(bis([&] { return spielt() && spion->zeit().value_or(0) > stand + 1; }, 0));
  const double weiter = uhr.sekundenSeitStart() + PlaybackCoordinator::tickAbstand + 0.5;
  ASSERT_TRUE(bis([&] { return uhr.sekundenSeitStart() >= weiter; }));
  EXPECT_EQ(spion->starts.size(), 1u);
  EXPECT_EQ(server.anfragen().size(), 1u) << anfragenText() << "; " << verlauf();
  EXPECT_FALSE(aergerSeit);
  EXPECT_FALSE(c.isFinished());
}

TEST_F(MpvWiedergabe, AbgeschnittenDannVerweigertGibtNachFuenfundzwanzigSekundenAuf) {
  const auto clip = test::spielclip(30);
  server.biete("clip.mp4", clip);
  server.schneideBei(std::filesystem::file_size(clip) * 4 / 10, true);
  auto& c = starte(server.url("clip.mp4"));
  ASSERT_TRUE(bis([&] { return c.isFinished(); }));
  ASSERT_TRUE(c.abbruchGrund()) << verlauf();
  // The player's German sentence for a refused load, without mpv's code.
  EXPECT_EQ(*c.abbruchGrund(), "Der Titel ließ sich nicht laden.");
  EXPECT_FALSE(c.isRecovering());
  ASSERT_TRUE(aergerSeit && endeUm);
  EXPECT_GE(*endeUm - *aergerSeit, PlaybackCoordinator::silentRecoveryWindow);
  EXPECT_GE(spion->starts.size(), 6u);
  EXPECT_EQ(spion->anzahl(Ereignis::zuEnde), 0u);
  // Every request after the cut, the reloads among them, was refused.
  const auto anfragen = server.anfragen();
  const auto schnitt =
      std::find_if(anfragen.begin(), anfragen.end(), [](const auto& a) { return a.geschnitten; });
  ASSERT_NE(schnitt, anfragen.end());
  EXPECT_GE(anfragen.end() - schnitt - 1, 5);
  for (auto a = schnitt + 1; a != anfragen.end(); ++a) EXPECT_EQ(a->status, 503);
}

// A position that stands still while the player plays (a clock that leaps ahead): the coordinator rebuilds,
// and as it still stands, gives up with the player's state.
TEST_F(MpvWiedergabe, EineStehendeStelleWirdNeuGeladenUndEndetMitEinemSatz) {
  server.biete("sprung.mkv", test::sprungclip(), "video/x-matroska");
  auto& c = starte(server.url("sprung.mkv"));
  ASSERT_TRUE(bis([&] { return c.isFinished(); })) << verlauf();
  EXPECT_EQ(c.abbruchGrund(), std::optional<std::string>("wartet …")) << verlauf();
  EXPECT_GE(spion->anzahl(Ereignis::stockt), 2u) << verlauf();
  EXPECT_GE(spion->starts.size(), 2u) << verlauf();
  EXPECT_EQ(spion->anzahl(Ereignis::fehlgeschlagen), 0u) << verlauf();
}

// The library goes away during an episode, its next segment late: what the player read plays to its end,
// and the playback gives up with the cause, as a start while the library is gone does, not with what mpv
// makes of the reloads that find nobody.
TEST_F(MpvWiedergabe, EineBibliothekDieGehtSpieltDasGeleseneUndNenntDenGrund) {
  auto bibliothek = std::make_unique<test::Medienserver>();
  bibliothek->bieteOrdner("hls", test::spielHlsFmp4(120));
  auto& c = starte(bibliothek->url("hls/liste.m3u8"), 0, std::nullopt, {{"cache-secs", "12"}});
  ASSERT_TRUE(bis([&] { return spion->zeit().value_or(0) >= 2.0; }));
  bibliothek->halteAlle();
  bibliothek.reset();
  // What mpv holds of the film now, as a time of the film (a timeline's lead is below a second).
  const double stand = spion->zeit().value_or(0);
  const double gelesen = std::stod(spion->eigenschaft("demuxer-cache-time"));
  double gesehen = 0;
  ASSERT_TRUE(bis([&] {
    gesehen = std::max(gesehen, spion->zeit().value_or(0));
    return c.isFinished();
  })) << verlauf();
  ASSERT_GT(gelesen, stand + 3) << "mpv hielt zu wenig, um etwas zu zeigen";
  EXPECT_GE(gesehen, gelesen - 1.0) << verlauf();
  EXPECT_EQ(c.abbruchGrund(), std::optional<std::string>("Die Bibliothek ist nicht erreichbar."));
  EXPECT_EQ(spion->anzahl(Ereignis::zuEnde), 0u);
  EXPECT_GE(spion->starts.size(), 2u);
}

// Another user's program on the library's port of this computer: the player asks it nothing, neither for a
// playlist nor for a plain stream, and fails with the sentence that names the port (mpv is never handed an
// address there).
TEST(MpvFremderLauscher, BekommtKeineAnfrage) {
  MAVO_IM_EIGENEN_NETZ();
  test::Fremddienst fremd(MAVO_BIBLIOTHEKSDIENST, {.host = "0.0.0.0"});
  for (const std::string url : {"http://127.0.0.1:7847/hls/1/master.m3u8", "http://127.0.0.1:7847/stream/1",
                                "http://localhost:7847/stream/1", "http://localhost:7847/hls/1/media.m3u8"}) {
    plattform::Warteschlange schlange;
    plattform::MpvSpieler spieler(schlange.ausfuehrer(), {"null", "null", {}});
    bool fehlgeschlagen = false;
    const auto b = spieler.beobachte(Ereignis::fehlgeschlagen, [&] { fehlgeschlagen = true; });
    spieler.lade(url, 0);
    ASSERT_TRUE(schlange.laufeBis([&] { return fehlgeschlagen; }, test::geduld)) << url;
    ASSERT_TRUE(spieler.status().fehler) << url;
    EXPECT_EQ(spieler.status().fehler->text, "Port 7847 gehört einem anderen Benutzer.") << url;
  }
  EXPECT_EQ(fremd.anfragen(), 0u) << fremd.protokoll();
}

// The same at addresses that no interface lists but the routing table makes this computer's (a prefix on
// loopback, local routes), with proxy variables in the forms a desktop has them: the player asks the other
// user's program nothing and names its port; a proxy is never asked for an address of this computer.
TEST(MpvFremderLauscher, AnUngelistetenAdressenMitUndOhneProxy) {
  MAVO_IM_EIGENEN_NETZ();
  test::gibUngelisteteAdressen();
  const auto name = test::gibRechnernamen();
  test::GeschlossenerPort proxy;
  test::Fremddienst fremd(MAVO_BIBLIOTHEKSDIENST, {.host = "::"});
  for (const auto& f : test::proxyfaelle("http://127.0.0.1:" + std::to_string(proxy.port()), name)) {
    test::Proxyvariablen variablen(f.variablen);
    std::string zeile;
    for (const auto& [n, w] : f.variablen) zeile += n + "=" + w + " ";
    for (const auto& host : test::ungelisteteHosts()) {
      for (const auto& pfad : {"/hls/1/master.m3u8", "/stream/1"}) {
        const auto url = "http://" + host + ":7847" + pfad;
        plattform::Warteschlange schlange;
        plattform::MpvSpieler spieler(schlange.ausfuehrer(), {"null", "null", {}});
        bool fehlgeschlagen = false;
        const auto b = spieler.beobachte(Ereignis::fehlgeschlagen, [&] { fehlgeschlagen = true; });
        spieler.lade(url, 0);
        ASSERT_TRUE(schlange.laufeBis([&] { return fehlgeschlagen; }, test::geduld)) << zeile << url;
        ASSERT_TRUE(spieler.status().fehler) << zeile << url;
        EXPECT_EQ(spieler.status().fehler->text, "Port 7847 gehört einem anderen Benutzer.") << zeile << url;
        ASSERT_EQ(fremd.anfragen(), 0u) << zeile << url << ": " << fremd.protokoll();
      }
    }
  }
}

// The library's service ends during a film and another user's program takes its port: what the player
// reads next is asked of nobody, and the player fails with the sentence that names the port.
TEST(MpvFremderLauscher, NimmtDenPortWaehrendDesFilms) {
  MAVO_IM_EIGENEN_NETZ();
  auto server = std::make_unique<test::Medienserver>(true);
  server->bieteOrdner("hls", test::spielHlsFmp4(120));
  const auto url = server->url("hls/liste.m3u8");
  const int port = std::stoi(url.substr(url.rfind(':') + 1));
  plattform::Warteschlange schlange;
  // It reads 20 s ahead, not the whole film.
  plattform::MpvSpieler spieler(schlange.ausfuehrer(), {"null", "null", {{"cache-secs", "20"}}});
  bool bereit = false, fehlgeschlagen = false;
  const auto b1 = spieler.beobachte(Ereignis::bereit, [&] { bereit = true; });
  const auto b2 = spieler.beobachte(Ereignis::fehlgeschlagen, [&] { fehlgeschlagen = true; });
  // Paused: mpv reads ahead and then waits.
  spieler.lade(url, 0);
  const auto ruht = [&] {
    char* wert = mpv_get_property_string(spieler.handle(), "demuxer-cache-idle");
    const bool ja = wert && std::string_view(wert) == "yes";
    mpv_free(wert);
    return bereit && ja;
  };
  ASSERT_TRUE(test::bisGilt(ruht, [&] { schlange.laufeFuer(10ms); }));
  server.reset();
  test::Fremddienst fremd(MAVO_BIBLIOTHEKSDIENST, {.host = "127.0.0.1", .port = port});
  // What is beyond what mpv holds.
  spieler.springe(90);
  spieler.spiele();
  ASSERT_TRUE(schlange.laufeBis([&] { return fehlgeschlagen; }, test::geduld)) << spieler.zeit().value_or(-1);
  ASSERT_TRUE(spieler.status().fehler);
  EXPECT_EQ(spieler.status().fehler->text,
            "Port " + std::to_string(port) + " gehört einem anderen Benutzer.");
  EXPECT_EQ(fremd.anfragen(), 0u) << fremd.protokoll();
}

}  // namespace
}  // namespace mavo::client
