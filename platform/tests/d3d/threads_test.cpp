// The HAL device's thread count: the processors the process may run on, fewer under a CPU quota
// of its control groups, or VELMOR_RASTER_THREADS; one processor draws on the calling thread.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "d3d/raster/raster.h"
#include "host/clock.h"
#include "host/headless.h"
#include "host/pace.h"
#include "scenes.h"
#include "temp_dir.h"
#include "../host/one_pixel_frame.h"

namespace {

// Keeps the calling thread's affinity mask and VELMOR_RASTER_THREADS, and puts them back.
class KeepAffinity {
 public:
  KeepAffinity() {
    CPU_ZERO(&m_Mask);
    m_Read = sched_getaffinity(0, sizeof m_Mask, &m_Mask) == 0;
    unsetenv("VELMOR_RASTER_THREADS");
  }
  ~KeepAffinity() {
    if (m_Read) sched_setaffinity(0, sizeof m_Mask, &m_Mask);
    unsetenv("VELMOR_RASTER_THREADS");
  }
  bool Read() const { return m_Read; }
  // Allows the first n processors of the kept mask; false when it has fewer.
  bool Allow(int n) const {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0, k = 0; cpu < CPU_SETSIZE && k < n; ++cpu)
      if (CPU_ISSET(cpu, &m_Mask)) CPU_SET(cpu, &set), ++k;
    return CPU_COUNT(&set) == n && sched_setaffinity(0, sizeof set, &set) == 0;
  }

 private:
  cpu_set_t m_Mask;
  bool m_Read = false;
};

// The threads of the HAL device made now: 1 when it draws on the calling thread.
int DeviceThreads() {
  d3dscenes::Scene s(32, 16, d3dscenes::RgbFormat(16, 0xF800, 0x07E0, 0x001F), true);
  const vraster::BandRasterizer *bands = vraster::BandRasterizer::Any();
  return bands ? bands->Threads() : 1;
}

TEST(D3DThreads, OneUsableProcessorDrawsOnTheCallingThreadUnlessTheSettingSaysOtherwise) {
  KeepAffinity keep;
  ASSERT_TRUE(keep.Read());
  ASSERT_TRUE(keep.Allow(1));
  EXPECT_EQ(vraster::RasterThreads(), 1);
  EXPECT_EQ(DeviceThreads(), 1);
  setenv("VELMOR_RASTER_THREADS", "3", 1);
  EXPECT_EQ(vraster::RasterThreads(), 3);
  EXPECT_EQ(DeviceThreads(), 3);
  // Not a number from 1 to 64: the processors again.
  for (const char *wrong : {"0", "65", "2x", ""}) {
    setenv("VELMOR_RASTER_THREADS", wrong, 1);
    EXPECT_EQ(vraster::RasterThreads(), 1) << "'" << wrong << "'";
  }
}

TEST(D3DThreads, TheCountFollowsTheAllowedProcessors) {
  KeepAffinity keep;
  ASSERT_TRUE(keep.Read());
  const int quota = vraster::GroupQuotaProcessors("");
  for (int n : {2, 3}) {
    if (!keep.Allow(n)) GTEST_SKIP() << "fewer than " << n << " processors";
    const int expected = quota > 0 && quota < n ? quota : n;
    EXPECT_EQ(vraster::RasterThreads(), expected) << n << " processors";
    EXPECT_EQ(DeviceThreads(), expected) << n << " processors";
  }
}

// Frames that wait for the display's refresh most of the time draw on fewer workers, down to
// none; once frames have no time to spare (here: presents not paced), workers help again.
TEST(D3DThreads, FramesWithTimeToSpareDrawOnFewerWorkers) {
  vhost::ClockSetStep(0, 0);
  unsetenv("VELMOR_PACE");
  vraster::BandRasterizer pool(4);
  vhost::HeadlessHost host;
  vhost::WindowDesc desc = {"idle frames", 1, 1, true};
  const int window = host.CreateWindow(desc);
  const vhost::Frame frame = OnePixelFrame();
  ASSERT_TRUE(pool.Helped());
  bool alone = false;
  int frames = 0;
  for (; frames < 180 && !alone; ++frames) {
    host.Present(window, frame);
    pool.ForEach(8, [](int, int) {});
    alone = !pool.Helped();
  }
  EXPECT_TRUE(alone) << "still helped after " << frames << " frames that drew almost nothing";
  setenv("VELMOR_PACE", "0", 1);
  host.Present(window, frame);
  bool helped = false;
  for (int i = 0; i < 100 && !helped; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pool.ForEach(8, [](int, int) {});
    helped = pool.Helped();
  }
  EXPECT_TRUE(helped) << "frames with no time to spare";
  unsetenv("VELMOR_PACE");
}

