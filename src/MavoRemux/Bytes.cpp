// The store of read buffers that Bytes::ausVorrat hands out and takes back.
#include "MavoRemux/Bytes.hpp"

#include <map>
#include <mutex>

namespace mavo::remux {

namespace {

struct Vorrat {
  std::mutex mutex;
  std::multimap<std::size_t, std::uint8_t*> frei;  // by size
  std::size_t bytes = 0;

  std::uint8_t* nimm(std::size_t n) {
    std::uint8_t* alt = nullptr;
    {
      std::lock_guard s(mutex);
      if (auto it = frei.find(n); it != frei.end()) {
        auto* p = it->second;
        frei.erase(it);
        bytes -= n;
        return p;
      }
      // A size asked for now replaces one kept: buffers of a size nobody asks for again are not held.
      if (!frei.empty()) {
        alt = frei.begin()->second;
        bytes -= frei.begin()->first;
        frei.erase(frei.begin());
      }
    }
    delete[] alt;
    return new std::uint8_t[n];  // not zero-filled: the caller overwrites it at once
  }
  void gib(std::uint8_t* p, std::size_t n) {
    {
      std::lock_guard s(mutex);
      if (bytes + n <= Bytes::vorratHoechstens) {
        frei.emplace(n, p);
        bytes += n;
        return;
      }
    }
    delete[] p;
  }
};

// Never destroyed: buffers may still be let go while the program ends.
Vorrat& vorrat() {
  static auto* v = new Vorrat;
  return *v;
}

}  // namespace

Bytes Bytes::ausVorrat(std::size_t n, std::uint8_t*& ziel) {
  if (n < vorratAb) return neu(n, ziel);
  auto* p = vorrat().nimm(n);
  Bytes b;
  ziel = p;
  b.daten_ = p;
  b.laenge_ = b.groesse_ = n;
  b.speicher_ = std::shared_ptr<const void>(
      p, [n](const void* q) { vorrat().gib(static_cast<std::uint8_t*>(const_cast<void*>(q)), n); });
  return b;
}

}  // namespace mavo::remux
