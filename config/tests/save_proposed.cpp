// The configuration tool run as a user who presses Save on what it proposes, for the tests that
// follow a parent through the tool: the tool's own application and dialog, driven through the
// headless front end, which then shows the tool's messages on standard error.
#include <dialog.h>

#include "ConfigApp.h"
#include "resource.h"

namespace {

CConfigApp g_App;

void PressSave(void *, CDialog *dialog) { DialogUserClick(dialog, IDC_SAVE); }

}  // namespace

int main() {
  SetDialogScript(PressSave, nullptr);
  return g_App.Run();
}
