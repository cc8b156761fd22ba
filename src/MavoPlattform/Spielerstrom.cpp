// mpv's stream protocol over our HTTP client: each open stream has a thread of its own that runs one fetch at
// a time into a small buffer, which mpv's reads take from; a seek far away starts a new fetch with a range.
// A transport stream whose clock is to be moved comes into the buffer in whole packets, each moved.
#include "MavoPlattform/Spielerstrom.hpp"

#include <mpv/client.h>
#include <mpv/stream_cb.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <utility>

#include "MavoPlattform/Http.hpp"
#include "MavoPlattform/TsKopf.hpp"
#include "MavoPlattform/Vorbereitung.hpp"

namespace mavo::plattform {

namespace {

using Uhr = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view vorsatz = "mavo-";

// Bytes held for mpv per stream; the transfer waits while they are not taken.
constexpr std::int64_t pufferHoechstens = std::int64_t{1} << 20;
// A seek this far ahead of what has come in is read over rather than asked for anew: a new range costs a
// connection, as the body in flight is given up.
constexpr std::int64_t ueberlesenHoechstens = std::int64_t{512} << 10;

// Deadlines of one fetch. A segment may first have to be made (converted) before its answer begins: it may
// take as long as the preparation allows the segment where playback starts. Once begun, a fetch must come in
// at 128 KiB/s on average, counted from its start and without the time it waited for the player to take
// what it held: a 100 MB segment (10 s of a 4K remux) on a slow LAN at 20 Mbit/s takes 40 s and is allowed
// 60 s + 13 min; a plain film's address, one fetch for the whole film, is allowed time in proportion to what
// arrives; a peer that trickles bytes fails after about a minute. 1 Mbit/s is below every LAN that plays a
// film at all.
constexpr auto verbindungsfrist = 10s;
constexpr auto anlauf = vorbereitung::segmentFrist;
constexpr std::int64_t mindestRate = 128 * 1024;

// A connection lost on the way is asked again, from where the bytes still missing begin (from the start where
// the server has no ranges). Only a fetch that brought this much past that point counts as progress; this
// many fetches in a row without it end the stream: a server that drops every connection at the same byte,
// or whose length promises more than it sends, is asked a few times, not for ever.
constexpr std::int64_t fortschrittMindestens = 64 * 1024;
constexpr int versucheOhneFortschritt = 3;

std::optional<std::int64_t> zahl(std::string_view text) {
  std::int64_t wert = 0;
  const auto* ende = text.data() + text.size();
  const auto [p, fehler] = std::from_chars(text.data(), ende, wert);
  if (fehler != std::errc() || p != ende || wert < 0) return std::nullopt;
  return wert;
}

bool hatBei(std::string_view d, std::size_t pos, std::string_view text) {
  return d.size() >= pos + text.size() && d.substr(pos, text.size()) == text;
}

// Three MPEG-TS packets of `paket` bytes in a row, their sync byte `vorn` bytes in. The sync byte "G" begins
// no cue sheet's command and no signature of an archive or a list.
bool transportstrom(std::string_view d, std::size_t vorn, std::size_t paket) {
  for (std::size_t i = 0; i < 3; ++i)
    if (d.size() <= vorn + i * paket || d[vorn + i * paket] != 'G') return false;
  return true;
}

// A byte that a reader of text takes for part of a line.
bool textbyte(unsigned char c) {
  return (c >= 0x20 && c < 0x7F) || (c >= 0x09 && c <= 0x0D);
}

// An ISO BMFF box of one of these types first. Its size must not read as text, as four text bytes before the
// type could begin a line of references (a cue sheet's "REM mdat"); nor be zip's or gzip's signature, whose
// archives mpv opens as lists. Any size else is a film's: an old film's "mdat" first may be gigabytes long.
bool kasten(std::string_view d, std::initializer_list<std::string_view> typen) {
  if (d.size() < 8 || std::find(typen.begin(), typen.end(), d.substr(4, 4)) == typen.end()) return false;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(d[i]); };
  if (textbyte(b(0)) && textbyte(b(1)) && textbyte(b(2)) && textbyte(b(3))) return false;
  return !(b(0) == 0x1F && b(1) == 0x8B) && !d.starts_with("PK");
}

// "bytes A-B/T" (T may be "*"): A and T.
std::optional<std::pair<std::int64_t, std::optional<std::int64_t>>> bereich(std::string_view feld) {
  if (!feld.starts_with("bytes ")) return std::nullopt;
  feld.remove_prefix(6);
  const auto strich = feld.find('-'), schraeg = feld.find('/');
  if (strich == std::string_view::npos || schraeg == std::string_view::npos || strich > schraeg)
    return std::nullopt;
  const auto von = zahl(feld.substr(0, strich));
  if (!von) return std::nullopt;
  return std::pair{*von, zahl(feld.substr(schraeg + 1))};
}

}  // namespace

