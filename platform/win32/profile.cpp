// Profile (INI) files with the Windows reading rules and a write that never loses the file.
//
// Reads go through a parsed copy of each file, kept while the file stays as it was on disk
// (same device, inode, size and modification and change times); a file changed since, or
// written by this process, is read again. A file changed so recently that a further change
// might not show in its times yet is read again on every call until it has settled.
//
// A UTF-8 byte-order mark at the start of a file (as some editors save it) is no part of its
// first line: reads skip it, and a rewrite keeps it where it was.
#include <io.h>
#include <unistd.h>
#include <windows.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "win32/profile_internal.h"

namespace {

using View = std::string_view;

ProfileWriteHook g_WriteHook = nullptr;
ProfileReadHook g_ReadHook = nullptr;

// Files larger than this are read as far as this size only, and never written: a write would
// lose what lies beyond.
size_t g_MaxProfileSize = 64u << 20;

// A line of a file being rewritten, as views into the file's text as read or into the new
// texts of the rewrite (a large file is rewritten without a copy of each of its lines).
struct Line {
  View text;  // without its line end
  View end;   // "\r\n", "\n" or "" (last line without one)
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

View Trim(View s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Calls line(text, end) for each line of the text: its text without the line end, and the
// line end ("\r\n", "\n", or "" for a last line without one).
template <class Function>
void ForEachLine(View text, Function line) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == View::npos) {
      line(text.substr(pos), View());
      return;
    }
    size_t e = nl;
    if (e > pos && text[e - 1] == '\r') --e;
    line(text.substr(pos, e - pos), text.substr(e, nl + 1 - e));
    pos = nl + 1;
  }
}

// A section header's name, or false when the line is not one.
bool SectionName(View text, View *name) {
  View t = Trim(text);
  if (t.empty() || t[0] != '[') return false;
  size_t close = t.find(']');
  *name = Trim(t.substr(1, close == View::npos ? View::npos : close - 1));
  return true;
}

// A key line's name and value, or false when the line is none (blank, comment, no '=').
bool KeyValue(View text, View *key, View *value) {
  View t = Trim(text);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  size_t eq = t.find('=');
  if (eq == View::npos) return false;
  *key = Trim(t.substr(0, eq));
  *value = Trim(t.substr(eq + 1));
  if (value->size() >= 2 && ((*value)[0] == '"' || (*value)[0] == '\'') &&
      value->back() == (*value)[0])
    *value = value->substr(1, value->size() - 2);
  return true;
}

