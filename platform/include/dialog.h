// The dialog subset of the platform layer: an application object, modal dialogs built from a
// template of controls (static texts, push buttons, check boxes, drop-down lists) and message
// boxes, shown by one of two front ends: GTK (a real dialog on the desktop) or headless (a test
// drives the dialog object and reads what it shows). One thread owns every call.
// The front end follows the host: GTK when the host is "sdl" (VELMOR_HOST=sdl, or a display
// without VELMOR_HOST) and GTK starts, else headless.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

// Notification codes of WM_COMMAND (HIWORD of wParam; LOWORD is the control's identifier).
#define BN_CLICKED 0
#define CBN_SELCHANGE 1
#define MAKEWPARAM(lo, hi) ((WPARAM)(DWORD)MAKELONG(lo, hi))

#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define CB_ERR (-1)

// Kinds of template controls.
#define DLGITEM_STATIC 1
#define DLGITEM_BUTTON 2    // push button
#define DLGITEM_CHECKBOX 3  // auto check box: a click toggles it, then notifies
#define DLGITEM_COMBOBOX 4  // drop-down list

// A control of a dialog template. Positions and sizes are dialog units (a quarter of the
// font's average character width horizontally, an eighth of its height vertically).
struct DialogItemTemplate {
  int id;
  int kind;  // DLGITEM_...
  int x, y, cx, cy;
  const char *text;  // the control's first text (NULL: none)
};

struct DialogTemplate {
  int id;
  const char *caption;
  int cx, cy;  // dialog units
  const DialogItemTemplate *items;
  int itemCount;
};

struct DialogItem;   // the layer's state of one control (or of the dialog itself)
struct DialogState;  // the layer's state of one dialog that is up
class CDialog;

// A window of the dialog layer: the dialog itself or one of its controls. A control object is
// bound to its control by DDX_Control and is valid while the dialog is up; calls on an unbound
// object do nothing and return 0/FALSE.
class CWnd {
 public:
  CWnd() = default;
  CWnd(const CWnd &) = delete;
  CWnd &operator=(const CWnd &) = delete;
  virtual ~CWnd() = default;

  HWND m_hWnd = nullptr;  // the dialog's platform window; NULL for controls

  HWND GetSafeHwnd() const { return m_hWnd; }
  // Returns TRUE when the window was disabled before the call.
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  void SetWindowText(LPCSTR text);
  std::string GetWindowText() const;
  // The control with that identifier, NULL when the dialog has none (dialogs only).
  CWnd *GetDlgItem(int id) const;
  void SetDlgItemText(int id, LPCSTR text);
  // MessageBoxA owned by the dialog; NULL caption: the dialog's caption.
  int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
  BOOL IsIconic() const;  // FALSE: the front ends draw a minimised dialog themselves
  BOOL GetClientRect(LPRECT rect) const;

 protected:
  friend struct DialogAccess;
  DialogItem *m_pItem = nullptr;  // not owned; NULL while unbound
};

class CButton : public CWnd {
 public:
  int GetCheck() const;  // BST_CHECKED or BST_UNCHECKED
  void SetCheck(int check);
};

class CComboBox : public CWnd {
 public:
  void ResetContent();
  int AddString(LPCSTR text);  // index of the new entry at the end
  int GetCount() const;
  int GetCurSel() const;       // CB_ERR when nothing is selected
  int SetCurSel(int index);    // CB_ERR (and nothing selected) for an index out of range
  std::string GetLBText(int index) const;
};

struct CDataExchange {
  CDialog *m_pDlgWnd;
  BOOL m_bSaveAndValidate;
};
// Binds the control object to the dialog's control of that identifier.
void DDX_Control(CDataExchange *dx, int id, CWnd &control);

class CDialog : public CWnd {
 public:
  // The template must outlive the dialog.
  explicit CDialog(const DialogTemplate &tmpl, CWnd *parent = nullptr);
  ~CDialog() override;

  // Builds the dialog, runs OnInitDialog, shows it and waits until EndDialog; then OnDestroy
  // and the window goes. Returns the EndDialog result, -1 when the dialog cannot be made.
  virtual INT_PTR DoModal();
  // Ends the modal loop with the result; inside OnInitDialog the dialog is never shown.
  void EndDialog(int result);
  void SetIcon(HICON icon, BOOL big);
  HICON GetIcon(BOOL big) const;
  const DialogTemplate &Template() const { return m_Template; }

 protected:
  friend struct DialogAccess;
  // Binds the controls (DoDataExchange); TRUE.
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(CDataExchange *dx);
  virtual void OnOK();      // Enter: EndDialog(IDOK)
  virtual void OnCancel();  // Escape or the close box: EndDialog(IDCANCEL)
  // Control notifications: LOWORD(wParam) the identifier, HIWORD(wParam) the code. The default
  // maps IDOK and IDCANCEL clicks to OnOK and OnCancel. TRUE when handled.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual void OnPaint();  // the default painting: nothing beyond the controls
  virtual HICON OnQueryDragIcon();
  virtual void OnDestroy();

 private:
  const DialogTemplate &m_Template;
  CWnd *m_pParent;
  DialogState *m_pState = nullptr;  // owned; non-NULL while the dialog is up
  HICON m_hIconBig = nullptr, m_hIconSmall = nullptr;
};

// The application object: one instance; Run calls InitInstance and ends the application when
// it returns FALSE.
class CWinApp {
 public:
  CWinApp();
  virtual ~CWinApp();
  virtual BOOL InitInstance() { return FALSE; }
  virtual int ExitInstance() { return 0; }
  // Runs the application; the result is the program's exit code.
  int Run();
  // Three-dimensional control look: the front ends always draw it; TRUE.
  BOOL Enable3dControls() { return TRUE; }
  HICON LoadIcon(int id) const;

  CWnd *m_pMainWnd = nullptr;  // not owned
};
CWinApp *GetApplication();  // the one instance, NULL before it exists

// ---------------------------------------------------------------------------------------------
// Seams for tests (and anyone driving a dialog without a user).

// "gtk" or "headless", the front end dialogs of this process use.
const char *DialogFrontEndName();

// Called once each modal dialog is up and painted, inside its modal loop (NULL: none). The
// headless front end cancels a dialog that is still up when the script returns, so that a
// headless run never waits for a user.
typedef void (*DialogScript)(void *user, CDialog *dialog);
void SetDialogScript(DialogScript script, void *user);

// Acting as the user on the dialog that is up: choose a list entry, click a button or check
// box, press Enter (VK_RETURN) or Escape (VK_ESCAPE). FALSE (and nothing happens) when the
// control is missing or disabled, the entry does not exist or the dialog is not up.
BOOL DialogUserSelect(CDialog *dialog, int id, int index);
BOOL DialogUserClick(CDialog *dialog, int id);
BOOL DialogUserKey(CDialog *dialog, int vk);

// What the front end shows of a control and of the dialog (read back from the front end's own
// widgets where it has them).
struct DialogItemView {
  int id = 0;
  int kind = 0;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::vector<std::string> entries;
  int selection = CB_ERR;
};
struct DialogView {
  bool visible = false;
  std::string caption;
  std::vector<DialogItemView> items;  // template order
  const DialogItemView *Find(int id) const;
};
BOOL GetDialogView(const CDialog *dialog, DialogView *view);

// The message boxes shown so far (oldest first), taken from the record.
struct ShownMessageBox {
  std::string text;
  std::string caption;
  UINT type = 0;
};
std::vector<ShownMessageBox> TakeShownMessageBoxes();
