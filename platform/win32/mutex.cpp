// Named mutexes as exclusive locks on lock files in the runtime directory.
#include <windows.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "win32/registry_internal.h"

namespace {

const uint32_t kMutexMagic = 0x4D555458;

struct MutexObject {
  uint32_t magic;
  int fd;  // the lock file, -1 for an unnamed mutex or one another holder has
};

// Lock files are "m" followed by the name, with characters other than letters, digits, '-'
// and '_' written as "%XX", so every name gives its own file.
std::string LockFileName(const char *name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "/m";
  for (const char *p = name; *p; ++p) {
    unsigned char c = (unsigned char)*p;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_') {
      out += (char)c;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name) {
  MutexObject *m = new MutexObject{kMutexMagic, -1};
  SetLastError(ERROR_SUCCESS);
  if (!name) return m;
  const std::string &dir = RuntimeDirectory();
  if (dir.empty()) {
    delete m;
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::string path = dir + LockFileName(name);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    delete m;
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  int r;
  do {
    r = flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    close(fd);
    SetLastError(ERROR_ALREADY_EXISTS);
    return m;
  }
  m->fd = fd;
  return m;
}

BOOL ReleaseMutex(HANDLE mutex) {
  MutexObject *m = static_cast<MutexObject *>(mutex);
  if (!m || m->magic != kMutexMagic) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  MutexObject *m = static_cast<MutexObject *>(handle);
  if (!m || handle == INVALID_HANDLE_VALUE || m->magic != kMutexMagic) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (m->fd >= 0) close(m->fd);
  m->magic = 0;
  delete m;
  return TRUE;
}
