// One lock and one condition for both shares; every change wakes every waiter, and each checks whether it
// is the first of its share and fits.
#include "MavoUI/NetzBildBudget.hpp"

#include <algorithm>
#include <utility>

namespace mavo::ui {

NetzBildBudget::NetzBildBudget(std::size_t fuerKoerper, std::size_t fuerBilder) {
  topf(Teil::koerper).grenze = fuerKoerper;
  topf(Teil::bild).grenze = fuerBilder;
}

NetzBildBudget& NetzBildBudget::prozess() {
  // Never destroyed: the worker pool, itself a static, may still finish a load while the process ends.
  static auto* budget = new NetzBildBudget(std::size_t{32} << 20, std::size_t{32} << 20);
  return *budget;
}

std::optional<NetzBildBudget::Anteil> NetzBildBudget::nimm(Teil teil, std::size_t n, std::stop_token halt) {
  std::unique_lock sperre(sperre_);
  auto& t = topf(teil);
  const auto nummer = naechste_++;
  const auto platz = t.wartende.insert(t.wartende.end(), nummer);
  const bool dran = frei_.wait(sperre, halt, [&] {
    return t.wartende.front() == nummer && (t.belegt == 0 || n <= t.grenze - std::min(t.belegt, t.grenze));
  });
  t.wartende.erase(platz);
  // Either way the next in line may go now.
  frei_.notify_all();
  if (!dran) return std::nullopt;
  t.belegt += n;
  t.spitze = std::max(t.spitze, t.belegt);
  return Anteil(this, teil, n);
}

std::optional<NetzBildBudget::Anteil> NetzBildBudget::nimmSofort(Teil teil, std::size_t n) {
  std::lock_guard sperre(sperre_);
  if (!passtSofort(topf(teil), 0, n)) return std::nullopt;
  return Anteil(this, teil, n);
}

bool NetzBildBudget::erweitere(Anteil& anteil, std::size_t n) {
  if (anteil.budget_ != this) return false;
  if (n <= anteil.groesse_) return true;
  std::lock_guard sperre(sperre_);
  if (!passtSofort(topf(anteil.teil_), anteil.groesse_, n)) return false;
  anteil.groesse_ = n;
  return true;
}

// Takes `n - gehalten` more bytes when they fit beside what others hold and no one waits before.
bool NetzBildBudget::passtSofort(Topf& t, std::size_t gehalten, std::size_t n) {
  const std::size_t mehr = n - gehalten;
  const bool allein = t.belegt == gehalten;
  if (!t.wartende.empty() || (!allein && mehr > t.grenze - std::min(t.belegt, t.grenze))) return false;
  t.belegt += mehr;
  t.spitze = std::max(t.spitze, t.belegt);
  return true;
}

void NetzBildBudget::gibZurueck(Teil teil, std::size_t n) {
  if (n == 0) return;
  {
    std::lock_guard sperre(sperre_);
    topf(teil).belegt -= n;
  }
  frei_.notify_all();
}

std::size_t NetzBildBudget::grenze(Teil teil) const {
  std::lock_guard sperre(sperre_);
  return topf(teil).grenze;
}

std::size_t NetzBildBudget::belegt(Teil teil) const {
  std::lock_guard sperre(sperre_);
  return topf(teil).belegt;
}

std::size_t NetzBildBudget::spitze(Teil teil) const {
  std::lock_guard sperre(sperre_);
  return topf(teil).spitze;
}

std::size_t NetzBildBudget::wartend(Teil teil) const {
  std::lock_guard sperre(sperre_);
  return topf(teil).wartende.size();
}

NetzBildBudget::Anteil::Anteil(Anteil&& anderer) noexcept
    : budget_(std::exchange(anderer.budget_, nullptr)),
      teil_(anderer.teil_),
      groesse_(std::exchange(anderer.groesse_, 0)) {}

NetzBildBudget::Anteil& NetzBildBudget::Anteil::operator=(Anteil&& anderer) noexcept {
  if (this != &anderer) {
    if (budget_) budget_->gibZurueck(teil_, groesse_);
    budget_ = std::exchange(anderer.budget_, nullptr);
    teil_ = anderer.teil_;
    groesse_ = std::exchange(anderer.groesse_, 0);
  }
  return *this;
}

NetzBildBudget::Anteil::~Anteil() {
  if (budget_) budget_->gibZurueck(teil_, groesse_);
}

void NetzBildBudget::Anteil::behalte(std::size_t n) {
  if (!budget_ || n >= groesse_) return;
  budget_->gibZurueck(teil_, groesse_ - n);
  groesse_ = n;
}

}  // namespace mavo::ui
