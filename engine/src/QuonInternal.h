// Engine-internal entry points shared between the library's files, and the few test seams that
// the engine's own tests reach (exported, but declared only here: no public header has them).
#pragma once

#include "QuonApi.h"

// Frees the driver list (QuonDeleteAllObjects).
void QuonFreeDriverList();

// Test seams: limit the registry's identifier table to this many slots (0: no limit), and read
// its current capacity.
QUON_API void QuonTestLimitRegistry(int slots);
QUON_API int QuonTestRegistryCapacity();
