// The window registry and messages between two processes.
#include <gtest/gtest.h>
#include <windows.h>

#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../host/one_pixel_frame.h"
#include "host/clock.h"
#include "host/headless.h"
#include "ini_writer.h"
#include "temp_dir.h"
#include "win32/registry_internal.h"
#include "win32/window_internal.h"
#include "window_fixtures.h"

// Handed to posix_spawn, so a variable set with setenv just before the spawn reaches the new
// process.
extern char **environ;

using namespace std::string_literals;

namespace {

const UINT kStart = WM_USER + 666;
const UINT kEnded = WM_USER + 667;
const UINT kDirect = WM_USER + 668;
// Its presence turns LauncherRole from a skipped test into the other process, and its value
// becomes the title of that process's window.
const char *const kRoleVariable = "VELMOR_TEST_ROLE";

// The other process: the launcher's part. It answers WM_USER+666 (wParam: the asker's window,
// lParam: a number) with WM_USER+667 carrying the number plus one, and WM_USER+668 sent with
// SendMessageA with WM_USER+667 carrying the number plus two; then it waits to be killed.
LRESULT LauncherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The answers travel as posted messages because a send between processes returns 0 without
  // waiting, so a return value from here would not reach the asker.
  if (message == kStart) PostMessageA((HWND)wParam, kEnded, 0, lParam + 1);
  if (message == kDirect) PostMessageA((HWND)wParam, kEnded, 0, lParam + 2);
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST(TwoProcesses, LauncherRole) {
  const char *role = getenv(kRoleVariable);
  if (!role) GTEST_SKIP() << "the other process of TwoProcesses.FindPostReplyAndDeath";
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test that started it
  WNDCLASSA wc = {};
  wc.lpfnWndProc = LauncherProc;
  wc.lpszClassName = "KVLwindowClass";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND w = CreateWindowExA(0, "KVLwindowClass", role, WS_CAPTION, 0, 0, 100, 100, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  MSG msg;
  for (;;) {
    // GetMessageA gives 0 for WM_QUIT and -1 for an error; either ends the loop, while in the
    // normal run the parent's SIGKILL ends the process first.
    if (GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
    DispatchMessageA(&msg);
  }
}

// Takes only kEnded from the queue and leaves other messages there. The limit counts sleeps of 5
// ms, so 10000 means 2000 tries and the real wait can be somewhat longer. The message may be used
// only after a true result.
bool WaitForReply(MSG *msg, DWORD timeoutMs) {
  for (DWORD waited = 0; waited < timeoutMs; waited += 5) {
    if (PeekMessageA(msg, nullptr, kEnded, kEnded, PM_REMOVE)) return true;
    usleep(5000);
  }
  return false;
}

TEST(TwoProcesses, FindPostReplyAndDeath) {
  // This comes before the spawn because the child inherits its environment, XDG_RUNTIME_DIR
  // included, and both processes must look in the same registry.
  UsePrivateRuntimeDirectory();
  // The process id in the title keeps test runs that go on side by side from finding each other's
  // windows.
  std::string title = "Loader Windows " + std::to_string((long)getpid());
  setenv(kRoleVariable, title.c_str(), 1);
  char exe[] = "/proc/self/exe";
  char filter[] = "--gtest_filter=TwoProcesses.LauncherRole";
  char *argv[] = {exe, filter, nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
  // The child already has its own copy. If the variable stayed set, LauncherRole run later in this
  // process would enter its endless message loop instead of being skipped.
  unsetenv(kRoleVariable);

  HWND launcher = nullptr;
  // The child needs time to start and register its window, so the search is repeated for up to
  // 2000 × 5 ms, about ten seconds. The class is asked for in other letter case than it was
  // registered, which shows that case does not matter.
  for (int i = 0; i < 2000 && !launcher; ++i) {
    launcher = FindWindowA("kvlWINDOWclass", title.c_str());
    if (!launcher) usleep(5000);
  }
  ASSERT_NE(launcher, nullptr) << "the other process's window is found by class and title";
  EXPECT_EQ(WindowProcessId(launcher), (long)child);
  EXPECT_EQ(FindWindowA("KVLwindowClass", "another title"), nullptr);
  EXPECT_TRUE(IsWindow(launcher));

  // The launcher replies to the window named in wParam, so this window must exist before the first
  // request is posted.
  HWND game = MakeWindow("VelMorTestClass", "game");
  ASSERT_NE(game, nullptr);
  ASSERT_TRUE(PostMessageA(launcher, kStart, (WPARAM)game, 41));
  MSG msg;
  ASSERT_TRUE(WaitForReply(&msg, 10000));
  EXPECT_EQ(msg.hwnd, game);
  EXPECT_EQ(msg.lParam, 42);

  EXPECT_EQ(SendMessageA(launcher, kDirect, (WPARAM)game, 100), 0)
      << "a send to another process does not wait for the answer";
  ASSERT_TRUE(WaitForReply(&msg, 10000));
  EXPECT_EQ(msg.lParam, 102);

  // The launcher dies without cleaning up: its entry is stale from now on.
  kill(child, SIGKILL);
  int status = 0;
  // Reaping the child makes its process id vanish before the checks that follow; the case of a
  // child not yet reaped has its own test below.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  char entry[128];
  // The registry names an entry by the letter w and the handle as 16 hex digits, so handle
  // 0x123400000001 gives w0000123400000001.
  snprintf(entry, sizeof(entry), "%s/velmor/w%016llx", getenv("XDG_RUNTIME_DIR"),
           (unsigned long long)(uintptr_t)launcher);
  struct stat st;
  // This must be checked before the window functions are called again, because those calls are
  // what remove the stale entry.
  EXPECT_EQ(stat(entry, &st), 0) << "the killed process left its entry";
  EXPECT_FALSE(PostMessageA(launcher, kStart, (WPARAM)game, 0));
  EXPECT_FALSE(IsWindow(launcher));
  EXPECT_NE(stat(entry, &st), 0) << "the stale entry is cleaned";
  // So is an entry the dead process was still writing; one of this process stays.
  std::string halfMade = std::string(entry) + ".tmp";
  ASSERT_TRUE(fixtures::WriteRawFile(halfMade, "1"));
  char own[128];
  // The same kind of half-made name, but for a window of this living process. The next FindWindowA
  // must tell the two apart by their owner.
  snprintf(own, sizeof(own), "%s/velmor/w%016llx.tmp", getenv("XDG_RUNTIME_DIR"),
           (unsigned long long)(uintptr_t)game);
  ASSERT_TRUE(fixtures::WriteRawFile(own, "1"));
  // Besides finding nothing, this call does the cleaning that the next two checks look at, so it
  // has to stand between the writes and those checks.
  EXPECT_EQ(FindWindowA("KVLwindowClass", title.c_str()), nullptr);
  EXPECT_NE(stat(halfMade.c_str(), &st), 0) << "the dead process's half-made entry is cleaned";
  EXPECT_EQ(stat(own, &st), 0);
  // The search left this file alone, so the test removes it itself.
  unlink(own);
}

TEST(TwoProcesses, AForkedChildHasItsOwnMessages) {
  UsePrivateRuntimeDirectory();
  // The window is made before the fork on purpose: the child then starts with a copy of the
  // parent's window state and must still get a socket and a queue of its own.
  HWND parentWindow = MakeWindow("ForkClass", "parent");  // the parent's socket exists
  ASSERT_NE(parentWindow, nullptr);
  std::string title = "forked " + std::to_string((long)getpid());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    HWND w = MakeWindow("ForkClass", title.c_str());
    MSG msg;
    for (int i = 0; i < 2000; ++i) {
      // The child leaves through _exit so that the test framework's copy in it neither goes on
      // with other tests nor runs exit handlers. The codes tell the outcomes apart: 0 for the
      // right message, 2 for a wrong lParam, 3 when nothing came in about ten seconds.
      if (PeekMessageA(&msg, w, WM_USER + 5, WM_USER + 5, PM_REMOVE)) _exit(msg.lParam == 55 ? 0 : 2);
      usleep(5000);
    }
    _exit(3);
  }
  HWND found = nullptr;
  for (int i = 0; i < 2000 && !found; ++i) {
    found = FindWindowA("ForkClass", title.c_str());
    if (!found) usleep(5000);
  }
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(WindowProcessId(found), (long)child);
  EXPECT_TRUE(PostMessageA(found, WM_USER + 5, 0, 55));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  MSG msg;
  // The child has ended by now, so a message that went astray to the parent's queue would already
  // be waiting here.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER + 5, WM_USER + 5, PM_REMOVE))
      << "the child's message did not reach the parent";
}

// The start time of a process, clock ticks since boot: field 22 of its stat line, counted after
// the command name (which may hold spaces and parentheses).
unsigned long long StartTimeOf(long pid) {
  std::string line = fixtures::ReadRawFile("/proc/" + std::to_string(pid) + "/stat");
  // The last parenthesis is searched because the name may hold one itself: in "42 (a) b) S 1" the
  // fields resume at S.
  size_t at = line.rfind(')');
  if (at == std::string::npos) return 0;
  // With two placeholders, field n lands at index n - 1: the state letter after the parenthesis is
  // field 3 at index 2, and the start time is field 22 at index 21.
  std::vector<std::string> fields = {"", ""};  // fields 1 and 2 stand before the ')'
  size_t i = at + 1;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t end = line.find(' ', i);
    if (end == std::string::npos) end = line.size();
    if (end > i) fields.push_back(line.substr(i, end - i));
    i = end;
  }
  // Zero stands for a process that is gone or a line that is too short; callers must treat it as a
  // failure.
  return fields.size() > 21 ? std::stoull(fields[21]) : 0;
}

// Writes an entry of the registry by hand: the window of process pid started at start.
void WriteRegistryEntry(unsigned long long handle, long pid, unsigned long long start,
                        const char *cls, const char *title) {
  char name[40];
  snprintf(name, sizeof(name), "/velmor/w%016llx", handle);
  // The text is the process id and start time on one line, then the class, then the title, for
  // example "1234 5678", "LiveClass" and "live". The handle is not in the text but only in the
  // file's name.
  std::string text = std::to_string(pid) + " " + std::to_string(start) + "\n" + cls + "\n" +
                     title + "\n";
  // A failed ASSERT in this helper leaves only the helper; the calling test goes on and is still
  // marked as failed.
  ASSERT_TRUE(fixtures::WriteRawFile(std::string(getenv("XDG_RUNTIME_DIR")) + name, text));
}

TEST(TwoProcesses, AWindowBelongsToItsProcessByStartTime) {
  UsePrivateRuntimeDirectory();
  ASSERT_NE(MakeWindow("OwnClass", "own"), nullptr);  // the registry's folder exists
  const long pid = (long)getpid();
  const unsigned long long start = StartTimeOf(pid);
  ASSERT_NE(start, 0u);
  // A handle carries its process id in the upper 32 bits. For process 0x1234 the first entry below
  // gets the handle 0x0000123400007001.
  const unsigned long long base = (unsigned long long)pid << 32;
  // The same live process id, started at another time: a process that took a dead one's id.
  WriteRegistryEntry(base | 0x7001, pid, start + 1, "StaleClass", "stale");
  WriteRegistryEntry(base | 0x7002, pid, start, "LiveClass", "live");
  // The two entries share the same living process id and differ in start time by one tick, so a
  // check of the id alone would wrongly find this window.
  EXPECT_EQ(FindWindowA("StaleClass", "stale"), nullptr);
  // The handle comes back as it stands in the entry's file name, although no window was ever
  // created for it.
  EXPECT_EQ(FindWindowA("LiveClass", "live"), (HWND)(uintptr_t)(base | 0x7002));
}

TEST(TwoProcesses, AWindowStaysKnownWhileItsProcessGrowsAndStartsThreads) {
  UsePrivateRuntimeDirectory();
  // The pipe carries the window's handle from the child to the parent and also tells the parent
  // when the child is ready.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string title = "growing " + std::to_string((long)getpid());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    HWND w = MakeWindow("GrowClass", title.c_str());
    // Everything of the stat line that moves as a program runs: memory, threads, faults, times.
    void *block = mmap(nullptr, 64 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Writing to 8 MiB of the 64 MiB mapped makes the resident size grow as well as the address
    // space, and causes page faults.
    if (block != MAP_FAILED) memset(block, 1, 8 << 20);
    // The thread blocks in pause for as long as the process lives, so the thread count is still
    // raised when the parent looks.
    std::thread([] { pause(); }).detach();
    // The volatile counter keeps the loop from being optimised away, so that processor time really
    // is used.
    for (volatile long spin = 0; spin < 20000000; spin = spin + 1) {
    }
    // The handle is written only after the growth, so the parent's checks cannot run before the
    // process has changed. Its plain value is enough, because a handle means the same window in
    // both processes.
    if (write(ends[1], &w, sizeof(w)) != (ssize_t)sizeof(w)) _exit(1);
    pause();
    _exit(0);
  }
  HWND window = nullptr;
  ASSERT_EQ(read(ends[0], &window, sizeof(window)), (ssize_t)sizeof(window));
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(FindWindowA("GrowClass", title.c_str()), window);
  // The post succeeds although the child sits in pause and never reads it: it needs a living
  // receiver, not an answer.
  EXPECT_TRUE(PostMessageA(window, WM_USER + 5, 0, 0));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ends[0]);
  close(ends[1]);
}

// A process that has ended but that its parent has not reaped yet (a zombie) still answers
// kill(pid, 0) and keeps its start time; its windows are gone all the same.
TEST(TwoProcesses, AKilledProcessNotYetReapedIsDead) {
  UsePrivateRuntimeDirectory();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string title = "zombie " + std::to_string((long)getpid());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    HWND w = MakeWindow("ZombieClass", title.c_str());
    if (write(ends[1], &w, sizeof(w)) != (ssize_t)sizeof(w)) _exit(1);
    pause();
    _exit(0);
  }
  HWND window = nullptr;
  ASSERT_EQ(read(ends[0], &window, sizeof(window)), (ssize_t)sizeof(window));
  close(ends[0]);
  close(ends[1]);
  // The window must be known while the child lives; otherwise the failures expected below would
  // prove nothing.
  ASSERT_TRUE(IsWindow(window));
  kill(child, SIGKILL);
  siginfo_t info = {};
  // WNOWAIT reports the end of the child without reaping it, which keeps it a zombie for the
  // checks below. A plain waitpid here would remove it and turn this into the ordinary case of a
  // dead process.
  ASSERT_EQ(waitid(P_PID, (id_t)child, &info, WEXITED | WNOWAIT), 0);  // ended, not reaped
  std::string stat = fixtures::ReadRawFile("/proc/" + std::to_string((long)child) + "/stat");
  size_t paren = stat.rfind(')');
  ASSERT_NE(paren, std::string::npos);
  // The state letter stands two places after the last parenthesis, behind one space.
  ASSERT_EQ(stat.substr(paren + 2, 1), "Z") << "the child is a zombie";
  ASSERT_EQ(kill(child, 0), 0) << "a zombie answers kill(pid, 0)";
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(FindWindowA("ZombieClass", title.c_str()), nullptr);
  EXPECT_FALSE(PostMessageA(window, WM_USER + 5, 0, 0));
  struct stat st;
  std::string socket =
      std::string(getenv("XDG_RUNTIME_DIR")) + "/velmor/s" + std::to_string((long)child);
  // The leading colons are needed because the local string named stat hides the function.
  EXPECT_NE(::stat(socket.c_str(), &st), 0) << "the zombie's socket is cleaned with its entry";
  // The child is reaped only after the last check that needs the zombie.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
}

