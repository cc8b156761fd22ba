// The libmpv player: options, loading, the event drain on the owner thread, state, and subtitle tracks.
#include "MavoPlattform/MpvSpieler.hpp"

#include <mpv/client.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>

#include "MavoPlattform/HlsListe.hpp"
#include "MavoPlattform/Http.hpp"
#include "MavoPlattform/Vorbereitung.hpp"
#include "MavoPlattform/Zeichenkette.hpp"

namespace mavo::plattform {

namespace {

enum Eigenschaft : std::uint64_t { zeitPos = 1, laenge, pause, cachePause, sucht, eofErreicht, leser };
constexpr std::uint64_t ladeHaken = 1;
constexpr std::uint64_t sprungAntwort = 1;

// How far mpv reads ahead, in seconds of film, until the first picture after a load or a seek: only a little,
// so that what it fetches goes to the picture asked for; once that shows, as far as its cache holds (or the
// options say). With the cache on, mpv reads the larger of the two options' ahead; only the cache's changes.
constexpr const char* vorlaufBisZumBild = "1";

// Nested opens of FFmpeg's readers (an HLS or DASH reader that a segment's or an address's bytes turn out to
// call for, a reference inside a file) may use no protocol at all, and neither may mpv's own opens through
// FFmpeg (its http, https, ftp, rtmp, tcp, …): everything mpv plays comes through our own client or from
// memory, and no file or network address that such bytes name is opened. FFmpeg has no protocol "keins".
constexpr const char* protokolle = "protocol_whitelist=[keins]";

std::string alsText(double d) {
  char puffer[64];
  auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, d);
  return fehler == std::errc() ? std::string(puffer, ende) : std::string("0");
}

std::optional<double> alsZahl(const mpv_event_property& p) {
  if (p.format == MPV_FORMAT_DOUBLE && p.data) return *static_cast<double*>(p.data);
  return std::nullopt;
}

bool alsSchalter(const mpv_event_property& p) {
  return p.format == MPV_FORMAT_FLAG && p.data && *static_cast<int*>(p.data) != 0;
}

// What a failed load tells the user, by mpv's code.
std::string fehlertext(int code) {
  switch (code) {
    case MPV_ERROR_LOADING_FAILED:
      return "Der Titel ließ sich nicht laden.";
    case MPV_ERROR_UNKNOWN_FORMAT:
      return "Das Format des Titels wird nicht unterstützt.";
    case MPV_ERROR_NOTHING_TO_PLAY:
      return "Der Titel enthält nichts Abspielbares.";
    case MPV_ERROR_AO_INIT_FAILED:
      return "Die Tonausgabe ließ sich nicht öffnen.";
    case MPV_ERROR_VO_INIT_FAILED:
      return "Die Bildausgabe ließ sich nicht öffnen.";
    case MPV_ERROR_UNSUPPORTED:
    case MPV_ERROR_NOT_IMPLEMENTED:
      return "Der Spieler kann diesen Titel nicht abspielen.";
    case MPV_ERROR_NOMEM:
      return "Für die Wiedergabe fehlt Arbeitsspeicher.";
    default:
      return "Die Wiedergabe ist fehlgeschlagen.";
  }
}

// What the window says of a subtitle rendition that could not be read: which one, and why.
std::string untertitelSatz(const std::string& name, const std::string& grund) {
  return "Die Untertitel „" + name + "“ ließen sich nicht laden. " + grund;
}

// A node of strings for mpv_command_node: a map whose "name" is the command, or an array of arguments.
class Knoten {
 public:
  void setze(const char* schluessel, std::string wert) {
    schluessel_.push_back(schluessel);
    texte_.push_back(std::make_unique<std::string>(std::move(wert)));
  }
  void setze(const char* schluessel, Knoten& kind) {
    schluessel_.push_back(schluessel);
    kinder_.push_back(&kind);
    texte_.push_back(nullptr);
  }
  bool leer() const { return schluessel_.empty(); }
  // Valid as long as this and its children live unchanged.
  mpv_node* alsMap() {
    werte_.assign(schluessel_.size(), mpv_node{});
    std::size_t k = 0;
    for (std::size_t i = 0; i < schluessel_.size(); ++i) {
      if (texte_[i]) {
        werte_[i].format = MPV_FORMAT_STRING;
        werte_[i].u.string = texte_[i]->data();
      } else {
        werte_[i].format = MPV_FORMAT_NODE_MAP;
        werte_[i].u.list = kinder_[k++]->liste();
      }
    }
    liste_.num = static_cast<int>(werte_.size());
    liste_.values = werte_.data();
    liste_.keys = const_cast<char**>(schluessel_.data());
    knoten_.format = MPV_FORMAT_NODE_MAP;
    knoten_.u.list = &liste_;
    return &knoten_;
  }

