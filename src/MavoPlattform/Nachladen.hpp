// Shared libraries that the first window does not need (the player, FFmpeg, the keychain, libcurl with its TLS
// and directory libraries), opened on their first call instead of at the program's start: the dynamic
// linker's work at start grows with every library it loads. The program calls their functions as usual; a
// file of trampolines (MpvNachgeladen.cpp, SecretNachgeladen.cpp, CurlNachgeladen.cpp,
// MavoRemux/FFmpegNachgeladen.cpp) defines each function it uses with the header's own signature and forwards
// the call to the library's function, so nothing links the library itself.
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
// `index` of `lader`.
#define MAVO_NACHGELADEN(lader, index, ruecktyp, name, parameter, argumente) \
  extern "C" ruecktyp name parameter {                                         \
    return reinterpret_cast<decltype(&name)>((lader).funktion(index)) argumente; \
  }

// In a file of trampolines, at global scope: `nachladen()`, the loader of the functions of LISTE and ADRESSEN
// from the libraries named after them (sonames), and a trampoline for each function of LISTE. LISTE(F) names
// each function as F(return type, name, (parameters), (arguments)); ADRESSEN(G) names functions only looked
// up, as G(name) (`nachladen().funktion(i_name)` gives their address), and may be MAVO_KEINE.
#define MAVO_NACHLADEN(LISTE, ADRESSEN, ...)                                                             \
  namespace {                                                                                            \
  enum Index { LISTE(MAVO_NACHLADEN_INDEX) ADRESSEN(MAVO_NACHLADEN_INDEX_A) };                           \
  ::mavo::plattform::Nachladen& nachladen() {                                                            \
    static ::mavo::plattform::Nachladen lader({__VA_ARGS__},                                             \
                                              {LISTE(MAVO_NACHLADEN_NAME) ADRESSEN(MAVO_NACHLADEN_NAME_A)}); \
    return lader;                                                                                        \
  }                                                                                                      \
  }                                                                                                      \
  LISTE(MAVO_NACHLADEN_FUNKTION)
#define MAVO_KEINE(G)
#define MAVO_NACHLADEN_INDEX(r, name, p, a) i_##name,
#define MAVO_NACHLADEN_INDEX_A(name) i_##name,
#define MAVO_NACHLADEN_NAME(r, name, p, a) #name,
#define MAVO_NACHLADEN_NAME_A(name) #name,
#define MAVO_NACHLADEN_FUNKTION(r, name, p, a) MAVO_NACHGELADEN(nachladen(), i_##name, r, name, p, a)
