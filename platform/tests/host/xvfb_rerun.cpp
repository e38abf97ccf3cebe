// Running a test program again on an X server of its own (Xvfb).
#include "xvfb_rerun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "ini_text.h"
#include "temp_dir.h"

bool HaveXvfb() {
  const char *path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t pos = 0; pos <= dirs.size();) {
    size_t end = dirs.find(':', pos);
    if (end == std::string::npos) end = dirs.size();
    if (access((dirs.substr(pos, end - pos) + "/Xvfb").c_str(), X_OK) == 0) return true;
    pos = end + 1;
  }
  return false;
}

namespace {

// An X server of its own for one run: Xvfb takes the first free display number itself and
// tells it (-displayfd), so that servers started side by side never pick the same one.
class XServer {
 public:
  // Starts it (an 800 x 600 screen), its messages into log; false with the reason in *failure
  // when it did not tell a display within 60 s.
  bool Start(const std::string &log, std::string *failure) {
    int number[2];
    if (pipe(number) != 0) return *failure = "no pipe", false;
    m_Process = fork();
    if (m_Process < 0) return *failure = "fork failed", false;
    if (m_Process == 0) {
      close(number[0]);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      const std::string fd = std::to_string(number[1]);
      // No reset when the last client leaves: a reset drops the clients whose connection is
      // not set up yet, so a program starting while a test's probe of the display comes and
      // goes (a window manager slow to start on a busy machine) would lose its display.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-noreset",
             "-nolisten", "tcp", (char *)nullptr);
      _exit(127);
    }
    close(number[1]);
    std::string told;
    for (int waited = 0; waited < 600 && told.find('\n') == std::string::npos; ++waited) {
      pollfd p = {number[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[32];
      const ssize_t n = read(number[0], buffer, sizeof buffer);
      if (n <= 0) break;
      told.append(buffer, size_t(n));
    }
    close(number[0]);
    if (told.empty() || told.find('\n') == std::string::npos)
      return *failure = "Xvfb told no display; its messages:\n" + fixtures::ReadRawFile(log),
             false;
    m_Display = ":" + told.substr(0, told.find('\n'));
    return true;
  }
  const std::string &Display() const { return m_Display; }
  ~XServer() {
    if (m_Process > 0) {
      kill(m_Process, SIGTERM);
      waitpid(m_Process, nullptr, 0);
    }
  }

 private:
  pid_t m_Process = -1;
  std::string m_Display;
};

// Where the second process tells why its display could not be set up.
std::string SetupPath(const char *markerPath) { return std::string(markerPath) + ".setup"; }

// Copies what the child writes on the pipe to this process's standard output as it comes, and
// keeps it, until the child has ended; what is still in the pipe then is copied too, but a
// process the child left behind holding the pipe is not waited for. The child's status is in
// *status; false when the child was lost.
bool Relay(pid_t child, int fd, std::string *text, int *status) {
  bool ended = false, open = true;
  char buffer[65536];
  while (open && !ended) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 200) > 0) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        fwrite(buffer, 1, size_t(n), stdout);
        fflush(stdout);
        text->append(buffer, size_t(n));
      } else if (n == 0 || errno != EINTR) {
        open = false;
      }
    }
    if (!open) break;
    const pid_t got = waitpid(child, status, WNOHANG);
    if (got == child) ended = true;
    else if (got < 0 && errno != EINTR) return false;
  }
  if (open) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    ssize_t n;
    for (int reads = 0; reads < 64 && (n = read(fd, buffer, sizeof buffer)) > 0; ++reads) {
      fwrite(buffer, 1, size_t(n), stdout);
      text->append(buffer, size_t(n));
    }
    fflush(stdout);
  }
  return ended || waitpid(child, status, 0) == child;
}

// Whether a run that passed ended only in the leak checker's own failure at the process's end
// (its thread walk crashed): no leak was found, none was looked for.
bool LeakCheckerFailed(const std::string &output) {
  return output.find("LeakSanitizer has encountered a fatal error") != std::string::npos &&
         output.find("ERROR: LeakSanitizer: detected memory leaks") == std::string::npos &&
         output.find("ERROR: AddressSanitizer") == std::string::npos &&
         output.find("runtime error:") == std::string::npos;
}

// One run under a new X server; *notTheTests holds why the run was not the test's own, when it
// was not: the second process said its display could not be set up, or the leak checker failed.
bool RunOnce(const char *marker, const char *filter, std::string *failure,
             std::string *notTheTests) {
  std::string dir = fixtures::MakeTempDir("xvfb");
  if (dir.empty()) return *failure = "no temporary folder", false;
  std::string markerPath = dir + "/passed";
  // The X server's own messages, told with a failed run.
  std::string serverLog = dir + "/xvfb.log";
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return *failure = "the test program's path is unknown", false;
  self[n] = 0;
  XServer server;
  if (!server.Start(serverLog, failure)) {
    *notTheTests = *failure;
    return false;
  }
  int out[2];
  if (pipe(out) != 0) return *failure = "no pipe", false;
  pid_t child = fork();
  if (child < 0) return *failure = "fork failed", false;
  if (child == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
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
    // The window's surface in the display's own shared memory, as the host itself has it on a
    // display whose OpenGL the processor draws: else SDL keeps it in an OpenGL texture, and
    // Xvfb's OpenGL runs a pool of threads of its own to the end of every process.
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("DISPLAY", server.Display().c_str(), 1);
    unsetenv("XAUTHORITY");
    unsetenv("SDL_AUDIODRIVER");
    std::string only = std::string("--gtest_filter=") + filter;
    execl(self, self, only.c_str(), (char *)nullptr);
    _exit(127);
  }
  close(out[1]);
  int status = 0;
  std::string output;
  const bool relayed = Relay(child, out[0], &output, &status);
  close(out[0]);
  if (!relayed) return *failure = "the child was lost", false;
  const std::string unset = fixtures::ReadRawFile(SetupPath(markerPath.c_str()));
  if (!unset.empty()) *notTheTests = "the display could not be set up: " + unset;
  struct stat st;
  const bool passed = stat(markerPath.c_str(), &st) == 0;
  if (passed && status != 0 && LeakCheckerFailed(output))
    *notTheTests = "the leak checker itself failed at the end of a run that had passed";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return *failure = "the run under Xvfb (display " + server.Display() + ") ended with status " +
                      std::to_string(status) +
                      "; the X server's messages:\n" + fixtures::ReadRawFile(serverLog),
           false;
  if (!passed) return *failure = "the test did not pass under Xvfb", false;
  return true;
}

}  // namespace

bool RunSelfUnderXvfb(const char *marker, const char *filter, std::string *failure) {
  std::string notTheTests;
  if (RunOnce(marker, filter, failure, &notTheTests)) return true;
  if (notTheTests.empty()) return false;
  printf("[ xvfb ] %s; the test runs again on a new X server\n", notTheTests.c_str());
  fflush(stdout);
  const std::string first = notTheTests + "; " + *failure;
  notTheTests.clear();
  if (RunOnce(marker, filter, failure, &notTheTests)) return true;
  *failure += "\n(the first run: " + first + ")";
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

void ExpectPassedUnderXvfb(const char *marker, const char *filter) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
  std::string failure;
  EXPECT_TRUE(RunSelfUnderXvfb(marker, filter, &failure)) << failure;
}