TEST(TwoProcesses, WindowsWithLongTitlesAreFound) {
  UsePrivateRuntimeDirectory();
  // Titles around and far beyond the sizes a reader might stop at.
  for (size_t length : {255u, 4095u, 4096u, 20000u}) {
    // The process id is appended after the filler, so the real length is a few characters above
    // the number listed: 4095 with a five-digit id gives 4100.
    std::string title(length, 'T');
    title += std::to_string((long)getpid());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      MakeWindow("LongTitleClass", title.c_str());
      // One byte tells the parent that the window exists, so it can search once instead of
      // polling.
      char c = 1;
      if (write(ready[1], &c, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    HWND found = FindWindowA("LongTitleClass", title.c_str());
    EXPECT_NE(found, nullptr) << "title of " << title.size() << " characters";
    EXPECT_EQ(WindowProcessId(found), (long)child);
    // Only the last digit is missing here, so a comparison that stopped early or accepted a prefix
    // would find the window by mistake.
    EXPECT_EQ(FindWindowA("LongTitleClass", title.substr(0, title.size() - 1).c_str()), nullptr)
        << "the whole title is compared";
    // Each round ends its child before the next begins, so only one window with such a title is
    // alive at a time.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
  }
}

// The other process of SendersLeaveNoSocket: it only posts one message to the given window.
TEST(TwoProcesses, SenderRole) {
  const char *target = getenv("VELMOR_TEST_SENDER");
  if (!target) GTEST_SKIP() << "the other process of TwoProcesses.SendersLeaveNoSocket";
  // The handle arrives as hex digits without a prefix, as SendersLeaveNoSocket prints it, hence
  // base 16. This process makes no window of its own and only posts.
  HWND window = (HWND)(uintptr_t)strtoull(target, nullptr, 16);
  ASSERT_TRUE(PostMessageA(window, WM_USER + 7, 0, 77));
}

TEST(TwoProcesses, SendersLeaveNoSocket) {
  UsePrivateRuntimeDirectory();
  HWND w = MakeWindow("SenderTarget", "target");
  ASSERT_NE(w, nullptr);
  char handle[32];
  snprintf(handle, sizeof(handle), "%llx", (unsigned long long)(uintptr_t)w);
  setenv("VELMOR_TEST_SENDER", handle, 1);
  char exe[] = "/proc/self/exe";
  char filter[] = "--gtest_filter=TwoProcesses.SenderRole";
  char *argv[] = {exe, filter, nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
  unsetenv("VELMOR_TEST_SENDER");
  int status = 0;
  // The sender is left to end by itself rather than killed, so its normal exit has run before its
  // socket is looked for. Its message waits in the receiver's socket meanwhile.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  MSG msg;
  bool got = false;
  for (int i = 0; i < 200 && !got; ++i) {
    got = PeekMessageA(&msg, w, WM_USER + 7, WM_USER + 7, PM_REMOVE);
    if (!got) usleep(5000);
  }
  EXPECT_TRUE(got);
  // A process's socket is named by the letter s and its decimal process id, in the same folder as
  // the window entries.
  std::string socket =
      std::string(getenv("XDG_RUNTIME_DIR")) + "/velmor/s" + std::to_string((long)child);
  struct stat st;
  EXPECT_NE(stat(socket.c_str(), &st), 0) << "the sender's socket is left: " << socket;
  DestroyWindow(w);
}

// ---- WM_COPYDATA between processes -------------------------------------------------------

const UINT kAfterData = WM_USER + 20;  // posted after a WM_COPYDATA; lParam: the payload's index
// Sent last in a test; it tells DispatchUntil that everything before it has been handled.
const UINT kSenderDone = WM_USER + 21;
const UINT kMarker = WM_USER + 22;  // a good datagram behind a damaged one; lParam: its index

// What a window procedure was handed: a WM_COPYDATA with what its structure held then, or a
// marker message with its lParam.
struct Handed {
  // The fields are copied while the window procedure runs, because the structure and bytes behind
  // a WM_COPYDATA are valid only during that call.
  UINT message;
  WPARAM wParam;
  ULONG_PTR dwData;  // WM_COPYDATA: the structure's fields and bytes
  DWORD cbData;
  bool dataNull;
  std::string bytes;
  LPARAM lParam;  // the others

  // Fields that a kind of message does not use are compared too, so they must be left at the
  // values the two builder functions below give them.
  bool operator==(const Handed &o) const {
    return message == o.message && wParam == o.wParam && dwData == o.dwData &&
           cbData == o.cbData && dataNull == o.dataNull && bytes == o.bytes && lParam == o.lParam;
  }
};
// Lets the test framework print a readable value on a mismatch. The bytes appear only as a count,
// since a payload can be 64 KiB long.
std::ostream &operator<<(std::ostream &out, const Handed &h) {
  return out << "{message " << h.message << ", wParam " << h.wParam << ", dwData " << h.dwData
             << ", cbData " << h.cbData << (h.dataNull ? ", lpData NULL" : "") << ", "
             << h.bytes.size() << " bytes, lParam " << h.lParam << "}";
}
// Filled by CopyDataProc in the order of handling. Each test clears it before it sends anything,
// since it outlives a single test.
std::vector<Handed> g_Handed;

// An empty payload is expected to arrive with a null data pointer, not with a pointer to zero
// bytes.
Handed DataHanded(WPARAM wParam, ULONG_PTR dwData, const std::string &bytes) {
  return {WM_COPYDATA, wParam, dwData, (DWORD)bytes.size(), bytes.empty(), bytes, 0};
}
// The wParam is recorded as 0 whatever the message carried: the markers of the damaged datagrams
// test have 9 there and still compare equal.
Handed MessageHanded(UINT message, LPARAM lParam) { return {message, 0, 0, 0, false, "", lParam}; }

LRESULT CopyDataProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const COPYDATASTRUCT *data = (const COPYDATASTRUCT *)lParam;
    Handed h = {message, wParam, 0, 0, true, "", 0};
    if (data) {
      h.dwData = data->dwData;
      h.cbData = data->cbData;
      h.dataNull = data->lpData == nullptr;
      // The count is given explicitly so that NUL bytes inside the payload are kept.
      if (data->lpData) h.bytes.assign((const char *)data->lpData, data->cbData);
    }
    g_Handed.push_back(h);
    return TRUE;
  }
  if (message == kAfterData || message == kSenderDone || message == kMarker)
    g_Handed.push_back(MessageHanded(message, lParam));
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeCopyDataWindow(const char *title) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = CopyDataProc;
  wc.lpszClassName = "CopyDataClass";
  RegisterClassA(&wc);  // a second registration of the class fails, which is fine here
  return CreateWindowExA(0, "CopyDataClass", title, WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr,
                         nullptr, nullptr);
}

// Dispatches the window's messages until the message arrives (a bound for a process that never
// sends it); false when it never did.
bool DispatchUntil(UINT message) {
  // About ten seconds at most, in steps of 5 ms. It returns right after dispatching the awaited
  // message, so later ones stay queued for the next call.
  for (int i = 0; i < 2000; ++i) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageA(&msg);
      if (msg.message == message) return true;
    }
    usleep(5000);
  }
  return false;
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // The values run 0, 7, 14 and so on, wrap at index 36 to 1 and repeat every 251 bytes. As 251 is
  // no power of two, a block shifted by 256 or 4096 bytes would show up as different.
  for (size_t i = 0; i < size; ++i) bytes[i] = (char)(i * 7 % 251);  // NULs among them
  return bytes;
}