 private:
  mpv_node_list* liste() {
    alsMap();
    return &liste_;
  }
  std::vector<const char*> schluessel_;
  std::vector<std::unique_ptr<std::string>> texte_;
  std::vector<Knoten*> kinder_;
  std::vector<mpv_node> werte_;
  mpv_node_list liste_{};
  mpv_node knoten_{};
};

const mpv_node* feld(const mpv_node& map, std::string_view name) {
  if (map.format != MPV_FORMAT_NODE_MAP || !map.u.list) return nullptr;
  for (int i = 0; i < map.u.list->num; ++i)
    if (map.u.list->keys[i] && name == map.u.list->keys[i]) return &map.u.list->values[i];
  return nullptr;
}

bool schalterFeld(const mpv_node& map, std::string_view name) {
  const auto* f = feld(map, name);
  return f && f->format == MPV_FORMAT_FLAG && f->u.flag != 0;
}

std::optional<std::string> textFeld(const mpv_node& map, std::string_view name) {
  const auto* f = feld(map, name);
  if (f && f->format == MPV_FORMAT_STRING && f->u.string) return std::string(f->u.string);
  return std::nullopt;
}

}  // namespace

struct MpvSpieler::Wecksignal {
  Ausfuehrer ausfuehrer;
  std::weak_ptr<bool> token;
  MpvSpieler* spieler = nullptr;
  std::atomic<bool> geplant{false};
};

MpvSpieler::MpvSpieler(Ausfuehrer ausfuehrer, Optionen optionen, Arbeiterpool& pool)
    : signal_(std::make_unique<Wecksignal>()), bank_(ausfuehrer, pool) {
  const char* zahlen = std::setlocale(LC_NUMERIC, nullptr);
  if (zahlen && std::strcmp(zahlen, "C") != 0)
    throw Fehler(std::string("libmpv verlangt die Zahlenschreibweise \"C\" (LC_NUMERIC ist \"") + zahlen +
                 "\"); setlocale(LC_NUMERIC, \"C\") nach dem Start der Oberfläche aufrufen");
  handle_ = mpv_create();
  if (!handle_) throw Fehler("libmpv ließ sich nicht starten");

  std::vector<std::pair<std::string, std::string>> alle{
      {"cache", "yes"},       {"cache-pause", "yes"}, {"demuxer-readahead-secs", vorlaufBisZumBild},
      {"keep-open", "yes"},   {"pause", "yes"},       {"ytdl", "no"},
      {"load-scripts", "no"}, {"config", "no"},       {"load-unsafe-playlists", "no"},
      {"demuxer-lavf-o", protokolle}};
  alle.emplace_back("stream-lavf-o", protokolle);
  // A Matroska file's ordered chapters would have mpv look for the files that hold their parts.
  alle.emplace_back("ordered-chapters", "no");
  if (!optionen.vo.empty()) alle.emplace_back("vo", optionen.vo);
  if (!optionen.ao.empty()) alle.emplace_back("ao", optionen.ao);
  alle.insert(alle.end(), optionen.weitere.begin(), optionen.weitere.end());
  for (const auto& [name, wert] : alle) {
    if (const int rc = mpv_set_option_string(handle_, name.c_str(), wert.c_str()); rc < 0) {
      mpv_terminate_destroy(handle_);
      throw Fehler("libmpv lehnt die Option " + name + "=" + wert + " ab: " + mpv_error_string(rc));
    }
  }
  if (const int rc = mpv_initialize(handle_); rc < 0) {
    mpv_terminate_destroy(handle_);
    throw Fehler(std::string("libmpv ließ sich nicht starten: ") + mpv_error_string(rc));
  }
  if (char* wert = mpv_get_property_string(handle_, "cache-secs")) {
    vorlaufImSpiel_ = wert;
    mpv_free(wert);
  }
  setzeVorlauf(false);
  mpv_observe_property(handle_, zeitPos, "time-pos", MPV_FORMAT_DOUBLE);
  mpv_observe_property(handle_, laenge, "duration", MPV_FORMAT_DOUBLE);
  mpv_observe_property(handle_, pause, "pause", MPV_FORMAT_FLAG);
  mpv_observe_property(handle_, cachePause, "paused-for-cache", MPV_FORMAT_FLAG);
  mpv_observe_property(handle_, sucht, "seeking", MPV_FORMAT_FLAG);
  mpv_observe_property(handle_, eofErreicht, "eof-reached", MPV_FORMAT_FLAG);
  mpv_observe_property(handle_, leser, "demuxer-cache-state", MPV_FORMAT_NODE);
  // Every entry mpv is about to open passes us first: an entry a playlist put there is never opened.
  mpv_hook_add(handle_, ladeHaken, "on_load", 0);

  signal_->ausfuehrer = std::move(ausfuehrer);
  signal_->token = token_;
  signal_->spieler = this;
  try {
    strom_ = std::make_unique<Spielerstrom>(handle_);
  } catch (const std::exception& f) {
    mpv_terminate_destroy(handle_);
    throw Fehler(f.what());
  }
  mpv_set_wakeup_callback(handle_, &MpvSpieler::wecke, signal_.get());
}

