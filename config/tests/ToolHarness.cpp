// The configuration dialog's test harness.
#include "ToolHarness.h"

#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <gtest/gtest.h>

#include "config_ini_writer.h"
#include "temp_dir.h"

namespace configtest {
namespace {

// Borrowed from the test, which must keep it alive while a dialog uses the fake engine. It is read
// on every call, so changes to the drivers show at once; null means no drivers and version 0.
FakeDrivers *g_Fakes = nullptr;

// The tool reads and writes its files in the working directory: each test process works in
// its own temporary folder.
const bool g_InOwnFolder = [] {
  // This runs before main, so a failure cannot be reported here. The flag keeps it, and RunDialog
  // checks it.
  const char *dir = getenv("TEST_TMPDIR");
  std::string folder = dir && *dir ? std::string(dir) : fixtures::MakeTempDir("config");
  return !folder.empty() && chdir(folder.c_str()) == 0;
}();

long FakeRegister(HWND) { return 0; }
int FakeCount() { return g_Fakes ? int(g_Fakes->drivers.size()) : 0; }
QnDriverDesc *FakeDriver(int index) {
  if (!g_Fakes || index < 0 || index >= FakeCount()) return nullptr;
  return g_Fakes->drivers[index];
}
long FakeDeleteAll() { return 0; }
void FakeDirectX(DWORD *version, DWORD *platform) {
  *version = g_Fakes ? g_Fakes->directXVersion : 0;
  *platform = 2;
}
// The entries are matched by position and must follow the field order of rkConfigEngine.
const rkConfigEngine kFakeEngine = {FakeRegister, FakeCount, FakeDriver, FakeDeleteAll, FakeDirectX};

struct Script {
  const std::function<void(CConfigDlg &)> *act;
  ToolRun *run;
};

// The view is taken before and after the test's action, so a test can compare the dialog as it
// opened with what the action made of it. An empty action is skipped, since calling an empty
// std::function throws.
void RunScript(void *user, CDialog *dialog) {
  Script *script = static_cast<Script *>(user);
  script->run->scriptRan = true;
  GetDialogView(dialog, &script->run->shown);
  if (*script->act) (*script->act)(*static_cast<CConfigDlg *>(dialog));
  GetDialogView(dialog, &script->run->last);
}

}  // namespace

const rkConfigEngine *UseFakeDrivers(FakeDrivers *fakes) {
  g_Fakes = fakes;
  return &kFakeEngine;
}

QnDriverDesc *MakeDriver(bool hardware, DWORD videoMemory, const std::vector<ModeSize> &modes,
                         bool systemTextures) {
  // Zeroed C memory leaves unset fields, ddcapsHEL's video memory among them, at 0. FreeDriver
  // must release it, not delete.
  QnDriverDesc *driver = static_cast<QnDriverDesc *>(calloc(1, sizeof(QnDriverDesc)));
  driver->bHardware = hardware ? 1 : 0;
  strcpy(driver->szDescription, hardware ? "Test Accelerator" : "Test Display");
  strcpy(driver->szName, hardware ? "test3d" : "testdisplay");
  driver->ddcapsDriver.dwSize = driver->ddcapsHEL.dwSize = sizeof(DDCAPS);
  driver->ddcapsDriver.dwVidMemTotal = videoMemory;
  driver->nModes = int(modes.size());
  // One spare element keeps the array non-null even for a driver without modes, since calloc of
  // zero elements may return null.
  driver->pModes = static_cast<QnDisplayMode *>(calloc(modes.size() + 1, sizeof(QnDisplayMode)));
  for (size_t i = 0; i < modes.size(); ++i) {
    driver->pModes[i].nWidth = modes[i].width;
    driver->pModes[i].nHeight = modes[i].height;
    driver->pModes[i].nBitsPerPixel = modes[i].bits;
  }
  // This is the slot DeviceUsesSystemTextures looks in: HAL for a hardware driver, RGB for a
  // software one.
  QnD3DDeviceDesc &device = driver->Devices[hardware ? QNDEVICEKIND_HAL : QNDEVICEKIND_RGB];
  device.bPresent = 1;
  DWORD caps = systemTextures ? D3DDEVCAPS_TEXTURESYSTEMMEMORY : 0;
  (hardware ? device.HWDesc : device.HELDesc).dwDevCaps = caps | D3DDEVCAPS_FLOATTLVERTEX;
  return driver;
}

void FreeDriver(QnDriverDesc *driver) {
  if (!driver) return;
  free(driver->pModes);
  free(driver);
}

std::vector<ModeSize> StandardModes() {
  // Only the 16-bit modes can enter the dialog's list, so its entries stand for indices 0, 2 and 4
  // here, the last only when there is room for 640 x 480.
  return {{320, 240, 16}, {320, 240, 32}, {512, 384, 16}, {512, 384, 32},
          {640, 480, 16}, {640, 480, 32}};
}

ToolRun RunDialog(CConfigDlg &dialog, const std::function<void(CConfigDlg &)> &act) {
  EXPECT_TRUE(g_InOwnFolder);
  ToolRun run;
  Script script = {&act, &run};
  // Discards boxes left from an earlier run, so that run.boxes holds only this dialog's.
  TakeShownMessageBoxes();
  SetDialogScript(RunScript, &script);
  run.result = dialog.DoModal();
  // The script points at locals of this function and must not stay registered after it returns.
  SetDialogScript(nullptr, nullptr);
  run.boxes = TakeShownMessageBoxes();
  return run;
}

void WriteStandardTexts() {
  // A failed ASSERT_TRUE returns from this function only; the calling test goes on.
  ASSERT_TRUE(fixtures::WriteToolTexts("CVELMOR.INI", {fixtures::TaggedToolTexts("English", "GB:"),
                                                       fixtures::TaggedToolTexts("French", "FR:")}));
}

std::string ReadKey(const std::string &file, const char *section, const char *key) {
  char buffer[512];
  // The marker tells an absent key from one that is there but empty.
  GetPrivateProfileStringA(section, key, "<missing>", buffer, sizeof buffer, file.c_str());
  return buffer;
}

void ExpectSavedKeys(const std::string &file, const std::vector<SavedKey> &keys) {
  for (const SavedKey &key : keys)
    EXPECT_EQ(ReadKey(file, key.section, key.key), key.value) << key.section << " " << key.key;
}

std::string Entry(const DialogView &view, int id) {
  const DialogItemView *item = view.Find(id);
  // A missing control, no selection (-1) and a selection past the list all give an empty text, the
  // same as a selected empty entry.
  if (!item || item->selection < 0 || item->selection >= int(item->entries.size())) return "";
  return item->entries[item->selection];
}

}  // namespace configtest
