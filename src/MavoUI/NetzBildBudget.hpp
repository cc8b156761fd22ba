// `NetzBildBudget`: the bytes network pictures may hold at once, bounded together over every load and every
// thread. One bound in two shares: the bodies in flight, and the pictures being decoded or decoded and not
// yet shown. A load waits for its body's share holding nothing, and then, still holding it, for its
// picture's; nothing that holds a picture's share waits for anything but the window thread showing it, and
// the window thread waits for no load, so every wait ends.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>

namespace mavo::ui {

class NetzBildBudget {
 public:
  enum class Teil { koerper, bild };

  NetzBildBudget(std::size_t fuerKoerper, std::size_t fuerBilder);
  NetzBildBudget(const NetzBildBudget&) = delete;
  NetzBildBudget& operator=(const NetzBildBudget&) = delete;

  // The process's: 32 MiB for bodies and 32 MiB for pictures, 64 MiB in all.
  static NetzBildBudget& prozess();

  // Bytes taken from one share; given back when it ends.
  class Anteil {
   public:
    Anteil() = default;
    Anteil(Anteil&& anderer) noexcept;
    Anteil& operator=(Anteil&& anderer) noexcept;
    ~Anteil();

    std::size_t groesse() const { return groesse_; }
    // Gives back what is held beyond `n` bytes.
    void behalte(std::size_t n);

   private:
    friend class NetzBildBudget;
    Anteil(NetzBildBudget* budget, Teil teil, std::size_t groesse)
        : budget_(budget), teil_(teil), groesse_(groesse) {}
    NetzBildBudget* budget_ = nullptr;
    Teil teil_ = Teil::koerper;
    std::size_t groesse_ = 0;
  };

  // Waits, in the order asked, until `n` more bytes fit into the share. A picture larger than the whole
  // share waits until the share is empty and then goes alone. Nothing when `halt` ends the wait.
  std::optional<Anteil> nimm(Teil teil, std::size_t n, std::stop_token halt);
  // Without waiting: `n` bytes, or a held share raised to `n` bytes, only when they fit now and no one
  // waits for the share.
  std::optional<Anteil> nimmSofort(Teil teil, std::size_t n);
  bool erweitere(Anteil& anteil, std::size_t n);

  std::size_t grenze(Teil teil) const;
  std::size_t belegt(Teil teil) const;
  // The most the share has held at once.
  std::size_t spitze(Teil teil) const;
  // How many wait for the share now.
  std::size_t wartend(Teil teil) const;

 private:
  struct Topf {
    std::size_t grenze = 0;
    std::size_t belegt = 0;
    std::size_t spitze = 0;
    std::list<std::uint64_t> wartende;  // by the order they asked in
  };
  Topf& topf(Teil teil) { return toepfe_[teil == Teil::koerper ? 0 : 1]; }
  const Topf& topf(Teil teil) const { return toepfe_[teil == Teil::koerper ? 0 : 1]; }
  void gibZurueck(Teil teil, std::size_t n);
  static bool passtSofort(Topf& t, std::size_t gehalten, std::size_t n);

  mutable std::mutex sperre_;
  std::condition_variable_any frei_;
  Topf toepfe_[2];
  std::uint64_t naechste_ = 0;
};

}  // namespace mavo::ui
