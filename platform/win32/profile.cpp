// Profile (INI) files with the Windows reading rules and a write that never loses the file.
#include <io.h>
#include <unistd.h>
#include <windows.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win32/profile_internal.h"

namespace {

ProfileWriteHook g_WriteHook = nullptr;

// Files larger than this are read as far as this size only, and never written: a write would
// lose what lies beyond.
size_t g_MaxProfileSize = 64u << 20;

struct Line {
  std::string text;  // without its line end
  std::string end;   // "\r\n", "\n" or "" (last line without one)
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string Trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The file's lines; false when it cannot be opened. *whole (when given) tells whether the file
// was read to its end rather than cut at the size limit.
bool LoadLines(const char *fileName, std::vector<Line> *lines, bool *whole = nullptr) {
  FILE *f = _fopen(fileName, "rb");
  if (!f) return false;
  std::string text;
  char buffer[65536];
  size_t n = 0;
  while (text.size() < g_MaxProfileSize && (n = fread(buffer, 1, sizeof(buffer), f)) > 0)
    text.append(buffer, n);
  if (whole) *whole = text.size() <= g_MaxProfileSize && fgetc(f) == EOF;
  if (text.size() > g_MaxProfileSize) text.resize(g_MaxProfileSize);
  fclose(f);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    Line line;
    if (nl == std::string::npos) {
      line.text = text.substr(pos);
      pos = text.size();
    } else {
      size_t e = nl;
      if (e > pos && text[e - 1] == '\r') --e;
      line.text = text.substr(pos, e - pos);
      line.end = text.substr(e, nl + 1 - e);
      pos = nl + 1;
    }
    lines->push_back(line);
  }
  return true;
}

// A section header's name, or false when the line is not one.
bool SectionName(const std::string &text, std::string *name) {
  std::string t = Trim(text);
  if (t.empty() || t[0] != '[') return false;
  size_t close = t.find(']');
  *name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

// A key line's name and value, or false when the line is none (blank, comment, no '=').
bool KeyValue(const std::string &text, std::string *key, std::string *value) {
  std::string t = Trim(text);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(t.substr(0, eq));
  *value = Trim(t.substr(eq + 1));
  if (value->size() >= 2 && ((*value)[0] == '"' || (*value)[0] == '\'') &&
      value->back() == (*value)[0])
    *value = value->substr(1, value->size() - 2);
  return true;
}

bool SameName(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

// The first section of that name: its header line, and the line after its last line.
bool FindSection(const std::vector<Line> &lines, const char *section, size_t *header,
                 size_t *end) {
  std::string name;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!SectionName(lines[i].text, &name) || !SameName(name, section)) continue;
    *header = i;
    size_t j = i + 1;
    while (j < lines.size() && !SectionName(lines[j].text, &name)) ++j;
    *end = j;
    return true;
  }
  return false;
}

bool FindKey(const std::vector<Line> &lines, size_t from, size_t to, const char *key, size_t *at,
             std::string *value) {
  std::string name, v;
  for (size_t i = from; i < to; ++i) {
    if (!KeyValue(lines[i].text, &name, &v) || !SameName(name, key)) continue;
    *at = i;
    if (value) *value = v;
    return true;
  }
  return false;
}

// Copies at most size-1 characters and a NUL; returns the characters copied.
DWORD CopyOut(const std::string &text, LPSTR buffer, DWORD size) {
  size_t n = text.size() < (size_t)size - 1 ? text.size() : (size_t)size - 1;
  memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return (DWORD)n;
}

// A list of NUL-terminated names ending with a second NUL; Windows' truncation: the names that
// fit, and size-2 returned.
DWORD CopyList(const std::vector<std::string> &names, LPSTR buffer, DWORD size) {
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  size_t pos = 0;
  for (const std::string &name : names) {
    if (pos + name.size() + 1 > (size_t)size - 1) {
      // The names before may already fill the buffer up to its last byte.
      size_t limit = (size_t)size - 2;
      size_t n = pos < limit ? limit - pos : 0;
      memcpy(buffer + pos, name.data(), n);
      buffer[size - 2] = 0;
      buffer[size - 1] = 0;
      return size - 2;
    }
    memcpy(buffer + pos, name.c_str(), name.size() + 1);
    pos += name.size() + 1;
  }
  buffer[pos] = 0;
  return (DWORD)pos;
}

bool WriteAll(FILE *f, const std::string &text) {
  return text.empty() || fwrite(text.data(), 1, text.size(), f) == text.size();
}

// The file a write replaces: the path itself, or the file a symbolic link at it leads to (the
// link stays a link).
std::string WriteTarget(const std::string &path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    char link[PATH_MAX];
    ssize_t n = readlink(target.c_str(), link, sizeof(link) - 1);
    if (n <= 0) return target;
    link[n] = 0;
    if (link[0] == '/') {
      target = link;
    } else {
      size_t slash = target.rfind('/');
      target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
    }
  }
  return target;
}