// Names compare without the case of ASCII letters, each as far as its first NUL (a name read
// from a damaged file may hold one).
int CompareNames(View a, View b) {
  a = a.substr(0, a.find('\0'));
  b = b.substr(0, b.find('\0'));
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (unsigned char)(y - 'A' + 'a');
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool SameName(View a, const char *b) { return CompareNames(a, b) == 0; }

// A file's text with the sections and keys that reads look up.
class ProfileText {
 public:
  // Reads the file at most as far as the size limit; size: what the file held when opened.
  ProfileText(FILE *f, off_t size) {
    if (size > 0) m_Text.reserve(std::min((size_t)size, g_MaxProfileSize) + 1);
    char buffer[65536];
    size_t n = 0;
    while (m_Text.size() < g_MaxProfileSize && (n = fread(buffer, 1, sizeof(buffer), f)) > 0)
      m_Text.append(buffer, n);
    m_Whole = m_Text.size() <= g_MaxProfileSize && fgetc(f) == EOF;
    if (m_Text.size() > g_MaxProfileSize) m_Text.resize(g_MaxProfileSize);
    if (View(m_Text).substr(0, kUtf8Mark.size()) == kUtf8Mark) m_MarkSize = kUtf8Mark.size();
    Index();
  }

  // The file was read to its end rather than cut at the size limit.
  bool Whole() const { return m_Whole; }

  // The UTF-8 byte-order mark the file begins with (an editor's), or nothing. It is no part of
  // the first line: a header there is a header, and a rewrite puts the mark back before it.
  View Mark() const { return View(m_Text).substr(0, m_MarkSize); }

  // The lines after the mark, as views into this text.
  std::vector<Line> Lines() const {
    std::vector<Line> lines;
    ForEachLine(Body(), [&](View text, View end) { lines.push_back(Line{text, end}); });
    return lines;
  }

  // The names of every section header, in the file's order.
  std::vector<std::string> SectionNames() const {
    std::vector<std::string> names;
    for (const Section &s : m_Sections) names.emplace_back(Get(s.name));
    return names;
  }

  // The key names of the first section of that name, in the file's order; false when it has none.
  bool KeyNames(const char *section, std::vector<std::string> *names) const {
    const Section *s = FindSection(section);
    if (!s) return false;
    for (uint32_t k = s->firstKey; k < s->firstKey + s->keyCount; ++k)
      names->emplace_back(Get(m_Keys[k].name));
    return true;
  }

  // The value of the first key of that name in the first section of that name.
  bool Value(const char *section, const char *key, std::string *value) const {
    const Section *s = FindSection(section);
    if (!s) return false;
    if (s->keyCount <= kSortedKeys) {
      for (uint32_t k = s->firstKey; k < s->firstKey + s->keyCount; ++k)
        if (SameName(Get(m_Keys[k].name), key)) {
          *value = std::string(Get(m_Keys[k].value));
          return true;
        }
      return false;
    }
    auto begin = m_KeysByName.begin() + s->firstKey, end = begin + s->keyCount;
    auto at = std::lower_bound(begin, end, key, [&](uint32_t k, const char *name) {
      return CompareNames(Get(m_Keys[k].name), name) < 0;
    });
    if (at == end || !SameName(Get(m_Keys[*at].name), key)) return false;
    *value = std::string(Get(m_Keys[*at].value));
    return true;
  }

 private:
  // Sections of up to this many keys are searched in the file's order: a damaged file of
  // many small sections is not sorted for a few look-ups.
  static constexpr uint32_t kSortedKeys = 64;
  struct Span {
    uint32_t at = 0, size = 0;  // bytes of m_Text
  };
  struct Key {
    Span name, value;
  };
  struct Section {
    Span name;
    uint32_t firstKey = 0, keyCount = 0;  // its keys in m_Keys (and in m_KeysByName)
  };

  static constexpr View kUtf8Mark = "\xEF\xBB\xBF";

  View Body() const { return View(m_Text).substr(m_MarkSize); }
  View Get(Span s) const { return View(m_Text).substr(s.at, s.size); }
  Span Of(View part) const {
    return Span{(uint32_t)(part.data() - m_Text.data()), (uint32_t)part.size()};
  }

  void Index() {
    View name, value;
    ForEachLine(Body(), [&](View text, View) {
      if (SectionName(text, &name)) {
        m_Sections.push_back(Section{Of(name), (uint32_t)m_Keys.size(), 0});
      } else if (!m_Sections.empty() && KeyValue(text, &name, &value)) {
        m_Keys.push_back(Key{Of(name), Of(value)});
        ++m_Sections.back().keyCount;
      }
    });
    // Sorted by name, the file's order kept among equal names: the first of them is found.
    m_SectionsByName.resize(m_Sections.size());
    for (uint32_t i = 0; i < m_Sections.size(); ++i) m_SectionsByName[i] = i;
    std::stable_sort(m_SectionsByName.begin(), m_SectionsByName.end(), [&](uint32_t a, uint32_t b) {
      return CompareNames(Get(m_Sections[a].name), Get(m_Sections[b].name)) < 0;
    });
    m_KeysByName.resize(m_Keys.size());
    for (uint32_t i = 0; i < m_Keys.size(); ++i) m_KeysByName[i] = i;
    for (const Section &s : m_Sections)
      if (s.keyCount > kSortedKeys)
        std::stable_sort(m_KeysByName.begin() + s.firstKey,
                       m_KeysByName.begin() + s.firstKey + s.keyCount, [&](uint32_t a, uint32_t b) {
                         return CompareNames(Get(m_Keys[a].name), Get(m_Keys[b].name)) < 0;
                       });
  }

  const Section *FindSection(const char *section) const {
    auto at = std::lower_bound(m_SectionsByName.begin(), m_SectionsByName.end(), section,
                               [&](uint32_t s, const char *name) {
                                 return CompareNames(Get(m_Sections[s].name), name) < 0;
                               });
    if (at == m_SectionsByName.end() || !SameName(Get(m_Sections[*at].name), section))
      return nullptr;
    return &m_Sections[*at];
  }

  std::string m_Text;
  size_t m_MarkSize = 0;  // of the byte-order mark at the start of m_Text
  bool m_Whole = true;
  std::vector<Section> m_Sections;  // every section header, in the file's order
  std::vector<Key> m_Keys;          // the keys of the sections, in the file's order
  std::vector<uint32_t> m_SectionsByName;
  std::vector<uint32_t> m_KeysByName;
};

// What identifies a file's content on disk.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
  size_t limit = 0;  // the size limit it was read with

  explicit FileStamp(const struct stat &st)
      : device(st.st_dev), inode(st.st_ino), size(st.st_size), modified(st.st_mtim),
        changed(st.st_ctim), limit(g_MaxProfileSize) {}

  bool operator==(const FileStamp &o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec &&
           limit == o.limit;
  }

  // A file changed within the file system's timestamp step before now could change again
  // without a new time. The step: a system tick, or seconds where the times have no fraction.
  bool Settled() const {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const timespec &last =
        changed.tv_sec > modified.tv_sec ||
                (changed.tv_sec == modified.tv_sec && changed.tv_nsec > modified.tv_nsec)
            ? changed
            : modified;
    int64_t age = (int64_t)(now.tv_sec - last.tv_sec) * 1000000000 + (now.tv_nsec - last.tv_nsec);
    bool coarse = modified.tv_nsec == 0 && changed.tv_nsec == 0;
    return age >= (coarse ? 2000000000LL : 50000000LL);
  }
};

