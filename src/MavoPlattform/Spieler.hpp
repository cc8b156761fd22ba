// The media player as the playback coordinator sees it: load an address at a start time, play, pause, read
// time, duration, state and subtitle tracks, pick a subtitle, and hear when the current load is ready,
// failed, stalls or reached its end, or when a subtitle picked could not be read. Used on its owner thread
// only; events arrive there too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MavoPlattform/Beobachtbar.hpp"

namespace mavo::plattform {

class Spieler {
 public:
  // Why a load failed: a German sentence for the user, the area the code belongs to (empty without a code),
  // and the player's code.
  struct Fehler {
    std::string text;
    std::string bereich;
    std::int64_t code = 0;
    bool operator==(const Fehler&) const = default;
  };

  // The state of the current load.
  struct Status {
    enum class Art { keins, unbekannt, bereit, fehlgeschlagen };
    Art art = Art::keins;
    std::optional<Fehler> fehler;  // only with fehlgeschlagen, and not always then
    bool operator==(const Status&) const = default;
  };

  // Whether time moves: paused by request, waiting (with the player's own name for why), or playing.
  struct Gang {
    enum class Art { pausiert, wartet, spielt };
    Art art = Art::pausiert;
    std::optional<std::string> grund;  // only with wartet; the names below, or another of the player's own
    bool operator==(const Gang&) const = default;
  };
  // Why a player waits: its buffer ran dry, or it is on its way to a position.
  static constexpr std::string_view wartetAufDaten = "paused-for-cache";
  static constexpr std::string_view suchtDieStelle = "seeking";

  // One subtitle the current load offers.
  struct Untertitelspur {
    std::optional<std::string> name;
    std::optional<std::string> sprache;
    bool operator==(const Untertitelspur&) const = default;
  };

  enum class Ereignis {
    bereit,           // the current load can play
    fehlgeschlagen,   // the current load failed or its stream ended early
    stockt,           // playback ran out of data and waits for more
    zuEnde,           // the current load played to its end
    untertitelFehlt,  // the subtitle picked could not be read (untertitelFehler says why); the load plays on
  };

  Spieler() = default;
  Spieler(const Spieler&) = delete;
  Spieler& operator=(const Spieler&) = delete;
  virtual ~Spieler() = default;

  // Replaces whatever is loaded with the address, to start at `start` seconds (0 or less: the beginning).
  virtual void lade(const std::string& url, double start) = 0;
  virtual void spiele() = 0;
  virtual void pausiere() = 0;

  // Position and length of the current load in seconds, when the player knows them.
  virtual std::optional<double> zeit() const = 0;
  virtual std::optional<double> dauer() const = 0;
  virtual Gang gang() const = 0;
  virtual Status status() const = 0;

  // The subtitles of the current load once it is ready, in the player's order; empty when it has none or
  // they could not be listed.
  virtual std::vector<Untertitelspur> untertitelSpuren() const = 0;
  // Shows the subtitle at that index of untertitelSpuren(), or none.
  virtual void waehleUntertitel(std::optional<std::size_t> index) = 0;

  // Events of the current load, delivered on the owner thread, never from inside a call into the player.
  Beobachtung beobachte(Ereignis ereignis, std::function<void()> rueckruf) {
    return liste(ereignis).beobachte(std::move(rueckruf));
  }
  // What the last `untertitelFehlt` said, in a German sentence: which subtitle could not be read, and why.
  const std::optional<std::string>& untertitelFehler() const { return untertitelFehler_; }

 protected:
  void melde(Ereignis ereignis) const { liste(ereignis).melde(); }
  void meldeUntertitelFehler(std::string satz) {
    untertitelFehler_ = std::move(satz);
    melde(Ereignis::untertitelFehlt);
  }

 private:
  Meldeliste& liste(Ereignis e) { return listen_[static_cast<std::size_t>(e)]; }
  const Meldeliste& liste(Ereignis e) const { return listen_[static_cast<std::size_t>(e)]; }

  Meldeliste listen_[5];
  std::optional<std::string> untertitelFehler_;
};

}  // namespace mavo::plattform
