// Running a test program again under xvfb-run.
#include "xvfb_rerun.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "ini_text.h"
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

namespace {

// Where the second process tells why its display could not be set up.
std::string SetupPath(const char *markerPath) { return std::string(markerPath) + ".setup"; }

// One run under a new X server; *setup holds why the display could not be set up, when the
// second process said so.
bool RunOnce(const char *marker, const char *filter, std::string *failure, std::string *setup) {
  std::string dir = fixtures::MakeTempDir("xvfb");
  if (dir.empty()) return *failure = "no temporary folder", false;
  std::string markerPath = dir + "/passed";
  // The X server's own messages, told with a failed run.
  std::string serverLog = dir + "/xvfb.log";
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
    execlp("xvfb-run", "xvfb-run", "-a", "-e", serverLog.c_str(), "-s", "-screen 0 800x600x24",
           self, only.c_str(), (char *)nullptr);
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return *failure = "the child was lost", false;
  *setup = fixtures::ReadRawFile(SetupPath(markerPath.c_str()));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return *failure = "the run under Xvfb ended with status " + std::to_string(status) +
                      "; the X server's messages:\n" + fixtures::ReadRawFile(serverLog),
           false;
  struct stat st;
  if (stat(markerPath.c_str(), &st) != 0)
    return *failure = "the test did not pass under Xvfb", false;
  return true;
}

}  // namespace

bool RunSelfUnderXvfb(const char *marker, const char *filter, std::string *failure) {
  std::string setup;
  if (RunOnce(marker, filter, failure, &setup)) return true;
  if (setup.empty()) return false;
  printf("[ xvfb ] the display could not be set up (%s); the test runs again on a new one\n",
         setup.c_str());
  fflush(stdout);
  const std::string first = *failure;
  if (RunOnce(marker, filter, failure, &setup)) return true;
  *failure += "\n(the first run, whose display could not be set up: " + first + ")";
  return false;
}

const char *XvfbMarker(const char *marker) { return getenv(marker); }

void MarkXvfbSetupFailed(const char *marker, const std::string &why) {
  const char *path = getenv(marker);
  if (path == nullptr) return;
  if (FILE *f = fopen(SetupPath(path).c_str(), "w")) {
    fputs(why.c_str(), f);
    fclose(f);
  }
}

void MarkXvfbPassed(const char *marker) {
  const char *path = getenv(marker);
  if (path == nullptr) return;
  if (FILE *f = fopen(path, "w")) fclose(f);
}
