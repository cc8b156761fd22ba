// The bounded stream of discovered services.
#include "MavoDiscovery/DienstStrom.hpp"

#include <algorithm>

namespace mavo::discovery {

namespace {

// Addresses a request could go to, without repeats, at most as many as a known library keeps.
void fuegeAdressenHinzu(std::vector<model::ServerAddress>& ziel,
                        const std::vector<model::ServerAddress>& neu) {
  for (const auto& a : neu) {
    if (ziel.size() >= model::KnownLibrary::hoechstensAdressen) return;
    if (!a.baseURL()) continue;
    if (std::none_of(ziel.begin(), ziel.end(), [&](const auto& b) { return b.id() == a.id(); }))
      ziel.push_back(a);
  }
}

}  // namespace

void DienstKanal::liefere(DiscoveredService dienst) {
  {
    std::lock_guard lock(sperre_);
    if (beendet_) return;
    const auto& id = dienst.announcement.libraryID;
    auto it = std::find_if(wartend_.begin(), wartend_.end(),
                           [&](const Wartend& w) { return w.dienst.announcement.libraryID == id; });
    if (it != wartend_.end()) {
      auto& da = it->dienst;
      da.announcement = std::move(dienst.announcement);
      da.endpoint = std::move(dienst.endpoint);
      fuegeAdressenHinzu(da.addresses, dienst.addresses);
    } else {
      Wartend w;
      w.wiederholung = std::find(geliefert_.begin(), geliefert_.end(), id) != geliefert_.end();
      w.dienst.announcement = std::move(dienst.announcement);
      w.dienst.endpoint = std::move(dienst.endpoint);
      fuegeAdressenHinzu(w.dienst.addresses, dienst.addresses);
      if (wartend_.size() >= hoechstens_) {
        if (w.wiederholung) return;
        // A library not seen before takes the place of the last repeat.
        auto platz =
            std::find_if(wartend_.rbegin(), wartend_.rend(), [](const Wartend& x) { return x.wiederholung; });
        if (platz == wartend_.rend()) return;
        wartend_.erase(std::next(platz).base());
      }
      wartend_.push_back(std::move(w));
    }
  }
  signal_.notify_all();
}

void DienstKanal::endeVonQuelle() {
  {
    std::lock_guard lock(sperre_);
    beendet_ = true;
  }
  signal_.notify_all();
}

void DienstKanal::fuehreEndeAus(std::unique_lock<std::mutex>& lock) {
  auto aktion = std::move(beiEnde_);
  beiEnde_ = nullptr;
  lock.unlock();
  signal_.notify_all();
  // The action and whatever it holds go out of scope here, on this thread.
  if (aktion) aktion();
}

void DienstKanal::beende(bool restLiefern) {
  std::unique_lock lock(sperre_);
  beendet_ = true;
  vomVerbraucherBeendet_ = true;
  if (!restLiefern) wartend_.clear();
  fuehreEndeAus(lock);
}

void DienstKanal::setzeBeiEnde(std::function<void()> aktion) {
  std::unique_lock lock(sperre_);
  beiEnde_ = std::move(aktion);
  if (vomVerbraucherBeendet_) fuehreEndeAus(lock);
}

std::optional<DiscoveredService> DienstKanal::naechster(std::stop_token halt) {
  std::unique_lock lock(sperre_);
  bool bereit = signal_.wait(lock, halt, [&] { return !wartend_.empty() || beendet_; });
  if (!bereit) {
    lock.unlock();
    beende(false);
    return std::nullopt;
  }
  if (!wartend_.empty()) {
    auto it =
        std::find_if(wartend_.begin(), wartend_.end(), [](const Wartend& w) { return !w.wiederholung; });
    if (it == wartend_.end()) it = wartend_.begin();
    auto dienst = std::move(it->dienst);
    wartend_.erase(it);
    const auto& id = dienst.announcement.libraryID;
    if (std::find(geliefert_.begin(), geliefert_.end(), id) == geliefert_.end()) {
      geliefert_.push_back(id);
      if (geliefert_.size() > hoechstensGemerkt) geliefert_.pop_front();
    }
    return dienst;
  }
  vomVerbraucherBeendet_ = true;
  fuehreEndeAus(lock);
  return std::nullopt;
}

std::size_t DienstKanal::ausstehend() const {
  std::lock_guard lock(sperre_);
  return wartend_.size();
}

DienstStrom::~DienstStrom() {
  if (kanal_) kanal_->beende(false);
}

DienstStrom& DienstStrom::operator=(DienstStrom&& anderer) noexcept {
  if (this != &anderer) {
    if (kanal_) kanal_->beende(false);
    kanal_ = std::move(anderer.kanal_);
  }
  return *this;
}

std::optional<DiscoveredService> DienstStrom::naechster(std::stop_token halt) {
  if (!kanal_) return std::nullopt;
  return kanal_->naechster(std::move(halt));
}

}  // namespace mavo::discovery
