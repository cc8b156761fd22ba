// The player port on libmpv: one mpv core per player, its events drained on the owner thread after mpv's
// wakeup callback, properties observed, commands sent as nodes. Subtitles of an HLS master playlist are
// listed from the playlist itself and, when chosen, read through our own client and added as the text read.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MavoPlattform/Arbeiterpool.hpp"
#include "MavoPlattform/Aufgabe.hpp"
#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/HlsListe.hpp"
#include "MavoPlattform/Spieler.hpp"
#include "MavoPlattform/Spielerstrom.hpp"
#include "MavoPlattform/Uhr.hpp"
#include "MavoPlattform/Vorbereitung.hpp"

struct mpv_handle;
struct mpv_event;

namespace mavo::plattform {

class MpvSpieler final : public Spieler {
 public:
  struct Optionen {
    // Video and audio output; empty leaves mpv's default. The window renders through "libmpv".
    std::string vo = "libmpv";
    std::string ao;
    // Further mpv options in order, set after the fixed ones (tests: {"speed", "8"}).
    std::vector<std::pair<std::string, std::string>> weitere;
  };

  // The core could not be made: a numeric locale other than "C", or mpv refused to start.
  class Fehler : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // An end of stream counts as the title's end only this close to its duration.
  static constexpr double endeToleranz = 1.0;
  // How long the position may stand still while mpv's reader waits for data before the player counts as
  // waiting for data, although mpv did not pause for its cache.
  static constexpr std::chrono::milliseconds stillstandGrenze{1000};
  // How long the position may stand still while the player plays (not paused, not seeking, not at the end)
  // with data at hand before that counts as a stall. mpv's position is the time of the picture shown, and
  // it stands for as long as the film holds that picture: a frame lasts a fraction of a second, a still
  // scene of a film of variable frame rate a few seconds, a slide show's picture longer. 10 s lies beyond
  // what films hold; the coordinator waits 12 s more before it rebuilds, so a picture that stands even
  // longer is shown as waiting but costs a rebuild only past 22 s.
  static constexpr std::chrono::seconds stillstandImSpiel{10};

  // Throws Fehler. Events are drained through `ausfuehrer`; playlists are fetched on `pool`.
  MpvSpieler(Ausfuehrer ausfuehrer, Optionen optionen, Arbeiterpool& pool = Arbeiterpool::standard());
  // Safe with events and fetches pending. A render context made on handle() must be freed before.
  ~MpvSpieler() override;

  // The core, for the window's render context; owned by this player.
  mpv_handle* handle() const { return handle_; }

  // Every address is prepared before mpv gets it (Vorbereitung.hpp): its listener on this computer checked,
  // an HLS playlist read and played as a timeline of its segments, or refused. A refusal fails the load with
  // its sentence.
  void lade(const std::string& url, double start) override;
  // Goes to the position in seconds, to the picture shown there (not the key frame before it). Positions
  // are the film's own times: a timeline's lead is taken off.
  void springe(double sekunden);
  void spiele() override;
  void pausiere() override;
  std::optional<double> zeit() const override;
  std::optional<double> dauer() const override;
  Gang gang() const override;
  Status status() const override { return status_; }
  std::vector<Untertitelspur> untertitelSpuren() const override;
  void waehleUntertitel(std::optional<std::size_t> index) override;

  // Whether the address's path ends in ".m3u8".
  static bool istHlsListe(const std::string& url);

 private:
  struct Wecksignal;
  struct Eingebettet {
    std::int64_t id = 0;
    Untertitelspur spur;
  };

