// Cockpit zones, controls and overlays.
#include "rkGameManager.h"

void rkGameManager::FreeCockpit() {}
void rkGameManager::FreePanel() {}
void rkGameManager::FreeWheel() {}
