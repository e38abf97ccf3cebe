// The launcher's look at the profile files it and the game read and write.
#include "profile_access.h"

#include <io.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string ProfileAccessFault(const std::string &name, bool written) {
  std::string path;
  struct stat st;
  if (!PlatformResolvePath(name.c_str(), false, &path) || stat(path.c_str(), &st) != 0 ||
      S_ISDIR(st.st_mode))
    return "";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::string("cannot be read (") + strerror(errno) + ")";
  close(fd);
  // As the launcher's effective user and capabilities are allowed, which the game inherits.
  if (written && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return std::string("may not be written (") + strerror(errno) + ")";
  return "";
}
