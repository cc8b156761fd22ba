// Films that the loopback server repackages (H.264 Matroska) or converts (XviD AVI with B-frames, MPEG-2
// program stream, WMV), and a library's fMP4 and MPEG-TS HLS with two variants and two sound renditions (and
// MPEG-TS in one playlist), played by the real libmpv (headless, speed 8): started far in, sought past what
// the player has read, resumed by the coordinator and rebuilt by it after a stall; a 50-minute XviD AVI
// at 29.97 pictures a second with a key frame every 250 pictures, resumed and sought in its last ten minutes;
// films whose segments begin where their ranges do not, started in every segment. Every picture carries its
// number as bars, so the picture shown says where the player really landed and that the positions it reports
// are the film's own times; each case then plays on 10 s, and libmpv's log must never report broken pictures.
#include <gtest/gtest.h>
#include <mpv/client.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "MavoClient/PlaybackCoordinator.hpp"
#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/MpvSpieler.hpp"
#include "MavoPlattform/Uhr.hpp"
#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/Ortsdienst.hpp"
#include "MavoRemux/UmpackAngebot.hpp"
#include "support/Hilfen.hpp"
#include "support/Medienserver.hpp"

// libmpv's leak suppressions are those of PlaybackCoordinatorMpvTest.cpp, in the same binary.

namespace mavo::client {
namespace {

using namespace std::chrono_literals;
using plattform::Spieler;
using Ereignis = Spieler::Ereignis;

// Black and light bars of `balken` pixels from the left, bit 0 first: the picture's number.
struct Nummernbild {
  int bits;
  int balken;
  int breite;
  int hoehe;
  std::string rate;  // as ffmpeg takes it
  double bilderJeSekunde;

  std::string filter() const {
    return "nullsrc=s=" + std::to_string(breite) + "x" + std::to_string(hoehe) + ":r=" + rate +
           ",geq=lum='if(mod(floor(N/pow(2,floor(X/" + std::to_string(balken) + "))),2),220,30)':cb=128:cr=128";
  }
};
const Nummernbild kurzesBild{12, 26, 320, 240, "25", 25.0};
// 17 bits for the pictures of 50 minutes, as small as they can be read.
const Nummernbild langesBild{17, 10, 176, 48, "30000/1001", 30000.0 / 1001};

std::filesystem::path filmMit(const std::string& name, const Nummernbild& bild, int sekunden,
                              const std::vector<std::string>& kodierung, int tonrate = 48000) {
  std::vector<std::string> args{
      "-f", "lavfi", "-i", bild.filter(),
      "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=" + std::to_string(tonrate),
      "-t", std::to_string(sekunden)};
  args.insert(args.end(), kodierung.begin(), kodierung.end());
  return test::medienDatei(name, args);
}

std::filesystem::path film(const std::string& name, const std::vector<std::string>& kodierung,
                           int tonrate = 48000) {
  return filmMit(name, kurzesBild, 120, kodierung, tonrate);
}

struct Film {
  const char* name;
  const char* endung;
  std::function<std::filesystem::path()> datei;
};
void PrintTo(const Film& f, std::ostream* os) {
  *os << f.name;
}

const Film filme[] = {
    {"MkvH264Umgepackt", "mkv",
     [] {
       return film("nummern-h264.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-pix_fmt",
                                        "yuv420p", "-c:a", "aac", "-b:a", "64k"});
     }},
    {"AviXvidMitBBildernGewandelt", "avi",
     [] {
       return film("nummern-xvid.avi",
                   {"-c:v", "mpeg4", "-vtag", "XVID", "-bf", "2", "-g", "50", "-q:v", "4", "-c:a",
                    "libmp3lame", "-b:a", "96k"},
                   44100);
     }},
    {"MpgMpeg2Gewandelt", "mpg",
     [] {
       return film("nummern-mpeg2.mpg",
                   {"-c:v", "mpeg2video", "-bf", "2", "-g", "15", "-q:v", "4", "-c:a", "mp2", "-f", "vob"});
     }},
    {"WmvGewandelt", "wmv",
     [] {
       return film("nummern-wmv2.wmv", {"-c:v", "wmv2", "-g", "50", "-q:v", "4", "-c:a", "wmav2"}, 44100);
     }},
};

// A file read no faster than a rate, as from a share, whose reads can also be held, as a share that stops
// answering.
class HaltbareQuelle final : public remux::Datenquelle {
 public:
  explicit HaltbareQuelle(const std::filesystem::path& pfad) : innen_(pfad) {}
  std::uint64_t groesse() const override { return innen_.groesse(); }
  remux::Bytes lies(std::uint64_t von, std::uint64_t laenge) const override {
    std::unique_lock s(m_);
    frei_.wait(s, [&] { return !gehalten_; });
    std::optional<std::chrono::steady_clock::time_point> bis;
    if (rate_ > 0) {
      // Each read takes its share of time after the previous ones.
      const auto jetzt = std::chrono::steady_clock::now();
      naechste_ = std::max(naechste_, jetzt) + std::chrono::microseconds(laenge * 1'000'000 / rate_);
      bis = naechste_;
    }
    s.unlock();
    auto b = innen_.lies(von, laenge);
    if (bis) std::this_thread::sleep_until(*bis);
    return b;
  }
  void drossele(std::uint64_t bytesJeSekunde) {
    std::lock_guard s(m_);
    rate_ = bytesJeSekunde;
  }
  void halte() {
    std::lock_guard s(m_);
    gehalten_ = true;
  }
  void gibFrei() {
    {
      std::lock_guard s(m_);
      gehalten_ = false;
      rate_ = 0;
    }
    frei_.notify_all();
  }

