// The cross-process window registry (entry files) and message transport (datagram sockets).
#include "win32/registry_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "win32/window_internal.h"

namespace {

// The largest datagram: a WM_COPYDATA of the most bytes.
const size_t kLargestDatagram = sizeof(DatagramHeader) + sizeof(DatagramCopyData) + kCopyDataLimit;

struct Entry {
  long pid = 0;
  unsigned long long startTime = 0;
  std::string className;
  std::string title;
};

std::mutex &Lock() {
  static std::mutex lock;
  return lock;
}

int g_Socket = -1;
long g_SocketProcess = 0;  // the process the socket was bound for (a forked child makes its own)

// The process's start time in clock ticks since boot (field 22 of /proc/PID/stat), 0 when the
// process does not exist or has ended: a zombie (state Z, field 3) that its parent has not
// reaped yet is dead.
unsigned long long ProcessStartTime(long pid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%ld/stat", pid);
  FILE *f = fopen(path, "re");
  if (!f) return 0;
  char buffer[1024];
  size_t n = fread(buffer, 1, sizeof(buffer) - 1, f);
  fclose(f);
  buffer[n] = 0;
  const char *p = strrchr(buffer, ')');  // the command name may hold spaces and parentheses
  if (!p) return 0;
  ++p;
  while (*p == ' ') ++p;
  if (*p == 'Z' || *p == 'X') return 0;
  // Fields 3 (the state) to 21 are skipped so that p stands before field 22, the start time.
  // (Field 23, the memory size, changes as the process grows.)
  for (int field = 3; field <= 21 && *p; ++field) {
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
  }
  return strtoull(p, nullptr, 10);
}

// Whether no live process has the id: none at all, or a zombie.
bool ProcessGone(long pid) {
  if (kill((pid_t)pid, 0) != 0) return errno == ESRCH;
  return ProcessStartTime(pid) == 0;
}

bool ProcessAlive(const Entry &e) {
  if (e.pid <= 0) return false;
  if (kill((pid_t)e.pid, 0) != 0 && errno != EPERM) return false;
  unsigned long long start = ProcessStartTime(e.pid);
  return start != 0 && start == e.startTime;
}

std::string EntryPath(HWND window) {
  char name[40];
  snprintf(name, sizeof(name), "/w%016llx", (unsigned long long)(uintptr_t)window);
  return RuntimeDirectory() + name;
}

std::string SocketPath(long pid) { return RuntimeDirectory() + "/s" + std::to_string(pid); }

// Entry file: "pid starttime\nclass\ntitle\n".
bool ReadEntry(const std::string &path, Entry *e) {
  FILE *f = fopen(path.c_str(), "re");
  if (!f) return false;
  // Titles may be of any length: the entry is read whole.
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
  fclose(f);
  size_t a = text.find('\n');
  size_t b = a == std::string::npos ? a : text.find('\n', a + 1);
  size_t c = b == std::string::npos ? b : text.find('\n', b + 1);
  if (c == std::string::npos) return false;
  if (sscanf(text.c_str(), "%ld %llu", &e->pid, &e->startTime) != 2) return false;
  e->className = text.substr(a + 1, b - a - 1);
  e->title = text.substr(b + 1, c - b - 1);
  return true;
}

void WriteEntry(HWND window, const char *className, const char *title) {
  const std::string &dir = RuntimeDirectory();
  if (dir.empty()) return;
  std::string path = EntryPath(window);
  std::string temporary = path + ".tmp";
  FILE *f = fopen(temporary.c_str(), "we");
  if (!f) return;
  // Titles and classes are one line each: a line break would end them early.
  std::string cls(className ? className : ""), name(title ? title : "");
  for (char &ch : cls)
    if (ch == '\n') ch = ' ';
  for (char &ch : name)
    if (ch == '\n') ch = ' ';
  fprintf(f, "%ld %llu\n%s\n%s\n", (long)getpid(), ProcessStartTime(getpid()), cls.c_str(),
          name.c_str());
  bool ok = fflush(f) == 0;
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

void RemoveStale(const std::string &path, long pid) {
  unlink(path.c_str());
  // The socket of a dead process goes too, unless a new process of the same id made it.
  if (ProcessGone(pid)) unlink(SocketPath(pid).c_str());
}

// Live entries only; stale ones are removed on the way.
bool LiveEntry(const std::string &path, Entry *e) {
  if (!ReadEntry(path, e)) return false;
  if (ProcessAlive(*e)) return true;
  RemoveStale(path, e->pid);
  return false;
}

void RemoveOwnFilesAtExit();

// A datagram socket whose send buffer holds the largest datagram (a system's default may be
// smaller: such a datagram could never be sent).
int MessageSocket(int flags) {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | flags, 0);
  if (fd < 0) return fd;
  int size = 0;
  socklen_t length = sizeof(size);
  const int wanted = (int)(2 * kLargestDatagram);
  if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &length) != 0 || size < wanted)
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof(wanted));
  return fd;
}

