// The GTK front end (being written): headless for now.
#include "dialog/dialog_internal.h"

DialogFrontEnd *CreateGtkDialogFrontEnd() { return nullptr; }
