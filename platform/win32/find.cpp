// Directory search and the few file calls of Win32, over the path resolver.
#include <io.h>
#include <windows.h>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs a directory search as a snapshot: FindFirstFileA resolves the folder, collects the matches
// with their attributes and sizes, sorts them by name and hands out the first. The heap object
// behind the handle holds the list and the position, so FindNextFileA steps through it without
// reading the disk again, and FindClose frees it. The create, delete and attribute calls pass
// their names through the same resolver and turn failures into Win32 error codes.
const uint32_t kFindMagic = 0x46494E44;

struct FoundEntry {
  std::string name;
  DWORD attributes;
  uint64_t size;
};

struct FindObject {
  uint32_t magic;
  std::vector<FoundEntry> entries;
  size_t next;
};

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

// '*' any run, '?' one character, case-insensitive; "*.*" also takes names without a dot.
bool MatchPattern(const char *pattern, const char *name) {
  if (strcmp(pattern, "*.*") == 0) return true;
  const char *starP = nullptr, *starN = nullptr;
  // Only the latest '*' is remembered; on a mismatch it takes one more character and matching
  // resumes after it. With "*b" and "abb" the star first takes "a", the pattern runs out at the
  // last 'b', and the star then grows to "ab" and the match succeeds.
  while (*name) {
    if (*pattern == '*') {
      starP = pattern++;
      starN = name;
    } else if (*pattern == '?' || (*pattern && Fold(*pattern) == Fold(*name))) {
      ++pattern;
      ++name;
    } else if (starP) {
      pattern = starP + 1;
      name = ++starN;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

DWORD AttributesOf(const struct stat &st) {
  DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  // FILE_ATTRIBUTE_NORMAL is only meaningful alone, so it stands in when no other bit is set.
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

void Fill(const FoundEntry &e, LPWIN32_FIND_DATAA data) {
  memset(data, 0, sizeof(*data));
  data->dwFileAttributes = e.attributes;
  data->nFileSizeHigh = (DWORD)(e.size >> 32);
  data->nFileSizeLow = (DWORD)e.size;
  // At most MAX_PATH - 1 bytes are copied, so the zeroed buffer keeps a terminator and longer
  // names are cut.
  size_t n = e.name.size() < MAX_PATH - 1 ? e.name.size() : MAX_PATH - 1;
  memcpy(data->cFileName, e.name.data(), n);
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string text(pattern);
  for (char &c : text)
    if (c == '\\') c = '/';
  size_t slash = text.rfind('/');
  std::string dirPart, last;
  if (slash == std::string::npos) {
    // "X:name" searches the root, like every drive-prefixed name.
    if (text.size() >= 2 && text[1] == ':') {
      dirPart = "/";
      last = text.substr(2);
    } else {
      dirPart = ".";
      last = text;
    }
  } else {
    dirPart = slash == 0 ? "/" : text.substr(0, slash);
    // Restores the slash that rfind cut off: "C:\*.txt" gives "C:/" and "*.txt".
    if (dirPart.size() == 2 && dirPart[1] == ':') dirPart += '/';
    last = text.substr(slash + 1);
  }
  std::string dir;
  // A pattern ending in a separator leaves nothing to match and fails before the resolver is
  // called.
  if (last.empty() || !PlatformResolvePath(dirPart.c_str(), false, &dir)) {
    SetLastError(last.empty() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  FindObject *find = new FindObject{kFindMagic, {}, 0};
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      if (!MatchPattern(last.c_str(), e->d_name)) continue;
      struct stat st;
      if (stat((dir + "/" + e->d_name).c_str(), &st) != 0) continue;
      find->entries.push_back({e->d_name, AttributesOf(st), (uint64_t)st.st_size});
    }
    closedir(d);
  }
  // A folder that cannot be opened also ends here, reported like one without matches.
  if (find->entries.empty()) {
    delete find;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // readdir promises no order; this one compares bytes, so "B" comes before "a".
  std::sort(find->entries.begin(), find->entries.end(),
            [](const FoundEntry &a, const FoundEntry &b) { return a.name < b.name; });
  Fill(find->entries[0], data);
  find->next = 1;
  return find;
}

BOOL FindNextFileA(HANDLE handle, LPWIN32_FIND_DATAA data) {
  FindObject *find = static_cast<FindObject *>(handle);
  if (!find || handle == INVALID_HANDLE_VALUE || find->magic != kFindMagic || !data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (find->next >= find->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  Fill(find->entries[find->next++], data);
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  FindObject *find = static_cast<FindObject *>(handle);
  if (!find || handle == INVALID_HANDLE_VALUE || find->magic != kFindMagic) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  find->magic = 0;
  delete find;
  return TRUE;
}

BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) {
  std::string path;
  if (!PlatformResolvePath(name, true, &path)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (mkdir(path.c_str(), 0777) != 0) {
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileA(LPCSTR name) {
  std::string path;
  if (!PlatformResolvePath(name, false, &path)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (unlink(path.c_str()) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR name) {
  std::string path;
  struct stat st;
  if (!PlatformResolvePath(name, false, &path) || stat(path.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st);
}
