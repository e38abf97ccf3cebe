// Built without GTK: dialogs are always headless.
#include "dialog/dialog_internal.h"

DialogFrontEnd *CreateGtkDialogFrontEnd() { return nullptr; }