// The rule's own figures: long items the workers run on their processors keep every helper,
// however long the caller waits for them; workers kept off their processors while the caller
// waits are shed by half; once they run throughout again, helpers come back one at a time.
TEST(D3DThreads, HelpersAreShedForWorkersHeldOffTheirProcessorsNotForLongItems) {
  vraster::BandRasterizer::HelperWindow w;
  w.helpers = 14, w.threads = 15;
  w.elapsed = 50000, w.waited = 20000;  // the caller waits for workers 40 % of its time
  w.wall = int64_t(14) * 45000000;
  w.cpu = w.wall - w.wall / 200;  // off their processors for half a hundredth
  EXPECT_EQ(vraster::BandRasterizer::NextHelpers(w), 14) << "long items on idle processors";
  w.cpu = w.wall / 2;  // a busy thread beside each worker
  EXPECT_EQ(vraster::BandRasterizer::NextHelpers(w), 7) << "workers held off half the time";
  w.cpu = w.wall - w.wall / 30;  // one busy thread beside one worker of 14
  EXPECT_EQ(vraster::BandRasterizer::NextHelpers(w), 14) << "one worker held off of many";
  w.waited = 1000, w.cpu = w.wall / 2;  // held off, but the caller hardly waits
  EXPECT_EQ(vraster::BandRasterizer::NextHelpers(w), 14);
  w.helpers = 3, w.waited = 20000, w.cpu = w.wall - w.wall / 200;
  EXPECT_EQ(vraster::BandRasterizer::NextHelpers(w), 4) << "back after the machine was busy";
  w.wall = w.cpu = 0;  // no runs measured: as the caller's waits say
  EXPECT_EQ(vraster::BandRasterizer::NextHelpers(w), 3);
  w.waited = 100;
  EXPECT_EQ(vraster::BandRasterizer::NextHelpers(w), 4);
  w.helpers = 14;
  EXPECT_EQ(vraster::BandRasterizer::NextHelpers(w), 14) << "every worker helps already";
  // The frames' waits for the refresh take workers away as before, long items or not.
  w.helpers = 6, w.presentWait = 0.8, w.wall = int64_t(6) * 45000000, w.cpu = w.wall;
  EXPECT_EQ(vraster::BandRasterizer::NextHelpers(w), 5);
  w.helpers = 0;
  EXPECT_EQ(vraster::BandRasterizer::NextHelpers(w), 0);
}

namespace {

// Runs for `micros` of the calling thread's own processor time.
void SpinProcessor(int64_t micros) {
  auto own = [] {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
  };
  const int64_t end = own() + micros;
  volatile uint64_t x = 0;
  while (own() < end)
    for (int i = 0; i < 200; ++i) x = x + uint64_t(i);
}

// A round of long items for the pool, those the caller runs shorter than the workers', so that
// the caller waits for workers' items under way at the round's end.
void LongItems(vraster::BandRasterizer &pool) {
  pool.ForEach(3 * pool.Threads(), [](int, int thread) { SpinProcessor(thread == 0 ? 100 : 1500); });
}

// Busy processes, each spinning on the processors allowed to the calling thread, until killed.
class Spinners {
 public:
  explicit Spinners(int n) {
    for (int i = 0; i < n; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        volatile uint64_t x = 0;
        for (;;) x = x + 1;
      }
      if (pid > 0) m_Pids.push_back(pid);
    }
  }
  ~Spinners() {
    for (pid_t pid : m_Pids) kill(pid, SIGKILL);
    for (pid_t pid : m_Pids) waitpid(pid, nullptr, 0);
  }
  int Count() const { return int(m_Pids.size()); }