MpvSpieler::~MpvSpieler() {
  // mpv holds its wakeup lock while calling back, so once this returns no callback runs any more.
  mpv_set_wakeup_callback(handle_, nullptr, nullptr);
  token_.reset();
  stillstandWecker_.brichAb();
  // Its thread wakes the core: it ends before the core does.
  uhr_.reset();
  bank_.beende();
  // A read waiting on the network ends at once, so that mpv is not held closing it.
  strom_->beende();
  mpv_terminate_destroy(handle_);
}

// On one of mpv's threads: posts one drain, unless one is already waiting to run.
void MpvSpieler::wecke(void* roh) {
  auto* signal = static_cast<Wecksignal*>(roh);
  if (signal->geplant.exchange(true)) return;
  signal->ausfuehrer([token = signal->token, spieler = signal->spieler] {
    if (!token.expired()) spieler->leere();
  });
}

void MpvSpieler::leere() {
  const std::weak_ptr<bool> lebt = token_;
  // Cleared first: a wakeup from now on posts the next drain.
  signal_->geplant.store(false);
  for (;;) {
    mpv_event* e = mpv_wait_event(handle_, 0);
    if (!e || e->event_id == MPV_EVENT_NONE) break;
    if (const auto ereignis = verarbeite(*e)) {
      melde(*ereignis);
      // An observer may have destroyed this player.
      if (lebt.expired()) return;
    }
  }
  if (const auto ereignis = pruefeEnde()) {
    melde(*ereignis);
    if (lebt.expired()) return;
  }
  if (stillstandUm_ && uhr().jetzt() >= *stillstandUm_) {
    stillstandUm_.reset();
    stillstandFaellig();
  }
}