// Temporary files are "NAME.PID.tmp" beside the file; those of writers that died before their
// rename are removed.
void RemoveStaleTemporaries(const std::string &target) {
  size_t slash = target.rfind('/');
  // A bare name lies in the current folder; dir ends with '/' so that dir + entry names it.
  std::string dir = slash == std::string::npos ? "./" : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  DIR *d = opendir(dir.c_str());
  if (!d) return;
  while (dirent *e = readdir(d)) {
    const char *name = e->d_name;
    if (strncmp(name, base.c_str(), base.size()) != 0 || name[base.size()] != '.') continue;
    const char *digits = name + base.size() + 1;
    char *end = nullptr;
    long pid = strtol(digits, &end, 10);
    if (end == digits || pid <= 0 || strcmp(end, ".tmp") != 0) continue;
    if (kill((pid_t)pid, 0) != 0 && errno == ESRCH) unlink((dir + name).c_str());
  }
  closedir(d);
}

bool SaveLines(const char *fileName, const std::vector<Line> &lines) {
  std::string path;
  if (!PlatformResolvePath(fileName, true, &path)) return false;
  path = WriteTarget(path);
  RemoveStaleTemporaries(path);
  std::string text;
  for (const Line &line : lines) text += line.text + line.end;
  std::string temporary = path + "." + std::to_string((long)getpid()) + ".tmp";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // The new file keeps the old one's mode (and owner, where allowed).
  struct stat old;
  if (stat(path.c_str(), &old) == 0) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Another owner cannot be kept by an ordinary user: the file becomes the writer's.
    }
    fchmod(fd, old.st_mode & 07777);
  }
  FILE *f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  size_t half = text.size() / 2;
  bool ok = WriteAll(f, text.substr(0, half)) && fflush(f) == 0;
  if (ok && g_WriteHook) g_WriteHook(ProfileWriteStage::TemporaryHalfWritten, temporary.c_str());
  ok = ok && WriteAll(f, text.substr(half)) && fflush(f) == 0 && fsync(fileno(f)) == 0;
  ok = fclose(f) == 0 && ok;
  if (ok && g_WriteHook) g_WriteHook(ProfileWriteStage::TemporaryFlushed, temporary.c_str());
  if (ok) ok = rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  if (g_WriteHook) g_WriteHook(ProfileWriteStage::Renamed, temporary.c_str());
  return true;
}

// The value of the key in the first section of that name; false when file, section or key is
// missing.
bool ReadValue(const char *section, const char *key, const char *fileName, std::string *value) {
  std::vector<Line> lines;
  size_t header = 0, end = 0, at = 0;
  return fileName && LoadLines(fileName, &lines) && FindSection(lines, section, &header, &end) &&
         FindKey(lines, header + 1, end, key, &at, value);
}