 private:
  std::vector<pid_t> m_Pids;
};

}  // namespace

// Long items on processors of their own: the caller waits for the workers' items a good part of
// its time, yet every helper stays. The test reads the rule's windows: one that sheds must have
// measured workers held off (other tests running beside this one may do that), and while none
// did, every helper helps. Windows with the workers held off tell nothing here: the test goes on
// until enough windows had them running throughout.
TEST(D3DThreads, LongItemsOnTheirOwnProcessorsKeepEveryHelper) {
  unsetenv("VELMOR_PACE");
  vraster::BandRasterizer pool(3);
  ASSERT_EQ(pool.Helpers(), 2);
  uint64_t seen = 0;
  int waitedOnRunning = 0, heldOff = 0;
  const auto start = std::chrono::steady_clock::now();
  while (waitedOnRunning < 6 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    const int before = pool.Helpers();
    LongItems(pool);
    uint64_t number = 0;
    const vraster::BandRasterizer::HelperWindow w = pool.LastWindow(&number);
    if (number == seen) continue;
    seen = number;
    ASSERT_EQ(w.helpers, before);
    const bool waits = w.waited * 20 > w.elapsed, off = w.HeldOff() > 0.15;
    if (off) ++heldOff;
    else if (waits && w.helpers == 2) ++waitedOnRunning;
    if (!off) {
      EXPECT_GE(pool.Helpers(), before) << "shed with the workers off their processors for " << w.HeldOff()
                                        << " of their runs, waited " << w.waited << " of " << w.elapsed;
    }
  }
  // A machine busy enough to hold the workers off in nearly every window of a minute leaves
  // fewer than six windows to read; three are still needed.
  EXPECT_GE(waitedOnRunning, heldOff > 0 ? 3 : 6)
      << "windows in which the caller waited for workers that ran throughout (the workers were held off in "
      << heldOff << ")";
  if (heldOff == 0) {
    EXPECT_EQ(pool.Helpers(), 2);
  }
}

// Workers kept off their processors by a busy process beside them (the test and the busy
// processes on the same two processors) are shed while the caller waits for their items.
TEST(D3DThreads, WorkersHeldOffTheirProcessorsByABusyProcessAreShed) {
  unsetenv("VELMOR_PACE");
  KeepAffinity keep;
  ASSERT_TRUE(keep.Read());
  if (!keep.Allow(2)) GTEST_SKIP() << "fewer than 2 processors";
  Spinners busy(4);
  ASSERT_EQ(busy.Count(), 4);
  vraster::BandRasterizer pool(4);
  ASSERT_EQ(pool.Helpers(), 3);
  bool shed = false;
  const auto start = std::chrono::steady_clock::now();
  while (!shed && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    LongItems(pool);
    shed = pool.Helpers() < 3;
  }
  uint64_t number = 0;
  const vraster::BandRasterizer::HelperWindow w = pool.LastWindow(&number);
  EXPECT_TRUE(shed) << number << " windows, the last held off " << w.HeldOff() << ", waited " << w.waited << " of "
                    << w.elapsed;
  if (shed) {
    EXPECT_GT(w.HeldOff(), 0.15);
  }
}

TEST(D3DThreads, AQuotaCountsItsProcessorsRoundedUp) {
  struct Case {
    long long quota, period;
    int processors;
  };
  const Case quotas[] = {{-1, 100000, 0},     {0, 100000, 0},       {100000, 0, 0},       {1, 100000, 1},
                         {100000, 100000, 1}, {100001, 100000, 2},  {250000, 100000, 3},  {50000, 25000, 2},
                         {6400000, 100000, 64}, {9900000, 100000, 64}};
  for (const Case &c : quotas)
    EXPECT_EQ(vraster::QuotaProcessors(c.quota, c.period), c.processors) << c.quota << "/" << c.period;
  const std::pair<const char *, int> lines[] = {{"max 100000", 0},    {"max", 0},       {"150000 100000", 2},
                                                {"150000", 2},        {"20000 10000", 2}, {"", 0},
                                                {"lots 100000", 0},   {"150000 1e5", 0}};
  for (const auto &l : lines) EXPECT_EQ(vraster::CpuMaxProcessors(l.first), l.second) << "'" << l.first << "'";
}

