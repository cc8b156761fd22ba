// The bounded stream of discovered services.
#include "MavoDiscovery/DienstStrom.hpp"

#include <algorithm>

namespace mavo::discovery {

namespace {

bool gleicherSchluessel(const DiscoveredService& a, const DiscoveredService& b) {
  return a.announcement.libraryID == b.announcement.libraryID && a.endpoint == b.endpoint;
}

}  // namespace

void DienstKanal::liefere(DiscoveredService dienst) {
  {
    std::lock_guard lock(sperre_);
    if (beendet_) return;
    auto it = std::find_if(wartend_.begin(), wartend_.end(),
                           [&](const DiscoveredService& d) { return gleicherSchluessel(d, dienst); });
    if (it != wartend_.end()) {
      *it = std::move(dienst);
    } else if (wartend_.size() < hoechstens_) {
      wartend_.push_back(std::move(dienst));
    } else {
      return;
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
    auto dienst = std::move(wartend_.front());
    wartend_.pop_front();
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
