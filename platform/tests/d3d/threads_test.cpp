// The HAL device's thread count: the processors the process may run on, fewer under a CPU quota
// of its control groups, or VELMOR_RASTER_THREADS; one processor draws on the calling thread.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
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
#include "thread_times.h"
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

using thread_times::SpinProcessor;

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

using thread_times::ReadScheduled;
using thread_times::Scheduled;

Scheduled OwnScheduled() {
  Scheduled s;
  ReadScheduled("/proc/thread-self/schedstat", &s);
  return s;
}

// The processors' time taken by the hypervisor, in the kernel's ticks (/proc/stat): time a
// thread may lose on its processor, counted neither as its own nor as a run-queue wait.
int64_t StolenTicks() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  int64_t field[8] = {};
  in >> cpu;
  for (int64_t &f : field) in >> f;
  return field[7];
}

// Rounds of long items for the pool, those the caller runs shorter than the workers', so that
// the caller waits for workers' items under way at each round's end; and each window of the pool's
// rule read beside what the kernel counted of the workers meanwhile.
class KernelWindows {
 public:
  // A window, with the helpers before and after it, and the kernel's figures.
  struct Read {
    vraster::BandRasterizer::HelperWindow w;
    int before = 0, after = 0;
    // Nanoseconds: the workers' run-queue waits over the window and the one before it; their
    // waits while holding the window's items, less the last item of each worker (its figures
    // may count in the next window).
    int64_t queued = 0, inItems = 0;
    bool stolen = false;  // the hypervisor took processors over the two windows
    double Share(int64_t ns) const { return w.wall > 0 ? double(ns) / double(w.wall) : 0.0; }
  };

  explicit KernelWindows(vraster::BandRasterizer &pool)
      : m_Pool(pool), m_Ids(pool.WorkerThreadIds()), m_Round(size_t(pool.Threads())), m_Last(m_Round.size()) {
    m_QueuedAt[0] = m_QueuedAt[1] = Queued();
    m_StolenAt[0] = m_StolenAt[1] = StolenTicks();
  }
  // Whether the kernel counts run-queue waits.
  static bool Counted() {
    Scheduled s;
    return ReadScheduled("/proc/thread-self/schedstat", &s) && s.ran > 0;
  }

  Read Next() {
    Read r;
    for (;;) {
      r.before = m_Pool.Helpers();
      Round();
      uint64_t number = 0;
      r.w = m_Pool.LastWindow(&number);
      if (number == m_Seen) continue;
      EXPECT_EQ(number, m_Seen + 1) << "a window decided in each round at most";
      m_Seen = number;
      break;
    }
    r.after = m_Pool.Helpers();
    EXPECT_EQ(r.w.helpers, r.before);
    const int64_t queued = Queued(), stolen = StolenTicks();
    r.queued = queued - m_QueuedAt[0];
    r.stolen = stolen != m_StolenAt[0];
    m_QueuedAt[0] = m_QueuedAt[1], m_QueuedAt[1] = queued;
    m_StolenAt[0] = m_StolenAt[1], m_StolenAt[1] = stolen;
    r.inItems = m_InItems;
    for (int64_t &last : m_Last) r.inItems -= last, last = 0;
    m_InItems = 0;
    return r;
  }

 private:
  struct Held {
    int64_t queued = 0, last = 0;
    int items = 0;
  };
  void Round() {
    for (Held &h : m_Round) h = Held();
    m_Pool.ForEach(3 * m_Pool.Threads(), [this](int, int thread) {
      if (thread == 0) return SpinProcessor(100);
      const Scheduled from = OwnScheduled();
      SpinProcessor(1500);
      Held &h = m_Round[size_t(thread)];
      h.last = OwnScheduled().queued - from.queued;
      h.queued += h.last, ++h.items;
    });
    for (size_t i = 1; i < m_Round.size(); ++i) {
      m_InItems += m_Round[i].queued;
      if (m_Round[i].items) m_Last[i] = m_Round[i].last;
    }
  }
  int64_t Queued() const {
    int64_t sum = 0;
    for (int id : m_Ids) {
      Scheduled s;
      EXPECT_TRUE(ReadScheduled(thread_times::ScheduledPath(id), &s)) << id;
      sum += s.queued;
    }
    return sum;
  }

  vraster::BandRasterizer &m_Pool;
  std::vector<int> m_Ids;
  std::vector<Held> m_Round;  // this round's, per thread (written by that thread only)
  std::vector<int64_t> m_Last;  // each worker's last item of the window
  int64_t m_InItems = 0;
  uint64_t m_Seen = 0;
  int64_t m_QueuedAt[2], m_StolenAt[2];  // at the ends of the two windows before
};