 private:
  remux::DateiQuelle innen_;
  mutable std::mutex m_;
  mutable std::condition_variable frei_;
  bool gehalten_ = false;
  std::uint64_t rate_ = 0;
  mutable std::chrono::steady_clock::time_point naechste_;
};

// libmpv's own messages of the core, collected through a client of its own.
class MpvProtokoll {
 public:
  explicit MpvProtokoll(mpv_handle* kern) : client_(mpv_create_client(kern, "protokoll")) {
    mpv_request_log_messages(client_, "warn");
    faden_ = std::thread([this] {
      while (!ende_) {
        mpv_event* e = mpv_wait_event(client_, 0.1);
        if (e->event_id == MPV_EVENT_SHUTDOWN) break;
        if (e->event_id != MPV_EVENT_LOG_MESSAGE) continue;
        const auto* m = static_cast<mpv_event_log_message*>(e->data);
        std::lock_guard s(m_);
        zeilen_ += std::string("[") + m->prefix + "] " + m->text;
      }
    });
  }
  ~MpvProtokoll() {
    ende_ = true;
    faden_.join();
    mpv_destroy(client_);
  }
  std::string text() const {
    std::lock_guard s(m_);
    return zeilen_;
  }

 private:
  mpv_handle* client_;
  std::atomic<bool> ende_{false};
  std::thread faden_;
  mutable std::mutex m_;
  std::string zeilen_;
};

// The player as the coordinator sees it, able to hold the start of playback after a load so that the test
// can look at the picture it landed on first.
class Spion final : public Spieler {
 public:
  explicit Spion(std::unique_ptr<plattform::MpvSpieler> innen) : innen_(std::move(innen)) {
    for (auto e : {Ereignis::bereit, Ereignis::fehlgeschlagen, Ereignis::stockt, Ereignis::zuEnde})
      weiter_.push_back(innen_->beobachte(e, [this, e] {
        ereignisse.push_back(e);
        if (const auto f = innen_->status().fehler) fehler += f->text + "\n";
        melde(e);
      }));
  }

