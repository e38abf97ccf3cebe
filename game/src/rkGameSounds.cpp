// Sound channels and volumes.
#include "rkGameManager.h"

void rkGameManager::StopAmbient() {}
void rkGameManager::StopRadio() {}
void rkGameManager::Horn() {}
