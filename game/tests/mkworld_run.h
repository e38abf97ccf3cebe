// Runs the demo world's writer into a folder of the test (the program's path comes from the
// build as MKWORLD_PATH).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// true when mkworld wrote the world into `folder`. Without speech, mkworld finds no speech
// synthesizer on its PATH and writes every spoken line as a tune.
inline bool RunMkworld(const std::string &folder, bool withoutSpeech = false) {
  pid_t pid = fork();
  if (pid == 0) {
    if (withoutSpeech) setenv("PATH", "/nonexistent", 1);
    execl(MKWORLD_PATH, MKWORLD_PATH, folder.c_str(), (char *)nullptr);
    _exit(127);
  }
  int status = -1;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}
