// The dialog classes: controls' state kept by the layer, the modal run, the application object,
// the user's acts and the record of message boxes. The front end is chosen once per process.
#include <cstdio>
#include <cstring>

#include "dialog/dialog_internal.h"
#include "host/host.h"
#include "win32/messagebox_internal.h"

namespace {

// The first CWinApp constructed takes this slot and later ones leave it alone. It empties again
// only when that same object is destroyed.
CWinApp *g_pApplication = nullptr;
DialogScript g_Script = nullptr;
void *g_ScriptUser = nullptr;
std::vector<ShownMessageBox> g_ShownMessageBoxes;

const char kDialogClass[] = "VelmorDialogClass";

// Dialog units to pixels for the 8-point dialog font (character cell 6 x 13 pixels).
int UnitsToPixelsX(int units) { return units * 6 / 4; }
// The product is taken before the division, so only the final fraction is lost: 100 units give
// 1300 / 8 = 162 pixels down and 600 / 4 = 150 across.
int UnitsToPixelsY(int units) { return units * 13 / 8; }

// The handler is a plain function with a user pointer, so this adapter turns that pointer back
// into the front end registered in CreateFrontEnd.
int FrontEndMessageBox(void *user, HWND owner, const char *text, const char *caption,
                       UINT type) {
  return static_cast<DialogFrontEnd *>(user)->MessageBox(owner, text, caption, type);
}

DialogFrontEnd *CreateFrontEnd() {
  DialogFrontEnd *frontEnd = nullptr;
  // GTK is tried only under the "sdl" host. Any other host, or a GTK that cannot start, falls
  // through to the headless front end, so the result is a usable object either way.
  if (strcmp(vhost::Current().Name(), "sdl") == 0) {
    frontEnd = CreateGtkDialogFrontEnd();
    if (!frontEnd) fprintf(stderr, "platform: GTK cannot start; dialogs are headless\n");
  }
  if (!frontEnd) frontEnd = CreateHeadlessDialogFrontEnd();
  // Registered together with the choice of front end, so MessageBoxA reaches the front end only
  // once CurrentDialogFrontEnd has been called.
  SetMessageBoxHandler(FrontEndMessageBox, frontEnd);
  return frontEnd;
}

HWND CreateDialogWindow(const DialogTemplate &tmpl) {
  static bool registered = false;
  // The flag takes the result of the registration, so a failed attempt is tried again for the next
  // dialog and a successful one is not repeated.
  if (!registered) {
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kDialogClass;
    registered = RegisterClassA(&wc) != 0;
  }
  // This window gives the dialog its HWND. It is created without WS_VISIBLE, and the controls get
  // no child windows in it.
  return CreateWindowExA(0, kDialogClass, tmpl.caption ? tmpl.caption : "",
                         WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, UnitsToPixelsX(tmpl.cx),
                         UnitsToPixelsY(tmpl.cy), nullptr, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

// The control's object for GetDlgItem, of the class that matches its kind.
std::unique_ptr<CWnd> MakeHandle(int kind) {
  switch (kind) {
    case DLGITEM_BUTTON:
    case DLGITEM_CHECKBOX: return std::make_unique<CButton>();
    case DLGITEM_COMBOBOX: return std::make_unique<CComboBox>();
    default: return std::make_unique<CWnd>();
  }
}

// The state of a dialog that can take the user's acts, NULL otherwise.
DialogState *UpState(CDialog *dialog) {
  // The user's acts all pass this gate, so a dialog that is not running, has ended or is disabled
  // refuses them before any state changes.
  DialogState *state = dialog ? DialogAccess::State(dialog) : nullptr;
  return state && !state->ended && state->self.enabled ? state : nullptr;
}

// Call this after the state has been written: the front end copies what the item holds at that
// moment. An item without an owner has no dialog to mirror it to.
void Changed(DialogItem *item) {
  if (item && item->owner) CurrentDialogFrontEnd().Update(item->owner, *item);
}

}  // namespace

DialogItem *DialogState::Find(int id) {
  // Searches in template order, so if two controls share an id the first one is found.
  for (auto &item : items)
    if (item->id == id) return item.get();
  return nullptr;
}

DialogFrontEnd &CurrentDialogFrontEnd() {
  // The static local is initialised on the first call and keeps the same front end for the rest of
  // the process.
  static DialogFrontEnd *frontEnd = CreateFrontEnd();
  return *frontEnd;
}

const char *DialogFrontEndName() { return CurrentDialogFrontEnd().Name(); }

void SetDialogScript(DialogScript script, void *user) {
  g_Script = script;
  g_ScriptUser = user;
}

bool RunDialogScript(CDialog *dialog) {
  if (!g_Script) return false;
  g_Script(g_ScriptUser, dialog);
  return true;
}

void RecordMessageBox(const char *text, const char *caption, UINT type) {
  ShownMessageBox shown;
  shown.text = text ? text : "";
  shown.caption = caption ? caption : "";
  shown.type = type;
  g_ShownMessageBoxes.push_back(shown);
}

std::vector<ShownMessageBox> TakeShownMessageBoxes() {
  std::vector<ShownMessageBox> taken;
  // The swap leaves the record empty, so each message box is handed out once.
  taken.swap(g_ShownMessageBoxes);
  return taken;
}

int FirstButtonOf(UINT type) {
  // The low four bits hold the button set. MB_YESNO | MB_ICONQUESTION is 0x24, which masks to 4
  // and gives IDYES.
  switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    default: return IDOK;
  }
}

void ViewFromState(const DialogState *state, DialogView *view) {
  *view = DialogView();
  view->visible = state->shown && !state->ended;
  view->caption = state->self.text;
  // Only the DialogItemView part is copied. The owner pointer and the control object stay behind,
  // so the view remains usable after the dialog is gone.
  for (const auto &item : state->items) view->items.push_back(*item);
}

const DialogItemView *DialogView::Find(int id) const {
  for (const DialogItemView &item : items)
    if (item.id == id) return &item;
  return nullptr;
}

BOOL GetDialogView(const CDialog *dialog, DialogView *view) {
  const DialogState *state = dialog ? DialogAccess::State(dialog) : nullptr;
  if (!state || !view) return FALSE;
  return CurrentDialogFrontEnd().View(state, view) ? TRUE : FALSE;
}

// ---- the user's acts ------------------------------------------------------------------------

BOOL DialogUserSelect(CDialog *dialog, int id, int index) {
  DialogState *state = UpState(dialog);
  DialogItem *item = state ? state->Find(id) : nullptr;
  if (!item || item->kind != DLGITEM_COMBOBOX || !item->enabled) return FALSE;
  if (index < 0 || index >= int(item->entries.size())) return FALSE;
  // The selection is stored and mirrored before the notification, so the dialog's handler already
  // reads the new value from GetCurSel. Choosing the current entry again still notifies.
  item->selection = index;
  Changed(item);
  DialogAccess::Command(dialog, id, CBN_SELCHANGE);
  return TRUE;
}

BOOL DialogUserClick(CDialog *dialog, int id) {
  DialogState *state = UpState(dialog);
  DialogItem *item = state ? state->Find(id) : nullptr;
  if (!item || !item->enabled) return FALSE;
  if (item->kind != DLGITEM_BUTTON && item->kind != DLGITEM_CHECKBOX) return FALSE;
  if (item->kind == DLGITEM_CHECKBOX) {
    // The box flips before BN_CLICKED goes out, so GetCheck in the handler returns the new state.
    // A push button has no state to change.
    item->checked = !item->checked;
    Changed(item);
  }
  DialogAccess::Command(dialog, id, BN_CLICKED);
  return TRUE;
}

BOOL DialogUserKey(CDialog *dialog, int vk) {
  if (!UpState(dialog)) return FALSE;
  // Return and Escape call OnOK and OnCancel directly. They do not go through OnCommand and need
  // no button with a matching id.
  if (vk == VK_RETURN) {
    DialogAccess::Ok(dialog);
    return TRUE;
  }
  if (vk == VK_ESCAPE) {
    DialogAccess::Cancel(dialog);
    return TRUE;
  }
  return FALSE;
}

// ---- CWnd and the controls ------------------------------------------------------------------

BOOL CWnd::EnableWindow(BOOL enable) {
  if (!m_pItem) return FALSE;
  // Read before the new value is stored, because the result tells whether the control was disabled
  // until now.
  BOOL wasDisabled = m_pItem->enabled ? FALSE : TRUE;
  m_pItem->enabled = enable != FALSE;
  Changed(m_pItem);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_pItem && m_pItem->enabled ? TRUE : FALSE; }

void CWnd::SetWindowText(LPCSTR text) {
  if (!m_pItem) return;
  m_pItem->text = text ? text : "";
  // Bind gives a control only its item, so this is for an object with a window of its own, such as
  // the dialog.
  if (m_hWnd) SetWindowTextA(m_hWnd, m_pItem->text.c_str());
  Changed(m_pItem);
}

std::string CWnd::GetWindowText() const { return m_pItem ? m_pItem->text : std::string(); }

CWnd *CWnd::GetDlgItem(int id) const {
  // Only an object bound to the dialog's own item can look up controls; asking a control for a
  // child gives null.
  if (!m_pItem || !m_pItem->owner || m_pItem != &m_pItem->owner->self) return nullptr;
  DialogItem *item = m_pItem->owner->Find(id);
  // The item owns the returned object, which dies with the dialog's state at the end of DoModal.
  // Callers must not delete it or keep it longer.
  return item ? item->handle.get() : nullptr;
}

void CWnd::SetDlgItemText(int id, LPCSTR text) {
  if (CWnd *item = GetDlgItem(id)) item->SetWindowText(text);
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
  HWND owner = m_hWnd;
  // Declared outside the block because caption points into this string until MessageBoxA returns.
  std::string ownCaption;
  if (!caption && m_pItem && m_pItem->owner) {
    ownCaption = m_pItem->owner->self.text;
    caption = ownCaption.c_str();
    owner = m_pItem->owner->dialog->m_hWnd;
  }
  CurrentDialogFrontEnd();  // the front end's message box is the one MessageBoxA shows
  return MessageBoxA(owner, text, caption, type);
}

BOOL CWnd::IsIconic() const { return FALSE; }

BOOL CWnd::GetClientRect(LPRECT rect) const {
  if (!rect || !m_hWnd) return FALSE;
  return ::GetClientRect(m_hWnd, rect);
}

int CButton::GetCheck() const { return m_pItem && m_pItem->checked ? BST_CHECKED : BST_UNCHECKED; }

void CButton::SetCheck(int check) {
  if (!m_pItem) return;
  // Only BST_CHECKED sets the mark; any other value, the indeterminate one included, clears it.
  m_pItem->checked = check == BST_CHECKED;
  Changed(m_pItem);
}

void CComboBox::ResetContent() {
  if (!m_pItem) return;
  m_pItem->entries.clear();
  m_pItem->selection = CB_ERR;
  Changed(m_pItem);
}

int CComboBox::AddString(LPCSTR text) {
  if (!m_pItem) return CB_ERR;
  m_pItem->entries.push_back(text ? text : "");
  Changed(m_pItem);
  return int(m_pItem->entries.size()) - 1;
}

int CComboBox::GetCount() const { return m_pItem ? int(m_pItem->entries.size()) : 0; }

int CComboBox::GetCurSel() const { return m_pItem ? m_pItem->selection : CB_ERR; }

int CComboBox::SetCurSel(int index) {
  if (!m_pItem) return CB_ERR;
  bool valid = index >= 0 && index < int(m_pItem->entries.size());
  // An index outside the list clears the selection, so -1 serves to select nothing. No
  // CBN_SELCHANGE follows, since only DialogUserSelect sends it.
  m_pItem->selection = valid ? index : CB_ERR;
  Changed(m_pItem);
  return valid ? index : CB_ERR;
}

std::string CComboBox::GetLBText(int index) const {
  if (!m_pItem || index < 0 || index >= int(m_pItem->entries.size())) return std::string();
  return m_pItem->entries[index];
}

void DDX_Control(CDataExchange *dx, int id, CWnd &control) {
  DialogState *state = dx && dx->m_pDlgWnd ? DialogAccess::State(dx->m_pDlgWnd) : nullptr;
  DialogItem *item = state ? state->Find(id) : nullptr;
  // An unknown id binds null, which leaves the control detached: its setters do nothing and its
  // getters return their defaults.
  DialogAccess::Bind(control, item);
  // Remembered so that DoModal can detach the caller's object before the item it points to is
  // freed.
  if (item) state->bound.push_back(&control);
}

// ---- CDialog --------------------------------------------------------------------------------

CDialog::CDialog(const DialogTemplate &tmpl, CWnd *parent) : m_Template(tmpl), m_pParent(parent) {}

CDialog::~CDialog() {
  // A dialog object dies after its modal run; nothing of the run is left.
}

INT_PTR CDialog::DoModal() {
  if (m_pState) return -1;  // already up
  DialogFrontEnd &frontEnd = CurrentDialogFrontEnd();
  auto state = std::make_unique<DialogState>();
  state->dialog = this;
  state->self.text = m_Template.caption ? m_Template.caption : "";
  // The dialog's own item needs its owner too: GetDlgItem finds the controls through it, and
  // Changed finds the front end's widgets.
  state->self.owner = state.get();
  for (int i = 0; i < m_Template.itemCount; ++i) {
    const DialogItemTemplate &t = m_Template.items[i];
    auto item = std::make_unique<DialogItem>();
    item->id = t.id;
    item->kind = t.kind;
    item->text = t.text ? t.text : "";
    item->owner = state.get();
    item->handle = MakeHandle(t.kind);
    DialogAccess::Bind(*item->handle, item.get());
    state->items.push_back(std::move(item));
  }
  // Created before the members are set, so a failure here returns with the dialog still marked as
  // not running and the local state freed.
  m_hWnd = CreateDialogWindow(m_Template);
  if (!m_hWnd) return -1;
  m_pItem = &state->self;
  m_pState = state.get();
  INT_PTR result = -1;
  // The widgets must exist before OnInitDialog, because the strings, checks and texts it sets
  // reach them through Update.
  if (frontEnd.Open(m_pState, m_Template)) {
    OnInitDialog();
    // OnInitDialog may already have called EndDialog. The dialog is then never shown, but its
    // result counts and OnDestroy still runs.
    if (!m_pState->ended) frontEnd.RunModal(m_pState);
    result = m_pState->result;
    OnDestroy();
    frontEnd.Close(m_pState);
  }
  // Control objects bound by DDX_Control can outlive this call, while their items are freed with
  // the state on return. Without this step they would keep dangling pointers.
  for (CWnd *control : m_pState->bound) DialogAccess::Bind(*control, nullptr);
  DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  m_pItem = nullptr;
  m_pState = nullptr;
  return result;
}

void CDialog::EndDialog(int result) {
  // The first result wins: EndDialog(IDOK) followed by EndDialog(IDCANCEL) returns IDOK. Nothing
  // closes here; the front end's loop sees the flag once the running handler has returned.
  if (!m_pState || m_pState->ended) return;
  m_pState->ended = true;
  m_pState->result = result;
}

void CDialog::SetIcon(HICON icon, BOOL big) { (big ? m_hIconBig : m_hIconSmall) = icon; }

HICON CDialog::GetIcon(BOOL big) const { return big ? m_hIconBig : m_hIconSmall; }

BOOL CDialog::OnInitDialog() {
  // An override of OnInitDialog has to call this one if it relies on DoDataExchange, since this is
  // where the controls get bound.
  CDataExchange dx = {this, FALSE};
  DoDataExchange(&dx);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange *) {}

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM) {
  // The high word carries the notification and the low word the control's id, as
  // DialogAccess::Command packs them. A combo box's selection change therefore cannot end the
  // dialog here, even with an id equal to IDOK.
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    OnOK();
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    OnCancel();
    return TRUE;
  }
  return FALSE;
}

void CDialog::OnPaint() {}

HICON CDialog::OnQueryDragIcon() { return m_hIconBig; }

void CDialog::OnDestroy() {}

// ---- CWinApp --------------------------------------------------------------------------------

CWinApp::CWinApp() {
  if (!g_pApplication) g_pApplication = this;
}

CWinApp::~CWinApp() {
  if (g_pApplication == this) g_pApplication = nullptr;
}

int CWinApp::Run() {
  if (InitInstance()) {
    MSG msg;
    // GetMessageA gives 0 for WM_QUIT and -1 for an error, and both end the loop. When
    // InitInstance returns false the loop is skipped, but ExitInstance still supplies the result.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return ExitInstance();
}

HICON CWinApp::LoadIcon(int id) const { return LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id)); }

CWinApp *GetApplication() { return g_pApplication; }
