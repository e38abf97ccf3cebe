// How many threads the 3D card's device draws with: the processors the process may run on (its
// affinity mask), fewer under a CPU quota of its control group, or VELMOR_RASTER_THREADS.
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "d3d/raster/raster.h"

namespace vraster {
namespace {

constexpr int kMostThreads = 64;

// Processors the calling thread may run on (0 when the mask cannot be read).
int AffinityProcessors() {
  for (size_t count = 1024; count <= (size_t(1) << 16); count *= 4) {
    cpu_set_t *set = CPU_ALLOC(count);
    if (!set) return 0;
    const size_t bytes = CPU_ALLOC_SIZE(count);
    CPU_ZERO_S(bytes, set);
    const bool read = sched_getaffinity(0, bytes, set) == 0;
    const int n = read ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (read) return n;
  }
  return 0;
}

std::string FirstLine(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

bool Words(const std::string &line, std::vector<std::string> *words) {
  std::istringstream in(line);
  words->clear();
  for (std::string w; in >> w;) words->push_back(w);
  return !words->empty();
}

// The mounts of control groups: version 2, or version 1 with the cpu controller.
struct Mount {
  std::string root, point;  // the group the mount shows at its point
};

bool HasOption(const std::string &options, const char *name) {
  std::istringstream in(options);
  for (std::string o; std::getline(in, o, ',');)
    if (o == name) return true;
  return false;
}

// The folder of `path` (a group of /proc/self/cgroup) under the mount; empty when the mount
// does not show it.
std::string GroupFolder(const Mount &m, const std::string &path) {
  if (m.root == "/") return m.point + (path == "/" ? "" : path);
  if (path.compare(0, m.root.size(), m.root) == 0 && (path.size() == m.root.size() || path[m.root.size()] == '/'))
    return m.point + path.substr(m.root.size());
  return "";
}

// The processors of the quota of the group's folder and of each group above it up to the
// mount's point, the smallest of them; 0 when none has a quota.
template <typename Read>
int SmallestUpTo(std::string folder, const std::string &point, Read read) {
  int least = 0;
  for (;;) {
    const int n = read(folder);
    if (n > 0) least = least == 0 ? n : std::min(least, n);
    if (folder.size() <= point.size()) return least;
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash < point.size()) folder = point;
    else folder.erase(slash);
  }
}

}  // namespace

int QuotaProcessors(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  const long long n = (quota + period - 1) / period;
  return int(std::min<long long>(n, kMostThreads));
}

int CpuMaxProcessors(const std::string &line) {
  std::vector<std::string> w;
  if (!Words(line, &w) || w[0] == "max") return 0;
  char *end = nullptr;
  const long long quota = std::strtoll(w[0].c_str(), &end, 10);
  if (*end != '\0') return 0;
  long long period = 100000;
  if (w.size() > 1) {
    period = std::strtoll(w[1].c_str(), &end, 10);
    if (*end != '\0') return 0;
  }
  return QuotaProcessors(quota, period);
}

int GroupQuotaProcessors(const std::string &top) {
  std::vector<Mount> v2, v1;
  {
    std::ifstream in(top + "/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
      // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [FIELDS...] - TYPE SOURCE SUPER-OPTIONS
      std::vector<std::string> w;
      Words(line, &w);
      const auto dash = std::find(w.begin(), w.end(), "-");
      if (w.size() < 5 || dash == w.end() || w.end() - dash < 4) continue;
      const Mount m = {w[3], top + w[4]};
      if (dash[1] == "cgroup2") v2.push_back(m);
      else if (dash[1] == "cgroup" && HasOption(dash[3], "cpu")) v1.push_back(m);
    }
  }
  int least = 0;
  auto take = [&](int n) {
    if (n > 0) least = least == 0 ? n : std::min(least, n);
  };
  std::ifstream in(top + "/proc/self/cgroup");
  for (std::string line; std::getline(in, line);) {
    // ID:CONTROLLERS:PATH
    const size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
    if (line.compare(0, a, "0") == 0 && controllers.empty()) {
      for (const Mount &m : v2) {
        const std::string folder = GroupFolder(m, path);
        if (!folder.empty())
          take(SmallestUpTo(folder, m.point, [](const std::string &f) { return CpuMaxProcessors(FirstLine(f + "/cpu.max")); }));
      }
    } else if (HasOption(controllers, "cpu")) {
      for (const Mount &m : v1) {
        const std::string folder = GroupFolder(m, path);
        if (!folder.empty())
          take(SmallestUpTo(folder, m.point, [](const std::string &f) {
            const std::string quota = FirstLine(f + "/cpu.cfs_quota_us"), period = FirstLine(f + "/cpu.cfs_period_us");
            return quota.empty() || period.empty() ? 0 : QuotaProcessors(std::atoll(quota.c_str()), std::atoll(period.c_str()));
          }));
      }
    }
  }
  return least;
}

int RasterThreads() {
  if (const char *s = std::getenv("VELMOR_RASTER_THREADS")) {
    char *end = nullptr;
    long n = std::strtol(s, &end, 10);
    if (end != s && *end == '\0' && n >= 1 && n <= kMostThreads) return int(n);
  }
  int n = AffinityProcessors();
  if (n <= 0) n = int(std::thread::hardware_concurrency());
  const int quota = GroupQuotaProcessors("");
  if (quota > 0 && (n <= 0 || quota < n)) n = quota;
  return std::max(1, std::min(n, kMostThreads));
}

}  // namespace vraster
