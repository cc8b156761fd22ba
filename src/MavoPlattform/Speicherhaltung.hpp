// How the process keeps memory it has freed: large blocks stay in the heap for the next use instead of
// going back to the system at once.
#pragma once

namespace mavo::plattform {

// The home rows of a large library allocate tens of megabytes of tiles on every rebuild; unmapped and
// mapped again each time, every page of them would cost a page fault. Call once at program start.
void behalteGrosseBloecke();

// Hands the pages of freed memory back to the system: inside every allocator arena, and at the end of the
// calling thread's own. For a pause after large, short-lived allocations on a thread of its own, whose arena
// would otherwise keep their peak resident. Costs a walk over the free lists.
void gibFreienSpeicherZurueck();

}  // namespace mavo::plattform
