// The fragments of one HLS offer, made on demand for the requests that want them: a fragment in the making
// is shared and can be read run by run as it grows, the newest request goes first (an old one not for ever),
// work that every requester has left is dropped or stopped, and the few fragments made last are kept for
// requests that come again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "MavoRemux/Bytes.hpp"
#include "MavoRemux/Umpacker.hpp"

namespace mavo::remux {

class Fragmentwerk : public std::enable_shared_from_this<Fragmentwerk> {
 public:
  using Fragment = std::shared_ptr<const Bytefolge>;

  // Kept: the fragments made last, at most `anzahl` (none with 0: for a caller that asks for each once). The
  // newest is kept whatever its size, as a player asks for a segment's head and then for all of it; older
  // ones only while all those kept hold at most `bytes` of storage.
  struct Grenzen {
    std::size_t anzahl;
    std::uint64_t bytes;
  };
  static constexpr Grenzen standardGrenzen{4, 48ull << 20};
  // Work all of whose requesters have gone goes on this long, for a player that reads a segment's head and
  // then asks for the segment to play it; a request for another fragment stops it at once.
  static constexpr std::chrono::milliseconds gnade{3000};
  // A waiting fragment passed over this often for newer ones is made next.
  static constexpr std::size_t hoechstensUebergangen = 2;
  // Converted fragments are made at most this far (in the film's time) ahead of where the player can be at
  // the most: it lands in the segment it jumped to once the run that holds its time is made, and plays on
  // from there. What the player reads ahead beyond that comes as it plays, a run at a time, so converting
  // stays close to what is watched.
  static constexpr std::uint64_t vorsprung = 3000000000ull;

  // A fragment as it is made: its runs are appended as they come, and readers take what is there.
  class Werdend {
   public:
    Werdend() = default;
    explicit Werdend(Fragment ganz);
    // The bytes from `von` up to `bis` made so far; empty when none are there yet (or past the end). Throws
    // the making's failure.
    Bytes lies(std::uint64_t von, std::uint64_t bis) const;
    // The whole length once the fragment is complete.
    std::optional<std::uint64_t> groesse() const;
    // The complete fragment; none while it is made or when it failed.
    Fragment fertig() const;
    // Calls `weiter` once, on any thread, when there are bytes from `von` on, or the fragment is complete or
    // its making failed; at once when so already.
    void sobald(std::uint64_t von, std::function<void()> weiter);
    // Waits for the whole fragment. Throws the making's failure, or wandlung::Abgebrochen once `verlassen`
    // is triggered before it is there.
    Fragment ganz(std::stop_token verlassen = {}) const;
    // Waits until the first bytes are there or the fragment is complete; throws as `ganz`.
    void warteAufBeginn(std::stop_token verlassen = {}) const;

   private:
    friend class Fragmentwerk;
    void haenge(const Bytefolge& lauf);
    // What has been made, as the whole fragment; readers learn of it with `schliesse`.
    Fragment bisher() const;
    void schliesse(Fragment ganz);
    void scheitere(std::exception_ptr fehler);
    // Under the lock: nothing from `von` on yet, and the fragment neither complete nor failed.
    bool nochNicht(std::uint64_t von) const;
    // Makes `aenderung` under the lock, then wakes the waits it ends and calls the callbacks it makes due.
    void aendere(const std::function<void()>& aenderung);

    mutable std::mutex mutex_;
    mutable std::condition_variable_any entschieden_;
    Bytefolge teile_;
    Fragment ganz_;
    std::exception_ptr fehler_;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> wartende_;
  };

  struct Auftrag;

  // One request's hold on a fragment: while it lives, the fragment is wanted.
  class Abruf {
   public:
    Abruf(std::shared_ptr<Fragmentwerk> werk, std::shared_ptr<Auftrag> auftrag, std::shared_ptr<Werdend> w);
    ~Abruf();
    Abruf(const Abruf&) = delete;
    Abruf& operator=(const Abruf&) = delete;
    Werdend& werdend() const { return *werdend_; }

   private:
    std::shared_ptr<Fragmentwerk> werk_;
    std::shared_ptr<Auftrag> auftrag_;  // none for a fragment that was kept
    std::shared_ptr<Werdend> werdend_;
  };

  // Fragments are made on the place `wandelfaden` of `Wandelfaeden::prozess()`, one at a time, the newest
  // request first, and are read run by run while they are made. Converted fragments are made no further ahead
  // than `vorsprung`; while one waits for that, it leaves the place to the other offers' work. Made with
  // make_shared: the place's turns hold it weakly.
  Fragmentwerk(std::shared_ptr<HLSUmpacker> umpacker, std::size_t wandelfaden,
               Grenzen grenzen = standardGrenzen);
  Fragmentwerk(const Fragmentwerk&) = delete;
  Fragmentwerk& operator=(const Fragmentwerk&) = delete;

