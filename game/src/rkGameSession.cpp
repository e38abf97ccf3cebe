// Sessions and the shared state file: first-session set-up (actors and scripts), then each
// session the car and progress from the shared state file.
#include "rkGameManager.h"

int32_t rkGameManager::StartSession(int32_t /*first*/) { return 1; }
