// The launcher's preparation of the shared directory.
#include "shared_state.h"

#include <windows.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "profile_access.h"

namespace {

const char kKeep[] = " (keep the file: it holds the results of every session)";

void SayRefused(const std::string &file, const StateFileWords &words) {
  fprintf(stderr, "launcher: the shared state file %s %s: %s\n", file.c_str(),
          words.fault.c_str(), words.cure.c_str());
}

}  // namespace

std::string StateFileCure() {
  return std::string("let the user who runs the game read and write it and make files in its "
                     "folder") +
         kKeep;
}

StateFileWords StateFileFault(const std::string &file) {
  StateFileWords words;
  bool folder = false;
  words.fault = ProfileAccessFault(file, true, &folder);
  words.seen = !words.fault.empty();
  if (!words.seen) {
    words.fault = "could not be written";
    words.cure = StateFileCure();
    return words;
  }
  struct stat st;
  const bool there = stat(file.c_str(), &st) == 0;
  if (folder)
    words.cure = std::string("let the user who runs the game make files in its folder") +
                 (there ? kKeep : "");
  else
    words.cure = std::string("let the user who runs the game read and write it") + kKeep;
  return words;
}

bool PrepareSharedDirectory(const std::string &dir) {
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    fprintf(stderr, "launcher: cannot make the shared directory %s\n", dir.c_str());
    return false;
  }
  std::string file = dir + "/VELMOR.PHO";
  // Every session end writes the results there: a file the game could not read, or not write,
  // or a folder that would not take the file's rewrite, would lose them, or the results of every
  // earlier session with them.
  const StateFileWords refused = StateFileFault(file);
  if (refused.seen) {
    SayRefused(file, refused);
    return false;
  }
  static const char *const kDefaults[][2] = {
      {"Lieu", "0"},        {"FirstTime", "0"},      {"Essence", "10000"}, {"EtatVoiture", "100"},
      {"Klaxon", "1"},      {"CouleurVoiture", "4"}, {"Niveau", "1"},
  };
  // The missing keys are written in one replacement of the file: a large file is written and
  // flushed once, and an interruption leaves all of them or none.
  PLATFORM_PROFILE_WRITE missing[sizeof(kDefaults) / sizeof(kDefaults[0])];
  int count = 0;
  for (const auto &d : kDefaults) {
    char value[32];
    GetPrivateProfileStringA("DEV", d[0], "\x01", value, sizeof(value), file.c_str());
    if (strcmp(value, "\x01") == 0) missing[count++] = {"DEV", d[0], d[1]};
  }
  if (count > 0 && !PlatformWritePrivateProfileStrings(missing, count, file.c_str())) {
    SayRefused(file, StateFileFault(file));
    return false;
  }
  return true;
}
