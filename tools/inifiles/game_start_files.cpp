// Start-up files of the game, for the tests and for a directory to play in.
#include "game_start_files.h"

#include "ini_text.h"

namespace fixtures {

// Only the prefix and the slashes change, so "/tmp/a" becomes "C:\tmp\a"; a path without a leading
// slash would give "C:a", which has no root.
std::string WindowsPath(const std::string &path) {
  std::string out = "C:" + path;
  for (char &c : out)
    if (c == '/') c = '\\';
  return out;
}

namespace {

// The file is created or emptied, so it ends up holding this one section, with CRLF after every
// line; a second call on the same path replaces the first section.
bool WriteSection(const std::string &path, const char *section,
                  const std::vector<std::string> &lines) {
  std::vector<std::string> all{std::string("[") + section + "]"};
  all.insert(all.end(), lines.begin(), lines.end());
  return WriteIniFile(path, all);
}

}  // namespace

bool WriteGameIni(const std::string &dir, const std::vector<std::string> &general) {
  return WriteSection(dir + "/Velmor.ini", "General", general);
}

bool WriteLauncherIni(const std::string &dir, const std::string &windowName) {
  return WriteSection(dir + "/KVL.INI", "General", {"WindowName=" + windowName});
}

bool WriteDisplayConfig(const std::string &dir, const std::vector<std::string> &config) {
  return WriteSection(dir + "/VELMOR.C3D", "Config", config);
}

std::vector<std::string> PlayableDisplayConfig(int width, int height) {
  std::string x = std::to_string(width), y = std::to_string(height);
  // The HEL and HAL keys get the same size, so the resolution stays the same whichever driver
  // 3DCard selects.
  return {"3DCard=0",   "Models=0",        "3DHELSizeX=" + x, "3DHELSizeY=" + y, "3DHELBpp=16",
          "3DHELTex=1", "3DHALSizeX=" + x, "3DHALSizeY=" + y, "3DHALBpp=16",     "3DHALTex=1"};
}

bool WriteGameDirectory(const std::string &dir, const std::string &windowName, bool windowed,
                        const std::vector<std::string> &extraGeneral) {
  std::vector<std::string> general{"IniDir=.\\", "SharedDir=.\\Temp\\",
                                   std::string("Break=") + (windowed ? "1" : "0")};
  // Appended, not merged: an extra "Break=0" would stand as a second Break line after the first.
  general.insert(general.end(), extraGeneral.begin(), extraGeneral.end());
  // Stops at the first failed write, leaving the files already written in place.
  return WriteGameIni(dir, general) && WriteLauncherIni(dir, windowName) &&
         WriteDisplayConfig(dir, PlayableDisplayConfig());
}

}  // namespace fixtures
