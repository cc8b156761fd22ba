// Shared libraries that the first window does not need (the player, FFmpeg, the keychain), opened on their
// first call instead of at the program's start: the dynamic linker's work at start grows with every library
// it loads. The program calls their functions as usual; a file of trampolines (MpvNachgeladen.cpp,
// SecretNachgeladen.cpp, MavoRemux/FFmpegNachgeladen.cpp) defines each function it uses with the header's own
// signature and forwards the call to the library's function, so nothing links the library itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace mavo::plattform {

class Nachladen {
 public:
  // `bibliotheken`: the sonames, searched in this order for each name; `namen`: the functions. Both must
  // outlive the object (string literals).
  Nachladen(std::initializer_list<const char*> bibliotheken, std::initializer_list<const char*> namen);
  Nachladen(const Nachladen&) = delete;
  Nachladen& operator=(const Nachladen&) = delete;

  // The address of the function named at `index`. The first call opens the libraries and looks up every
  // name; when one of them is missing the program ends with a message, as it would have at its start.
  void* funktion(std::size_t index) {
    if (!geladen_.load(std::memory_order_acquire)) lade();
    return adressen_[index];
  }

  // Whether the libraries were opened (for tests and benchmarks that check what the start loads).
  bool geladen() const { return geladen_.load(std::memory_order_acquire); }

 private:
  void lade();

  std::vector<const char*> bibliotheken_;
  std::vector<const char*> namen_;
  std::vector<void*> adressen_;
  std::once_flag einmal_;
  std::atomic<bool> geladen_{false};
};

}  // namespace mavo::plattform

// Defines the function `name` with its header's signature, forwarding to the library's function number
// `index` of `lader`. Used in the trampoline files only, at global scope.
#define MAVO_NACHGELADEN(lader, index, ruecktyp, name, parameter, argumente) \
  extern "C" ruecktyp name parameter {                                         \
    return reinterpret_cast<decltype(&name)>((lader).funktion(index)) argumente; \
  }