struct Payload {
  const char *name;
  ULONG_PTR dwData;
  std::string bytes;
};

// Another process sends each payload, then posts a message; sends that may not go are refused
// there and nothing of them arrives.
TEST(TwoProcesses, CopyDataCarriesItsBytesAndComesBeforeWhatIsPostedAfter) {
  UsePrivateRuntimeDirectory();
  // The table is built before the fork, so the child sends from the same values that the parent
  // later compares with. The s suffix keeps the NULs that a plain literal would cut off.
  const Payload payloads[] = {
      {"bytes with NULs among them", (ULONG_PTR)0x8877665544332211ull, "a\0b\0\0c"s},
      {"no bytes", 7, ""},
      {"one NUL", 0, "\0"s},
      {"the most bytes a message carries", 42, Pattern(64 << 10)},
  };
  HWND receiver = MakeCopyDataWindow("receiver");
  ASSERT_NE(receiver, nullptr);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  g_Handed.clear();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    HWND sender = MakeWindow("CopyDataSender", "sender");
    if (write(ends[1], &sender, sizeof(sender)) != (ssize_t)sizeof(sender)) _exit(1);
    int index = 0;
    for (const Payload &p : payloads) {
      COPYDATASTRUCT data = {p.dwData, (DWORD)p.bytes.size(),
                             p.bytes.empty() ? nullptr : (PVOID)p.bytes.data()};
      // CopyDataProc returns TRUE, so a 0 here shows that the send came back without the
      // receiver's answer.
      if (SendMessageA(receiver, WM_COPYDATA, (WPARAM)sender, (LPARAM)&data) != 0) _exit(2);
      if (!PostMessageA(receiver, kAfterData, 0, index++)) _exit(3);
    }
    // One byte over the limit, no structure, bytes missing: refused, nothing sent.
    std::string over = Pattern((64 << 10) + 1);
    COPYDATASTRUCT tooLarge = {5, (DWORD)over.size(), (PVOID)over.data()};
    COPYDATASTRUCT noBytes = {5, 3, nullptr};
    for (LPARAM bad : {(LPARAM)&tooLarge, (LPARAM)0, (LPARAM)&noBytes}) {
      // The error is cleared first so that a value left by an earlier call cannot pass for the
      // refusal.
      SetLastError(0);
      if (SendMessageA(receiver, WM_COPYDATA, (WPARAM)sender, bad) != 0) _exit(4);
      if (GetLastError() != ERROR_INVALID_PARAMETER) _exit(5);
    }
    // Posted, the data would outlive the call.
    COPYDATASTRUCT posted = {6, 2, (PVOID)"pp"};
    SetLastError(0);
    if (PostMessageA(receiver, WM_COPYDATA, (WPARAM)sender, (LPARAM)&posted)) _exit(6);
    if (GetLastError() != ERROR_INVALID_PARAMETER) _exit(7);
    // This goes out after the refused sends, so anything of them that slipped through would be in
    // the record before the parent stops dispatching.
    if (!PostMessageA(receiver, kSenderDone, 0, 0)) _exit(8);
    pause();  // the sender's window stays while the receiver looks at the messages
    _exit(0);
  }
  HWND sender = nullptr;
  ASSERT_EQ(read(ends[0], &sender, sizeof(sender)), (ssize_t)sizeof(sender));
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(WindowProcessId(sender), (long)child);
  // The result is kept and checked later, so that the child is killed and reaped even when its
  // last message never came.
  const bool done = DispatchUntil(kSenderDone);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A sender that passed its checks waits in pause and dies by the signal. One that stopped early
  // has already exited, so the kill changes nothing and its code can still be read.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the sender stopped at its check " << WEXITSTATUS(status)
                                   << " (2: a send waited; 3, 8: a post failed; 4, 5: a send "
                                      "that may not go was not refused; 6, 7: a post of it)";
  ASSERT_TRUE(done) << "the sender's last message never came";
  // Each payload as it was sent, in order, and nothing else; each before the message posted
  // after it. (A later send may overtake an earlier post: sent messages go first.)
  std::vector<Handed> data, posted;
  // These hold positions in the common record, which the split into two lists would lose. The
  // order data 0, data 1, post 0, post 1 passes, because each payload precedes its own post.
  std::vector<size_t> dataAt, postedAt;
  for (size_t i = 0; i < g_Handed.size(); ++i) {
    (g_Handed[i].message == WM_COPYDATA ? data : posted).push_back(g_Handed[i]);
    (g_Handed[i].message == WM_COPYDATA ? dataAt : postedAt).push_back(i);
  }
  ASSERT_EQ(data.size(), std::size(payloads));
  ASSERT_EQ(posted.size(), std::size(payloads) + 1);
  for (size_t i = 0; i < std::size(payloads); ++i) {
    SCOPED_TRACE(payloads[i].name);
    EXPECT_EQ(data[i], DataHanded((WPARAM)sender, payloads[i].dwData, payloads[i].bytes));
    EXPECT_EQ(posted[i], MessageHanded(kAfterData, (LPARAM)i));
    EXPECT_LT(dataAt[i], postedAt[i]) << "the message posted after the data came first";
  }
  EXPECT_EQ(posted.back(), MessageHanded(kSenderDone, 0));
  DestroyWindow(receiver);
}

