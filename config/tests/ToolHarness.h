// Runs the configuration dialog on the headless front end for the tests: the files it reads,
// driver records given in place of the engine's, and what the dialog showed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <dialog.h>

#include "ConfigDlg.h"

namespace configtest {

// Driver records the dialog sees instead of the engine's (a NULL entry: the engine has no
// record for that index). Desktop of the headless host: 1024 x 768 x 16.
struct FakeDrivers {
  std::vector<QnDriverDesc *> drivers;
  DWORD directXVersion = 0x600;
};
// The engine table over the fake drivers (only one set of fakes lives at a time).
const rkConfigEngine *UseFakeDrivers(FakeDrivers *fakes);

// A driver record: hardware or software, video memory of its own capabilities, display modes
// (width, height, bits) and whether its Direct3D device takes textures from system memory.
struct ModeSize {
  int width, height, bits;
};
QnDriverDesc *MakeDriver(bool hardware, DWORD videoMemory, const std::vector<ModeSize> &modes,
                         bool systemTextures);
void FreeDriver(QnDriverDesc *driver);
std::vector<ModeSize> StandardModes();  // 320x240, 512x384, 640x480 at 16 and 32 bits

struct ToolRun {
  INT_PTR result = -1;
  bool scriptRan = false;
  DialogView shown;  // once the dialog was up and painted
  DialogView last;   // after the script's acts
  std::vector<ShownMessageBox> boxes;
};
// Runs the dialog; act (may be empty) acts as the user once the dialog is up.
ToolRun RunDialog(CConfigDlg &dialog, const std::function<void(CConfigDlg &)> &act = {});

// "CVELMOR.INI" in the working directory with English ("GB:" texts) and French ("FR:").
void WriteStandardTexts();
struct SavedKey {
  const char *section, *key, *value;  // value "<missing>": the key must be absent
};
void ExpectSavedKeys(const std::string &file, const std::vector<SavedKey> &keys);
std::string ReadKey(const std::string &file, const char *section, const char *key);
std::string Entry(const DialogView &view, int id);  // the selected entry's text, "" when none

}  // namespace configtest
