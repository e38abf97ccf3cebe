// The configuration tool's files: where "CVELMOR.INI", "KVL.INI" and "VELMOR.C3D" are, the
// language section of the tool's texts, and the texts themselves. Names are Windows-style and go
// through the platform's resolver.
#pragma once

#include <string>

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
};
rkConfigTexts ReadConfigTexts(const std::string &section, const char *textsFile = CONFIG_TEXTS_FILE);