// Datagrams that are not whole messages of the layer are dropped without harm: each is followed
// by a good one, and only the good ones arrive.
TEST(TwoProcesses, DamagedDatagramsAreDropped) {
  UsePrivateRuntimeDirectory();
  HWND receiver = MakeCopyDataWindow("damaged");
  ASSERT_NE(receiver, nullptr);
  // Builds the raw bytes of a header, so that the test can cut, extend or alter them in ways the
  // layer's own send functions would not.
  auto header = [&](UINT message, bool sent) {
    DatagramHeader h = {};
    h.magic = kDatagramMagic;
    h.message = message;
    h.window = (uint64_t)(uintptr_t)receiver;
    h.wParam = 9;
    h.lParam = message == WM_COPYDATA ? 0x1000 : 1;  // a pointer that means nothing here
    h.sent = sent ? 1 : 0;
    h.senderPid = 1;
    return std::string((const char *)&h, sizeof(h));
  };
  auto copyData = [](uint64_t dwData, uint32_t cbData) {
    DatagramCopyData c = {dwData, cbData, 0};
    return std::string((const char *)&c, sizeof(c));
  };
  const std::string plain = header(kMarker, false);
  const std::string sentData = header(WM_COPYDATA, true);
  std::string wrongMagic = plain;
  wrongMagic[0] ^= 0x55;
  // A WM_COPYDATA must be exactly as long as its two headers plus the count it states: with "abc"
  // behind them, 4 and 2 are dropped and 3 is right. The count 0xFFFFFFFF would wrap round if a
  // header size were added to it in 32 bits.
  const struct {
    const char *name;
    std::string bytes;
  } damaged[] = {
      {"empty", ""},
      {"a header cut short", plain.substr(0, plain.size() - 1)},
      {"another magic", wrongMagic},
      {"a message with a byte more", plain + "x"},
      {"WM_COPYDATA without its data", sentData},
      {"WM_COPYDATA with its data header cut short", sentData + copyData(1, 0).substr(0, 8)},
      {"WM_COPYDATA with one byte less than it says", sentData + copyData(1, 4) + "abc"},
      {"WM_COPYDATA saying far more than it holds", sentData + copyData(1, 0xFFFFFFFFu) + "abc"},
      {"WM_COPYDATA with one byte more than it says", sentData + copyData(1, 2) + "abc"},
      {"WM_COPYDATA posted", header(WM_COPYDATA, false) + copyData(1, 3) + "abc"},
      {"WM_COPYDATA over the limit", sentData + copyData(1, kCopyDataLimit + 1) +
                                         std::string(kCopyDataLimit + 1, 'o')},
  };
  const std::string path =
      std::string(getenv("XDG_RUNTIME_DIR")) + "/velmor/s" + std::to_string((long)getpid());
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The socket address has a fixed array for the path, which must also hold the closing NUL copied
  // below.
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  auto send = [&](const std::string &bytes) {
    // For the empty datagram a result of 0 equals its size, so it counts as sent; a failure gives
    // -1.
    return sendto(fd, bytes.data(), bytes.size(), 0, (sockaddr *)&address, sizeof(address)) ==
           (ssize_t)bytes.size();
  };
  g_Handed.clear();
  std::vector<Handed> expected;
  LPARAM index = 0;
  for (const auto &d : damaged) {
    ASSERT_TRUE(send(d.bytes)) << d.name;
    DatagramHeader marker;
    memcpy(&marker, plain.data(), sizeof(marker));
    // Each marker carries its own number, so a lost, doubled or reordered one shows up in the
    // comparison.
    marker.lParam = index;
    ASSERT_TRUE(send(std::string((const char *)&marker, sizeof(marker))));
    expected.push_back(MessageHanded(kMarker, index++));
    // The receiver takes them in before its socket's queue fills.
    ASSERT_TRUE(DispatchUntil(kMarker)) << d.name;
  }
  // A whole WM_COPYDATA still arrives.
  ASSERT_TRUE(send(sentData + copyData(3, 3) + "a\0c"s));
  // The 9 is the wParam that the header builder sets, and the three bytes match the stated count
  // of 3.
  expected.push_back(DataHanded(9, 3, "a\0c"s));
  ASSERT_TRUE(send(header(kSenderDone, false)));
  ASSERT_TRUE(DispatchUntil(kSenderDone));
  expected.push_back(MessageHanded(kSenderDone, 1));
  close(fd);
  // Equal sizes show that no damaged datagram left a trace, and they also keep the indexing below
  // within both lists.
  ASSERT_EQ(g_Handed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(g_Handed[i], expected[i])
        << "after " << (i < std::size(damaged) ? damaged[i].name : "the last damaged one");
  }
  DestroyWindow(receiver);
}

