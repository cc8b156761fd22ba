// Large blocks from the heap, and freed memory kept up to a bound, with the C library's own settings.
#include "MavoPlattform/Speicherhaltung.hpp"

#include <atomic>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mavo::plattform {

namespace {

constexpr int grosseBloeckeSchwelle = 128 << 20;
std::atomic<bool> grosseBloecke{false};

}  // namespace

void behalteGrosseBloecke() {
#if defined(__GLIBC__)
  // Blocks up to 64 MB come from the heap, and up to 128 MB freed at its top stay there.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, grosseBloeckeSchwelle);
  grosseBloecke = true;
#endif
}

void gibFreienSpeicherZurueck() {
#if defined(__GLIBC__)
  // malloc_trim gives back free pages inside every arena but the top of a thread's own arena only when a
  // block is freed there while that top is over the trim threshold, which glibc itself raises to 64 MB, the
  // most a thread's heap holds: so it never is. For one free the threshold is 0. A block of 96 KiB comes from
  // the arena, not from mmap, and is large enough for its free to trim.
  mallopt(M_TRIM_THRESHOLD, 0);
  void* block = std::malloc(96 << 10);
  std::free(block);
  // Where nothing fixed it, the value glibc settles on once large blocks have come and gone.
  mallopt(M_TRIM_THRESHOLD, grosseBloecke ? grosseBloeckeSchwelle : 64 << 20);
  ::malloc_trim(0);
#endif
}

}  // namespace mavo::plattform
