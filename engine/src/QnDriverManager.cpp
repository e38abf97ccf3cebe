// The display-driver list.
#include "QuonInternal.h"

void QuonFreeDriverList() {}
