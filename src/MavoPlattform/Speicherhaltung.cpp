// Large blocks from the heap, and freed memory kept up to a bound, with the C library's own settings.
#include "MavoPlattform/Speicherhaltung.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mavo::plattform {

void behalteGrosseBloecke() {
#if defined(__GLIBC__)
  // Blocks up to 64 MB come from the heap, and up to 128 MB freed at its top stay there.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

}  // namespace mavo::plattform
