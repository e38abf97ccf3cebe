// The configuration tool's files and texts.
#include "ConfigFiles.h"

#include <strings.h>

#include <vector>

#include <windows.h>

namespace {

// A profile text of at most maxChars characters.
std::string ReadText(const char *section, const char *key, const char *defaultValue,
                     size_t maxChars, const std::string &file) {
  std::vector<char> buffer(maxChars + 1, 0);
  GetPrivateProfileStringA(section, key, defaultValue, buffer.data(), DWORD(buffer.size()),
                           file.c_str());
  return std::string(buffer.data());
}

}  // namespace

rkConfigPaths ReadConfigPaths(const char *gameIni) {
  rkConfigPaths paths;
  paths.iniDir = ReadText("General", "IniDir", ".\\", 255, gameIni);
  if (paths.iniDir.empty() || paths.iniDir.back() != '\\') paths.iniDir += '\\';
  paths.launcherIni = paths.iniDir + "KVL.INI";
  paths.displayFile = paths.iniDir + "VELMOR.C3D";
  return paths;
}

std::string ReadLanguageCode(const std::string &launcherIni) {
  return ReadText("General", "Language", "GB", 31, launcherIni);
}

std::string LanguageSection(const std::string &code) {
  static const struct {
    const char *code;
    const char *section;
  } kLanguages[] = {
      {"FR", "French"}, {"GB", "English"}, {"DE", "German"},
      {"ES", "Spanish"}, {"IT", "Italian"}, {"US", "American"},
  };
  for (const auto &language : kLanguages)
    if (strcasecmp(code.c_str(), language.code) == 0) return language.section;
  return code.substr(0, 31);
}

std::string UnescapeLineBreaks(const std::string &text) {
  std::string out = text;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] == '\\' && out[i + 1] == 'n') {
      out[i] = '\n';
      out[i + 1] = '\r';
      ++i;
    }
  }
  return out;
}

rkConfigTexts ReadConfigTexts(const std::string &section, const char *textsFile) {
  std::string file = textsFile;
  const char *s = section.c_str();
  rkConfigTexts t;
  t.title = ReadText(s, "Title", "", 255, file);
  t.cards = ReadText(s, "3DCards", "", 255, file);
  t.manual = ReadText(s, "Manual", "", 255, file);
  t.cResolution = ReadText(s, "CResolution", "", 255, file);
  t.cDetail = ReadText(s, "CDetail", "", 255, file);
  t.resolution = ReadText(s, "Resolution", "", 255, file);
  t.detail = ReadText(s, "Detail", "", 255, file);
  t.detMaxi = ReadText(s, "DetMaxi", "", 255, file);
  t.detMid = ReadText(s, "DetMid", "", 255, file);
  t.detMini = ReadText(s, "DetMini", "", 255, file);
  t.colors = ReadText(s, "Colors", "", 31, file);
  t.warnDX = UnescapeLineBreaks(ReadText(s, "WarnDX", "", 255, file));
  t.warning3D = UnescapeLineBreaks(ReadText(s, "Warning3D", "", 1023, file));
  t.saveOK = ReadText(s, "SaveOK", "", 255, file);
  return t;
}
