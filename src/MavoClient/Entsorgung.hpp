// Large values nobody holds any more, freed on a thread of their own: freeing a library's items takes longer
// than comparing them, and whoever lets go of them should not wait for it.
#pragma once

#include <memory>

namespace mavo::client {

// Drops `wert` on the disposal thread, which the process starts at first use and, when it ends, waits for
// until everything handed over is freed; after that, values are freed here.
void entsorge(std::shared_ptr<const void> wert);

}  // namespace mavo::client