// A made-up /proc/self and /sys/fs/cgroup under a folder of the test's own.
class FakeGroups {
 public:
  FakeGroups() : m_Top(fixtures::MakeTempDir("groups")) {}
  const std::string &Top() const { return m_Top; }
  void Write(const std::string &path, const std::string &text) const {
    for (size_t at = 1; (at = path.find('/', at)) != std::string::npos; ++at)
      mkdir((m_Top + path.substr(0, at)).c_str(), 0755);
    std::ofstream(m_Top + path) << text;
  }

 private:
  std::string m_Top;
};

TEST(D3DThreads, AGroupQuotaIsFoundThroughTheMountsAndTheGroupsAbove) {
  struct Case {
    const char *what;
    std::vector<std::pair<std::string, std::string>> files;
    int processors;
  };
  const std::string v2Mount = "30 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw\n";
  const std::string v1Mount = "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n";
  const Case cases[] = {
      {"v2, the smallest of the group and its parent",
       {{"/proc/self/mountinfo", v2Mount},
        {"/proc/self/cgroup", "0::/user/app\n"},
        {"/sys/fs/cgroup/user/cpu.max", "300000 100000\n"},
        {"/sys/fs/cgroup/user/app/cpu.max", "max 100000\n"}},
       3},
      {"v2, the group's own below its parent's",
       {{"/proc/self/mountinfo", v2Mount},
        {"/proc/self/cgroup", "0::/user/app\n"},
        {"/sys/fs/cgroup/user/cpu.max", "300000 100000\n"},
        {"/sys/fs/cgroup/user/app/cpu.max", "120000 100000\n"}},
       2},
      {"v2, a container seeing its group as the root",
       {{"/proc/self/mountinfo", v2Mount}, {"/proc/self/cgroup", "0::/\n"}, {"/sys/fs/cgroup/cpu.max", "50000 100000\n"}},
       1},
      {"v2, a mount of a group deeper than the root",
       {{"/proc/self/mountinfo", "30 23 0:26 /box /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
        {"/proc/self/cgroup", "0::/box/app\n"},
        {"/sys/fs/cgroup/app/cpu.max", "400000 100000\n"}},
       4},
      {"v1 with cpu and cpuacct together, other controllers beside",
       {{"/proc/self/mountinfo", v1Mount + "36 32 0:33 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"},
        {"/proc/self/cgroup", "5:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "150000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
       2},
      {"v1 without a quota",
       {{"/proc/self/mountinfo", v1Mount},
        {"/proc/self/cgroup", "4:cpu,cpuacct:/docker/abc\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
       0},
      {"v1, a mount of cpuacct alone is not the cpu controller's",
       {{"/proc/self/mountinfo", "34 32 0:31 / /sys/fs/cgroup/cpuacct rw - cgroup cgroup rw,cpuacct\n"},
        {"/proc/self/cgroup", "2:cpuacct:/a\n"},
        {"/sys/fs/cgroup/cpuacct/a/cpu.cfs_quota_us", "100000\n"},
        {"/sys/fs/cgroup/cpuacct/a/cpu.cfs_period_us", "100000\n"}},
       0},
      {"v1 and v2 both: the smaller",
       {{"/proc/self/mountinfo", v1Mount + "42 32 0:39 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
        {"/proc/self/cgroup", "4:cpu,cpuacct:/\n0::/g\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "500000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/unified/g/cpu.max", "200000 100000\n"}},
       2},
      {"no groups", {}, 0},
  };
  for (const Case &c : cases) {
    FakeGroups groups;
    ASSERT_FALSE(groups.Top().empty());
    for (const auto &f : c.files) groups.Write(f.first, f.second);
    EXPECT_EQ(vraster::GroupQuotaProcessors(groups.Top()), c.processors) << c.what;
  }
}

}  // namespace
