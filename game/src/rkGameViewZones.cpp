// View zones and texture bases.
#include "rkGameManager.h"

void rkGameManager::FreeViewZones() {}
void rkGameManager::LoadPermanentTextures() {}
void rkGameManager::RefreshViewZone(int32_t /*force*/) {}
