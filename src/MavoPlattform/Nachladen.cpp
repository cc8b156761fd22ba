#include "MavoPlattform/Nachladen.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace mavo::plattform {

Nachladen::Nachladen(std::initializer_list<const char*> bibliotheken, std::initializer_list<const char*> namen)
    : bibliotheken_(bibliotheken), namen_(namen), adressen_(namen.size(), nullptr) {}

void Nachladen::lade() {
  std::call_once(einmal_, [this] {
    // A missing library or function is what the dynamic linker would have refused at the start: the
    // packages are the program's dependencies, so there is no way on without them.
    auto scheitere = [](const char* was, const char* fehler) {
      std::fprintf(stderr, "Mavo Pro: %s lässt sich nicht laden: %s\n", was, fehler ? fehler : "");
      std::abort();
    };
    std::vector<void*> griffe;
    for (const char* name : bibliotheken_) {
      // Never closed: the functions stay in use until the program ends.
      void* griff = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (!griff) scheitere(name, ::dlerror());
      griffe.push_back(griff);
    }
    for (std::size_t i = 0; i < namen_.size(); ++i) {
      for (void* griff : griffe)
        if ((adressen_[i] = ::dlsym(griff, namen_[i]))) break;
      if (!adressen_[i]) scheitere(namen_[i], ::dlerror());
    }
    geladen_.store(true, std::memory_order_release);
  });
}

}  // namespace mavo::plattform
