// On-board computer lip-sync.
#include "rkGameManager.h"

void rkGameManager::FreeComputerFace() {}