// One write applied to the lines: a key set, a key (NULL value) or a section (NULL key)
// removed. false when nothing changed (removing what is not there).
bool ApplyWrite(std::vector<Line> *linesOut, const char *section, const char *key,
                const char *value, const std::string &eol) {
  std::vector<Line> &lines = *linesOut;
  Line newLine;
  newLine.end = eol;
  if (key && value) newLine.text = std::string(key) + "=" + value;

  size_t header = 0, end = 0;
  bool haveSection = FindSection(lines, section, &header, &end);
  if (!key || !value) {
    if (!haveSection) return false;
    if (!key) {
      lines.erase(lines.begin() + (long)header, lines.begin() + (long)end);
    } else {
      size_t at = 0;
      if (!FindKey(lines, header + 1, end, key, &at, nullptr)) return false;
      lines.erase(lines.begin() + (long)at);
    }
  } else if (haveSection) {
    size_t at = 0;
    if (FindKey(lines, header + 1, end, key, &at, nullptr)) {
      lines[at].text = newLine.text;
      if (lines[at].end.empty() && at + 1 < lines.size()) lines[at].end = eol;
    } else {
      size_t last = end;  // after the last non-blank line of the section
      while (last > header + 1 && Trim(lines[last - 1].text).empty()) --last;
      if (lines[last - 1].end.empty()) lines[last - 1].end = eol;
      lines.insert(lines.begin() + (long)last, newLine);
    }
  } else {
    if (!lines.empty() && lines.back().end.empty()) lines.back().end = eol;
    Line sectionLine;
    sectionLine.text = std::string("[") + section + "]";
    sectionLine.end = eol;
    lines.push_back(sectionLine);
    lines.push_back(newLine);
  }
  return true;
}

}  // namespace

void SetProfileWriteHook(ProfileWriteHook hook) { g_WriteHook = hook; }

void SetProfileSizeLimit(size_t bytes) { g_MaxProfileSize = bytes; }

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) {
  if (!buffer || size == 0) return 0;
  std::string name, value;
  if (section && key) {
    if (ReadValue(section, key, fileName, &value)) return CopyOut(value, buffer, size);
    return CopyOut(Trim(defaultValue ? defaultValue : ""), buffer, size);
  }
  std::vector<Line> lines;
  bool loaded = fileName && LoadLines(fileName, &lines);
  if (!section) {
    std::vector<std::string> names;
    for (const Line &line : lines)
      if (SectionName(line.text, &name)) names.push_back(name);
    return CopyList(names, buffer, size);
  }
  std::vector<std::string> names;
  size_t header = 0, end = 0;
  if (loaded && FindSection(lines, section, &header, &end))
    for (size_t i = header + 1; i < end; ++i)
      if (KeyValue(lines[i].text, &name, &value)) names.push_back(name);
  return CopyList(names, buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
  std::string value;
  if (!section || !key || !ReadValue(section, key, fileName, &value)) return (UINT)defaultValue;
  const char *p = value.c_str();
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  uint32_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10u + (uint32_t)(*p++ - '0');
  return negative ? (UINT)(0u - v) : (UINT)v;
}

BOOL PlatformWritePrivateProfileStrings(const PLATFORM_PROFILE_WRITE *writes, int count,
                                        LPCSTR fileName) {
  if (!fileName || count < 0 || (count > 0 && !writes)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (int i = 0; i < count; ++i)
    if (!writes[i].section) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  std::vector<Line> lines;
  bool whole = true;
  LoadLines(fileName, &lines, &whole);
  if (!whole) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return FALSE;
  }
  std::string eol = "\r\n";
  for (const Line &line : lines)
    if (!line.end.empty()) {
      eol = line.end;
      break;
    }
  bool changed = false;
  for (int i = 0; i < count; ++i)
    changed = ApplyWrite(&lines, writes[i].section, writes[i].key, writes[i].value, eol) || changed;
  if (changed && !SaveLines(fileName, lines)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!section && !key && !value) return TRUE;
  PLATFORM_PROFILE_WRITE write = {section, key, value};
  return PlatformWritePrivateProfileStrings(&write, 1, fileName);
}
