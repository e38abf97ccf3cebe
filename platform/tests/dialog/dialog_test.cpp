// The dialog subset on the headless front end: templates, control binding, the controls'
// rules, the modal run and its order of calls, the user's acts and message boxes. One case runs
// the GTK front end in a child process under xvfb-run when that is installed.
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <dialog.h>

namespace {

// kOk and kCancel take the standard ids, so a click on either reaches OnCommand as 1 or 2; the
// tests compare these numbers as text.
enum { kLabel = 10, kList = 11, kCheck = 12, kOk = IDOK, kCancel = IDCANCEL, kButton = 13 };

const DialogItemTemplate kItems[] = {
    {kLabel, DLGITEM_STATIC, 5, 5, 100, 10, "Label"},
    {kList, DLGITEM_COMBOBOX, 5, 20, 100, 40, nullptr},
    {kCheck, DLGITEM_CHECKBOX, 5, 40, 100, 10, "&Check"},
    {kButton, DLGITEM_BUTTON, 5, 60, 50, 14, "&Press"},
    {kOk, DLGITEM_BUTTON, 60, 60, 50, 14, "OK"},
    {kCancel, DLGITEM_BUTTON, 115, 60, 50, 14, "Cancel"},
};
// The 6 is the length of kItems and is kept by hand: an item added to or taken from the array
// needs the number changed with it.
const DialogTemplate kTemplate = {200, "Caption", 170, 80, kItems, 6};

// Logs each overridden call in `calls`, so that a test can compare the order of a whole modal run
// with a list of strings. The three members stand for items of kItems while the dialog is up.
class TestDialog : public CDialog {
 public:
  TestDialog() : CDialog(kTemplate) {}
  std::vector<std::string> calls;
  // Set before the run: OnInitDialog then ends the dialog itself, before it is shown.
  bool endInInit = false;
  CComboBox m_List;
  CButton m_Check;
  CWnd m_Label;

