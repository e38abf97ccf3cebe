// Test seams of the registry (see QuonInternal.h).
#include "QnObjectRegistry.h"
#include "QuonInternal.h"

void QuonTestLimitRegistry(int slots) { g_ObjectRegistry.SetCapacityLimit(slots); }

int QuonTestRegistryCapacity() { return g_ObjectRegistry.GetCapacity(); }