bool beginntAls(Stromart art, std::string_view d) {
  switch (art) {
    case Stromart::tsSegment:
      return transportstrom(d, 0, 188);
    case Stromart::fmp4Segment:
      return kasten(d, {"styp", "sidx", "moof", "emsg", "prft", "free", "skip"});
    case Stromart::init:
      return kasten(d, {"ftyp", "moov", "free", "skip"});
    case Stromart::film: {
      constexpr std::string_view asf("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
      constexpr std::string_view mpegPs("\0\0\x01\xBA", 4);
      // BDAV's prefix begins with two bits of copy permission and the top of a clock: below 0x40 (and not
      // gzip's 0x1F) it is no letter and no signature.
      const bool bdav = !d.empty() && static_cast<unsigned char>(d[0]) < 0x40 && d[0] != 0x1F;
      return kasten(d, {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"}) ||
             hatBei(d, 0, "\x1A\x45\xDF\xA3") || (hatBei(d, 0, "RIFF") && hatBei(d, 8, "AVI ")) ||
             transportstrom(d, 0, 188) || (bdav && transportstrom(d, 4, 192)) || hatBei(d, 0, asf) ||
             hatBei(d, 0, "FLV\x01") || hatBei(d, 0, mpegPs);
    }
  }
  return false;
}

struct Spielerstrom::Innen {
  // This player's connections, kept between its segments; apart from every other purpose's.
  HttpClient client;
  mutable std::mutex m;
  std::stop_source ladung;
  std::uint64_t ladungNr = 0;
  // What the current load may open.
  std::shared_ptr<const Stromadressen> adressen;
  std::optional<std::uint64_t> uhrAb;  // of the current load
  bool beendet = false;
  bool gescheitert = false;
  std::optional<std::string> fehler;

  void melde(std::uint64_t nr, std::optional<std::string> satz) {
    std::lock_guard s(m);
    if (nr != ladungNr) return;
    if (!fehler) fehler = std::move(satz);
    gescheitert = true;
  }
};

namespace {

// One stream mpv opened. Its bytes [pos_, empfangen_) are held in daten_ (from vorn_ on). The beginning of
// every fetch that brings the body's first bytes is held back until it shows it may be of the stream's kind.
class Strom {
  // A fetch asked for: from byte `von`; what it brings past `neuAb` is new to mpv.
  struct Auftrag {
    std::int64_t von = 0;
    std::int64_t neuAb = 0;
  };

 public:
  Strom(Spielerstrom::Innen& innen, std::string url, Stromart art, std::stop_token ladung,
        std::uint64_t ladungNr, std::optional<std::uint64_t> uhrAb)
      : innen_(innen), url_(std::move(url)), art_(art), ladungNr_(ladungNr), uhrAb_(uhrAb) {
    {
      std::lock_guard s(m_);
      starte(0);
    }
    faden_ = std::jthread([this](std::stop_token ende) { arbeite(ende); });
    // Last: it may run at once.
    ladung_.emplace(std::move(ladung), [this] { kappe(); });
  }
  ~Strom() {
    ladung_.reset();
    kappe();
    faden_.request_stop();
    faden_.join();
  }

  // Waits until the body's beginning is in and fits the stream's kind: false when it does not, or the fetch
  // failed or was stopped.
  bool wartAufAnfang() {
    std::unique_lock s(m_);
    cv_.wait(s, [&] { return offen_ || gescheitert_ || gekappt_ || !laeuft_; });
    return offen_ && !gescheitert_ && !gekappt_;
  }

  std::int64_t lies(char* ziel, std::uint64_t n) {
    std::unique_lock s(m_);
    for (;;) {
      if (gekappt_) return -1;
      if (const auto da = gepuffert(); da > 0) {
        const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(n, static_cast<std::uint64_t>(da)));
        std::memcpy(ziel, daten_.data() + vorn_, k);
        nimm(static_cast<std::int64_t>(k));
        cv_.notify_all();
        return static_cast<std::int64_t>(k);
      }
      if (gescheitert_) return -1;
      if (fertig_ || (groesse_ && pos_ >= *groesse_)) return 0;
      if (!laeuft_) starte(bereiche_ ? pos_ : 0);
      cv_.wait(s);
    }
  }

  std::int64_t springe(std::int64_t ziel) {
    std::lock_guard s(m_);
    // Of a body of unknown length mpv reads only forward, as from FFmpeg's http: the MP4 reader takes a
    // seekable segment of unknown size for one without samples.
    if (!groesse_) return MPV_ERROR_UNSUPPORTED;
    if (gekappt_ || ziel < 0 || ziel > *groesse_) return MPV_ERROR_GENERIC;
    if (ziel == pos_) return ziel;
    // Within what is held, also after a failure: what came in is read to its end.
    if (ziel > pos_ && ziel <= empfangen_) {
      nimm(ziel - pos_);
      cv_.notify_all();
      return ziel;
    }
    if (gescheitert_) return MPV_ERROR_GENERIC;
    const bool voraus = ziel > pos_ && laeuft_ && !fertig_;
    verwerfe();
    pos_ = ziel;
    // Ahead in the body coming in: its bytes up to there are passed over as they come.
    if (voraus && (!bereiche_ || ziel - empfangen_ <= ueberlesenHoechstens)) {
      cv_.notify_all();
      return ziel;
    }
    if (ziel == *groesse_) {
      halteAn();
      return ziel;
    }
    // Without ranges only the whole body can be asked for again.
    starte(bereiche_ ? ziel : 0);
    return ziel;
  }

  std::int64_t groesse() {
    std::lock_guard s(m_);
    return groesse_.value_or(MPV_ERROR_UNSUPPORTED);
  }

  // mpv's cancellation, a new load or the end: every read and seek fails from now on.
  void kappe() {
    std::lock_guard s(m_);
    gekappt_ = true;
    abbruch_.request_stop();
    cv_.notify_all();
  }

 private:
  std::int64_t gepuffert() const { return static_cast<std::int64_t>(daten_.size() - vorn_); }

  void nimm(std::int64_t n) {
    vorn_ += static_cast<std::size_t>(n);
    pos_ += n;
    if (vorn_ == daten_.size()) {
      daten_.clear();
      vorn_ = 0;
    } else if (vorn_ >= static_cast<std::size_t>(pufferHoechstens / 2)) {
      daten_.erase(0, vorn_);
      vorn_ = 0;
    }
  }

  void verwerfe() {
    daten_.clear();
    vorn_ = 0;
    empfangen_ = std::min(empfangen_, pos_);
  }

  // Ends the fetch in flight, if any, without another.
  void halteAn() {
    ++abruf_;
    auftrag_.reset();
    abbruch_.request_stop();
    laeuft_ = false;
    fertig_ = true;
    cv_.notify_all();
  }

  // A new fetch from byte `von` (0 or where a range begins), in place of the one in flight. Its own stop
  // source is made here, under the lock: a cancellation from now on reaches it. Packets whose clock is moved
  // are fetched whole, from their first byte.
  void starte(std::int64_t von) {
    if (uhrAb_) von -= von % static_cast<std::int64_t>(ts::paketGroesse);
    ++abruf_;
    abbruch_.request_stop();
    abbruch_ = std::stop_source();
    auftrag_ = Auftrag{von, pos_};
    laeuft_ = true;
    kopf_ = false;
    fertig_ = false;
    verwerfe();
    empfangen_ = std::min(von, pos_);
    cv_.notify_all();
  }

  // Reported once the lock is let go (hole).
  void scheitere(std::optional<std::string> satz) {
    gescheitert_ = true;
    laeuft_ = false;
    meldung_ = std::move(satz);
    cv_.notify_all();
  }

  void arbeite(const std::stop_token& ende) {
    std::unique_lock s(m_);
    for (;;) {
      cv_.wait(s, ende, [&] { return auftrag_.has_value() || gekappt_; });
      // A stream cancelled before its fetch began starts none.
      if (ende.stop_requested() || gekappt_) return;
      const Auftrag auftrag = *auftrag_;
      auftrag_.reset();
      const auto nr = abruf_;
      const auto halt = abbruch_.get_token();
      s.unlock();
      hole(auftrag, nr, halt);
      s.lock();
    }
  }

  // The answer's head of fetch `von`: where its body begins, or none when it is no answer to use.
  bool nimmKopf(const HttpAntwort& kopf, std::int64_t von, std::int64_t& koerper) {
    kopf_ = true;
    cv_.notify_all();
    if (kopf.status == 206) {
      const auto b = bereich(kopf.kopfzeile("Content-Range").value_or(""));
      if (!b || b->first != von) {
        scheitere(std::nullopt);
        return false;
      }
      koerper = von;
      if (b->second) groesse_ = b->second;
      return true;
    }
    if (kopf.status == 200) {
      if (von > 0) bereiche_ = false;
      koerper = 0;
      if (const auto laenge = zahl(kopf.kopfzeile("Content-Length").value_or("x"))) groesse_ = laenge;
      return true;
    }
    // A redirect is not followed: the address it names is not the one checked.
    scheitere(kopf.status >= 300 && kopf.status < 400 ? std::optional(statussatz(kopf.status))
                                                      : std::nullopt);
    return false;
  }

  void hole(const Auftrag& auftrag, std::uint64_t nr, const std::stop_token& halt) {
    abruf(auftrag, nr, halt);
    std::unique_lock s(m_);
    if (!gescheitert_ || gemeldet_) return;
    gemeldet_ = true;
    auto satz = std::move(meldung_);
    s.unlock();
    innen_.melde(ladungNr_, std::move(satz));
  }

  void abruf(const Auftrag& auftrag, std::uint64_t nr, const std::stop_token& halt) {
    const auto von = auftrag.von;
    HttpAnfrage a;
    a.url = url_;
    a.verbindungsfrist = verbindungsfrist;
    a.leerlauffrist = anlauf;
    a.umleitungenFolgen = false;
    a.nurEigeneLauscher = true;
    if (von > 0) a.setzeKopfzeile("Range", "bytes=" + std::to_string(von) + "-");
    const auto beginn = Uhr::now();
    Uhr::duration gewartet{};
    std::int64_t koerper = -1;  // where the next byte of the body belongs
    std::int64_t erhalten = 0;
    bool zuLangsam = false;
    // The body's first bytes, while they are held back.
    std::string anfang;
    bool anfangOffen = false;
    std::string angefangen;  // the beginning of a packet not yet whole, whose clock is to be moved
    const auto gilt = [&] { return nr == abruf_ && !gekappt_ && !halt.stop_requested(); };
    const auto kopfDa = [&](const HttpAntwort& kopf) {
      if (!nimmKopf(kopf, von, koerper)) return false;
      anfangOffen = koerper == 0;
      return true;
    };

    // Takes bytes of the body into the buffer, waiting while it is full; false once the fetch no longer
    // counts.
    const auto nimm = [&](std::unique_lock<std::mutex>& s, std::string_view stueck) {
      while (!stueck.empty()) {
        // What mpv has passed over, or has already, is not kept again.
        const auto schon = std::max(pos_, empfangen_) - koerper;
        if (schon > 0) {
          const auto weg = std::min<std::size_t>(stueck.size(), static_cast<std::size_t>(schon));
          stueck.remove_prefix(weg);
          koerper += static_cast<std::int64_t>(weg);
          continue;
        }
        if (gepuffert() >= pufferHoechstens) {
          const auto vor = Uhr::now();
          cv_.wait(s, halt, [&] { return !gilt() || gepuffert() < pufferHoechstens; });
          gewartet += Uhr::now() - vor;
          if (!gilt()) return false;
          continue;
        }
        if (empfangen_ < pos_) empfangen_ = pos_;
        const auto n = std::min<std::size_t>(stueck.size(), pufferHoechstens - gepuffert());
        daten_.append(stueck.substr(0, n));
        stueck.remove_prefix(n);
        koerper += static_cast<std::int64_t>(n);
        empfangen_ = koerper;
        cv_.notify_all();
      }
      return true;
    };

    // The same, in whole packets with their clock moved where the load moves it.
    const auto nimmUm = [&](std::unique_lock<std::mutex>& s, std::string_view stueck) {
      if (!uhrAb_) return nimm(s, stueck);
      angefangen.append(stueck);
      const auto ganz = angefangen.size() - angefangen.size() % ts::paketGroesse;
      for (std::size_t i = 0; i < ganz; i += ts::paketGroesse) ts::stelleUm(angefangen.data() + i, *uhrAb_);
      const bool weiter = nimm(s, std::string_view(angefangen).substr(0, ganz));
      angefangen.erase(0, ganz);
      return weiter;
    };

    // The held beginning, once it is whole (or the body ended): passed on when it fits the stream's kind.
    const auto pruefeAnfang = [&](std::unique_lock<std::mutex>& s) {
      anfangOffen = false;
      if (!beginntAls(art_, anfang)) {
        scheitere(std::string(nichtsAbspielbares));
        return false;
      }
      offen_ = true;
      cv_.notify_all();
      return nimmUm(s, std::exchange(anfang, {}));
    };

    const auto empfaenger = [&](const HttpAntwort& kopf, std::string_view stueck) {
      std::unique_lock s(m_);
      if (!gilt()) return false;
      if (!kopf_ && !kopfDa(kopf)) return false;
      erhalten += static_cast<std::int64_t>(stueck.size());
      if (Uhr::now() - beginn - gewartet > anlauf + std::chrono::seconds(erhalten / mindestRate)) {
        zuLangsam = true;
        return false;
      }
      if (anfangOffen) {
        const auto n = std::min(stueck.size(), anfangGenug - anfang.size());
        anfang.append(stueck.substr(0, n));
        stueck.remove_prefix(n);
        if (anfang.size() < anfangGenug) return true;
        if (!pruefeAnfang(s)) return false;
      }
      return nimmUm(s, stueck);
    };

    HttpAntwort antwort;
    std::optional<HttpFehlerArt> fehler;
    try {
      antwort = innen_.client.sendeGestreamt(a, empfaenger, halt);
    } catch (const HttpFehler& f) {
      fehler = f.art();
    }
    std::unique_lock s(m_);
    if (!gilt() || gescheitert_) return;
    if (zuLangsam) fehler = HttpFehlerArt::zeitueberschreitung;
    if (fehler) {
      if (*fehler == HttpFehlerArt::uebertragung) {
        // A lost connection (a server that dropped a paused player, say) is asked again: before its body
        // began at once, as mpv waits for it; after that once mpv reads on, from where it broke off.
        const bool weiter = koerper - auftrag.neuAb >= fortschrittMindestens;
        ohneFortschritt_ = weiter ? 0 : ohneFortschritt_ + 1;
        if (ohneFortschritt_ >= versucheOhneFortschritt) {
          scheitere(std::nullopt);
        } else if (!kopf_ || anfangOffen) {
          starte(von);
        } else {
          laeuft_ = false;
          cv_.notify_all();
        }
        return;
      }
      scheitere(fehlersatz(*fehler, url_));
      return;
    }
    if (!kopf_ && !kopfDa(antwort)) return;
    if (antwort.vorzeitigBeendet) return;
    // A body shorter than the beginning looked at.
    if (anfangOffen && !pruefeAnfang(s)) return;
    // The end of a body that is no whole number of packets, as it came.
    if (!nimm(s, std::exchange(angefangen, {}))) return;
    if (!groesse_) groesse_ = koerper;
    laeuft_ = false;
    fertig_ = true;
    cv_.notify_all();
  }

  Spielerstrom::Innen& innen_;
  const std::string url_;
  const Stromart art_;
  const std::uint64_t ladungNr_;
  const std::optional<std::uint64_t> uhrAb_;

  std::mutex m_;
  std::condition_variable_any cv_;
  std::string daten_;
  std::size_t vorn_ = 0;
  std::int64_t pos_ = 0;        // the next byte mpv reads
  std::int64_t empfangen_ = 0;  // the end of what is held
  std::optional<std::int64_t> groesse_;
  bool bereiche_ = true;  // until a range was answered with the whole body
  std::uint64_t abruf_ = 0;
  std::optional<Auftrag> auftrag_;
  int ohneFortschritt_ = 0;  // fetches in a row that lost their connection without progress
  std::stop_source abbruch_;
  bool laeuft_ = false;  // a fetch is asked for or in flight
  bool kopf_ = false;    // its answer's head is in
  bool fertig_ = false;  // its body came in whole
  bool offen_ = false;   // the body's beginning fitted the stream's kind
  bool gescheitert_ = false;
  bool gemeldet_ = false;
  std::optional<std::string> meldung_;
  bool gekappt_ = false;

  std::jthread faden_;
  std::optional<std::stop_callback<std::function<void()>>> ladung_;
};

// The streams mpv holds open, of every player, under numbers. mpv cancels a stream on its core thread while
// its demux thread may be closing it, and libmpv 0.35 may cancel even after the close (it closes a stream
// before it takes the stream's cancellation off the player's). So mpv is given a number, not the stream:
// cancel and close look it up here under one lock and cannot overlap, and a cancel after the close finds
// nothing. mpv ends its reads, seeks and size questions before it closes, so the stream they find stays.
class Stromtafel {
 public:
  void* nimmAuf(std::unique_ptr<Strom> strom) {
    std::lock_guard s(m_);
    const auto nr = ++zaehler_;
    stroeme_.emplace(nr, std::move(strom));
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(nr));
  }
  Strom* finde(void* marke) {
    std::lock_guard s(m_);
    const auto it = stroeme_.find(nummer(marke));
    return it == stroeme_.end() ? nullptr : it->second.get();
  }
  void kappe(void* marke) {
    std::lock_guard s(m_);
    if (const auto it = stroeme_.find(nummer(marke)); it != stroeme_.end()) it->second->kappe();
  }
  std::unique_ptr<Strom> gibHeraus(void* marke) {
    std::lock_guard s(m_);
    auto knoten = stroeme_.extract(nummer(marke));
    return knoten ? std::move(knoten.mapped()) : nullptr;
  }

 private:
  static std::uint64_t nummer(void* marke) { return reinterpret_cast<std::uintptr_t>(marke); }

  std::mutex m_;
  std::uint64_t zaehler_ = 0;
  std::unordered_map<std::uint64_t, std::unique_ptr<Strom>> stroeme_;
};

// Never destroyed: a core may call back until the process ends.
Stromtafel& tafel() {
  static auto* t = new Stromtafel;
  return *t;
}

int oeffne(void* nutzer, char* uri, mpv_stream_cb_info* info) {
  auto& innen = *static_cast<Spielerstrom::Innen*>(nutzer);
  std::string_view adresse(uri);
  if (!adresse.starts_with(vorsatz)) return MPV_ERROR_LOADING_FAILED;
  adresse.remove_prefix(vorsatz.size());
  std::stop_token ladung;
  std::uint64_t nr = 0;
  Stromart art{};
  std::optional<std::uint64_t> uhrAb;
  {
    std::lock_guard s(innen.m);
    // Once a stream of the load failed no other opens: mpv would pass over the gap and play on after it.
    // What it holds plays to its end.
    if (innen.beendet || innen.gescheitert) return MPV_ERROR_LOADING_FAILED;
    // Only what the load named: an address that anything else names (a reference mpv found in what it read)
    // is never asked for.
    if (!innen.adressen) return MPV_ERROR_LOADING_FAILED;
    const auto it = innen.adressen->find(uri);
    if (it == innen.adressen->end()) return MPV_ERROR_LOADING_FAILED;
    art = it->second;
    ladung = innen.ladung.get_token();
    nr = innen.ladungNr;
    uhrAb = innen.uhrAb;
  }
  std::unique_ptr<Strom> neu;
  try {
    neu = std::make_unique<Strom>(innen, std::string(adresse), art, ladung, nr, uhrAb);
  } catch (const std::exception&) {
    return MPV_ERROR_LOADING_FAILED;
  }
  // mpv's cancellation reaches a stream only once it is open; until then a new load or the player's end
  // stops the wait. A failure is reported before mpv hears of it: the stream's thread ends with it.
  if (!neu->wartAufAnfang()) return MPV_ERROR_LOADING_FAILED;
  info->cookie = tafel().nimmAuf(std::move(neu));
  info->read_fn = [](void* c, char* puffer, std::uint64_t n) -> std::int64_t {
    auto* s = tafel().finde(c);
    return s ? s->lies(puffer, n) : -1;
  };
  info->seek_fn = [](void* c, std::int64_t ziel) -> std::int64_t {
    auto* s = tafel().finde(c);
    return s ? s->springe(ziel) : MPV_ERROR_GENERIC;
  };
  info->size_fn = [](void* c) -> std::int64_t {
    auto* s = tafel().finde(c);
    return s ? s->groesse() : MPV_ERROR_UNSUPPORTED;
  };
  info->cancel_fn = [](void* c) { tafel().kappe(c); };
  // The stream ends outside the table's lock: its thread may take a moment to stop.
  info->close_fn = [](void* c) { tafel().gibHeraus(c).reset(); };
  return 0;
}

}  // namespace

std::string stromAdresse(const std::string& url) {
  if (url.starts_with("http://") || url.starts_with("https://")) return std::string(vorsatz) + url;
  return url;
}

Spielerstrom::Spielerstrom(mpv_handle* kern) : innen_(std::make_unique<Innen>()) {
  for (const char* schema : {"mavo-http", "mavo-https"})
    if (const int rc = mpv_stream_cb_add_ro(kern, schema, innen_.get(), &oeffne); rc < 0)
      throw std::runtime_error(std::string("libmpv nimmt das Protokoll ") + schema +
                               " nicht an: " + mpv_error_string(rc));
}

Spielerstrom::~Spielerstrom() = default;

void Spielerstrom::neueLadung(std::shared_ptr<const Stromadressen> adressen,
                              std::optional<std::uint64_t> uhrAb) {
  std::stop_source alt;
  std::shared_ptr<const Stromadressen> alteAdressen;
  {
    std::lock_guard s(innen_->m);
    alt = std::exchange(innen_->ladung, std::stop_source());
    // Freed outside the lock: a long timeline's addresses take a moment.
    alteAdressen = std::exchange(innen_->adressen, std::move(adressen));
    ++innen_->ladungNr;
    innen_->uhrAb = uhrAb;
    innen_->gescheitert = false;
    innen_->fehler.reset();
  }
  alt.request_stop();
}

void Spielerstrom::beende() {
  std::stop_source alt;
  {
    std::lock_guard s(innen_->m);
    innen_->beendet = true;
    alt = innen_->ladung;
  }
  alt.request_stop();
}

bool Spielerstrom::gescheitert() const {
  std::lock_guard s(innen_->m);
  return innen_->gescheitert;
}

std::optional<std::string> Spielerstrom::fehler() const {
  std::lock_guard s(innen_->m);
  return innen_->fehler;
}

}  // namespace mavo::plattform