 protected:
  // Ties each member to the item with the given id. Until this has run, m_List, m_Check and
  // m_Label belong to no item.
  void DoDataExchange(CDataExchange *dx) override {
    DDX_Control(dx, kList, m_List);
    DDX_Control(dx, kCheck, m_Check);
    DDX_Control(dx, kLabel, m_Label);
  }
  BOOL OnInitDialog() override {
    calls.push_back("init");
    // As in MFC, the base call is what runs DoDataExchange, so m_List can take entries only after
    // it.
    CDialog::OnInitDialog();
    m_List.AddString("one");
    m_List.AddString("two");
    // 7 is neither IDOK nor IDCANCEL, so a result of 7 can only come from here.
    if (endInInit) EndDialog(7);
    return TRUE;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // The low word is the item's id and the high word the notification code, so a click on kButton
    // gives "command 13 0". It is logged before the base call, which may end the dialog.
    calls.push_back("command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
    return CDialog::OnCommand(wParam, lParam);
  }
  void OnPaint() override { calls.push_back("paint"); }
  void OnDestroy() override { calls.push_back("destroy"); }
};

// The act of the run in progress, null between runs. SetDialogScript takes a plain function, so a
// lambda with captures has to reach Script through this pointer.
std::function<void(TestDialog &)> *g_Act = nullptr;
void Script(void *, CDialog *dialog) {
  // The downcast holds because RunModal, the one place that installs Script, accepts nothing but a
  // TestDialog.
  if (g_Act) (*g_Act)(*static_cast<TestDialog *>(dialog));
}

// Runs the dialog to its end with `act` as the user and returns DoModal's result. `act` lives in
// this frame and g_Act points into it, so the script and the pointer are both cleared before
// returning. A failed ASSERT inside an act leaves only the lambda; the dialog is then still up and
// ends as a cancelled one.
INT_PTR RunModal(TestDialog &dialog, std::function<void(TestDialog &)> act) {
  g_Act = &act;
  SetDialogScript(Script, nullptr);
  INT_PTR result = dialog.DoModal();
  SetDialogScript(nullptr, nullptr);
  g_Act = nullptr;
  return result;
}

}  // namespace

TEST(Dialog, ModalRunOrderAndResults) {
  TestDialog dialog;
  INT_PTR result = RunModal(dialog, [](TestDialog &d) {
    d.calls.push_back("script");
    EXPECT_NE(d.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(DialogUserClick(&d, kButton));
    // This click ends the dialog while the script is still running, which is why the next click is
    // refused and adds no second "command 13 0" to the log.
    EXPECT_TRUE(DialogUserClick(&d, kOk));
    EXPECT_FALSE(DialogUserClick(&d, kButton)) << "an ended dialog takes no acts";
  });
  EXPECT_EQ(result, IDOK);
  // The paint comes before the script, so the user acts on a dialog that has been drawn. "destroy"
  // is last, after the command that ended the run.
  EXPECT_EQ(dialog.calls, (std::vector<std::string>{"init", "paint", "script", "command 13 0",
                                                    "command 1 0", "destroy"}));
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
  EXPECT_EQ(dialog.m_List.GetCount(), 0) << "controls are unbound once the dialog is gone";
  dialog.m_List.AddString("ignored");  // and calls on them do nothing

  TestDialog early;
  early.endInInit = true;
  bool scripted = false;
  EXPECT_EQ(RunModal(early, [&](TestDialog &) { scripted = true; }), 7);
  EXPECT_FALSE(scripted) << "a dialog ended in its initialisation is never shown";
  // No "paint" here: the run goes straight from initialisation to destruction.
  EXPECT_EQ(early.calls, (std::vector<std::string>{"init", "destroy"}));

  TestDialog left;
  EXPECT_EQ(RunModal(left, [](TestDialog &) {}), IDCANCEL) << "a dialog left up is cancelled";
  EXPECT_EQ(DialogFrontEndName(), std::string("headless"));
}

TEST(Dialog, ControlsAndTheirView) {
  TestDialog dialog;
  RunModal(dialog, [](TestDialog &d) {
    DialogView view;
    ASSERT_TRUE(GetDialogView(&d, &view));
    EXPECT_TRUE(view.visible);
    EXPECT_EQ(view.caption, "Caption");
    EXPECT_EQ(view.items.size(), 6u);
    EXPECT_EQ(view.Find(kLabel)->text, "Label");
    EXPECT_EQ(view.Find(kList)->entries, (std::vector<std::string>{"one", "two"}));
    // Filling the list selects nothing; the selection stays CB_ERR until something sets it.
    EXPECT_EQ(view.Find(kList)->selection, CB_ERR);
    EXPECT_EQ(view.Find(99), nullptr);

    EXPECT_EQ(d.m_List.SetCurSel(1), 1);
    // With two entries the valid indexes are 0 and 1. Index 2 fails and also drops the selection
    // of 1 made just before.
    EXPECT_EQ(d.m_List.SetCurSel(2), CB_ERR);
    EXPECT_EQ(d.m_List.GetCurSel(), CB_ERR) << "an index out of range selects nothing";
    EXPECT_EQ(d.m_List.SetCurSel(-1), CB_ERR);
    // AddString returns the index of the new entry, here 2 after "one" and "two".
    EXPECT_EQ(d.m_List.AddString("three"), 2);
    EXPECT_EQ(d.m_List.GetLBText(2), "three");
    EXPECT_EQ(d.m_List.GetLBText(3), "");
    d.SetWindowText("New caption");
    d.SetDlgItemText(kLabel, "New label");
    // An unknown id is ignored; the checks after it show the dialog still working.
    d.SetDlgItemText(99, "nowhere");
    EXPECT_EQ(d.GetDlgItem(99), nullptr);
    EXPECT_EQ(d.GetDlgItem(kLabel)->GetWindowText(), "New label");
    EXPECT_EQ(d.m_Label.GetDlgItem(kList), nullptr) << "controls have no items";
    // EnableWindow returns whether the window was disabled before the call: FALSE the first time,
    // TRUE when it is enabled again.
    EXPECT_FALSE(d.m_Check.EnableWindow(FALSE));
    EXPECT_TRUE(d.m_Check.EnableWindow(TRUE)) << "it was disabled";
    d.m_Check.SetCheck(BST_CHECKED);
    // The view is filled again before the changes are checked, as the first one was taken before
    // they were made.
    GetDialogView(&d, &view);
    EXPECT_EQ(view.caption, "New caption");
    EXPECT_EQ(view.Find(kLabel)->text, "New label");
    EXPECT_TRUE(view.Find(kCheck)->checked);
    EXPECT_EQ(view.Find(kList)->entries.size(), 3u);
    d.m_List.ResetContent();
    EXPECT_EQ(d.m_List.GetCount(), 0);
    EXPECT_EQ(d.m_List.GetCurSel(), CB_ERR);
    DialogUserKey(&d, VK_ESCAPE);
  });
}

TEST(Dialog, UserActsFollowTheControlsRules) {
  TestDialog dialog;
  RunModal(dialog, [](TestDialog &d) {
    // Drops "init" and "paint", so that the comparison below sees only what the user's acts cause.
    d.calls.clear();
    EXPECT_TRUE(DialogUserSelect(&d, kList, 1));
    EXPECT_EQ(d.m_List.GetCurSel(), 1) << "the selection is made before the notification";
    EXPECT_FALSE(DialogUserSelect(&d, kList, 2)) << "no such entry";
    EXPECT_FALSE(DialogUserSelect(&d, kList, -1));
    EXPECT_FALSE(DialogUserSelect(&d, kCheck, 0)) << "not a list";
    EXPECT_FALSE(DialogUserClick(&d, kLabel)) << "a static text takes no clicks";
    EXPECT_FALSE(DialogUserClick(&d, 99));
    EXPECT_TRUE(DialogUserClick(&d, kCheck));
    EXPECT_EQ(d.m_Check.GetCheck(), BST_CHECKED) << "an auto check box toggles itself";
    d.m_List.EnableWindow(FALSE);
    d.m_Check.EnableWindow(FALSE);
    EXPECT_FALSE(DialogUserSelect(&d, kList, 0));
    EXPECT_FALSE(DialogUserClick(&d, kCheck));
    // Still checked: a refused click must not toggle the box, or it would read as unchecked here.
    EXPECT_EQ(d.m_Check.GetCheck(), BST_CHECKED);
    d.EnableWindow(FALSE);
    EXPECT_FALSE(DialogUserClick(&d, kButton)) << "a disabled dialog takes no acts";
    EXPECT_FALSE(DialogUserKey(&d, VK_ESCAPE));
    // The dialog has to be enabled again, or the Return key at the end would be refused too.
    d.EnableWindow(TRUE);
    EXPECT_FALSE(DialogUserKey(&d, 'A'));
    // Of all the acts above only two were accepted: the selection (code 1, CBN_SELCHANGE) and the
    // click on the check box (code 0, BN_CLICKED). A refused act sends no command.
    EXPECT_EQ(d.calls, (std::vector<std::string>{"command 11 1", "command 12 0"}));
    EXPECT_TRUE(DialogUserKey(&d, VK_RETURN));
  });
}

TEST(Dialog, MessageBoxesAreRecordedWithTheDialogsCaption) {
  // Taking the record empties it, so boxes left by earlier tests do not count in the three
  // expected below.
  TakeShownMessageBoxes();
  TestDialog dialog;
  RunModal(dialog, [](TestDialog &d) {
    // Nobody answers on the headless front end: a plain box returns IDOK and a yes/no box IDYES.
    // Without a caption of its own, a box shown through the dialog takes the dialog's.
    EXPECT_EQ(d.MessageBox("Text"), IDOK);
    EXPECT_EQ(d.MessageBox("Sure?", "Question", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "Direct", nullptr, MB_ICONEXCLAMATION), IDOK);
  });
  std::vector<ShownMessageBox> boxes = TakeShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "Text");
  EXPECT_EQ(boxes[0].caption, "Caption");
  EXPECT_EQ(boxes[1].caption, "Question");
  EXPECT_EQ(boxes[1].type, UINT(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(boxes[2].text, "Direct");
  EXPECT_TRUE(TakeShownMessageBoxes().empty());
}

// Run in the child under xvfb-run: the GTK front end shows the dialog, read back from its
// widgets.
TEST(DialogGtk, ShownByGtk) {
  if (!getenv("VELMOR_DIALOG_GTK_CHILD")) GTEST_SKIP() << "runs in the child of DialogGtk.UnderXvfb";
  // Without this check a child that came up with another front end could pass without touching
  // GTK.
  ASSERT_STREQ(DialogFrontEndName(), "gtk");
  TestDialog dialog;
  bool scripted = false;
  INT_PTR result = RunModal(dialog, [&](TestDialog &d) {
    scripted = true;
    DialogView view;
    ASSERT_TRUE(GetDialogView(&d, &view));
    EXPECT_TRUE(view.visible);
    EXPECT_EQ(view.caption, "Caption");
    EXPECT_EQ(view.Find(kLabel)->text, "Label");
    EXPECT_EQ(view.Find(kCheck)->text, "&Check");
    EXPECT_EQ(view.Find(kButton)->text, "&Press");
    EXPECT_EQ(view.Find(kList)->entries, (std::vector<std::string>{"one", "two"}));
    d.m_List.SetCurSel(1);
    d.m_Check.EnableWindow(FALSE);
    // The escapes are single 8-bit characters. \xe9 ends where it should because 's' is no hex
    // digit; a letter from a to f there would be read as part of it.
    d.SetDlgItemText(kLabel, "R\xe9sum\xe9");
    EXPECT_TRUE(DialogUserClick(&d, kButton));
    GetDialogView(&d, &view);
    EXPECT_EQ(view.Find(kList)->selection, 1);
    EXPECT_FALSE(view.Find(kCheck)->enabled);
    EXPECT_EQ(view.Find(kLabel)->text, "R\xe9sum\xe9") << "8-bit texts go through UTF-8 and back";
    DialogUserKey(&d, VK_ESCAPE);
  });
  // The checks in the lambda count only if it ran, so that is checked on its own.
  EXPECT_TRUE(scripted);
  EXPECT_EQ(result, IDCANCEL);
  // Only the two ends of the log are compared, which leaves open how many paints GTK asks for in
  // between.
  EXPECT_EQ(dialog.calls.front(), "init");
  EXPECT_EQ(dialog.calls.back(), "destroy");
}

TEST(DialogGtk, UnderXvfb) {
  if (system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  char self[4096];
  // readlink writes no terminating zero. One byte is held back for it and set below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  const char *tmp = getenv("TEST_TMPDIR");
  std::string logFile = std::string(tmp && *tmp ? tmp : "/tmp/") + "gtk-child.log";
  // The filter keeps the child to the one test, so it does not start a child of its own, and the
  // variable keeps that test from skipping. `-a` picks a free display number and `timeout` ends a
  // hung child after 60 seconds. GTK_LSAN_SUPPRESSIONS must be a string literal, since it is
  // joined to its neighbours at compile time.
  std::string command = "LSAN_OPTIONS=suppressions=" GTK_LSAN_SUPPRESSIONS " VELMOR_HOST=sdl VELMOR_DIALOG_GTK_CHILD=1 timeout 60 xvfb-run -a '" +
                        std::string(self) + "' --gtest_filter=DialogGtk.ShownByGtk > '" + logFile + "' 2>&1";
  int status = system(command.c_str());
  std::string log;
  if (FILE *f = fopen(logFile.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) log.append(buffer, got);
    fclose(f);
  }
  EXPECT_EQ(status, 0) << log;
  // The exit status is not enough: gtest also returns 0 when the test was skipped or the filter
  // matched nothing. A log that could not be opened is empty and fails here too.
  EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
}
