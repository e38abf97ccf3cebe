// Test seams of the registry (see QuonTestSeams.h).
#include "QuonTestSeams.h"

#include "QnObjectRegistry.h"

// Passes each call straight to g_ObjectRegistry with no checks or state of its own, so a slot
// limit or remap set here acts on the registry shared by the whole process.
void QuonTestLimitRegistry(int slots) { g_ObjectRegistry.SetCapacityLimit(slots); }

int QuonTestRegistryCapacity() { return g_ObjectRegistry.GetCapacity(); }

void QuonTestBeginIDRemap(int count) { g_ObjectRegistry.BeginIDRemap(count); }

void QuonTestSetRemappedID(QnObject *object, int savedID) {
  g_ObjectRegistry.SetRemappedID(object, savedID);
}

QnObject *QuonTestGetRemappedObject(int savedID) {
  return g_ObjectRegistry.GetRemappedObject(savedID);
}

void QuonTestEndIDRemap() { g_ObjectRegistry.EndIDRemap(); }
