// The HAL device's thread count: the processors the process may run on, fewer under a CPU quota
// of its control groups, or VELMOR_RASTER_THREADS; one processor draws on the calling thread.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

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
