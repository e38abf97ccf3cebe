// Trigger map and road rules.
#include "rkGameManager.h"

void rkGameManager::FreeTriggers() {}
void rkGameManager::FreeTriggerMap() {}
