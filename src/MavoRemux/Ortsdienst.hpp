// The loopback HTTP server that hands the player what the program produces or passes through: offers under
// keys.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "MavoRemux/Bytes.hpp"

namespace mavo::remux {

class Ortsdienst {
 public:
  // Half-open byte range [von, bis).
  struct Bereich {
    std::uint64_t von = 0;
    std::uint64_t bis = 0;
    bool leer() const { return bis <= von; }
    std::uint64_t laenge() const { return leer() ? 0 : bis - von; }
    bool operator==(const Bereich&) const = default;
  };

  struct Antwort {
    // A body of known length read piece by piece as it is sent instead of held whole: `laenge` bytes,
    // `lies(von, bis)` relative to its start. A piece may come back shorter than asked (the rest is asked for
    // again), never empty.
    struct Bemessen {
      std::uint64_t laenge = 0;
      std::function<Bytes(std::uint64_t von, std::uint64_t bis)> lies;
      // `lies` only hands out bytes held in memory and never blocks: the server reads on its network thread
      // instead of queueing the reads behind the offer's other work.
      bool imSpeicher = false;
      // The body is also these bytes of an open file: the server has the kernel send them (sendfile)
      // instead of reading them through `lies`. `halter` keeps the file open meanwhile.
      struct Datei {
        int fd = -1;
        std::uint64_t ab = 0;
        std::shared_ptr<const void> halter;
      };
      std::optional<Datei> datei = std::nullopt;

      // The piece from `von` as the server sends it: at most `stueckgroesse` bytes and never past the
      // length; empty when the read gives nothing.
      Bytes stueckAb(std::uint64_t von) const;
    };
    // A body made while it is sent, its length unknown until its end. `lies(von, bis)` hands out only what
    // is there without waiting: nothing while no more is made yet and nothing past the end; asked from where
    // nothing is, it throws the making's failure once the making has failed. `sobald(von, weiter)` calls
    // `weiter` once, on any thread, when there is more from `von` on, or the body is complete or has failed;
    // `gesamt()` is its length once it is complete. Sent in chunks as it comes, from when it has begun (a
    // making that fails before its first byte is a 500 with its text); to a peer that cannot take chunks,
    // and to a HEAD, once it is complete, with its length. The server waits for either on no thread.
    struct Wachsend {
      std::function<Bytes(std::uint64_t von, std::uint64_t bis)> lies;
      std::function<void(std::uint64_t von, std::function<void()> weiter)> sobald;
      std::function<std::optional<std::uint64_t>()> gesamt;
    };
    // The body: bytes held whole, a body of known length read as it is sent, or one made while it is sent.
    // Whoever reads a body meets each kind by name (std::visit), so none can be left out unnoticed.
    using Koerper = std::variant<Bytes, Bemessen, Wachsend>;

    int status = 200;
    std::string inhaltstyp;
    Koerper daten;
    std::optional<std::uint64_t> gesamt;
    std::optional<Bereich> bereich;
    // Whether the answer says that ranges of it may be asked for (Accept-Ranges). An MP4 reader that may
    // seek reads every fragment header of a segment at once, a connection for each; told it may not, it
    // reads front to back.
    bool bereichsfaehig = true;

    // The body's length before it is sent; none for a body made while it is sent.
    std::optional<std::uint64_t> koerperlaenge() const;
  };

  // What the server serves under a key. Called from several connections at once; may block and throw.
  class Angebot {
   public:
    virtual ~Angebot() = default;
    virtual Antwort antwort(const std::string& pfad, std::optional<Bereich> bereich) = 0;
    // The same for a peer that may leave while it waits: `verlassen` is triggered once the peer has closed
    // its connection, and work made for it alone may stop then (what is thrown after that reaches nobody).
    // The server's workers ask this one.
    virtual Antwort antwortSolange(const std::string& pfad, std::optional<Bereich> bereich,
                                   std::stop_token verlassen) {
      (void)verlassen;
      return antwort(pfad, bereich);
    }
    // The same answer when it can be given without waiting (bytes in memory or in the page cache), so that
    // the network thread gives it itself; nothing sends the request to a worker and `antwort`. Must not
    // block.
    virtual std::optional<Antwort> sofort(const std::string& pfad, std::optional<Bereich> bereich) {
      (void)pfad;
      (void)bereich;
      return std::nullopt;
    }
    // Whether "bytes=von-" is answered with the whole content, as without a range (200, no Content-Range),
    // rather than by a one-byte probe for the total and then the range: for content whose length is not
    // known before it is made, or whose readers should not take it for one they may seek in.
    virtual bool ganzStattAb(const std::string& pfad, std::uint64_t von) const {
      (void)pfad;
      (void)von;
      return false;
    }
  };