struct CachedFile {
  FileStamp stamp;
  bool settled;
  std::shared_ptr<const ProfileText> text;
};

// The parsed files by resolved path, shared by every thread of the process.
std::mutex g_CacheLock;
std::map<std::string, CachedFile> &Cache() {
  static auto *cache = new std::map<std::string, CachedFile>();  // outlives every thread
  return *cache;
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

// The folder of a file (a bare name lies in the current folder) and, in base, its name.
std::string FolderOf(const std::string &path, std::string *base) {
  const size_t slash = path.rfind('/');
  *base = slash == std::string::npos ? path : path.substr(slash + 1);
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// Whether this process's effective capabilities hold the capability.
bool HasCapability(int capability) {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[capability / 32].effective >> (capability % 32)) & 1;
}

// What keeps this process's effective user and capabilities from the folder as a write needs
// it: a new file made there (the temporary) and renamed over the file (file: its status, null
// when it is missing, and the rename only takes a new name). An errno value, or 0.
int FolderWriteError(const std::string &target, const struct stat *file) {
  std::string base;
  const std::string dir = FolderOf(target, &base);
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  if (!file) return 0;
  // In a sticky folder only the owner of the folder or of the file may replace the file.
  struct stat folder;
  if (stat(dir.c_str(), &folder) != 0) return errno;
  const uid_t user = geteuid();
  if ((folder.st_mode & S_ISVTX) && user != folder.st_uid && user != file->st_uid &&
      !HasCapability(CAP_FOWNER))
    return EPERM;
  return 0;
}

// Temporary files are "NAME.PID.tmp" beside the file that a write replaces, PID as the writer's
// getpid() writes it in decimal. The pid of a name of exactly that form, or 0.
pid_t TemporaryPid(const char *name, const std::string &base) {
  if (strncmp(name, base.c_str(), base.size()) != 0 || name[base.size()] != '.') return 0;
  const char *p = name + base.size() + 1;
  if (*p < '1' || *p > '9') return 0;  // no sign, blank or leading zero
  long long pid = 0;
  for (int digits = 0; *p >= '0' && *p <= '9'; ++p) {
    if (++digits > 10) return 0;
    pid = pid * 10 + (*p - '0');
  }
  if (pid > std::numeric_limits<pid_t>::max() || strcmp(p, ".tmp") != 0) return 0;
  return (pid_t)pid;
}

// A process counts as the writer of a temporary only when it started before the temporary was
// last written, give or take this (a step of the real-time clock, the coarse start times).
const int64_t kStartMarginSeconds = 5;

// Whether the writer of a temporary named with that pid is gone: no process has the pid; the
// process has ended and waits for its parent to collect it (a zombie renames nothing); or the
// pid came back to a process started after the temporary was last written. A process that
// cannot be looked at more closely counts as the writer.
bool WriterGone(pid_t pid, const struct stat &temporary) {
  if (kill(pid, 0) != 0) return errno == ESRCH;  // EPERM: a live process of another user
  char path[32];
  snprintf(path, sizeof(path), "/proc/%ld/stat", (long)pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[1024];
  ssize_t n = read(fd, text, sizeof(text) - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = 0;
  // "pid (name) state ppid ...": the name may hold blanks and parentheses; the start time, in
  // clock ticks since boot, is the 19th field after the state.
  const char *p = strrchr(text, ')');
  if (!p || p[1] != ' ') return false;
  char state = p[2];
  if (state == 'Z' || state == 'X' || state == 'x') return true;
  p += 2;
  for (int field = 0; field < 19 && p; ++field) {
    p = strchr(p, ' ');
    if (p) ++p;
  }
  if (!p) return false;
  char *end = nullptr;
  unsigned long long ticks = strtoull(p, &end, 10);
  long perSecond = sysconf(_SC_CLK_TCK);
  if (end == p || perSecond <= 0) return false;
  timespec real{}, boot{};
  if (clock_gettime(CLOCK_REALTIME, &real) != 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
    return false;
  int64_t started = (int64_t)real.tv_sec - (int64_t)boot.tv_sec +
                    (int64_t)(ticks / (unsigned long long)perSecond);
  return (int64_t)temporary.st_mtim.tv_sec + kStartMarginSeconds < started;
}

// Removes the temporaries that dead writers left beside the file a write replaces (plain
// files of the exact form only). False when the folder could not be listed for a passing
// reason (no descriptor or memory left, a failed read): a later call may do better. A folder
// that is missing, or that refuses to be listed, shows no temporaries to anyone.
bool RemoveStaleTemporaries(const std::string &target) {
  std::string base;
  const std::string dir = FolderOf(target, &base);
  DIR *d = opendir(dir.c_str());
  if (!d) return errno != EMFILE && errno != ENFILE && errno != ENOMEM && errno != EINTR;
  bool whole = true;
  for (;;) {
    errno = 0;
    dirent *e = readdir(d);
    if (!e) {
      whole = errno == 0;
      break;
    }
    pid_t pid = TemporaryPid(e->d_name, base);
    struct stat st;
    if (pid == 0 || fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    if (WriterGone(pid, st)) unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
  return whole;
}

// The files whose dead writers' temporaries this process has removed, by absolute path: each
// file's are removed at its first use by the process (a read or a write; a reader may be the
// only one to meet a file long after its last writer died) and again at each write.
std::mutex g_SweptLock;
std::set<std::string> &Swept() {
  static auto *swept = new std::set<std::string>();  // outlives every thread
  return *swept;
}

// A relative name with the folder it is used in; empty when that folder is unknown.
std::string AbsolutePath(const std::string &path) {
  if (path[0] == '/') return path;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof(cwd)) ? std::string(cwd) + "/" + path : std::string();
}

void RemoveDeadWritersTemporaries(const std::string &path, bool again) {
  const std::string key = AbsolutePath(path);
  if (!again && !key.empty()) {
    std::lock_guard<std::mutex> hold(g_SweptLock);
    if (Swept().count(key)) return;
  }
  if (!RemoveStaleTemporaries(WriteTarget(path)) || key.empty()) return;
  std::lock_guard<std::mutex> hold(g_SweptLock);
  Swept().insert(key);
}

// The file's text, from the parsed copy while the file is unchanged; null when the file
// cannot be opened.
std::shared_ptr<const ProfileText> ReadProfile(const char *fileName) {
  std::string path;
  if (!fileName) return nullptr;
  // A file not made yet may have temporaries too: of a first write that died before its
  // rename. The resolver's guess names it as a write would make it.
  bool found = PlatformResolvePath(fileName, false, &path);
  if (!path.empty()) RemoveDeadWritersTemporaries(path, false);
  if (!found) return nullptr;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    std::lock_guard<std::mutex> hold(g_CacheLock);
    auto at = Cache().find(path);
    if (at != Cache().end() && at->second.settled && at->second.stamp == FileStamp(st))
      return at->second.text;
  }
  FILE *f = fopen(path.c_str(), "rbe");
  struct stat opened;
  if (f && (fstat(fileno(f), &opened) != 0 || S_ISDIR(opened.st_mode))) {
    fclose(f);
    f = nullptr;
  }
  if (!f) {
    std::lock_guard<std::mutex> hold(g_CacheLock);
    Cache().erase(path);
    return nullptr;
  }
  if (g_ReadHook) g_ReadHook(path.c_str());
  // The stamp is taken before the read: a change during it shows at the next call.
  FileStamp stamp(opened);
  auto text = std::make_shared<const ProfileText>(f, opened.st_size);
  fclose(f);
  std::lock_guard<std::mutex> hold(g_CacheLock);
  Cache().insert_or_assign(path, CachedFile{stamp, stamp.Settled(), text});
  return text;
}

// Whether the file a write would replace exists but this process may not read it or may not
// write it, or its folder refuses the temporary or the rename: such a write fails rather than
// replace what it could not read, or what the file's mode or owner keeps from this user (the
// temporary and the rename would pass over both), and leaves nothing half-made in a folder it
// may not change. A file met with another error is left to the write itself.
bool WriteForbidden(const char *fileName) {
  const int error = PlatformProfileAccessError(fileName, TRUE);
  return error == EACCES || error == EPERM || error == EROFS;
}

// The parsed copy of a file this process writes is dropped.
void ForgetProfile(const char *fileName) {
  std::string path;
  if (!fileName || !PlatformResolvePath(fileName, false, &path)) return;
  std::lock_guard<std::mutex> hold(g_CacheLock);
  Cache().erase(path);
}

// The files of writes refused since the file's last flush, by absolute path (as resolved for a
// write, or as best guessed), with the error of the last refusal. A flush reports them once:
// what a refused write would have written is lost, and the caller that trusts its flush to say
// the file is saved must hear it.
std::mutex g_RefusedLock;
std::map<std::string, DWORD> &Refused() {
  static auto *refused = new std::map<std::string, DWORD>();  // outlives every thread
  return *refused;
}

std::string RefusalKey(const char *fileName) {
  std::string path;
  PlatformResolvePath(fileName, true, &path);
  return path.empty() ? path : AbsolutePath(path);
}

void RememberRefusal(const char *fileName, DWORD error) {
  const std::string key = RefusalKey(fileName);
  if (key.empty()) return;
  std::lock_guard<std::mutex> hold(g_RefusedLock);
  Refused()[key] = error;
}

// The flush of a file: FALSE, with the error, when a write to it was refused since the last one.
BOOL Flush(const char *fileName) {
  if (!fileName) return TRUE;
  const std::string key = RefusalKey(fileName);
  std::lock_guard<std::mutex> hold(g_RefusedLock);
  auto at = Refused().find(key);
  if (key.empty() || at == Refused().end()) return TRUE;
  SetLastError(at->second);
  Refused().erase(at);
  return FALSE;
}

// The first section of that name: its header line, and the line after its last line.
bool FindSection(const std::vector<Line> &lines, const char *section, size_t *header,
                 size_t *end) {
  View name;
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

bool FindKey(const std::vector<Line> &lines, size_t from, size_t to, const char *key, size_t *at) {
  View name, v;
  for (size_t i = from; i < to; ++i) {
    if (!KeyValue(lines[i].text, &name, &v) || !SameName(name, key)) continue;
    *at = i;
    return true;
  }
  return false;
}

// Copies at most size-1 characters and a NUL; returns the characters copied.
DWORD CopyOut(View text, LPSTR buffer, DWORD size) {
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

// Writes the pieces' bytes from..to (offsets into their joined text) to the file.
bool WritePieces(int fd, const std::vector<View> &pieces, size_t from, size_t to) {
  size_t at = 0;
  for (View piece : pieces) {
    const size_t begin = std::max(at, from), end = std::min(at + piece.size(), to);
    for (size_t done = begin; done < end;) {
      ssize_t n = write(fd, piece.data() + (done - at), end - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += (size_t)n;
    }
    at += piece.size();
    if (at >= to) break;
  }
  return true;
}

// Writes the mark (a byte-order mark, or nothing) and the lines as the file's new text.
bool SaveLines(const char *fileName, View mark, const std::vector<Line> &lines) {
  std::string path;
  if (!PlatformResolvePath(fileName, true, &path)) return false;
  RemoveDeadWritersTemporaries(path, true);
  path = WriteTarget(path);
  // The lines' texts and ends, those that follow each other in memory (the file's own lines,
  // most of them) joined into one piece.
  std::vector<View> pieces;
  size_t size = 0;
  auto add = [&](View part) {
    if (part.empty()) return;
    size += part.size();
    if (!pieces.empty() && pieces.back().data() + pieces.back().size() == part.data())
      pieces.back() = View(pieces.back().data(), pieces.back().size() + part.size());
    else
      pieces.push_back(part);
  };
  add(mark);
  for (const Line &line : lines) add(line.text), add(line.end);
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
  const size_t half = size / 2;
  bool ok = WritePieces(fd, pieces, 0, half);
  if (ok && g_WriteHook) g_WriteHook(ProfileWriteStage::TemporaryHalfWritten, temporary.c_str());
  ok = ok && WritePieces(fd, pieces, half, size) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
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
  std::shared_ptr<const ProfileText> text = ReadProfile(fileName);
  return text && text->Value(section, key, value);
}

// One write applied to the lines: a key set, a key (NULL value) or a section (NULL key)
// removed; the new lines' texts are kept in texts. false when nothing changed (removing what
// is not there).
bool ApplyWrite(std::vector<Line> *linesOut, std::deque<std::string> *texts, const char *section,
                const char *key, const char *value, View eol) {
  std::vector<Line> &lines = *linesOut;
  Line newLine;
  newLine.end = eol;
  if (key && value) newLine.text = texts->emplace_back(std::string(key) + "=" + value);

  size_t header = 0, end = 0;
  bool haveSection = FindSection(lines, section, &header, &end);
  if (!key || !value) {
    if (!haveSection) return false;
    if (!key) {
      lines.erase(lines.begin() + (long)header, lines.begin() + (long)end);
    } else {
      size_t at = 0;
      if (!FindKey(lines, header + 1, end, key, &at)) return false;
      lines.erase(lines.begin() + (long)at);
    }
  } else if (haveSection) {
    size_t at = 0;
    if (FindKey(lines, header + 1, end, key, &at)) {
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
    sectionLine.text = texts->emplace_back(std::string("[") + section + "]");
    sectionLine.end = eol;
    lines.push_back(sectionLine);
    lines.push_back(newLine);
  }
  return true;
}

}  // namespace

int PlatformProfileAccessError(LPCSTR fileName, BOOL written, BOOL *folderFault) {
  if (folderFault) *folderFault = FALSE;
  std::string path;
  if (!fileName || !*fileName) return 0;
  // Not resolved: a folder on the way is missing (path: the best guess at it), and a write
  // could make nothing there.
  const bool resolved = PlatformResolvePath(fileName, true, &path);
  if (!resolved && !written) return 0;
  if (resolved) path = WriteTarget(path);
  struct stat st;
  const bool exists = resolved && stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return 0;
  if (exists) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno;
    close(fd);
    // As this process's effective user and capabilities are allowed.
    if (written && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  }
  if (!written) return 0;
  // A missing file is judged by its folder alone: the write would make it.
  int error = FolderWriteError(path, exists ? &st : nullptr);
  if (!resolved && !error) error = ENOENT;
  if (error && folderFault) *folderFault = TRUE;
  return error;
}

void SetProfileWriteHook(ProfileWriteHook hook) { g_WriteHook = hook; }

void SetProfileReadHook(ProfileReadHook hook) { g_ReadHook = hook; }

// Parsed copies read with another limit are read again (their stamps hold the limit).
void SetProfileSizeLimit(size_t bytes) { g_MaxProfileSize = bytes; }

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) {
  if (!buffer || size == 0) return 0;
  if (section && key) {
    std::string value;
    if (ReadValue(section, key, fileName, &value)) return CopyOut(value, buffer, size);
    return CopyOut(Trim(defaultValue ? defaultValue : ""), buffer, size);
  }
  std::shared_ptr<const ProfileText> text = ReadProfile(fileName);
  std::vector<std::string> names;
  if (text && !section) names = text->SectionNames();
  if (text && section) text->KeyNames(section, &names);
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

namespace {

BOOL WriteStrings(const PLATFORM_PROFILE_WRITE *writes, int count, LPCSTR fileName) {
  if (!fileName || count < 0 || (count > 0 && !writes)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (int i = 0; i < count; ++i)
    if (!writes[i].section) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  std::vector<Line> lines;  // views into text and texts
  View mark;                // the file's byte-order mark, kept before its first line
  std::shared_ptr<const ProfileText> text = ReadProfile(fileName);
  if (WriteForbidden(fileName)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (text && !text->Whole()) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return FALSE;
  }
  if (text) lines = text->Lines(), mark = text->Mark();
  View eol = "\r\n";
  for (const Line &line : lines)
    if (!line.end.empty()) {
      eol = line.end;
      break;
    }
  std::deque<std::string> texts;
  bool changed = false;
  for (int i = 0; i < count; ++i)
    changed = ApplyWrite(&lines, &texts, writes[i].section, writes[i].key, writes[i].value, eol) ||
              changed;
  if (!changed) return TRUE;
  bool saved = SaveLines(fileName, mark, lines);
  ForgetProfile(fileName);
  if (!saved) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL PlatformWritePrivateProfileStrings(const PLATFORM_PROFILE_WRITE *writes, int count,
                                        LPCSTR fileName) {
  const BOOL written = WriteStrings(writes, count, fileName);
  if (!written && fileName) RememberRefusal(fileName, GetLastError());
  return written;
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!section && !key && !value) return Flush(fileName);
  PLATFORM_PROFILE_WRITE write = {section, key, value};
  return PlatformWritePrivateProfileStrings(&write, 1, fileName);
}
