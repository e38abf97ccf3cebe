// cvelmor-save: the configuration tool as cvelmor runs it, in the working folder, with a user
// who presses Save at once, on what the tool proposes. For tests that need the tool run as
// another user than their own, and those that follow a parent through the tool to the game;
// its message boxes are on standard error.
#include <dialog.h>

#include "ConfigApp.h"
#include "resource.h"

namespace {

void PressSave(void *, CDialog *dialog) { DialogUserClick(dialog, IDC_SAVE); }

}  // namespace

CConfigApp theApp;

int main() {
  SetDialogScript(PressSave, nullptr);
  return theApp.Run();
}
