// The launcher's look at the profile files it and the game read and write.
#include "profile_access.h"

#include <windows.h>

#include <cstring>

std::string ProfileAccessFault(const std::string &name, bool written) {
  // As the profile layer sees it for the launcher's user and capabilities, which the game
  // inherits.
  int error = PlatformProfileAccessError(name.c_str(), FALSE);
  if (error) return std::string("cannot be read (") + strerror(error) + ")";
  error = written ? PlatformProfileAccessError(name.c_str(), TRUE) : 0;
  if (error) return std::string("may not be written (") + strerror(error) + ")";
  return "";
}
