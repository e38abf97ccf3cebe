// Image search paths: Windows-style search patterns built from the caller's path and the
// current directory, then listed through the directory search of the platform. The current
// directory is presented as on drive C: ("C:\work\game"); the platform resolver drops the drive
// and matches every component case-insensitively, so the upper-cased paths open as they are.
#include "QuonImageSearch.h"

#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "rkImportExport.h"
#include "rkList.h"
#include "rkString.h"
#include "windows.h"

rkImportExport *g_pImageLoader = nullptr;  // the library's one loader; NULL until first needed

namespace {

const int32_t kScanned = -9998;   // the directory was listed already
const int32_t kScanFlat = 1;      // the directory only
const int32_t kScanDeep = 2;      // subdirectories first, then the directory
const int kMaxDepth = 32;         // subdirectory levels followed by kScanDeep
const size_t kMaxFileType = 5;    // a dot and at most four characters
const char kCurrentDrive = 'C';
const char *const kImageTypes[] = {".BMP", ".TGA"};

std::string Upper(std::string text) {
  for (char &c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

bool IsDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The current directory in the drive form, without a final separator except at the root.
bool CurrentDirectory(std::string *out) {
  char buffer[MAX_PATH * 4];
  if (getcwd(buffer, sizeof buffer) == nullptr) return false;
  std::string path = buffer;
  for (char &c : path)
    if (c == '/') c = '\\';
  *out = std::string(1, kCurrentDrive) + ":" + path;
  return true;
}

std::string Joined(const std::string &directory, const std::string &rest) {
  if (!directory.empty() && directory.back() == '\\') return directory + rest;
  return directory + "\\" + rest;
}

// The full search pattern of a path, and the file type cut from its end when it names one.
int32_t ResolveSearchPath(const char *given, std::string *pattern, std::string *fileType) {
  std::string path = given != nullptr ? given : "";
  for (char &c : path)
    if (c == '/') c = '\\';
  fileType->clear();
  std::string current;
  if (!CurrentDirectory(&current)) return RK_FILENOTFOUND;

  if (path.size() == 1 && path[0] == '\\') {
    *pattern = current.substr(0, 2) + "\\*";
    return RK_OK;
  }
  if (path.size() == 1 && (path[0] == '*' || path[0] == '?' || path[0] == '.')) {
    *pattern = Joined(current, "*");
    return RK_OK;
  }

  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('\\');
  if (path.size() > 4 && dot != std::string::npos && dot + kMaxFileType >= path.size() &&
      (slash == std::string::npos || dot > slash)) {
    *fileType = path.substr(dot);
    path.erase(dot);
  }

  std::string full;
  if (!path.empty() && path[0] == '\\') {
    full = current.substr(0, 2) + path;
  } else if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
    if (path.size() >= 3 && path[2] == '\\') {
      full = path;
    } else {
      // Every drive shares the one current directory of the file system.
      std::string drive = Upper(path.substr(0, 1)) + ":";
      full = path.size() > 2 ? Joined(drive + current.substr(2), path.substr(2))
                             : drive + current.substr(2);
    }
  } else {
    full = path.empty() ? current : Joined(current, path);
  }
  if (full.find_first_of("*?") == std::string::npos) full = Joined(full, "*");
  if (full.size() >= MAX_PATH) return RK_FILENOTFOUND;
  *pattern = full;
  return RK_OK;
}

// True when some entry lies directly in the pattern's directory (whole names compared,
// case-sensitive: the entries are upper case, the pattern as the caller wrote it).
bool IsDirectoryListed(const std::string &pattern, rkList *list) {
  const std::string directory = pattern.substr(0, pattern.rfind('\\') + 1);
  for (rkListNode *node = list->m_Head; node != nullptr; node = node->m_Next) {
    const char *text = static_cast<rkString *>(node->m_Object)->GetString();
    if (std::strncmp(text, directory.c_str(), directory.size()) == 0 &&
        std::strchr(text + directory.size(), '\\') == nullptr)
      return true;
  }
  return false;
}

void ScanDirectory(const std::string &directory, const std::string &pattern, rkList *list,
                   int32_t mode, int depth) {
  WIN32_FIND_DATAA found;
  if (mode == kScanDeep && depth < kMaxDepth) {
    HANDLE find = FindFirstFileA((directory + "*.*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != '.')
          ScanDirectory(directory + found.cFileName + "\\", pattern, list, mode, depth + 1);
      } while (FindNextFileA(find, &found));
      FindClose(find);
    }
  }
  HANDLE find = FindFirstFileA((directory + pattern).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    rkString *entry = new (std::nothrow) rkString(Upper(directory + found.cFileName).c_str());
    if (entry == nullptr) continue;
    if (!list->AddRear(entry)) delete entry;
  } while (FindNextFileA(find, &found));
  FindClose(find);
}

int32_t ScanSearchPath(const char *path, rkList *list, int32_t mode) {
  std::string pattern, fileType;
  if (ResolveSearchPath(path, &pattern, &fileType) != RK_OK) return RK_FILENOTFOUND;
  if (IsDirectoryListed(pattern, list)) return kScanned;
  const size_t split = pattern.rfind('\\') + 1;
  const std::string directory = pattern.substr(0, split);
  if (!fileType.empty()) {
    ScanDirectory(directory, pattern.substr(split) + fileType, list, mode, 0);
  } else {
    for (const char *type : kImageTypes) ScanDirectory(directory, std::string("*") + type, list, mode, 0);
  }
  return RK_OK;
}

int32_t AddImagePath(rkImportExport *loader, const char *path, int32_t mode) {
  if (loader->m_ImagesFiles == nullptr) return RK_NOTFOUND;
  return ScanSearchPath(path, loader->m_ImagesFiles, mode);
}

}  // namespace

void QuonAddImageSearchPath(const char *path) {
  if (g_pImageLoader == nullptr) {
    rkImportExport *loader = new (std::nothrow) rkImportExport("IMAGELOADER");
    if (loader != nullptr && (loader->m_ImagesFiles == nullptr || loader->m_SoundsFiles == nullptr)) {
      delete loader;
      loader = nullptr;
    }
    g_pImageLoader = loader;
    if (loader == nullptr) return;
  }
  AddImagePath(g_pImageLoader, path, kScanFlat);
}

rkImportExport *GetImportExport() { return g_pImageLoader; }