  void lade(const std::string& url, double start) override {
    starts.push_back(start);
    if (vorDemLaden) vorDemLaden();
    halten = true;
    innen_->pausiere();
    innen_->lade(url, start);
  }
  void spiele() override {
    if (halten)
      angehalten = true;
    else
      innen_->spiele();
  }
  void gibFrei() {
    halten = false;
    if (angehalten) innen_->spiele();
    angehalten = false;
  }
  void pausiere() override { innen_->pausiere(); }
  std::optional<double> zeit() const override { return innen_->zeit(); }
  std::optional<double> dauer() const override { return innen_->dauer(); }
  Gang gang() const override { return innen_->gang(); }
  Status status() const override { return innen_->status(); }
  std::vector<Untertitelspur> untertitelSpuren() const override { return innen_->untertitelSpuren(); }
  void waehleUntertitel(std::optional<std::size_t> index) override { innen_->waehleUntertitel(index); }

  plattform::MpvSpieler& mpv() { return *innen_; }
  std::size_t anzahl(Ereignis e) const { return std::count(ereignisse.begin(), ereignisse.end(), e); }

  std::vector<double> starts;
  std::vector<Ereignis> ereignisse;
  std::string fehler;  // what the player said of each failure
  std::function<void()> vorDemLaden;
  bool halten = false;
  bool angehalten = false;

 private:
  std::unique_ptr<plattform::MpvSpieler> innen_;
  std::vector<plattform::Beobachtung> weiter_;
};

// The player through the spy, its log, the queue and the coordinator's clock, and what the picture on show
// says of where it landed.
class MpvWiedergabe : public ::testing::Test {
 protected:
  // Makes the player for a film of these pictures at `adresse`.
  void starteSpieler(std::string adresse, const Nummernbild& nummern) {
    url = std::move(adresse);
    bild = nummern;
    auto mpv = std::make_unique<plattform::MpvSpieler>(
        schlange.ausfuehrer(), plattform::MpvSpieler::Optionen{"null", "null", {{"speed", "8"}}});
    protokoll = std::make_unique<MpvProtokoll>(mpv->handle());
    auto s = std::make_unique<Spion>(std::move(mpv));
    spion = s.get();
    spieler = std::move(s);
  }

  void TearDown() override {
    if (quelle) quelle->gibFrei();
    if (!spion) return;
    EXPECT_EQ(protokoll->text().find("Invalid NAL unit size"), std::string::npos) << protokoll->text();
    EXPECT_EQ(spion->anzahl(Ereignis::fehlgeschlagen), 0u) << spion->fehler << "\n" << protokoll->text();
    EXPECT_EQ(spion->anzahl(Ereignis::zuEnde), 0u);
    // The log's client first: the core ends only once every client of it has gone.
    protokoll.reset();
    if (k) k->tearDown();
    k.reset();
    spieler.reset();
    dienst.stoppe();
  }

  // Drains the queue and moves the coordinator's clock `faktor()` times as far as real time (0 holds it);
  // a slice counts at most 50 ms, so that a slow machine never leaps past a limit.
  bool bis(const std::function<bool()>& bedingung, const std::function<double()>& faktor = nullptr,
           std::chrono::seconds frist = 120s) {
    const auto ende = std::chrono::steady_clock::now() + frist;
    auto zuletzt = std::chrono::steady_clock::now();
    while (!bedingung()) {
      if (std::chrono::steady_clock::now() > ende) return false;
      schlange.laufeFuer(20ms);
      const auto jetzt = std::chrono::steady_clock::now();
      const auto scheibe = std::min<std::chrono::steady_clock::duration>(jetzt - zuletzt, 50ms);
      if (faktor) uhr.vorstellen(std::chrono::duration_cast<plattform::Uhr::Dauer>(scheibe * faktor()));
      zuletzt = jetzt;
    }
    return true;
  }
  // The clock as fast as the film (speed 8) while the player plays, held otherwise: a conversion that falls
  // behind on a busy machine must not look like trouble to the coordinator.
  double nurBeimSpielen() const { return spion->gang().art == Spieler::Gang::Art::spielt ? 8 : 0; }

  std::string eigenschaft(const char* name) const {
    char* wert = mpv_get_property_string(spion->mpv().handle(), name);
    std::string r = wert ? wert : "<keine>";
    mpv_free(wert);
    return r;
  }

