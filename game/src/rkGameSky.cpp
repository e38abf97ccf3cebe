// Sky and mountains.
#include "rkGameManager.h"

void rkGameManager::FreeSky() {}
