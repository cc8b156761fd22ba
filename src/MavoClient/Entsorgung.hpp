// Large values nobody holds any more, freed on a thread of their own: freeing a library's items takes longer
// than comparing them, and whoever lets go of them should not wait for it.
#pragma once

#include <memory>

namespace mavo::client {

// Drops `wert` on the disposal thread, which the process starts at first use and joins (after freeing what
// it was given) when it ends.
void entsorge(std::shared_ptr<const void> wert);

}  // namespace mavo::client
