// The configuration tool's files: where "CVELMOR.INI", "KVL.INI" and "VELMOR.C3D" are, the
// language section of the tool's texts, and the texts themselves. Names are Windows-style and go
// through the platform's resolver.
#pragma once

#include <string>

#include "ConfigFaultTexts.h"

// The tool's own files, opened from the working directory.
#define CONFIG_TEXTS_FILE ".\\CVELMOR.INI"
#define CONFIG_GAME_INI_FILE ".\\VELMOR.INI"

// What the tool writes into [GUI] of "VELMOR.C3D" for the launcher.
#define CONFIG_GUI_DIRECTORY "Appli_05\\Dozurive\\"
#define CONFIG_GUI_IMAGE "Cond3D.Bmp"
#define CONFIG_GUI_EXE "CVelmor.Exe"
#define CONFIG_GUI_PRODUCT "Dozurive Tiraso Vireles v 1.01"
// [GUI] Image read back when the key is missing: the tool has never saved.
#define CONFIG_IMAGE_NOT_FOUND "Image Non Trouvee"

struct rkConfigPaths {
  std::string iniDir;      // the shared INI directory, ending with a backslash
  std::string launcherIni; // iniDir + "KVL.INI"
  std::string displayFile; // iniDir + "VELMOR.C3D"
};

// [General] IniDir of gameIni (default ".\", at most 255 characters) with a backslash appended
// when it has none, and the two files in it.
rkConfigPaths ReadConfigPaths(const char *gameIni = CONFIG_GAME_INI_FILE);

// [General] Language of the launcher's file (default "GB", at most 31 characters).
std::string ReadLanguageCode(const std::string &launcherIni);
// The section of "CVELMOR.INI" for a language code: FR French, GB English, DE German,
// ES Spanish, IT Italian, US American (any letter case); any other code is its own section.
std::string LanguageSection(const std::string &code);

// Every backslash-n pair becomes line feed then carriage return, in place: same length.
std::string UnescapeLineBreaks(const std::string &text);

// The tool's texts of one language; missing keys give empty texts.
struct rkConfigTexts {
  std::string title, cards, manual, cResolution, cDetail, resolution, detail;
  std::string detMaxi, detMid, detMini, colors;
  std::string warnDX, warning3D;  // line breaks unescaped
  std::string saveOK;
  // What keeps the tool from a file (rkConfigFault), up to 1023 characters each: a section
  // without one, or with it empty, gives the tool's own words in that language (English for a
  // language it has none for).
  std::string faults[CONFIG_FAULT_COUNT];
};
rkConfigTexts ReadConfigTexts(const std::string &section, const char *textsFile = CONFIG_TEXTS_FILE);

// A file's name as the platform resolves it, from the root: the name of a missing file is the
// best guess, the folders found followed by the rest as given.
std::string FullFileName(const std::string &name);
// text with "%1" replaced by the full name of file, "%2" by cause and "%3" by the file's folder;
// every other character as it is.
std::string SayFileFault(const std::string &text, const std::string &file,
                         const std::string &cause);
// What the tool says when its Save could not write the display configuration file, from what
// keeps the user from it: readError the error of reading it (0: none), writeError that of
// writing it (0: none), folderFault when that error is the file's folder's. Errors are errno
// values, said by the system's words for them.
std::string SaveFaultText(const rkConfigTexts &texts, const std::string &file, int readError,
                          int writeError, bool folderFault);
