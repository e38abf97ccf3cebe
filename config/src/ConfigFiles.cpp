// The configuration tool's files and texts.
#include "ConfigFiles.h"

#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include <io.h>
#include <windows.h>

namespace {

// A profile text of at most maxChars characters.
std::string ReadText(const char *section, const char *key, const char *defaultValue,
                     size_t maxChars, const std::string &file) {
  // The size given to the profile function counts the closing zero, hence the extra byte: with
  // maxChars 255 the buffer holds 256, and a longer value is cut to its first 255 characters.
  std::vector<char> buffer(maxChars + 1, 0);
  GetPrivateProfileStringA(section, key, defaultValue, buffer.data(), DWORD(buffer.size()),
                           file.c_str());
  return std::string(buffer.data());
}

}  // namespace

rkConfigPaths ReadConfigPaths(const char *gameIni) {
  rkConfigPaths paths;
  paths.iniDir = ReadText("General", "IniDir", ".\\", 255, gameIni);
  // The empty test comes first because back() on an empty string is undefined. "C:\Game" becomes
  // "C:\Game\", an empty value becomes a lone backslash, and the file names below can then simply
  // be appended.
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
  // "fr" and "FR" both give "French". A code that matches no row, the empty one included, falls
  // through and is returned itself, cut to 31 characters.
  for (const auto &language : kLanguages)
    if (strcasecmp(code.c_str(), language.code) == 0) return language.section;
  return code.substr(0, 31);
}

std::string UnescapeLineBreaks(const std::string &text) {
  std::string out = text;
  // Comparing i + 1 with the size, rather than i with size() - 1, keeps an empty text from
  // wrapping the unsigned subtraction. The four characters a, backslash, n, b become a, line feed,
  // carriage return, b.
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
  // Sections are named in any letter case, as the profile functions find them.
  const char *const *own = kEnglishConfigFaults;
  for (const rkConfigFaultLanguage &language : kConfigFaultLanguages)
    if (strcasecmp(s, language.section) == 0) own = language.texts;
  // One index serves the key names, the built-in words and t.faults, so the tables must all keep
  // the order of rkConfigFault. An empty default makes a missing key and an empty one look alike,
  // and both take the built-in words.
  for (int i = 0; i < CONFIG_FAULT_COUNT; ++i) {
    t.faults[i] = ReadText(s, kConfigFaultKeys[i], "", 1023, file);
    if (t.faults[i].empty()) t.faults[i] = own[i];
  }
  return t;
}

std::string FullFileName(const std::string &name) {
  std::string path;
  PlatformResolvePath(name.c_str(), true, &path);
  char cwd[4096];
  // A name already from the root needs no second pass. When the working folder cannot be had, the
  // relative name is returned as it is.
  if (path.empty() || path[0] == '/' || !getcwd(cwd, sizeof cwd)) return path;
  // Relative to the working folder: resolved again from the root, which folds the leading ".."
  // the resolver leaves in a relative name.
  std::string full;
  PlatformResolvePath((std::string(cwd) + "/" + path).c_str(), true, &full);
  return full;
}

std::string SayFileFault(const std::string &text, const std::string &file,
                         const std::string &cause) {
  const std::string full = FullFileName(file);
  const size_t slash = full.rfind('/');
  // A slash at position 0 means a file directly in the root, where cutting before the slash would
  // leave an empty folder name. "/home/game/KVL.INI" gives "/home/game", "/KVL.INI" gives "/".
  const std::string folder = slash == 0 || slash == std::string::npos ? "/" : full.substr(0, slash);
  std::string said;
  for (size_t i = 0; i < text.size(); ++i) {
    // At the last character next is zero, so a closing "%" is copied like any other. Only the
    // template is scanned, not what has been inserted: a "%2" inside a file name stays as it is.
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] == '%' && next >= '1' && next <= '3') {
      said += next == '1' ? full : next == '2' ? cause : folder;
      ++i;
    } else {
      said += text[i];
    }
  }
  return said;
}

std::string SaveFaultText(const rkConfigTexts &texts, const std::string &file, int readError,
                          int writeError, bool folderFault) {
  const int error = readError ? readError : writeError;
  rkConfigFault fault = CONFIG_FAULT_SAVE_FAILED;
  // The order decides the message: a folder fault outranks the file's own, and a read error
  // outranks a write error. With both errors 0 the general text remains and "%2" becomes empty.
  if (error && folderFault)
    fault = CONFIG_FAULT_SAVE_FOLDER;
  else if (readError)
    fault = CONFIG_FAULT_SAVE_UNREADABLE;
  else if (writeError)
    fault = CONFIG_FAULT_SAVE_UNWRITABLE;
  return SayFileFault(texts.faults[fault], file, error ? strerror(error) : "");
}
