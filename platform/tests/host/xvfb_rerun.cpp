// Running a test program again under xvfb-run.
#include "xvfb_rerun.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "temp_dir.h"

bool HaveXvfbRun() {
  const char *path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t pos = 0; pos <= dirs.size();) {
    size_t end = dirs.find(':', pos);
    if (end == std::string::npos) end = dirs.size();
    if (access((dirs.substr(pos, end - pos) + "/xvfb-run").c_str(), X_OK) == 0) return true;
    pos = end + 1;
  }
  return false;
}

bool RunSelfUnderXvfb(const char *marker, const char *filter, std::string *failure) {
  std::string dir = fixtures::MakeTempDir("xvfb");
  if (dir.empty()) return *failure = "no temporary folder", false;
  std::string markerPath = dir + "/passed";
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return *failure = "the test program's path is unknown", false;
  self[n] = 0;
  pid_t child = fork();
  if (child < 0) return *failure = "fork failed", false;
  if (child == 0) {
    setenv(marker, markerPath.c_str(), 1);
    // What the system libraries under SDL (D-Bus, X11) keep to the end of the process is not
    // the test's to report.
    std::string suppressions = dir + "/lsan.supp";
    if (FILE *f = fopen(suppressions.c_str(), "w")) {
      fputs("leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n", f);
      fclose(f);
    }
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
    setenv("VELMOR_HOST", "sdl", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    unsetenv("SDL_AUDIODRIVER");
    std::string only = std::string("--gtest_filter=") + filter;
    execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 800x600x24", self, only.c_str(),
           (char *)nullptr);
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return *failure = "the child was lost", false;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return *failure = "the run under Xvfb ended with status " + std::to_string(status), false;
  struct stat st;
  if (stat(markerPath.c_str(), &st) != 0)
    return *failure = "the test did not pass under Xvfb", false;
  return true;
}

const char *XvfbMarker(const char *marker) { return getenv(marker); }

void MarkXvfbPassed(const char *marker) {
  const char *path = getenv(marker);
  if (path == nullptr) return;
  if (FILE *f = fopen(path, "w")) fclose(f);
}