  // The number of the picture on show, read from its bars.
  int bildnummer() {
    const char* befehl[] = {"screenshot-raw", "video", nullptr};
    mpv_node aufnahme{};
    if (mpv_command_ret(spion->mpv().handle(), befehl, &aufnahme) < 0) return -1;
    std::int64_t breite = 0, hoehe = 0, zeile = 0;
    const unsigned char* daten = nullptr;
    std::string format;
    for (int i = 0; aufnahme.format == MPV_FORMAT_NODE_MAP && i < aufnahme.u.list->num; ++i) {
      const std::string_view name = aufnahme.u.list->keys[i];
      const auto& wert = aufnahme.u.list->values[i];
      if (name == "w") breite = wert.u.int64;
      if (name == "h") hoehe = wert.u.int64;
      if (name == "stride") zeile = wert.u.int64;
      if (name == "format") format = wert.u.string;
      if (name == "data") daten = static_cast<const unsigned char*>(wert.u.ba->data);
    }
    int n = -1;
    if (daten && breite > 0 &&
        (format == "bgr0" || format == "bgra" || format == "rgb0" || format == "rgba")) {
      n = 0;
      for (int b = 0; b < bild.bits; ++b) {
        const auto x = (bild.balken * b + bild.balken / 2) * breite / bild.breite;
        // The green channel, whichever order the others come in.
        if (daten[hoehe / 2 * zeile + x * 4 + 1] > 128) n |= 1 << b;
      }
    }
    mpv_free_node_contents(&aufnahme);
    return n;
  }

  // The film's own time of picture n: where the player reports it.
  double zeitVonBild(int n) const { return static_cast<double>(n) / bild.bilderJeSekunde; }
  double einBild() const { return 1.0 / bild.bilderJeSekunde + 1e-3; }

  // Waits until the player, paused, shows the picture for `gefragt` and checks that it is the picture
  // presented at that time, within one picture.
  void pruefeLandung(double gefragt) {
    ASSERT_TRUE(bis(
        [&] {
          return spion->status().art == Spieler::Status::Art::bereit && eigenschaft("seeking") == "no" &&
                 spion->zeit() && std::abs(*spion->zeit() - gefragt) < 1.0;
        },
        nullptr, 60s))
        << "time-pos " << eigenschaft("time-pos") << "\n"
        << protokoll->text();
    const int n = bildnummer();
    ASSERT_GE(n, 0);
    EXPECT_NEAR(zeitVonBild(n), gefragt, einBild()) << "Bild " << n << ", time-pos " << eigenschaft("time-pos");
    EXPECT_NEAR(*spion->zeit(), gefragt, einBild());
  }

  // Plays on for 10 s of the film from `ab`, then pauses and checks that picture and reported position still
  // agree.
  void spieltWeiter(double ab) {
    ASSERT_TRUE(bis([&] { return spion->zeit().value_or(0) >= ab + 10; }))
        << "time-pos " << eigenschaft("time-pos");
    spion->pausiere();
    ASSERT_TRUE(bis([&] { return eigenschaft("pause") == "yes" && eigenschaft("seeking") == "no"; }));
    schlange.laufeFuer(100ms);
    ASSERT_TRUE(spion->zeit());
    const int n = bildnummer();
    EXPECT_NEAR(zeitVonBild(n), *spion->zeit(), einBild()) << "Bild " << n;
  }

  PlaybackCoordinator& koordinator(double startAt, const std::string& endung) {
    model::MediaItem item;
    item.relativePath = "Filme/Nummern." + endung;
    k = std::make_unique<PlaybackCoordinator>(item, url, startAt, std::nullopt, std::move(spieler), uhr);
    k->play();
    return *k;
  }