  static void wecke(void* signal);
  void leere();
  std::optional<Ereignis> verarbeite(const mpv_event& e);
  std::optional<Ereignis> pruefeEnde();
  std::optional<Ereignis> vielleichtBereit();
  Ereignis abgebrochen();
  void bereiteVor(std::string url, double start, std::uint64_t ladung, std::optional<Vorbereitung> bekannt);
  void uebernimm(const Vorbereitung& v, double start);
  void sendeLaden(const std::string& ziel, std::shared_ptr<const Stromadressen> adressen, double start);
  void liesSpurliste();
  void frischeNachLaden();
  void meldeSpaeter(Ereignis e, std::uint64_t ladung);
  // Reads far ahead once playing, only a little until then.
  void setzeVorlauf(bool imSpiel);
  // Looks again after `dauer` whether the position stood still too long.
  void wacheUeberStillstand(Uhr::Dauer dauer = stillstandGrenze);
  void stillstandFaellig();
  // The position counts as moving from now (it moved, or may stand still for a while for a reason).
  void bewegt();
  // The watch's clock, made when a load first gets ready.
  Uhr& uhr();

  mpv_handle* handle_ = nullptr;
  std::unique_ptr<Wecksignal> signal_;
  // What mpv reads over http(s); it outlives the core, which calls back into it until destroyed.
  std::unique_ptr<Spielerstrom> strom_;
  // Work posted to the owner thread runs only while this lives.
  std::shared_ptr<bool> token_ = std::make_shared<bool>(true);
  Werkbank bank_;

  // The current load: its number, mpv's playlist entry, and what is known of it.
  std::uint64_t ladung_ = 0;
  std::optional<std::int64_t> eintrag_;
  bool gesendet_ = false;    // mpv was told to load it
  bool gestartet_ = false;   // mpv began loading our entry
  bool geladen_ = false;     // mpv has loaded it
  bool listeFertig_ = true;  // the address is prepared (its subtitles listed)
  // What mpv was told to load: the only playlist entry it may open.
  std::optional<std::string> gesendetesZiel_;
  bool hls_ = false;
  std::string url_;
  Status status_;

  // How far mpv's times run ahead of the film's (a timeline's lead): taken off every time read, added to
  // every time asked for.
  double versatz_ = 0;
  // How mpv reads a transport stream timeline's clock (Vorbereitung::uhrAb).
  std::optional<std::uint64_t> uhrAb_;
  std::optional<double> zeit_;
  std::optional<double> dauer_;
  // The duration this load had: mpv may report it gone again (a value fetched before the load, or the
  // file unloading) in the same batch of events as the end, which is judged by it.
  std::optional<double> letzteDauer_;
  bool pause_ = true;
  bool cachePause_ = false;
  bool sucht_ = false;
  bool eof_ = false;
  bool eofPruefen_ = false;
  // mpv's reader waits for data that has not come (its cache state's "underrun"). mpv pauses for its cache
  // only when its outputs report running dry as well, and was seen standing still at a segment's end of a
  // converted film without pausing (mpv 0.35): the position standing still that long counts as waiting.
  // Standing still longer while playing with data at hand counts as a stall too: mpv says nothing then.
  bool unterlauf_ = false;
  bool stillstand_ = false;
  Uhr::Zeitpunkt letzteBewegung_{};      // noted once a load is ready
  Uhr::Zeitpunkt unterlaufSeit_{};       // when the reader began to wait
  std::optional<double> zeitBeiBereit_;  // the position when the load got ready
  bool bewegtSeitBereit_ = false;        // and whether it moved since
  std::unique_ptr<Uhr> uhr_;
  Wecker stillstandWecker_;
  std::optional<Uhr::Zeitpunkt> stillstandUm_;  // when the watch looks next
  bool imSpiel_ = true;
  std::string vorlaufImSpiel_;        // what the options made of the cache's read-ahead
  std::uint64_t offeneSpruenge_ = 0;  // seeks whose command mpv has not yet taken

  std::vector<Eingebettet> eingebettet_;
  std::vector<hls::Untertitel> hlsSpuren_;
  // What the address loaded last was found to hold, fetched once.
  std::map<std::string, Vorbereitung> vorbereitet_;
};

}  // namespace mavo::plattform