// What the pool's figures must say of a window beside the kernel's. The pool counts as held off
// the time its workers are awake (taking items or watching for the next round) and off their
// processors; the kernel counts a thread's run-queue waits, the wait after a wake-up among them,
// which the pool leaves out (a worker that wakes late holds no item meanwhile).
// - Every run-queue wait the kernel counted while a worker held one of the window's items lies in
//   the pool's held-off time of that window, but for each worker's last item: its figures may
//   count in the next window (a worker adds them after the item), as the last of the window
//   before may count in this one. Allowed: the clocks' drift apart, a hundredth and 200 us.
// - The pool's held-off time lies in the kernel's run-queue waits of the window and the one
//   before it, and in time stolen by the hypervisor. Where those come to under a fiftieth of the
//   workers' time awake, they ran throughout: no helper is shed however long the caller waits,
//   and one more helps where not all do.
// - Where the kernel's waits in items alone make over a fifth of that time, and the caller
//   waited for the workers over a twentieth of its time, half of the helpers are shed.
// Returns whether the workers ran throughout.
bool CheckWindow(const KernelWindows::Read &r, int threads) {
  const int64_t off = r.w.wall - r.w.cpu, slack = r.w.wall / 100 + 200000;
  EXPECT_GE(off + slack, r.inItems) << "the kernel counted " << r.inItems / 1e6
                                    << " ms of run-queue waits in the workers' items, the pool " << off / 1e6
                                    << " ms off their processors of " << r.w.wall / 1e6 << " ms awake";
  const bool waits = r.w.waited * 20 > r.w.elapsed;
  if (waits && (r.inItems - slack) * 5 > r.w.wall) {
    EXPECT_LE(r.after, r.before / 2) << "the kernel counted the workers on the run queue for "
                                     << r.Share(r.inItems) << " of their time holding items, the pool "
                                     << r.w.HeldOff() << "; the caller waited " << r.w.waited << " of "
                                     << r.w.elapsed << " us";
  }
  const bool ran = r.w.wall > 0 && r.queued * 50 < r.w.wall && !r.stolen;
  if (ran) {
    EXPECT_GE(r.after, r.before) << "shed with the kernel counting " << r.Share(r.queued)
                                 << " of the workers' time on the run queue, the pool " << r.w.HeldOff()
                                 << " off their processors; the caller waited " << r.w.waited << " of "
                                 << r.w.elapsed << " us";
    if (r.before + 1 < threads && r.w.presentWait < 0.25) {
      EXPECT_EQ(r.after, r.before + 1) << "no helper back with the kernel counting " << r.Share(r.queued)
                                       << " on the run queue, the pool " << r.w.HeldOff();
    }
  }
  return ran;
}

}  // namespace

// Long items on processors of their own: the caller waits for the workers' items a good part of
// its time, yet every helper stays. Whether the workers ran throughout a window is what the
// kernel counted of them, not the pool's own figures; on a busy machine the windows in which
// other work held them off are read too, and must be shed where the kernel says they waited for
// their processors holding items.
TEST(D3DThreads, LongItemsOnTheirOwnProcessorsKeepEveryHelper) {
  if (!KernelWindows::Counted()) GTEST_SKIP() << "the kernel counts no run-queue waits (schedstat)";
  unsetenv("VELMOR_PACE");
  vraster::BandRasterizer pool(3);
  ASSERT_EQ(pool.Helpers(), 2);
  KernelWindows windows(pool);
  int ran = 0, waitedOnRunning = 0;
  for (int i = 0; i < 40; ++i) {
    const KernelWindows::Read r = windows.Next();
    if (!CheckWindow(r, pool.Threads())) continue;
    ++ran;
    if (r.w.waited * 20 > r.w.elapsed && r.before == 2) ++waitedOnRunning;
  }
  std::printf("windows with the workers running throughout: %d of 40, with every helper and the caller waiting: %d\n",
              ran, waitedOnRunning);
}

// Workers kept off their processors by a busy process beside them (the test and the busy
// processes on the same two processors) are shed while the caller waits for their items.
TEST(D3DThreads, WorkersHeldOffTheirProcessorsByABusyProcessAreShed) {
  if (!KernelWindows::Counted()) GTEST_SKIP() << "the kernel counts no run-queue waits (schedstat)";
  unsetenv("VELMOR_PACE");
  KeepAffinity keep;
  ASSERT_TRUE(keep.Read());
  if (!keep.Allow(2)) GTEST_SKIP() << "fewer than 2 processors";
  Spinners busy(4);
  ASSERT_EQ(busy.Count(), 4);
  vraster::BandRasterizer pool(4);
  ASSERT_EQ(pool.Helpers(), 3);
  KernelWindows windows(pool);
  KernelWindows::Read r;
  int read = 0;
  for (; read < 40 && r.after == r.before; ++read) {
    r = windows.Next();
    CheckWindow(r, pool.Threads());
  }
  EXPECT_LT(r.after, r.before) << read << " windows, the last held off " << r.w.HeldOff() << " (the kernel: "
                               << r.Share(r.inItems) << " in items), waited " << r.w.waited << " of " << r.w.elapsed;
  if (r.after < r.before) {
    EXPECT_GT(r.w.HeldOff(), 0.15);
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

