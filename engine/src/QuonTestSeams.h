// Test seams of the engine's own tests. Not part of libquon.so: they come with quon_testing, the
// static library of the engine's objects that those tests link.
#pragma once

class QnObject;

// Limits the registry's identifier table to this many slots (0: no limit), and reads its
// current capacity.
void QuonTestLimitRegistry(int slots);
int QuonTestRegistryCapacity();
// The identifier remap that scene-file readers run.
void QuonTestBeginIDRemap(int count);
void QuonTestSetRemappedID(QnObject *object, int savedID);
QnObject *QuonTestGetRemappedObject(int savedID);
void QuonTestEndIDRemap();