std::optional<Spieler::Ereignis> MpvSpieler::verarbeite(const mpv_event& e) {
  switch (e.event_id) {
    case MPV_EVENT_START_FILE: {
      const auto* start = static_cast<const mpv_event_start_file*>(e.data);
      if (!start || gestartet_ || !gesendet_) return std::nullopt;
      // Without the entry's id (it could not be read) the first start after the load counts.
      if (!eintrag_) eintrag_ = start->playlist_entry_id;
      gestartet_ = start->playlist_entry_id == *eintrag_;
      return std::nullopt;
    }
    case MPV_EVENT_FILE_LOADED:
      if (!gestartet_ || geladen_ || status_.art != Status::Art::unbekannt) return std::nullopt;
      geladen_ = true;
      frischeNachLaden();
      if (!hls_) liesSpurliste();
      return vielleichtBereit();
    case MPV_EVENT_END_FILE: {
      const auto* ende = static_cast<const mpv_event_end_file*>(e.data);
      if (!ende || !eintrag_ || ende->playlist_entry_id != *eintrag_) return std::nullopt;
      if (ende->reason == MPV_END_FILE_REASON_ERROR) {
        if (status_.art == Status::Art::fehlgeschlagen) return std::nullopt;
        status_ = {Status::Art::fehlgeschlagen,
                   Spieler::Fehler{strom_->fehler().value_or(fehlertext(ende->error)), "mpv", ende->error}};
        return Ereignis::fehlgeschlagen;
      }
      // The address held a playlist of its own, which mpv would play in its place; or the entry ended in
      // some other way before it could play: either leaves nothing to play.
      if (ende->reason == MPV_END_FILE_REASON_REDIRECT || status_.art == Status::Art::unbekannt) {
        if (status_.art == Status::Art::fehlgeschlagen) return std::nullopt;
        status_ = {Status::Art::fehlgeschlagen,
                   Spieler::Fehler{
                       ende->reason == MPV_END_FILE_REASON_REDIRECT
                           ? "Unter der Adresse liegt eine Wiedergabeliste, die der Spieler nicht öffnet."
                           : "Der Titel ließ sich nicht laden.",
                       "", 0}};
        return Ereignis::fehlgeschlagen;
      }
      // Without keep-open an end arrives here instead of as eof-reached.
      if (ende->reason == MPV_END_FILE_REASON_EOF && status_.art == Status::Art::bereit) eofPruefen_ = true;
      return std::nullopt;
    }
    case MPV_EVENT_HOOK: {
      const auto* haken = static_cast<const mpv_event_hook*>(e.data);
      if (!haken) return std::nullopt;
      // Only what this player sent is opened; anything else (the entries of a playlist that an address
      // turned out to be) becomes an empty stream that fails at once, without a request.
      char* datei = nullptr;
      if (mpv_get_property(handle_, "stream-open-filename", MPV_FORMAT_STRING, &datei) >= 0) {
        if (!gesendetesZiel_ || *gesendetesZiel_ != datei) {
          const char* nichts = "memory://";
          mpv_set_property(handle_, "stream-open-filename", MPV_FORMAT_STRING, &nichts);
        }
        mpv_free(datei);
      }
      mpv_hook_continue(handle_, haken->id);
      return std::nullopt;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
      // The first picture of our load or of the last seek asked for (one asked for later is still to come
      // while its command has not been taken).
      if (gestartet_ && offeneSpruenge_ == 0) setzeVorlauf(true);
      return std::nullopt;
    case MPV_EVENT_COMMAND_REPLY:
      if (e.reply_userdata == sprungAntwort && offeneSpruenge_ > 0) --offeneSpruenge_;
      return std::nullopt;
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto* p = static_cast<const mpv_event_property*>(e.data);
      if (!p) return std::nullopt;
      switch (e.reply_userdata) {
        case zeitPos:
          zeit_ = alsZahl(*p);
          if (status_.art == Status::Art::bereit && zeit_ && zeit_ != zeitBeiBereit_)
            bewegtSeitBereit_ = true;
          // It moves: the watch counts from now (the timer, when due, looks at this instead of being set
          // again for each picture).
          bewegt();
          if (stillstand_) {
            stillstand_ = false;
            wacheUeberStillstand();
          }
          break;
        case laenge:
          dauer_ = alsZahl(*p);
          if (dauer_ && geladen_) letzteDauer_ = dauer_;
          break;
        case pause:
          pause_ = alsSchalter(*p);
          bewegt();
          break;
        case cachePause: {
          const bool vorher = cachePause_;
          cachePause_ = alsSchalter(*p);
          if (!vorher && cachePause_ && !stillstand_ && status_.art == Status::Art::bereit)
            return Ereignis::stockt;
          break;
        }
        case leser: {
          const bool vorher = unterlauf_;
          const auto* zustand = p->format == MPV_FORMAT_NODE ? static_cast<const mpv_node*>(p->data) : nullptr;
          unterlauf_ = zustand && schalterFeld(*zustand, "underrun") && !schalterFeld(*zustand, "idle") &&
                       !schalterFeld(*zustand, "eof");
          if (status_.art != Status::Art::bereit) break;
          if (unterlauf_ && !vorher) {
            // Standing still while the reader waits counts from when it began to wait, and soon.
            unterlaufSeit_ = uhr().jetzt();
            if (!stillstand_) wacheUeberStillstand();
          } else if (!unterlauf_ && vorher && stillstand_ &&
                     uhr().jetzt() - letzteBewegung_ < stillstandImSpiel) {
            // Data came: playing on, the position has the longer time to move.
            stillstand_ = false;
            wacheUeberStillstand();
          }
          break;
        }
        case sucht:
          sucht_ = alsSchalter(*p);
          bewegt();
          break;
        case eofErreicht: {
          const bool vorher = eof_;
          eof_ = alsSchalter(*p);
          bewegt();
          // Decided after the drain, when the position that came with it is in.
          if (!vorher && eof_ && status_.art == Status::Art::bereit) eofPruefen_ = true;
          break;
        }
        default:
          break;
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// The end of the stream is the title's end only near its duration, and only when no stream of it failed;
// earlier, the stream was cut.
std::optional<Spieler::Ereignis> MpvSpieler::pruefeEnde() {
  if (!eofPruefen_) return std::nullopt;
  eofPruefen_ = false;
  if (status_.art != Status::Art::bereit) return std::nullopt;
  if (!strom_->gescheitert() && (!letzteDauer_ || (zeit_ && *zeit_ >= *letzteDauer_ - endeToleranz)))
    return Ereignis::zuEnde;
  return abgebrochen();
}

Spieler::Ereignis MpvSpieler::abgebrochen() {
  status_ = {Status::Art::fehlgeschlagen,
             Spieler::Fehler{strom_->fehler().value_or("Der Datenstrom brach vor dem Ende ab."), "", 0}};
  return Ereignis::fehlgeschlagen;
}

std::optional<Spieler::Ereignis> MpvSpieler::vielleichtBereit() {
  if (!geladen_ || !listeFertig_ || status_.art != Status::Art::unbekannt) return std::nullopt;
  // A stream that failed while the load began: what would play is not the whole film.
  if (strom_->gescheitert()) return abgebrochen();
  status_ = {Status::Art::bereit, std::nullopt};
  zeitBeiBereit_ = zeit_;
  bewegtSeitBereit_ = false;
  // From now on the position stands still only for a reason.
  letzteBewegung_ = unterlaufSeit_ = uhr().jetzt();
  wacheUeberStillstand();
  return Ereignis::bereit;
}

// Observed values change only when mpv sees them change; the same duration on a reload of the same stream
// may never be reported again, so the loaded entry's values are read once.
void MpvSpieler::frischeNachLaden() {
  double d = 0;
  zeit_ = mpv_get_property(handle_, "time-pos", MPV_FORMAT_DOUBLE, &d) >= 0 ? std::optional(d) : std::nullopt;
  dauer_ =
      mpv_get_property(handle_, "duration", MPV_FORMAT_DOUBLE, &d) >= 0 ? std::optional(d) : std::nullopt;
  int schalter = 0;
  eof_ = mpv_get_property(handle_, "eof-reached", MPV_FORMAT_FLAG, &schalter) >= 0 && schalter;
  cachePause_ = mpv_get_property(handle_, "paused-for-cache", MPV_FORMAT_FLAG, &schalter) >= 0 && schalter;
  letzteDauer_ = dauer_;
}

void MpvSpieler::liesSpurliste() {
  eingebettet_.clear();
  mpv_node liste{};
  if (mpv_get_property(handle_, "track-list", MPV_FORMAT_NODE, &liste) < 0) return;
  if (liste.format == MPV_FORMAT_NODE_ARRAY && liste.u.list) {
    for (int i = 0; i < liste.u.list->num; ++i) {
      const auto& spur = liste.u.list->values[i];
      const auto* id = feld(spur, "id");
      if (textFeld(spur, "type") != "sub" || !id || id->format != MPV_FORMAT_INT64) continue;
      eingebettet_.push_back({id->u.int64, {textFeld(spur, "title"), textFeld(spur, "lang")}});
    }
  }
  mpv_free_node_contents(&liste);
}

void MpvSpieler::lade(const std::string& url, double start) {
  ++ladung_;
  unterlauf_ = stillstand_ = false;
  stillstandWecker_.brichAb();
  stillstandUm_.reset();
  url_ = url;
  hls_ = istHlsListe(url);
  eintrag_.reset();
  gesendet_ = gestartet_ = geladen_ = false;
  eofPruefen_ = false;
  letzteDauer_.reset();
  eingebettet_.clear();
  hlsSpuren_.clear();
  versatz_ = 0;
  uhrAb_.reset();
  status_ = {Status::Art::unbekannt, std::nullopt};
  // mpv is handed the address only once it is prepared: checked, and a playlist read.
  listeFertig_ = false;
  const auto it = vorbereitet_.find(url);
  std::optional<Vorbereitung> bekannt;
  if (it != vorbereitet_.end()) {
    bekannt = it->second;
  } else if (!hls_) {
    bekannt = alsFilm(url);
  }
  // Known already and named by its address: its listener is asked here, without a name to look up.
  if (bekannt && ohneNamen(url)) {
    try {
      pruefeLauscher(url);
    } catch (const Unbrauchbar& f) {
      status_ = {Status::Art::fehlgeschlagen, Spieler::Fehler{f.what(), "", 0}};
      meldeSpaeter(Ereignis::fehlgeschlagen, ladung_);
      return;
    }
    uebernimm(*bekannt, start);
    return;
  }
  bereiteVor(url, start, ladung_, std::move(bekannt));
}

void MpvSpieler::uebernimm(const Vorbereitung& v, double start) {
  hlsSpuren_ = v.untertitel;
  versatz_ = v.versatz;
  uhrAb_ = v.uhrAb;
  listeFertig_ = true;
  sendeLaden(v.ziel, v.adressen, start > 0 ? start + versatz_ : start);
}

void MpvSpieler::sendeLaden(const std::string& ziel, std::shared_ptr<const Stromadressen> adressen,
                            double start) {
  Knoten optionen;
  if (std::isfinite(start) && start > 0) optionen.setze("start", alsText(start));
  Knoten befehl;
  befehl.setze("name", "loadfile");
  befehl.setze("url", ziel);
  befehl.setze("flags", "replace");
  if (!optionen.leer()) befehl.setze("options", optionen);
  gesendet_ = true;
  gesendetesZiel_ = ziel;
  strom_->neueLadung(std::move(adressen), uhrAb_);
  setzeVorlauf(false);
  if (const int rc = mpv_command_node(handle_, befehl.alsMap(), nullptr); rc < 0) {
    status_ = {Status::Art::fehlgeschlagen, Spieler::Fehler{fehlertext(rc), "mpv", rc}};
    meldeSpaeter(Ereignis::fehlgeschlagen, ladung_);
    return;
  }
  // "replace" leaves our entry as the playlist's last; mpv names the file it loads by this id.
  std::int64_t anzahl = 0;
  if (mpv_get_property(handle_, "playlist-count", MPV_FORMAT_INT64, &anzahl) >= 0 && anzahl > 0) {
    std::int64_t id = 0;
    const auto name = "playlist/" + std::to_string(anzahl - 1) + "/id";
    if (mpv_get_property(handle_, name.c_str(), MPV_FORMAT_INT64, &id) >= 0) eintrag_ = id;
  }
}

void MpvSpieler::bereiteVor(std::string url, double start, std::uint64_t ladung,
                            std::optional<Vorbereitung> bekannt) {
  // The work holds no reference to the player, which its end may leave it behind by.
  bank_.imHintergrund([this, halt = bank_.stopToken(), bote = bank_.bote(), url = std::move(url), start,
                       ladung, bekannt = std::move(bekannt)]() mutable {
    std::optional<Vorbereitung> v;
    std::string fehler;
    try {
      if (bekannt) {
        // Read before: its origin is checked again all the same.
        pruefeLauscher(url, halt);
        v = std::move(bekannt);
      } else {
        v = plattform::bereiteVor(url, start, halt);
      }
    } catch (const Unbrauchbar& f) {
      fehler = f.what();
    } catch (const HttpFehler& f) {
      if (f.art() == HttpFehlerArt::abgebrochen) return;
      fehler = "Die Wiedergabe ließ sich nicht vorbereiten.";
    } catch (const std::exception&) {
      fehler = "Die Wiedergabe ließ sich nicht vorbereiten.";
    }
    bote([this, url, start, ladung, v = std::move(v), fehler = std::move(fehler)]() mutable {
      const double beginn = v && v->start ? *v->start : start;
      if (v) {
        v->start.reset();
        // Only the address loaded last is loaded again (a rebuild after trouble).
        vorbereitet_.clear();
        vorbereitet_[url] = *v;
      }
      if (ladung != ladung_) return;
      if (!v) {
        status_ = {Status::Art::fehlgeschlagen, Spieler::Fehler{fehler, "", 0}};
        melde(Ereignis::fehlgeschlagen);
        return;
      }
      uebernimm(*v, beginn);
    });
  });
}

void MpvSpieler::meldeSpaeter(Ereignis e, std::uint64_t ladung) {
  bank_.poste([this, e, ladung] {
    if (ladung == ladung_) melde(e);
  });
}

void MpvSpieler::spiele() {
  int nein = 0;
  mpv_set_property_async(handle_, 0, "pause", MPV_FORMAT_FLAG, &nein);
  pause_ = false;
}

void MpvSpieler::springe(double sekunden) {
  if (!std::isfinite(sekunden)) return;
  const std::string ziel = alsText(sekunden + versatz_);
  const char* befehl[] = {"seek", ziel.c_str(), "absolute+exact", nullptr};
  setzeVorlauf(false);
  if (mpv_command_async(handle_, sprungAntwort, befehl) >= 0) ++offeneSpruenge_;
}

Uhr& MpvSpieler::uhr() {
  // Its timers run on its own thread: they only wake the core.
  if (!uhr_) uhr_ = std::make_unique<Systemuhr>([](std::function<void()> aufgabe) { aufgabe(); });
  return *uhr_;
}

void MpvSpieler::wacheUeberStillstand(Uhr::Dauer dauer) {
  // Looked at in the drain, which the timer brings about by waking the core: the player's work reaches the
  // owner thread as one drain, whatever the reasons for it.
  stillstandUm_ = uhr().jetzt() + dauer;
  stillstandWecker_ = uhr().nach(dauer, [kern = handle_] { mpv_wakeup(kern); });
}

void MpvSpieler::bewegt() {
  if (uhr_) letzteBewegung_ = uhr_->jetzt();
}

void MpvSpieler::stillstandFaellig() {
  // Only a load that is ready is watched; standing still already, a movement watches again.
  if (status_.art != Status::Art::bereit || stillstand_) return;
  const auto jetzt = uhr().jetzt();
  // Paused, seeking or at the end: time stands still for that; counted again from now.
  if (pause_ || sucht_ || eof_) {
    letzteBewegung_ = jetzt;
    wacheUeberStillstand(stillstandImSpiel);
    return;
  }
  const auto grenze = unterlauf_ ? stillstandGrenze : stillstandImSpiel;
  const auto still = jetzt - (unterlauf_ ? std::max(letzteBewegung_, unterlaufSeit_) : letzteBewegung_);
  if (still < grenze) {
    wacheUeberStillstand(grenze - still);
    return;
  }
  stillstand_ = true;
  if (!cachePause_) melde(Ereignis::stockt);
}

void MpvSpieler::setzeVorlauf(bool imSpiel) {
  if (imSpiel_ == imSpiel || vorlaufImSpiel_.empty()) return;
  imSpiel_ = imSpiel;
  const char* sekunden = imSpiel ? vorlaufImSpiel_.c_str() : vorlaufBisZumBild;
  mpv_set_property(handle_, "cache-secs", MPV_FORMAT_STRING, &sekunden);
}

void MpvSpieler::pausiere() {
  int ja = 1;
  mpv_set_property_async(handle_, 0, "pause", MPV_FORMAT_FLAG, &ja);
  pause_ = true;
}

std::optional<double> MpvSpieler::zeit() const {
  if (!geladen_ || !zeit_) return std::nullopt;
  return std::max(*zeit_ - versatz_, 0.0);
}

std::optional<double> MpvSpieler::dauer() const {
  if (!geladen_ || !dauer_) return std::nullopt;
  return std::max(*dauer_ - versatz_, 0.0);
}

Spieler::Gang MpvSpieler::gang() const {
  if (pause_) return {Gang::Art::pausiert, std::nullopt};
  // Loading, failed or nothing loaded: time does not move.
  if (status_.art != Status::Art::bereit) return {Gang::Art::wartet, std::nullopt};
  if (cachePause_ || (stillstand_ && unterlauf_)) return {Gang::Art::wartet, std::string(wartetAufDaten)};
  // Standing still with data at hand: waiting, for nothing the player can name.
  if (stillstand_) return {Gang::Art::wartet, std::nullopt};
  if (sucht_) return {Gang::Art::wartet, std::string(suchtDieStelle)};
  // Time moves once the position has moved since the load got ready: a reload that stands still from its
  // first picture does not play (and ends no spell of trouble).
  if (!bewegtSeitBereit_) return {Gang::Art::wartet, std::nullopt};
  return {Gang::Art::spielt, std::nullopt};
}

std::vector<Spieler::Untertitelspur> MpvSpieler::untertitelSpuren() const {
  std::vector<Untertitelspur> r;
  if (status_.art != Status::Art::bereit) return r;
  if (hls_) {
    for (const auto& s : hlsSpuren_) r.push_back({s.name, s.sprache});
  } else {
    for (const auto& s : eingebettet_) r.push_back(s.spur);
  }
  return r;
}

void MpvSpieler::waehleUntertitel(std::optional<std::size_t> index) {
  if (status_.art != Status::Art::bereit) return;
  if (!index) {
    const char* nein = "no";
    mpv_set_property_async(handle_, 0, "sid", MPV_FORMAT_STRING, &nein);
    return;
  }
  if (hls_) {
    if (*index >= hlsSpuren_.size()) return;
    // The rendition's playlist and segments are read here, through our own client; mpv gets the cues read,
    // on its time line. A rendition that cannot be read so is not shown, and the player says why.
    bank_.imHintergrund([this, halt = bank_.stopToken(), bote = bank_.bote(), s = hlsSpuren_[*index],
                         ladung = ladung_, versatz = versatz_, uhrAb = uhrAb_] {
      std::optional<std::string> text, fehler;
      try {
        text = untertitelText(s.uri, versatz, halt, uhrAb);
      } catch (const HttpFehler& f) {
        // A stop means that the player goes: nothing to say then.
        if (f.art() != HttpFehlerArt::abgebrochen) fehler = f.what();
      } catch (const std::exception& e) {
        fehler = e.what();
      }
      bote([this, s, ladung, text = std::move(text), fehler = std::move(fehler)] {
        if (ladung != ladung_ || status_.art != Status::Art::bereit) return;
        // The film plays on without them; the window says why none show.
        if (!text) {
          if (fehler) meldeUntertitelFehler(untertitelSatz(s.name, *fehler));
          return;
        }
        Knoten befehl;
        befehl.setze("name", "sub-add");
        befehl.setze("url", "memory://" + *text);
        befehl.setze("flags", "select");
        befehl.setze("title", s.name);
        if (s.sprache) befehl.setze("lang", *s.sprache);
        mpv_command_node_async(handle_, 0, befehl.alsMap());
      });
    });
  } else {
    if (*index >= eingebettet_.size()) return;
    std::int64_t id = eingebettet_[*index].id;
    mpv_set_property_async(handle_, 0, "sid", MPV_FORMAT_INT64, &id);
  }
}

bool MpvSpieler::istHlsListe(const std::string& url) {
  return plattform::istHlsListe(url);
}

}  // namespace mavo::plattform