  struct Anfragekopf {
    std::string methode = "GET";
    std::string pfad = "/";
    std::string version;                         // "HTTP/1.1"; empty when the request line names none
    std::optional<Bereich> bereich;              // "bytes=a-b"
    std::optional<std::uint64_t> bereichOffen;   // "bytes=a-"
    std::optional<std::uint64_t> bereichLetzte;  // "bytes=-n": the last n bytes
  };

  class Fehler : public std::runtime_error {
   public:
    enum class Fall { keinPort, nichtGestartet };
    explicit Fehler(Fall fall);
    Fall fall() const { return fall_; }

   private:
    Fall fall_;
  };

  // How long a peer may take to send its request head, and to close after the response.
  struct Fristen {
    std::chrono::milliseconds kopf{15000};
    std::chrono::milliseconds ende{10000};
  };

  Ortsdienst();
  explicit Ortsdienst(Fristen fristen);
  ~Ortsdienst();
  Ortsdienst(const Ortsdienst&) = delete;
  Ortsdienst& operator=(const Ortsdienst&) = delete;

  // Opens the listener on 127.0.0.1 with a port the system chooses and returns once the port is known.
  // Returns at once when a listener exists already.
  void starte();
  // Stops listening and forgets all offers; connections already accepted go on.
  void stoppe();
  // Files the offer under the key (replacing one there) and returns "http://127.0.0.1:PORT/KEY/".
  std::string biete(std::shared_ptr<Angebot> angebot, const std::string& schluessel);
  void ziehe(const std::string& schluessel);
  std::uint16_t port() const;

  // A fresh offer key: a random version-4 UUID. The key is all that keeps an offer from other local users.
  static std::string neuerSchluessel();

  // Connections accepted since the start, and those whose request named a path ending in `endung`, one of
  // `gezaehlteEndungen` (0 for any other): what a player's reading costs in connections. Only these are
  // counted, so no request can add to what the server keeps.
  std::uint64_t verbindungen() const;
  std::uint64_t verbindungen(std::string_view endung) const;
  static constexpr std::array<std::string_view, 4> gezaehlteEndungen{".m3u8", ".m4s", ".mp4", ".vtt"};

  static Anfragekopf parse(std::string_view kopf);

  // Most connections served at once, counted from acceptance until the answer is out; further ones wait in
  // the listen queue, or take the place of the peer that has waited longest (over a second) for its head.
  static constexpr std::size_t hoechstensVerbindungen = 128;
  // Size of the pieces in which streamed bodies are read and sent.
  static constexpr std::uint64_t stueckgroesse = 1 << 20;

  struct Kern;

 private:
  std::shared_ptr<Kern> kern_;
};

// Cuts a requested range out of bytes held in memory: without a range all bytes (200, no total); with one the
// bytes of the range clamped to the data, with the total and the clamped range.
Ortsdienst::Antwort ausschnitt(Bytes daten, std::optional<Ortsdienst::Bereich> bereich,
                               std::string inhaltstyp);

// Reads content on demand: `lies(von, bis)` returns the bytes of absolute positions, possibly fewer at the
// end.
using Leser = std::function<Bytes(std::uint64_t von, std::uint64_t bis)>;

// Fills the answer's body with the content bytes of `bereich` and returns the range it holds: up to
// `Ortsdienst::stueckgroesse` bytes are read at once (a short read shortens the range), larger bodies are
// streamed.
Ortsdienst::Bereich fuelleKoerper(Ortsdienst::Antwort& antwort, const Leser& lies,
                                  Ortsdienst::Bereich bereich);

// `ausschnitt` for content of `groesse` bytes read on demand, so that large files are never held whole.
Ortsdienst::Antwort ausschnitt(std::uint64_t groesse, const Leser& lies,
                               std::optional<Ortsdienst::Bereich> bereich, std::string inhaltstyp);

// Reads an answer's body front to back in the pieces the server sends, as a peer receives it: bytes held
// whole at once, a body of known length piece by piece, one made while it is sent as it grows, waiting for
// more. `naechstes()` gives the next piece, and an empty one at the end. It throws when a body of known
// length ends short, with the failure of a making that failed, and once `halt` is triggered while it waits.
// The answer must outlive the reader.
class Koerperleser {
 public:
  explicit Koerperleser(const Ortsdienst::Antwort& antwort, std::stop_token halt = {});
  Bytes naechstes();
  std::uint64_t gelesen() const { return gelesen_; }

 private:
  Bytes wachsendesStueck(const Ortsdienst::Antwort::Wachsend& w);

  const Ortsdienst::Antwort& antwort_;
  std::stop_token halt_;
  std::uint64_t gelesen_ = 0;
  bool fertig_ = false;
};

// The whole body of an answer, read so.
Bytes ganzerKoerper(const Ortsdienst::Antwort& antwort, std::stop_token halt = {});

}  // namespace mavo::remux