  // Declared first: they outlive the players that read from them.
  std::shared_ptr<HaltbareQuelle> quelle;
  std::shared_ptr<remux::HLSUmpacker> umpacker;
  remux::Ortsdienst dienst;
  std::string url;
  Nummernbild bild = kurzesBild;
  plattform::Warteschlange schlange;
  plattform::VirtuelleUhr uhr{[this] { schlange.arbeiteAb(); }};
  std::unique_ptr<MpvProtokoll> protokoll;
  std::unique_ptr<Spieler> spieler;
  Spion* spion = nullptr;
  std::unique_ptr<PlaybackCoordinator> k;
};

// A film of the table, repackaged or converted by an offer of the loopback server.
class MpvUmgepackteWiedergabe : public MpvWiedergabe, public ::testing::WithParamInterface<Film> {
 protected:
  void SetUp() override {
    quelle = std::make_shared<HaltbareQuelle>(GetParam().datei());
    umpacker = std::make_shared<remux::HLSUmpacker>(quelle, GetParam().endung);
    dienst.starte();
    starteSpieler(dienst.biete(std::make_shared<remux::UmpackAngebot>(
                                   umpacker, std::vector<remux::UmpackAngebot::Nebendatei>{}),
                               remux::Ortsdienst::neuerSchluessel()) +
                      "master.m3u8",
                  kurzesBild);
  }
  PlaybackCoordinator& koordinator(double startAt) { return MpvWiedergabe::koordinator(startAt, GetParam().endung); }
};

TEST_P(MpvUmgepackteWiedergabe, BeginntBeiSechzigSekunden) {
  spion->lade(url, 60);
  pruefeLandung(60);
  spion->gibFrei();
  spion->mpv().spiele();
  spieltWeiter(60);
}

TEST_P(MpvUmgepackteWiedergabe, SpringtBeimSpielenAufNeunzigSekunden) {
  // Read no faster than twice the film's rate at speed 8: the jump goes far past what the player has read.
  quelle->drossele(quelle->groesse() / 120 * 16);
  spion->lade(url, 0);
  ASSERT_TRUE(bis([&] { return spion->status().art == Spieler::Status::Art::bereit; }));
  spion->mpv().spiele();
  ASSERT_TRUE(bis([&] { return spion->zeit().value_or(0) >= 3; }));
  // Paused together with the jump, so that the picture it lands on stays on show.
  spion->mpv().springe(90);
  spion->pausiere();
  pruefeLandung(90);
  spion->mpv().spiele();
  spieltWeiter(90);
}

TEST_P(MpvUmgepackteWiedergabe, DerKoordinatorSetztAchtSekundenVorDerStelleFort) {
  koordinator(50);
  ASSERT_EQ(spion->starts, std::vector<double>{50 - PlaybackCoordinator::vorlauf});
  pruefeLandung(42);
  spion->gibFrei();
  spieltWeiter(42);
  EXPECT_EQ(spion->starts.size(), 1u);
}

TEST_P(MpvUmgepackteWiedergabe, DerKoordinatorBautNachEinemStockenAnDerLetztenStelleNeuAuf) {
  // The player cannot read far ahead of what it plays, so that it runs dry soon after the share stops.
  quelle->drossele(quelle->groesse() / 120 * 16);
  auto& c = koordinator(0);
  spion->gibFrei();
  const auto spielend = [this] { return nurBeimSpielen(); };
  ASSERT_TRUE(bis([&] { return spion->zeit().value_or(0) >= 20 && c.lastReported(); }, spielend));
  // The share stops answering; the reload that the stall brings finds it answering again.
  quelle->halte();
  spion->vorDemLaden = [this] { quelle->gibFrei(); };
  ASSERT_TRUE(bis([&] { return spion->starts.size() == 2; }, [] { return 8.0; }));
  EXPECT_GE(spion->anzahl(Ereignis::stockt), 1u);
  const double fortsetzung = spion->starts[1];
  EXPECT_GE(fortsetzung, 15.0);
  pruefeLandung(fortsetzung);
  spion->gibFrei();
  ASSERT_TRUE(bis([&] { return !c.isRecovering(); }, spielend));
  spieltWeiter(fortsetzung);
  EXPECT_EQ(spion->starts.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Filme, MpvUmgepackteWiedergabe, ::testing::ValuesIn(filme),
                         [](const auto& info) { return std::string(info.param.name); });

// 50 minutes of XviD at 29.97 pictures a second with a key frame every 250 pictures: 8.342 s, no whole
// millisecond, so that stated segment times rounded one by one would drift a picture away by the end.
// Resumed in the last ten minutes and sought there, it lands on the asked picture and plays on.
class MpvLangerFilm : public MpvWiedergabe {
 protected:
  static constexpr int laenge = 3000;
  void SetUp() override {
    const auto datei =
        // MPEG audio layer II: with MP3, ffmpeg's AVI muxer presents every picture after the first two
        // pictures late, and the film's own times would not be its pictures' numbers.
        filmMit("nummern-lang-xvid.avi", langesBild, laenge,
                {"-c:v", "mpeg4", "-vtag", "XVID", "-bf", "0", "-g", "250", "-sc_threshold", "1000000000",
                 "-q:v", "6", "-c:a", "mp2", "-ac", "1", "-b:a", "32k"},
                22050);
    quelle = std::make_shared<HaltbareQuelle>(datei);
    umpacker = std::make_shared<remux::HLSUmpacker>(quelle, "avi");
    dienst.starte();
    starteSpieler(dienst.biete(std::make_shared<remux::UmpackAngebot>(
                                   umpacker, std::vector<remux::UmpackAngebot::Nebendatei>{}),
                               remux::Ortsdienst::neuerSchluessel()) +
                      "master.m3u8",
                  langesBild);
  }
};

TEST_F(MpvLangerFilm, SetztImLetztenZehntelFortUndSpringtDort) {
  // The plan really is of 250 pictures a segment.
  ASSERT_GT(umpacker->segmente().size(), 300u);
  EXPECT_NEAR(static_cast<double>(umpacker->segmente()[100].dauer) / 1e9, 250 * 1001 / 30000.0, 1e-6);
  const double fortsetzen = laenge - 560.0, sprung = laenge - 100.0;
  spion->lade(url, fortsetzen);
  pruefeLandung(fortsetzen);
  spion->gibFrei();
  spion->mpv().spiele();
  spieltWeiter(fortsetzen);
  spion->mpv().springe(sprung);
  spion->pausiere();
  pruefeLandung(sprung);
  spion->mpv().spiele();
  spieltWeiter(sprung);
  ASSERT_TRUE(spion->dauer());
  EXPECT_NEAR(*spion->dauer(), laenge, 0.5);
}

// Films whose segments begin where their ranges do not: H.264 Matroska at 59.94 and 23.976 pictures a second
// with long groups, whose clusters ffmpeg cuts every 5 s, so that many begin a few pictures before their key
// frames, and films with B-frames that are converted. Started a third into every segment, and sought
// into one from another, the player shows the picture of the time it reports, and decodes no picture whose
// references are missing.
struct Anfangsfilm {
  const char* name;
  const char* endung;
  Nummernbild bild;
  std::function<std::filesystem::path()> datei;
};
void PrintTo(const Anfangsfilm& f, std::ostream* os) {
  *os << f.name;
}

const Nummernbild bild5994{12, 26, 320, 240, "60000/1001", 60000.0 / 1001};
const Nummernbild bild23976{12, 26, 320, 240, "24000/1001", 24000.0 / 1001};

const Anfangsfilm anfangsfilme[] = {
    {"MkvH264Bei5994UndLangenGruppen", "mkv", bild5994,
     [] {
       return filmMit("nummern-h264-5994-g300.mkv", bild5994, 60,
                      {"-c:v", "libx264", "-preset", "veryfast", "-g", "300", "-sc_threshold", "0", "-pix_fmt",
                       "yuv420p", "-c:a", "aac", "-b:a", "64k"});
     }},
    {"MkvH264Bei23976UndLangenGruppen", "mkv", bild23976,
     [] {
       return filmMit("nummern-h264-23976-g239.mkv", bild23976, 75,
                      {"-c:v", "libx264", "-preset", "veryfast", "-g", "239", "-sc_threshold", "0", "-pix_fmt",
                       "yuv420p", "-c:a", "aac", "-b:a", "64k"});
     }},
    {"AviXvidMitBBildern", "avi", kurzesBild,
     [] {
       return filmMit("nummern-xvid-36s.avi", kurzesBild, 36,
                      {"-c:v", "mpeg4", "-vtag", "XVID", "-bf", "2", "-g", "50", "-q:v", "4", "-c:a", "libmp3lame",
                       "-b:a", "96k"},
                      44100);
     }},
    {"WmvMpeg4MitBBildern", "wmv", kurzesBild,
     [] {
       return filmMit("nummern-mpeg4-b-36s.wmv", kurzesBild, 36,
                      {"-c:v", "mpeg4", "-bf", "2", "-g", "50", "-q:v", "4", "-c:a", "wmav2"}, 44100);
     }},
    {"MpgMpeg2MitBBildern", "mpg", kurzesBild,
     [] {
       return filmMit("nummern-mpeg2-36s.mpg", kurzesBild, 36,
                      {"-c:v", "mpeg2video", "-bf", "2", "-g", "15", "-q:v", "4", "-c:a", "mp2", "-f", "vob"});
     }},
};

class MpvSegmentanfaenge : public MpvWiedergabe, public ::testing::WithParamInterface<Anfangsfilm> {
 protected:
  void SetUp() override {
    quelle = std::make_shared<HaltbareQuelle>(GetParam().datei());
    dienst.starte();
    starteSpieler(biete(), GetParam().bild);
  }
  // A new offer of the film, as each playback gets one: the player learns its lead from the segment it
  // starts in.
  std::string biete() {
    umpacker = std::make_shared<remux::HLSUmpacker>(quelle, GetParam().endung);
    return dienst.biete(std::make_shared<remux::UmpackAngebot>(
                            umpacker, std::vector<remux::UmpackAngebot::Nebendatei>{}),
                        remux::Ortsdienst::neuerSchluessel()) +
           "master.m3u8";
  }
  // The time of the picture a third into segment n, on the player's time line: in its first group, away from
  // the key frames of the long groups.
  double drittel(std::size_t n) const {
    const auto& plan = umpacker->segmente();
    const double t = static_cast<double>(plan[n].start - plan[0].start + plan[n].dauer / 3) / 1e9;
    return std::round(t * bild.bilderJeSekunde) / bild.bilderJeSekunde;
  }
};

TEST_P(MpvSegmentanfaenge, LandetInJedemSegmentAufDemGefragtenBild) {
  const auto anzahl = umpacker->segmente().size();
  ASSERT_GE(anzahl, 5u);
  for (std::size_t n = 0; n < anzahl; ++n) {
    SCOPED_TRACE("Segment " + std::to_string(n));
    if (n > 0) url = biete();
    spion->lade(url, drittel(n));
    pruefeLandung(drittel(n));
  }
  // Sought from the last segment into the second.
  spion->gibFrei();
  spion->mpv().spiele();
  spion->mpv().springe(drittel(1));
  spion->pausiere();
  pruefeLandung(drittel(1));
  const auto log = protokoll->text();
  EXPECT_EQ(log.find("reference picture missing"), std::string::npos) << log;
  EXPECT_EQ(log.find("Missing reference picture"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Filme, MpvSegmentanfaenge, ::testing::ValuesIn(anfangsfilme),
                         [](const auto& info) { return std::string(info.param.name); });

// A library's HLS as ffmpeg makes it of the numbered pictures: fMP4 and MPEG-TS with variants of 320x240 and
// 160x120 and two sound renditions, German (the default) and English, and MPEG-TS with pictures and sound in
// one playlist, on a test server. Resumed at the middle and sought on, it lands on the asked picture, plays
// on, and plays the German sound where there is a choice.
struct Bibliotheksfall {
  const char* name;
  // ffmpeg's options from the HLS muxer's on ("@" in front of a file made in the fixture's folder), and the
  // address the player is given.
  std::vector<std::string> hls;
  const char* einstieg;
  bool renditionen;
};
void PrintTo(const Bibliotheksfall& f, std::ostream* os) {
  *os << f.name;
}

std::vector<std::string> varianten(const std::string& segmentart, const std::string& endung) {
  return {"-map",
          "0:v",
          "-map",
          "0:v",
          "-map",
          "1:a",
          "-map",
          "2:a",
          "-b:v:0",
          "800k",
          "-s:v:1",
          "160x120",
          "-b:v:1",
          "200k",
          "-f",
          "hls",
          "-hls_time",
          "6",
          "-hls_playlist_type",
          "vod",
          "-hls_segment_type",
          segmentart,
          "-master_pl_name",
          "master.m3u8",
          "-var_stream_map",
          "v:0,agroup:ton v:1,agroup:ton a:0,agroup:ton,language:de,default:yes a:1,agroup:ton,language:en",
          "-hls_fmp4_init_filename",
          "init_%v.mp4",
          "-hls_segment_filename",
          "@s%v_%d." + endung,
          "@l%v.m3u8"};
}

const Bibliotheksfall bibliotheksfaelle[] = {
    {"Fmp4MitVariantenUndTon", varianten("fmp4", "m4s"), "master.m3u8", true},
    {"MpegTsMitVariantenUndTon", varianten("mpegts", "ts"), "master.m3u8", true},
    {"MpegTs",
     {"-map", "0:v", "-map", "1:a", "-f", "hls", "-hls_time", "6", "-hls_playlist_type", "vod",
      "-hls_segment_filename", "@s%d.ts", "@l.m3u8"},
     "l.m3u8",
     false},
};

class MpvBibliotheksHls : public MpvWiedergabe, public ::testing::WithParamInterface<Bibliotheksfall> {
 protected:
  static std::filesystem::path hls() {
    const auto name = std::string("nummern-hls-") + GetParam().name;
    const auto ordner = test::arbeitsordner() / "medien" / name;
    if (std::filesystem::exists(ordner / GetParam().einstieg)) return ordner;
    const auto tmp = test::frischerOrdner(name);
    std::vector<std::string> args{"ffmpeg",
                                  "-nostdin",
                                  "-hide_banner",
                                  "-loglevel",
                                  "error",
                                  "-y",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  kurzesBild.filter(),
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=frequency=440:sample_rate=48000",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=frequency=880:sample_rate=48000",
                                  "-t",
                                  "120",
                                  "-c:v",
                                  "libx264",
                                  "-preset",
                                  "ultrafast",
                                  "-g",
                                  "50",
                                  "-keyint_min",
                                  "50",
                                  "-sc_threshold",
                                  "0",
                                  "-pix_fmt",
                                  "yuv420p",
                                  "-c:a",
                                  "aac",
                                  "-b:a",
                                  "64k"};
    for (const auto& a : GetParam().hls)
      args.push_back(a.starts_with('@') ? (tmp / a.substr(1)).string() : a);
    if (test::fuehreAus(args) != 0) throw std::runtime_error("ffmpeg konnte " + name + " nicht erzeugen");
    test::legeErstesAb(tmp, ordner);
    return ordner;
  }
  void SetUp() override {
    server.bieteOrdner("hls", hls());
    starteSpieler(server.url(std::string("hls/") + GetParam().einstieg), kurzesBild);
  }
  test::Medienserver server;
};

TEST_P(MpvBibliotheksHls, SetztFortSpringtUndSpieltDenStandardton) {
  spion->lade(url, 60);
  pruefeLandung(60);
  if (GetParam().renditionen) EXPECT_EQ(eigenschaft("current-tracks/audio/lang"), "de");
  EXPECT_EQ(eigenschaft("current-tracks/video/demux-w"), "320");
  spion->gibFrei();
  spion->mpv().spiele();
  spieltWeiter(60);
  spion->mpv().springe(90);
  spion->pausiere();
  pruefeLandung(90);
  spion->mpv().spiele();
  spieltWeiter(90);
  EXPECT_NE(eigenschaft("audio-params/samplerate"), "<keine>");
  ASSERT_TRUE(spion->dauer());
  EXPECT_NEAR(*spion->dauer(), 120, 0.5);
  if (!GetParam().renditionen) return;
  EXPECT_EQ(eigenschaft("current-tracks/audio/lang"), "de");
  // The English rendition is there to choose.
  EXPECT_NE(eigenschaft("track-list").find("\"lang\":\"en\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Faelle, MpvBibliotheksHls, ::testing::ValuesIn(bibliotheksfaelle),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mavo::client
