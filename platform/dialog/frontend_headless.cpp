// The headless front end: nothing is drawn. The dialog is "shown" once its first paint has
// run; a test's script then acts as the user and reads the core's state as what is shown.
// Message boxes are recorded, written to standard error and answered with their first button.
#include <cstdio>

#include "dialog/dialog_internal.h"

namespace {

class HeadlessDialogFrontEnd : public DialogFrontEnd {
 public:
  const char *Name() const override { return "headless"; }
  bool Open(DialogState *, const DialogTemplate &) override { return true; }
  void Update(DialogState *, const DialogItem &) override {}
  void RunModal(DialogState *state) override {
    state->shown = true;
    DialogAccess::Paint(state->dialog);
    if (!state->ended) RunDialogScript(state->dialog);
    // No user will come: a dialog still up is cancelled like Escape, and ended regardless.
    if (!state->ended) DialogAccess::Cancel(state->dialog);
    if (!state->ended) state->dialog->EndDialog(IDCANCEL);
  }
  void Close(DialogState *state) override { state->shown = false; }
  int MessageBox(HWND, const char *text, const char *caption, UINT type) override {
    RecordMessageBox(text, caption, type);
    fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    return FirstButtonOf(type);
  }
  bool View(const DialogState *state, DialogView *view) const override {
    ViewFromState(state, view);
    return true;
  }
};

}  // namespace

DialogFrontEnd *CreateHeadlessDialogFrontEnd() { return new HeadlessDialogFrontEnd(); }
