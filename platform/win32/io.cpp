// Low-level file handles and buffered streams of the run-time library over the path resolver.
#include <io.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// Carries the run-time library's file calls over to POSIX ones. Both opening functions resolve the
// name first, letting a missing last component through only when the call may create the file, and
// both turn directories away. The descriptor from _open is a plain Linux one, which the functions
// after it hand straight to the system.
int _open(const char *name, int oflag, int pmode) {
  bool creates = (oflag & _O_CREAT) != 0;
  std::string path;
  if (!PlatformResolvePath(name, creates, &path)) {
    errno = ENOENT;
    return -1;
  }
  int flags = 0;
  switch (oflag & 3) {
    case _O_WRONLY: flags = O_WRONLY; break;
    case _O_RDWR: flags = O_RDWR; break;
    default: flags = O_RDONLY; break;
  }
  if (oflag & _O_APPEND) flags |= O_APPEND;
  if (oflag & _O_CREAT) flags |= O_CREAT;
  if (oflag & _O_TRUNC) flags |= O_TRUNC;
  if (oflag & _O_EXCL) flags |= O_EXCL;
  // Only the write bit of pmode counts; a new file made with 0444 can still be written through the
  // descriptor that created it.
  mode_t mode = (pmode & _S_IWRITE) ? 0666 : 0444;
  int fd = open(path.c_str(), flags | O_CLOEXEC, mode);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);  // a directory is no file, as on Windows
    errno = EACCES;
    return -1;
  }
  return fd;
}

int _read(int fd, void *buffer, unsigned int count) {
  // Keeps the byte count within the int returned.
  if (count > 0x7FFFFFFF) count = 0x7FFFFFFF;
  ssize_t n;
  do {
    n = read(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return (int)n;
}

int _write(int fd, const void *buffer, unsigned int count) {
  if (count > 0x7FFFFFFF) count = 0x7FFFFFFF;
  const char *p = static_cast<const char *>(buffer);
  unsigned int done = 0;
  while (done < count) {
    ssize_t n = write(fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // An error after some progress reports the progress: 10 of 30 bytes written returns 10, not
    // -1.
    if (n <= 0) return done > 0 ? (int)done : -1;
    done += (unsigned int)n;
  }
  return (int)done;
}

long _lseek(int fd, long offset, int origin) {
  int whence = origin == SEEK_CUR ? SEEK_CUR : origin == SEEK_END ? SEEK_END : SEEK_SET;
  if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) {
    errno = EINVAL;
    return -1;
  }
  return (long)lseek(fd, (off_t)offset, whence);
}

long _tell(int fd) { return (long)lseek(fd, 0, SEEK_CUR); }

long _filelength(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return (long)st.st_size;
}

int _close(int fd) { return close(fd) == 0 ? 0 : -1; }

FILE *_fopen(const char *name, const char *mode) {
  if (!name || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  std::string m;
  bool creates = false;
  for (const char *c = mode; *c; ++c) {
    // "wt" ends up as "we"; "r+" leaves creates false, so that file must already exist.
    if (*c == 't') continue;
    if (*c == 'w' || *c == 'a') creates = true;
    m += *c;
  }
  std::string path;
  if (!PlatformResolvePath(name, creates, &path)) {
    errno = ENOENT;
    return nullptr;
  }
  m += 'e';  // close on exec
  FILE *f = fopen(path.c_str(), m.c_str());
  struct stat st;
  // Linux can open a directory for reading, hence this check; errno is set after fclose, which may
  // change it.
  if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    fclose(f);
    errno = EACCES;
    return nullptr;
  }
  return f;
}
