// The headless front end: nothing is drawn. The dialog is "shown" once its first paint has
// run; a test's script then acts as the user and reads the core's state as what is shown.
// Message boxes are recorded, written to standard error and answered with their first button.
#include <cstdio>

#include "dialog/dialog_internal.h"

namespace {

const char *const kKindNames[] = {"dialog", "static", "button", "checkbox", "list"};

// Without a script the run shows on standard output what a user would have seen.
void Describe(const DialogState *state) {
  DialogView view;
  ViewFromState(state, &view);
  printf("dialog \"%s\"\n", view.caption.c_str());
  for (const DialogItemView &item : view.items) {
    const char *kind = item.kind >= 0 && item.kind <= DLGITEM_COMBOBOX ? kKindNames[item.kind] : "?";
    printf("  %d %s \"%s\"%s%s\n", item.id, kind, item.text.c_str(),
           item.enabled ? "" : " disabled", item.checked ? " checked" : "");
    for (size_t i = 0; i < item.entries.size(); ++i)
      printf("    %c \"%s\"\n", int(i) == item.selection ? '*' : '-', item.entries[i].c_str());
  }
  fflush(stdout);
}

class HeadlessDialogFrontEnd : public DialogFrontEnd {
 public:
  const char *Name() const override { return "headless"; }
  bool Open(DialogState *, const DialogTemplate &) override { return true; }
  void Update(DialogState *, const DialogItem &) override {}
  void RunModal(DialogState *state) override {
    state->shown = true;
    DialogAccess::Paint(state->dialog);
    if (!state->ended && !RunDialogScript(state->dialog)) Describe(state);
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
