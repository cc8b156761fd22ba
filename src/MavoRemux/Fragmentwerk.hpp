// The fragments of one HLS offer, made on demand for the requests that wait for them: a fragment in the
// making is shared, the newest request goes first, work that every requester has left is dropped or stopped,
// and the few fragments made last are kept for requests that come again.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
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

  // Kept: the fragments made last, at most `anzahl` (none with 0: for a caller that asks for each once) and,
  // beyond the newest, at most `bytes` of the storage they hold on to.
  struct Grenzen {
    std::size_t anzahl;
    std::uint64_t bytes;
  };
  static constexpr Grenzen standardGrenzen{4, 48ull << 20};

  // With a conversion thread (`Wandelfaeden::prozess()`), fragments are made there, one at a time, the newest
  // request first; without one, on the thread of the request that asks first. Made with make_shared: the
  // conversion thread's turns hold it weakly.
  Fragmentwerk(std::shared_ptr<HLSUmpacker> umpacker, std::optional<std::size_t> wandelfaden,
               Grenzen grenzen = standardGrenzen);
  Fragmentwerk(const Fragmentwerk&) = delete;
  Fragmentwerk& operator=(const Fragmentwerk&) = delete;

  // Fragment n: one kept, the one in the making, or made now. Throws the maker's failure, or
  // wandlung::Abgebrochen once `verlassen` is triggered before the fragment is there (the request has gone).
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
  };
  Zaehler zaehler() const;

 private:
  struct Auftrag {
    std::int64_t nummer = 0;
    std::uint64_t folge = 0;  // of its newest request: the highest is made first
    std::size_t wartende = 0;
    bool laeuft = false;
    bool entschieden = false;
    std::stop_source halt;
    Fragment fragment;
    std::exception_ptr fehler;
  };

  // On the conversion thread: the newest waiting fragment.
  void arbeite();
  void mache(const std::shared_ptr<Auftrag>& a, std::stop_token halt);
  // Under the lock: the last requester of `a` has gone.
  void gibAuf(const std::shared_ptr<Auftrag>& a);
  struct Gehalten {
    std::int64_t nummer = 0;
    Fragment fragment;
    std::uint64_t bytes = 0;  // of the storage it holds on to
  };
  // Under the lock; returns what no longer fits, to be let go after it.
  std::vector<Gehalten> behalte(std::int64_t n, Fragment f);
  static std::uint64_t gehalteneBytes(const Bytefolge& f);

  const std::shared_ptr<HLSUmpacker> umpacker_;
  const std::optional<std::size_t> wandelfaden_;
  const Grenzen grenzen_;
  mutable std::mutex mutex_;
  std::condition_variable_any entschieden_;
  std::map<std::int64_t, std::shared_ptr<Auftrag>> inArbeit_;  // waiting or being made
  std::vector<std::shared_ptr<Auftrag>> wartend_;              // not yet started
  std::uint64_t folge_ = 0;
  std::deque<Gehalten> gehalten_;  // newest first
  Zaehler zaehler_;
};

}  // namespace mavo::remux