  // Fragment n for one request, at once: kept, in the making (joined), or asked for now.
  std::shared_ptr<Abruf> abrufe(std::int64_t n);
  // Fragment n whole. Throws the maker's failure, or wandlung::Abgebrochen once `verlassen` is triggered
  // before the fragment is there (the request has gone).
  Fragment fragment(std::int64_t n, std::stop_token verlassen = {});
  // Fragment n when it is kept; never waits.
  Fragment gehalten(std::int64_t n) const;
  // The fragment made last, while it is kept.
  std::optional<std::pair<std::int64_t, Fragment>> zuletzt() const;

  struct Zaehler {
    std::uint64_t gemacht = 0;      // fragments asked of the packager
    std::uint64_t geteilt = 0;      // requests that took a fragment another request was waiting for
    std::uint64_t verlassen = 0;    // requests that left before their fragment was there
    std::uint64_t verworfen = 0;    // dropped before they started: every requester had gone
    std::uint64_t abgebrochen = 0;  // stopped while they were made
    std::uint64_t gewartet = 0;     // waits of converted work for the player to come near
  };
  Zaehler zaehler() const;

  // Which of the waiting fragments is made next: the newest, unless older ones have been passed over
  // `hoechstensUebergangen` times, then the oldest of those.
  static std::size_t naechster(const std::vector<std::shared_ptr<Auftrag>>& wartend);

  struct Auftrag {
    std::int64_t nummer = 0;
    std::uint64_t folge = 0;  // of its newest request: the highest is made first
    std::size_t wartende = 0;
    std::size_t uebergangen = 0;  // times newer work went first
    bool laeuft = false;
    bool entschieden = false;
    std::optional<std::chrono::steady_clock::time_point> alleinSeit;  // every requester has gone since
    std::stop_source halt;
    std::shared_ptr<Werdend> werdend = std::make_shared<Werdend>();
  };

 private:
  // Gives the place a turn when work waits and none is queued or being made: the offer's fragments are made
  // one after another, each turn behind the other offers' work given before. Without the lock.
  void plane();
  // On the segment thread: the waiting fragment whose turn it is.
  void arbeite();
  void mache(const std::shared_ptr<Auftrag>& a, std::stop_token halt);
  // Under the lock: a request of `a` has gone.
  void verlasse(const std::shared_ptr<Auftrag>& a);
  // Under the lock: stops or drops `a`; a later request for its number starts afresh.
  void gibAuf(const std::shared_ptr<Auftrag>& a);
  // Under the lock: work that has been alone past its grace is stopped.
  void pruefeGnade(const std::shared_ptr<Auftrag>& a);
  // Converting: waits until the film's time `zeit` (ns) lies within `vorsprung` of where the player can be,
  // or `halt` is triggered; a jump ends the wait at once, and work of `a` left alone is given up once its
  // grace is over. Leaves the place while it waits.
  void warteAufVorsprung(std::uint64_t zeit, const std::stop_token& halt, const std::shared_ptr<Auftrag>& a);
  // Under the lock, for a run of the segment jumped to made now, ending at `ende` (ns of the film).
  void verschiebeAnker(std::int64_t nummer, std::uint64_t ende);
  // Under the lock, with an anchor: the player is no further than `zeit` now.
  void begrenzeAnker(std::uint64_t zeit);
  struct Gehalten {
    std::int64_t nummer = 0;
    Fragment fragment;
    std::uint64_t bytes = 0;  // of the storage it holds on to
  };
  // Under the lock; returns what no longer fits, to be let go after it.
  std::vector<Gehalten> behalte(std::int64_t n, Fragment f);
  static std::uint64_t gehalteneBytes(const Bytefolge& f);

  const std::shared_ptr<HLSUmpacker> umpacker_;
  const std::size_t wandelfaden_;
  const bool wandelt_;  // the packager converts video or audio
  const Grenzen grenzen_;
  mutable std::mutex mutex_;
  std::map<std::int64_t, std::shared_ptr<Auftrag>> inArbeit_;  // waiting or being made
  std::vector<std::shared_ptr<Auftrag>> wartend_;              // not yet started
  bool amZug_ = false;                                         // a turn is queued on the place
  bool macht_ = false;                                         // a fragment is being made
  std::uint64_t folge_ = 0;
  // Where the player can be at the most: `zeit` at `seit`, on at the speed of playing from there. Once runs
  // of the segment it last jumped to are made, the largest of their ends counted on from when each was made;
  // before, the segment's end from when it was asked for; and no further than the start of a segment after
  // it from when that was first asked for.
  struct Anker {
    std::int64_t nummer = 0;
    std::uint64_t zeit = 0;  // ns of the film
    std::chrono::steady_clock::time_point seit;
    bool gemacht = false;  // from its runs, not yet from when it was asked for
  };
  std::optional<Anker> anker_;
  std::optional<std::int64_t> zuletztGefragt_;
  // Wakes waits for the player: counted on by a jump and by the last requester of a fragment leaving.
  std::uint64_t stand_ = 0;
  std::condition_variable_any ankerNeu_;
  std::deque<Gehalten> gehalten_;  // newest first
  Zaehler zaehler_;
};

}  // namespace mavo::remux