// The process's entries and socket go when it ends: a process that only sends has a socket too.
void RegisterCleanupLocked() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  atexit(RemoveOwnFilesAtExit);
}

void EnsureSocketLocked() {
  if (g_Socket >= 0 && g_SocketProcess != (long)getpid()) {
    close(g_Socket);  // the parent's socket, inherited through fork
    g_Socket = -1;
  }
  if (g_Socket >= 0 || RuntimeDirectory().empty()) return;
  int fd = MessageSocket(SOCK_NONBLOCK);
  if (fd < 0) return;
  sockaddr_un address;
  memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  std::string path = SocketPath(getpid());
  if (path.size() >= sizeof(address.sun_path)) {
    fprintf(stderr, "platform: runtime directory path too long for a socket: %s\n", path.c_str());
    close(fd);
    return;
  }
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  unlink(path.c_str());
  if (bind(fd, (sockaddr *)&address, sizeof(address)) != 0) {
    close(fd);
    return;
  }
  g_Socket = fd;
  g_SocketProcess = (long)getpid();
  RegisterCleanupLocked();
}

void RemoveOwnFilesAtExit() {
  const std::string &dir = RuntimeDirectory();
  if (dir.empty()) return;
  char prefix[32];
  snprintf(prefix, sizeof(prefix), "w%08lx", (long)getpid());
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (strncmp(e->d_name, prefix, strlen(prefix)) == 0) unlink((dir + "/" + e->d_name).c_str());
    closedir(d);
  }
  if (g_Socket >= 0 && g_SocketProcess == (long)getpid()) unlink(SocketPath(getpid()).c_str());
}

}  // namespace

const std::string &RuntimeDirectory() {
  // Kept to the end of the process: the exit handler still needs it.
  static const std::string *dir = [] {
    std::string base;
    const char *xdg = getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg) {
      base = std::string(xdg) + "/velmor";
    } else {
      base = "/tmp/velmor-" + std::to_string((long)getuid());
    }
    struct stat st;
    if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) {
      fprintf(stderr, "platform: cannot make the runtime directory %s\n", base.c_str());
      base.clear();
    } else if (stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
      fprintf(stderr, "platform: the runtime directory %s is not this user's\n", base.c_str());
      base.clear();
    }
    return new std::string(base);
  }();
  return *dir;
}

void RegistryAdd(HWND window, const char *className, const char *title) {
  std::lock_guard<std::mutex> guard(Lock());
  RegisterCleanupLocked();
  EnsureSocketLocked();
  WriteEntry(window, className, title);
}

void RegistrySetTitle(HWND window, const char *title) {
  std::lock_guard<std::mutex> guard(Lock());
  Entry e;
  if (!ReadEntry(EntryPath(window), &e)) return;
  WriteEntry(window, e.className.c_str(), title);
}

void RegistryRemove(HWND window) {
  std::lock_guard<std::mutex> guard(Lock());
  if (!RuntimeDirectory().empty()) unlink(EntryPath(window).c_str());
}

HWND RegistryFind(const char *className, const char *title) {
  std::lock_guard<std::mutex> guard(Lock());
  const std::string &dir = RuntimeDirectory();
  if (dir.empty()) return nullptr;
  DIR *d = opendir(dir.c_str());
  if (!d) return nullptr;
  // Of several matches the oldest window (lowest handle) is found, so the answer is stable.
  unsigned long long best = 0;
  while (dirent *de = readdir(d)) {
    const char *name = de->d_name;
    if (name[0] == 'w' && strlen(name) == 21 && strcmp(name + 17, ".tmp") == 0) {
      // The half-made entry of a process that died while writing it.
      long pid = strtol(std::string(name + 1, 8).c_str(), nullptr, 16);
      if (pid > 0 && ProcessGone(pid)) unlink((dir + "/" + name).c_str());
      continue;
    }
    if (name[0] != 'w' || strlen(name) != 17) continue;
    char *end = nullptr;
    unsigned long long handle = strtoull(name + 1, &end, 16);
    if (!end || *end) continue;
    Entry e;
    if (!LiveEntry(dir + "/" + name, &e)) continue;
    if (className && strcasecmp(e.className.c_str(), className) != 0) continue;
    if (title && e.title != title) continue;
    if (!best || handle < best) best = handle;
  }
  closedir(d);
  return (HWND)(uintptr_t)best;
}

