// The launcher's look at the profile files it and the game read and write.
#include "profile_access.h"

#include <io.h>
#include <windows.h>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// The folder of the file the name leads to (through a symbolic link), as a message names it.
std::string FolderOf(const std::string &name) {
  std::string path;
  PlatformResolvePath(name.c_str(), false, &path);  // the best guess when it is missing
  struct stat st;
  char real[PATH_MAX];
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && realpath(path.c_str(), real))
    path = real;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string ProfileAccessFault(const std::string &name, bool written, bool *folderFault) {
  if (folderFault) *folderFault = false;
  // As the profile layer sees it for the launcher's user and capabilities, which the game
  // inherits.
  int error = PlatformProfileAccessError(name.c_str(), FALSE);
  if (error) return std::string("cannot be read (") + strerror(error) + ")";
  BOOL folder = FALSE;
  error = written ? PlatformProfileAccessError(name.c_str(), TRUE, &folder) : 0;
  if (!error) return "";
  if (folderFault) *folderFault = folder != FALSE;
  if (!folder) return std::string("may not be written (") + strerror(error) + ")";
  if (error == ENOENT) return "may not be written: its folder " + FolderOf(name) + " is missing";
  return "may not be written: its folder " + FolderOf(name) +
         " does not let the user who runs the game make a file there (" + strerror(error) + ")";
}
