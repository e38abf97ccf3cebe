// The dialog layer's state of a dialog that is up, and the front-end interface. Internal to
// platform/dialog/.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialog.h"

// One control, or the dialog itself (kind 0, its text the caption): what it shows, and where
// it belongs.
struct DialogItem : DialogItemView {
  DialogState *owner = nullptr;
  std::unique_ptr<CWnd> handle;  // what GetDlgItem hands out for the control
};

struct DialogState {
  CDialog *dialog = nullptr;
  DialogItem self;                 // the dialog: caption and enabled state
  std::vector<std::unique_ptr<DialogItem>> items;  // template order
  bool ended = false;
  int result = 0;
  bool shown = false;
  std::vector<CWnd *> bound;       // control objects of DDX_Control, unbound at the end
  void *frontEndData = nullptr;    // the front end's widgets
  DialogItem *Find(int id);
};

// What the core and the front ends may reach of the dialog classes.
struct DialogAccess {
  static DialogItem *Item(CWnd &wnd) { return wnd.m_pItem; }
  static void Bind(CWnd &wnd, DialogItem *item) { wnd.m_pItem = item; }
  static DialogState *State(const CDialog *dialog) { return dialog->m_pState; }
  static BOOL InitDialog(CDialog *dialog) { return dialog->OnInitDialog(); }
  static void Command(CDialog *dialog, int id, int code) {
    dialog->OnCommand(MAKEWPARAM(id, code), 0);
  }
  static void Paint(CDialog *dialog) { dialog->OnPaint(); }
  static void Destroy(CDialog *dialog) { dialog->OnDestroy(); }
  static void Ok(CDialog *dialog) { dialog->OnOK(); }
  static void Cancel(CDialog *dialog) { dialog->OnCancel(); }
};

// A front end shows the dialogs and message boxes. The core keeps the controls' state; the
// front end mirrors it (Update) and reports the user's acts through the DialogUser... calls.
class DialogFrontEnd {
 public:
  virtual ~DialogFrontEnd() = default;
  virtual const char *Name() const = 0;
  // Makes the widgets of the dialog (hidden); false when it cannot.
  virtual bool Open(DialogState *state, const DialogTemplate &tmpl) = 0;
  // The item's state changed (text, enabled state, check, entries, selection).
  virtual void Update(DialogState *state, const DialogItem &item) = 0;
  // Shows the dialog, sends its first paint and runs until state->ended.
  virtual void RunModal(DialogState *state) = 0;
  virtual void Close(DialogState *state) = 0;
  virtual int MessageBox(HWND owner, const char *text, const char *caption, UINT type) = 0;
  // What is shown; false when the dialog is not up in this front end.
  virtual bool View(const DialogState *state, DialogView *view) const = 0;
};

DialogFrontEnd &CurrentDialogFrontEnd();
DialogFrontEnd *CreateHeadlessDialogFrontEnd();
DialogFrontEnd *CreateGtkDialogFrontEnd();  // NULL when GTK cannot start

// Shared by the front ends.
void RecordMessageBox(const char *text, const char *caption, UINT type);
int FirstButtonOf(UINT type);
// The test's script, once per modal dialog; false when there is none.
bool RunDialogScript(CDialog *dialog);
// The core's view of the dialog: what a front end without widgets of its own shows.
void ViewFromState(const DialogState *state, DialogView *view);