bool RegistryAlive(HWND window) {
  std::lock_guard<std::mutex> guard(Lock());
  if (RuntimeDirectory().empty()) return false;
  Entry e;
  return LiveEntry(EntryPath(window), &e) && e.pid == WindowProcessId(window);
}

bool RegistrySend(const RemoteMessage &message) {
  std::lock_guard<std::mutex> guard(Lock());
  if (RuntimeDirectory().empty()) return false;
  Entry e;
  if (!LiveEntry(EntryPath(message.window), &e)) return false;
  EnsureSocketLocked();
  int fd = g_Socket;
  bool ownSocket = false;
  if (fd < 0) {
    fd = MessageSocket(0);
    ownSocket = true;
    if (fd < 0) return false;
  }
  sockaddr_un address;
  memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  std::string path = SocketPath(e.pid);
  if (path.size() >= sizeof(address.sun_path)) {
    if (ownSocket) close(fd);
    return false;
  }
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const bool copyData = message.message == WM_COPYDATA;
  if (copyData && (!message.sent || message.data.size() > kCopyDataLimit)) {
    if (ownSocket) close(fd);
    return false;
  }
  DatagramHeader d;
  memset(&d, 0, sizeof(d));
  d.magic = kDatagramMagic;
  d.message = message.message;
  d.window = (uint64_t)(uintptr_t)message.window;
  d.wParam = (uint64_t)message.wParam;
  d.lParam = copyData ? 0 : (int64_t)message.lParam;
  d.sent = message.sent ? 1 : 0;
  d.senderPid = (uint32_t)getpid();
  std::vector<unsigned char> bytes((const unsigned char *)&d, (const unsigned char *)(&d + 1));
  if (copyData) {
    DatagramCopyData c;
    memset(&c, 0, sizeof(c));
    c.dwData = (uint64_t)message.dwData;
    c.cbData = (uint32_t)message.data.size();
    bytes.insert(bytes.end(), (const unsigned char *)&c, (const unsigned char *)(&c + 1));
    bytes.insert(bytes.end(), message.data.begin(), message.data.end());
  }
  ssize_t n;
  // A full receive queue is waited out briefly, never for ever.
  for (int attempt = 0;; ++attempt) {
    n = sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL, (sockaddr *)&address,
               sizeof(address));
    if (n >= 0 || (errno != EAGAIN && errno != EINTR) || attempt >= 200) break;
    usleep(1000);
  }
  if (ownSocket) close(fd);
  return n == (ssize_t)bytes.size();
}

bool RegistryReceive(RemoteMessage *message) {
  std::lock_guard<std::mutex> guard(Lock());
  if (g_Socket < 0 || g_SocketProcess != (long)getpid()) return false;
  // One byte more than the largest datagram: a longer one shows as longer (MSG_TRUNC gives its
  // whole length).
  static auto *buffer = new std::vector<unsigned char>(kLargestDatagram + 1);  // kept to the end
  for (;;) {
    ssize_t n = recv(g_Socket, buffer->data(), buffer->size(), MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0) return false;
    const size_t size = (size_t)n;
    DatagramHeader d;
    if (size < sizeof(d) || size > kLargestDatagram) continue;  // not one of ours
    memcpy(&d, buffer->data(), sizeof(d));
    if (d.magic != kDatagramMagic) continue;
    const unsigned char *rest = buffer->data() + sizeof(d);
    const size_t restSize = size - sizeof(d);
    *message = RemoteMessage{(HWND)(uintptr_t)d.window, d.message, (WPARAM)d.wParam,
                             (LPARAM)d.lParam, d.sent != 0, 0, {}};
    if (d.message == WM_COPYDATA) {
      // Only with its own copy of the data: never a pointer into another process.
      DatagramCopyData c;
      if (!d.sent || restSize < sizeof(c)) continue;
      memcpy(&c, rest, sizeof(c));
      if (c.cbData > kCopyDataLimit || c.cbData != restSize - sizeof(c)) continue;
      message->lParam = 0;
      message->dwData = (ULONG_PTR)c.dwData;
      message->data.assign(rest + sizeof(c), rest + restSize);
    } else if (restSize != 0) {
      continue;
    }
    return true;
  }
}

int RegistrySocket() {
  std::lock_guard<std::mutex> guard(Lock());
  return g_SocketProcess == (long)getpid() ? g_Socket : -1;
}