TEST(TwoProcesses, NamedMutexAllowsOneHolder) {
  UsePrivateRuntimeDirectory();
  HANDLE first = CreateMutexA(nullptr, FALSE, "VelMorMutex");
  ASSERT_NE(first, nullptr);
  // CreateMutexA returns a valid handle for a new and for an existing name alike; the last error
  // alone tells them apart, so it is read before any other call.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE second = CreateMutexA(nullptr, FALSE, "VelMorMutex");
    // The child reports through its exit code, and its handle goes away with it.
    _exit(second && GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "another process sees ERROR_ALREADY_EXISTS";

  HANDLE again = CreateMutexA(nullptr, FALSE, "VelMorMutex");
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS) << "so does a second handle here";
  // The slash belongs to the name and must not be taken for a folder.
  HANDLE other = CreateMutexA(nullptr, FALSE, "Other/Mutex");
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS) << "names are independent";
  EXPECT_TRUE(ReleaseMutex(first));
  EXPECT_TRUE(CloseHandle(again));
  // Two handles to the name were open in this process, and both are closed before the name is
  // expected to be free again.
  EXPECT_TRUE(CloseHandle(first));
  HANDLE third = CreateMutexA(nullptr, FALSE, "VelMorMutex");
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS) << "free again once the holder closed it";
  CloseHandle(third);
  CloseHandle(other);
}

}  // namespace
