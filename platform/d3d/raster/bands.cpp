// The banded multi-threaded drawing of BandRasterizer: recording, binning into bands of rows,
// and a small pool of worker threads that draw the bands.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <cstring>
#include <mutex>
#include <thread>
#include <time.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "d3d/raster/raster.h"
#include "host/pace.h"

namespace vraster {
namespace {

constexpr int kBandRows = 16;  // rows per band
// Marks the numbers of loose vertices (copied with their primitive) from those of the blocks.
constexpr uint32_t kLoose = 0x80000000u;
enum Kind : uint8_t { kTriangle, kLine, kPoint, kFill, kRowJob, kRun };
// A run's triangles keep their first and last band in a byte each: runs are for targets of up
// to this many bands.
constexpr int kRunBands = 256;
constexpr uint16_t kNoBands = 0x00FF;  // first band 255, last 0
constexpr uint32_t kNoIndices = UINT32_MAX;
// Batches of this many commands start to be drawn while more are recorded; while the last is
// still being drawn, the next look is this many commands later (the look reads a word the
// workers write as they go).
constexpr size_t kHandCommands = 2048, kHandAgain = 256;

// Every BandRasterizer alive (touched by the drawing thread only).
std::vector<BandRasterizer *> &Registry() {
  static std::vector<BandRasterizer *> all;
  return all;
}

}  // namespace

struct BandRasterizer::Setup {
  Surface color;
  uint16_t *z = nullptr;
  int zPitch = 0;
  Rect scissor;
  RasterState state;
  Texture texture;  // state.texture points here when the state has one (set at drawing)
  bool textured = false;
};

// Workers wait for work, then take items from the pool's two jobs until neither has any left:
// the pieces (short work the caller waits for, such as a draw's vertices) before the bands of a
// batch, so that pieces are taken while a batch is being drawn. A job's round ends when all its
// items are finished, not when every worker has reported, and starting one takes no lock: a
// worker that wakes late, or is held up by the machine's other work, only misses the round
// while the others and the caller take its share. The caller takes items from the first on,
// the workers from the last back: the pieces the caller needs first are its own, and it waits
// on a worker's only where the two ends meet. One word per job holds its round's number and
// the two ends of the items left, so a late worker can never take an item of another round;
// the round's task and count are written before the word is published and stay until its last
// item is done.
namespace {

// A worker's sleep: a count of wake-ups, waited for by that worker only.
struct Sleep {
  std::mutex lock;
  std::condition_variable wake;
  int posts = 0;
  void Post() {
    {
      std::lock_guard<std::mutex> g(lock);
      ++posts;
    }
    wake.notify_one();
  }
  void Wait() {
    std::unique_lock<std::mutex> g(lock);
    wake.wait(g, [&] { return posts > 0; });
    --posts;
  }
};

}  // namespace

struct BandRasterizer::Pool {
  // The shared word: round (24 bits), the caller's next item and the end of the workers' items
  // (20 bits each): items front .. end-1 are left.
  static constexpr int kItemBits = 20;
  static constexpr uint64_t kItemMask = (uint64_t(1) << kItemBits) - 1;
  static uint64_t Word(uint64_t round, uint64_t front, uint64_t end) {
    return (round << (2 * kItemBits)) | (front << kItemBits) | end;
  }
  using Task = std::function<void(int item, int worker)>;
  // On lines of their own: workers take and finish items while the caller watches.
  struct Job {
    alignas(64) std::atomic<uint64_t> counter{0};
    alignas(64) std::atomic<int> finished{0};
    const Task *task = nullptr;
    uint32_t round = 0;  // the caller's thread only, as items
    int items = 0;       // of the last round
    // Set as each item of the round is finished, when the job has them (the pieces).
    std::unique_ptr<std::atomic<uint8_t>[]> ran;
    int room = 0;  // of ran
  };
  enum { kPieces, kBands };
  std::vector<std::thread> threads;
  std::vector<Rasterizer> rasters;  // one per thread, the calling thread's first
  std::vector<std::unique_ptr<Sleep>> sleeps;  // one per thread (the caller's unused)
  std::mutex lock;  // for the caller's sleep only
  std::condition_variable done;
  Job jobs[2];
  alignas(64) std::atomic<uint32_t> signal{0};  // counts the rounds started
  alignas(64) std::atomic<uint64_t> sleepers{0};  // a bit per sleeping worker
  alignas(64) std::atomic<int> watchers{0};  // workers watching for the next round
  std::atomic<int> pieceWanted{-1};  // the piece the caller sleeps for, -1 for none
  // The workers that take items: 1 .. helpers (the others sleep). The caller measures how long
  // it waits for the workers' items under way beyond the time an item takes, and each worker
  // the wall time it is awake and its own processor time in it (Work). Where the caller waits
  // more than a twentieth of its time, and the workers were off their processors for more than
  // kHeldOff of their time awake, the machine's other work keeps them from running while they
  // hold items, and half as many help. Long items alone (a full-screen fill, large triangles)
  // also make the caller wait, but with the workers on their processors throughout: every
  // helper stays. Where the caller waits below a hundredth of its time, or the workers were off
  // their processors for less than kRunning of their time awake, one more helps again. With
  // none, the device draws without recording (the recording alone costs more than that) and
  // tries one worker again after kRetry.
  // Where the frames wait for the display's refresh most of the time (a game standing still on
  // a paced display), more workers only burn processors between the frames' hand-offs: one
  // fewer helps while over half the time is spent waiting (none at all over three quarters,
  // when even drawing alone leaves time to spare), and more help again only below a quarter.
  std::atomic<int> helpers{0};
  int64_t windowStart = 0, waited = 0;  // the caller's: the window's start and its waits
  static constexpr int64_t kWindow = 50000, kItemTime = 200, kRetry = 500000;  // microseconds
  // What each worker spent awake, in nanoseconds: wall time and its own processor time
  // (written by that worker only, read by the caller at a window's end).
  struct alignas(64) Spent {
    std::atomic<int64_t> wall{0}, cpu{0};
    std::atomic<int> kernelId{0};  // the worker's thread id, set as it starts
  };
  std::unique_ptr<Spent[]> spent;  // one per thread (the caller's unused)
  int64_t seenWall = 0, seenCpu = 0;  // the caller's: the workers' sums at the last window's end
  BandRasterizer::HelperWindow last;  // the caller's: the last window decided
  uint64_t windows = 0;               // and their count
  bool Helped() {
    if (helpers.load(std::memory_order_relaxed) > 0) return true;
    const int64_t now = Now();
    if (now - windowStart < kRetry || vhost::PresentWaitShare() > 0.5) return false;
    helpers.store(1, std::memory_order_relaxed);
    StartWindow(now);
    return true;
  }
  bool Helps(int worker) const { return worker <= helpers.load(std::memory_order_relaxed); }
  void Sums(int64_t *wall, int64_t *cpu) const {
    *wall = *cpu = 0;
    for (size_t i = 1; i < rasters.size(); ++i)
      *wall += spent[i].wall.load(std::memory_order_relaxed), *cpu += spent[i].cpu.load(std::memory_order_relaxed);
  }
  void StartWindow(int64_t now) {
    windowStart = now, waited = 0;
    Sums(&seenWall, &seenCpu);
  }
  void Waited(int64_t from) {
    const int64_t now = Now();
    waited += std::max<int64_t>(0, now - from - kItemTime);
    if (now - windowStart < kWindow) return;
    BandRasterizer::HelperWindow w;
    w.helpers = helpers.load(std::memory_order_relaxed);
    w.threads = int(rasters.size());
    w.elapsed = now - windowStart, w.waited = waited;
    int64_t wall, cpu;
    Sums(&wall, &cpu);
    w.wall = wall - seenWall, w.cpu = cpu - seenCpu;
    w.presentWait = vhost::PresentWaitShare();
    // A worker adds its figures as it goes to sleep, and after an item a part at a time: what it
    // spent just before the window's end counts in the next one.
    helpers.store(NextHelpers(w), std::memory_order_relaxed);
    last = w, ++windows;
    StartWindow(now);
  }
  std::atomic<bool> quit{false};

  explicit Pool(int n) : rasters(size_t(n)), helpers(n - 1), windowStart(Now()), spent(new Spent[size_t(n)]) {
    for (int i = 0; i < n; ++i) sleeps.push_back(std::make_unique<Sleep>());
    for (int i = 1; i < n; ++i) threads.emplace_back([this, i] { Work(i); });
  }
  ~Pool() {
    quit.store(true);
    for (auto &s : sleeps) s->Post();
    for (std::thread &t : threads) t.join();
  }
  // The pieces' first items the workers leave to the caller: it needs them first, and runs them
  // while workers that wake later take the others.
  static constexpr uint64_t kCallerPieces = 2;
  static int64_t Now() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  static int64_t WallNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // The calling thread's own processor time.
  static int64_t ThreadNanos() {
    timespec t;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return WallNanos();
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
  }
  // Waits up to `micros` for `ready`, spinning and giving way: the thread yields its processor
  // between looks, so that where the machine's other work (or this pool's) shares it, a thread
  // that has work to do gets it back; a look long after the one before shows the thread was
  // itself taken off its processor, and the wait ends (to sleep) at once. True when ready.
  template <typename Ready>
  static bool SpinFor(int64_t micros, Ready ready) {
    static constexpr int64_t kHeldUp = 100;  // microseconds
    int64_t last = Now();
    const int64_t end = last + micros;
    for (;;) {
      for (int i = 0; i < 64; ++i) {
        if (ready()) return true;
#if defined(__SSE2__)
        _mm_pause();
#endif
      }
      std::this_thread::yield();
      const int64_t now = Now();
      if (now >= end || now - last > kHeldUp) return ready();
      last = now;
    }
  }
  // Takes and runs one item of the job, the first left for the caller (worker 0), the last for
  // the workers; false when it has none left (for the workers, none past the caller's pieces).
  bool TakeOne(Job &job, int worker) {
    uint64_t v = job.counter.load(std::memory_order_acquire);
    for (;;) {
      const uint64_t front = (v >> kItemBits) & kItemMask, end = v & kItemMask;
      if (front >= end || (worker != 0 && end <= front + (&job == &jobs[kPieces] ? kCallerPieces : 0))) return false;
      const uint64_t item = worker == 0 ? front : end - 1;
      if (job.counter.compare_exchange_weak(v, worker == 0 ? v + (uint64_t(1) << kItemBits) : v - 1,
                                            std::memory_order_acq_rel)) {
        // The task and count stay until this item is finished (the next round may start as
        // soon as it is).
        const int count = job.items;
        (*job.task)(int(item), worker);
        if (job.ran) {
          job.ran[item].store(1, std::memory_order_seq_cst);
          if (pieceWanted.load(std::memory_order_seq_cst) == int(item)) {
            std::lock_guard<std::mutex> g(lock);
            done.notify_all();
          }
        }
        if (job.finished.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
          std::lock_guard<std::mutex> g(lock);
          done.notify_all();
        }
        return true;
      }
    }
  }
  bool Left(const Job &job) const {
    const uint64_t v = job.counter.load(std::memory_order_acquire);
    return ((v >> kItemBits) & kItemMask) < (v & kItemMask);
  }
  // Wakes up to n sleeping workers.
  void Wake(int n) {
    const int h = helpers.load(std::memory_order_relaxed);
    const uint64_t helping = h >= 63 ? ~uint64_t(1) : ((uint64_t(1) << (h + 1)) - 2);
    uint64_t s = sleepers.load(std::memory_order_seq_cst);
    while (n > 0 && (s & helping)) {
      const uint64_t bit = (s & helping) & (~(s & helping) + 1);
      if (!sleepers.compare_exchange_weak(s, s & ~bit, std::memory_order_seq_cst)) continue;
      int k = 0;
      while (!((bit >> k) & 1)) ++k;
      sleeps[size_t(k)]->Post();
      s &= ~bit, --n;
    }
  }
  // Whether a round after `seen` starts within kWatch, watched for by one worker at a time
  // (false at once for the others). A frame's rounds come a fraction of a millisecond apart, and
  // waking a sleeping thread costs the caller several microseconds in the system and the round
  // tens before the worker runs: with a worker watching, the caller wakes no one, and the
  // watcher starts the round at once and wakes the others itself.
  bool NextSoon(uint32_t seen) {
    static constexpr int64_t kWatch = 300;  // microseconds
    if (watchers.fetch_add(1, std::memory_order_seq_cst) != 0) {
      watchers.fetch_sub(1, std::memory_order_seq_cst);
      return false;
    }
    const bool soon = SpinFor(kWatch, [&] {
      return signal.load(std::memory_order_seq_cst) != seen || quit.load(std::memory_order_acquire);
    });
    watchers.fetch_sub(1, std::memory_order_seq_cst);
    return soon && !quit.load(std::memory_order_acquire);
  }
  // A worker takes items, pieces before bands, until neither job has any left, watches for the
  // next round a while if no other worker does, then sleeps until a round starts. The caller
  // wakes one worker when none watches, and each worker woken (or that saw the round start)
  // wakes two more while items are left: the caller's wake-ups stay few, and no worker wakes
  // for nothing. The watcher that leaves just as a round starts sees it in the look below.
  // Each worker adds to its figures the wall time it was awake (taking items or watching for
  // the next round: wanting its processor throughout) and its own processor time in it, as it
  // goes to sleep and after an item every kAwakePart. The processor time costs a system call,
  // made there only, off the way to the items: on waking, the processor time is the one read
  // before the sleep (a sleeping thread spends none), and only the wall time is read; the
  // time a wake-up takes to reach the worker is not counted.
  static constexpr int64_t kAwakePart = 1000000;  // nanoseconds
  void Work(int worker) {
    const uint64_t bit = uint64_t(1) << worker;
    Spent &spentHere = spent[size_t(worker)];
    spentHere.kernelId.store(int(gettid()), std::memory_order_release);
    int64_t wall0 = WallNanos(), cpu0 = ThreadNanos();
    auto add = [&] {
      const int64_t wall1 = WallNanos(), cpu1 = ThreadNanos(), wall = wall1 - wall0;
      spentHere.wall.store(spentHere.wall.load(std::memory_order_relaxed) + wall, std::memory_order_relaxed);
      spentHere.cpu.store(spentHere.cpu.load(std::memory_order_relaxed) + std::min(cpu1 - cpu0, wall),
                          std::memory_order_relaxed);
      wall0 = wall1, cpu0 = cpu1;
    };
    auto addAfterPart = [&] {
      if (WallNanos() - wall0 >= kAwakePart) add();
    };
    while (!quit.load(std::memory_order_acquire)) {
      const uint32_t seen = signal.load(std::memory_order_seq_cst);
      while (Helps(worker) && (TakeOne(jobs[kPieces], worker) || TakeOne(jobs[kBands], worker))) addAfterPart();
      if (Helps(worker) && NextSoon(seen)) {
        if (Left(jobs[kPieces]) || Left(jobs[kBands])) Wake(2);
        addAfterPart();
        continue;
      }
      sleepers.fetch_or(bit, std::memory_order_seq_cst);
      if (signal.load(std::memory_order_seq_cst) != seen || quit.load()) {
        // A round started meanwhile: on with it, unless a wake-up is already on its way.
        if (sleepers.fetch_and(~bit, std::memory_order_seq_cst) & bit) continue;
      }
      add();
      sleeps[size_t(worker)]->Wait();
      wall0 = WallNanos();
      if (Helps(worker) && (Left(jobs[kPieces]) || Left(jobs[kBands]))) Wake(2);
    }
  }
  // Publishes a round of count items (below 2^20) of the job for the workers; fn stays until
  // the job's Wait.
  void Start(int which, int count, const Task &fn) {
#if defined(__SSE2__)
    _mm_sfence();  // the recording's stores past the cache come before the round
#endif
    Job &job = jobs[which];
    if (which == kPieces) {
      if (job.room < count) job.ran.reset(new std::atomic<uint8_t>[size_t(count)]), job.room = count;
      for (int i = 0; i < count; ++i) job.ran[size_t(i)].store(0, std::memory_order_relaxed);
    }
    job.task = &fn;
    job.items = count;
    job.finished.store(0, std::memory_order_relaxed);
    job.round = (job.round + 1) & 0xFFFFFF;
    job.counter.store(Word(job.round, 0, uint64_t(count)), std::memory_order_release);
    signal.fetch_add(1, std::memory_order_seq_cst);
    if (count > 0 && watchers.load(std::memory_order_seq_cst) == 0) Wake(1);
  }
  bool Done(int which) const { return jobs[which].finished.load(std::memory_order_acquire) == jobs[which].items; }
  // Takes what items of the job are left, then waits for those under way: a little while giving
  // way (they are usually about to end), then asleep, woken at the round's end or every 100 us
  // (the wake-up can be missed: the last item may end between a look and the sleep).
  static constexpr int64_t kSpin = 50;  // microseconds
  void Wait(int which) {
    while (TakeOne(jobs[which], 0)) {}
    const int64_t from = Now();
    if (!SpinFor(kSpin, [&] { return Done(which); }))
      while (!Done(which)) {
        std::unique_lock<std::mutex> g(lock);
        done.wait_for(g, std::chrono::microseconds(100), [&] { return Done(which); });
      }
    Waited(from);
  }
  // Returns when piece k of the pieces' round has run, running those left meanwhile; a piece
  // under way on a worker is waited for as Wait waits, woken by that worker when it ends.
  void WaitPiece(int k) {
    Job &job = jobs[kPieces];
    auto ran = [&] { return job.ran[size_t(k)].load(std::memory_order_seq_cst) != 0; };
    while (!ran()) {
      if (TakeOne(job, 0)) continue;
      const int64_t from = Now();
      if (!SpinFor(kSpin, ran)) {
        pieceWanted.store(k, std::memory_order_seq_cst);
        while (!ran()) {
          std::unique_lock<std::mutex> g(lock);
          done.wait_for(g, std::chrono::microseconds(100), ran);
        }
        pieceWanted.store(-1, std::memory_order_relaxed);
      }
      Waited(from);
    }
  }
  void Run(int which, int count, const Task &fn) {
    Start(which, count, fn);
    Wait(which);
  }
};

BandRasterizer::BandRasterizer(int threads, size_t blockRoom)
    : m_Threads(std::max(1, threads)), m_BlockRoom(std::max(blockRoom, size_t(1))), m_HandAt(kHandCommands) {
  m_Batch[0].setups.emplace_back();
  m_Pool = new Pool(m_Threads);
  m_DrawTask = [this](int band, int thread) { DrawBand(m_Batch[1 - m_Rec], band, ThreadRasterizer(thread)); };
  Registry().push_back(this);
}

BandRasterizer::~BandRasterizer() {
  Finish();
  auto &all = Registry();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  delete m_Pool;
}

void BandRasterizer::FinishAll() {
  for (BandRasterizer *b : Registry())
    if (b->Pending()) b->Finish();
}

BandRasterizer *BandRasterizer::Any() {
  const std::vector<BandRasterizer *> &all = Registry();
  return all.empty() ? nullptr : all.front();
}

// Each change starts a new Setup from the last one; commands refer to the Setup of their time.
BandRasterizer::Setup &BandRasterizer::NewSetup() {
  if (!m_SetupChanged) {
    std::vector<Setup> &setups = Rec().setups;
    // A command holds its Setup's number in kSetupBits: a batch with that many is drawn first.
    if (setups.size() >= (size_t(1) << Command::kSetupBits)) Finish();
    else setups.push_back(setups.back()), m_SetupChanged = true;
  }
  return Rec().setups.back();
}

void BandRasterizer::SetTarget(const Surface &color, uint16_t *z, int zPitch) {
  Setup &s = NewSetup();
  s.color = color, s.z = z, s.zPitch = zPitch;
  s.scissor = {0, 0, color.width, color.height};
  s.state.texture = nullptr, s.textured = false;
  KeepRows(s);
  GuardRowJobs(s);
}

void BandRasterizer::SetScissor(const Rect &rect) {
  Setup &s = NewSetup();
  s.scissor = rect;
  KeepRows(s);
}

// The rows of the target the scissor leaves, and the bounds of Rows around them.
void BandRasterizer::KeepRows(const Setup &s) {
  m_RowTop = std::max(0, s.scissor.top), m_RowBottom = std::min(s.color.height, s.scissor.bottom);
  m_RowUp = float(m_RowTop) - 2.0f, m_RowDown = float(m_RowBottom) + 2.0f;
}

void BandRasterizer::SetState(const RasterState &state) {
  Setup &s = NewSetup();
  s.state = state;
  s.textured = state.texture != nullptr;
  if (s.textured) s.texture = *state.texture;
  s.state.texture = nullptr;
  GuardRowJobs(s);
}

namespace {

BandRasterizer::Span MemoryOf(const Surface &s) {
  return {s.pixels, s.pixels ? s.pixels + std::ptrdiff_t(s.pitch) * s.height : nullptr};
}

bool Overlap(BandRasterizer::Span a, BandRasterizer::Span b) {
  return a.from && b.from && a.from < b.to && b.from < a.to;
}

}  // namespace

BandRasterizer::Span BandRasterizer::DepthOf(const Setup &s) {
  const uint8_t *z = reinterpret_cast<const uint8_t *>(s.z);
  return {z, z ? z + std::ptrdiff_t(s.zPitch) * s.color.height : nullptr};
}

bool BandRasterizer::Reads(Span m) const {
  for (const Batch &b : m_Batch)
    for (const Setup &s : b.setups)
      if (s.textured && Overlap(MemoryOf(s.texture.image), m)) return true;
  for (const auto &job : m_RowSpans)
    if (Overlap(job.second, m)) return true;
  return false;
}

bool BandRasterizer::Writes(Span m) const {
  for (const Batch &b : m_Batch) {
    for (const Setup &s : b.setups)
      if (Overlap(MemoryOf(s.color), m) || Overlap(DepthOf(s), m)) return true;
    for (const FillJob &f : b.fills)
      if (Overlap(MemoryOf(f.surface), m)) return true;
  }
  for (const auto &job : m_RowSpans)
    if (Overlap(job.first, m)) return true;
  return false;
}

void BandRasterizer::GuardRowJobs(const Setup &s) {
  for (const auto &job : m_RowSpans)
    if ((s.textured && Overlap(MemoryOf(s.texture.image), job.first)) || Overlap(MemoryOf(s.color), job.second) ||
        Overlap(DepthOf(s), job.second)) {
      Finish();
      return;
    }
}

bool BandRasterizer::RowWork(int top, int bottom, Span writes, Span reads, std::function<void(int y0, int y1)> rows) {
  // Another recording would not keep its order with this one.
  if (Registry().size() != 1 || Reads(writes) || Writes(reads)) return false;
  if (top >= bottom) return true;
  CloseRun();
  Batch &batch = Rec();
  const uint32_t number = uint32_t(batch.commands.size);
  ++batch.weight;
  batch.commands.Push(Command::Of(kRowJob, 0, uint32_t(batch.rowJobs.size())));
  batch.rowJobs.push_back({std::move(rows), top, bottom});
  m_RowSpans.push_back({writes, reads});
  Bin(number, top, bottom);
  return true;
}

// The rows lo..hi-1 a primitive whose vertices lie between yLo and yHi can touch under the
// current scissor, with a row to spare either side (NaN takes the whole height); false when
// there are none.
inline bool BandRasterizer::Rows(float yLo, float yHi, int *lo, int *hi) const {
  const float l = yLo >= m_RowUp ? std::min(yLo, m_RowDown) : m_RowUp;
  const float h = yHi <= m_RowDown ? std::max(yHi, m_RowUp) : m_RowDown;
  // l and h are above -3, where truncating x + 4 floors x, or gives the next whole number when
  // x is just below it: a row nearer the primitive, still within the row to spare.
  *lo = std::max(int(l + 4.0f) - 5, m_RowTop), *hi = std::min(int(h + 4.0f) - 2, m_RowBottom);
  return *lo < *hi;
}

template <typename T>
void BandRasterizer::Stream<T>::More(size_t count) {
  const size_t room = std::max({size + count, capacity * 2, size_t(64)});
  std::unique_ptr<T[]> more(new T[room]);
  if (size) std::copy(data.get(), data.get() + size, more.get());
  data = std::move(more), capacity = room;
}

template <typename T>
typename BandRasterizer::Lines<T>::Line *BandRasterizer::Lines<T>::Room(size_t line) {
  if (line >= lines) {
    const size_t room = std::max({line + 1, lines * 2, size_t(16)});
    std::unique_ptr<Line[]> more(new Line[room]);
    std::copy(data.get(), data.get() + line, more.get());
    data = std::move(more), lines = room;
  }
  return data.get() + line;
}

// The recording's memory was last read by the workers on other cores: plain stores would
// first fetch each line back from their caches, which costs more than the recording itself,
// and stores past the cache a value at a time are as dear when the lines of many bins are
// being written at once (a core writes only a few lines past the cache at a time, and sends
// the others out in parts). A whole line at once is sent out in one; Pool::Start fences these
// stores before the workers read.
template <typename T>
inline void BandRasterizer::Lines<T>::Push(const T &value) {
  staged.item[size % kPerLine] = value;
  if (++size % kPerLine) return;
  Line *to = Room(size / kPerLine - 1);
#if defined(__SSE2__)
  const __m128i *from = reinterpret_cast<const __m128i *>(&staged);
  __m128i *d = reinterpret_cast<__m128i *>(to);
  for (int k = 0; k < 4; ++k) _mm_stream_si128(d + k, _mm_load_si128(from + k));
#else
  *to = staged;
#endif
}

template <typename T>
void BandRasterizer::Lines<T>::Seal() {
  if (const size_t k = size % kPerLine) std::copy(staged.item, staged.item + k, Room(size / kPerLine)->item);
}

void BandRasterizer::Seal(Batch &b) {
  b.commands.Seal();
  b.runBands.Seal();
  for (Lines<uint32_t> &bin : b.bins) bin.Seal();
}

// Enters command `number` in the bands of rows lo..hi-1.
inline void BandRasterizer::Bin(uint32_t number, int lo, int hi) {
  std::vector<Lines<uint32_t>> &bins = Rec().bins;
  const int last = (hi - 1) / kBandRows;
  if (int(bins.size()) <= last) bins.resize(size_t(last) + 1);
  for (int b = lo / kBandRows; b <= last; ++b) bins[size_t(b)].Push(number);
}

inline void BandRasterizer::CloseRun() {
  if (m_Run < 0) return;
  const Run &run = Rec().runs[size_t(m_Run)];
  if (run.lo <= run.hi) Bin(run.command, run.lo * kBandRows, (run.hi + 1) * kBandRows);
  m_Run = -1;
}

inline void BandRasterizer::Enter(int kind, uint32_t a, uint32_t b, uint32_t c, int lo, int hi) {
  CloseRun();
  Batch &batch = Rec();
  m_SetupChanged = false;
  const uint32_t number = uint32_t(batch.commands.size);
  ++batch.weight;
  batch.commands.Push(Command::Of(kind, uint32_t(batch.setups.size() - 1), a, b, c));
  Bin(number, lo, hi);
}

void BandRasterizer::Record(int kind, float yLo, float yHi, const ScreenVertex *v, int count) {
  int lo, hi;
  if (!Rows(yLo, yHi, &lo, &hi)) return;
  Batch &batch = Rec();
  const uint32_t first = kLoose | uint32_t(batch.loose.size);
  std::copy(v, v + count, batch.loose.Grow(size_t(count)));
  Enter(kind, first, first + 1, first + 2, lo, hi);
  if (batch.weight >= m_HandAt) Hand();
}

namespace {

#if defined(__SSE2__)
// Starts fetching a vertex (it may straddle two cache lines).
inline void Fetch(const ScreenVertex &v) {
  const char *p = reinterpret_cast<const char *>(&v);
  _mm_prefetch(p, _MM_HINT_T0);
  _mm_prefetch(p + sizeof(ScreenVertex) - 1, _MM_HINT_T0);
}
#endif

// Copies what the workers will read past the cache, as Lines::Push writes (short copies as they
// are).
void CopyPastCache(void *to, const void *from, size_t bytes) {
#if defined(__SSE2__)
  if (bytes >= 256) {
    uint8_t *d = static_cast<uint8_t *>(to);
    const uint8_t *f = static_cast<const uint8_t *>(from);
    const size_t head = (16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15, body = (bytes - head) & ~size_t(15);
    std::memcpy(d, f, head);
    for (size_t i = head; i < head + body; i += 16)
      _mm_stream_si128(reinterpret_cast<__m128i *>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i *>(f + i)));
    std::memcpy(d + head + body, f + head + body, bytes - head - body);
    _mm_sfence();  // before whatever tells that the copy is written
    return;
  }
#endif
  std::memcpy(to, from, bytes);
}

}  // namespace

// The blocks of both batches live in one stream that never moves (its room is reserved once,
// and only the pages written are used), and so do their lists' indices; both are emptied when
// all is drawn.
ScreenVertex *BandRasterizer::ReserveVertices(int count, uint32_t *first, const uint16_t *indices,
                                              size_t indexCount) {
  CloseRun();
  if (Rec().weight >= m_HandAt) Hand();
  if (!m_Blocks.data) {
    m_Blocks.data.reset(new ScreenVertex[m_BlockRoom]), m_Blocks.capacity = m_BlockRoom;
    m_ListIndices.data.reset(new uint16_t[3 * m_BlockRoom]), m_ListIndices.capacity = 3 * m_BlockRoom;
  }
  const size_t listed = indices ? indexCount : 0;
  const bool listFits = listed <= m_ListIndices.capacity;
  if (m_Blocks.size + size_t(count) > m_Blocks.capacity ||
      (listFits && m_ListIndices.size + listed > m_ListIndices.capacity))
    Finish();
  m_HasBlock = size_t(count) <= m_Blocks.capacity;
  m_HasList = m_HasBlock && listFits;
  if (!m_HasBlock) return nullptr;
  if (m_HasList) {
    m_ListFirst = indices ? uint32_t(m_ListIndices.size) : kNoIndices;
    if (listed) CopyPastCache(m_ListIndices.Grow(listed), indices, listed * sizeof(uint16_t));
  }
  m_BlockFirst = *first = uint32_t(m_Blocks.size);
  return m_Blocks.Grow(size_t(count));
}

void BandRasterizer::WriteVertices(ScreenVertex *to, const ScreenVertex *v, int count) {
  CopyPastCache(to, v, size_t(count) * sizeof(ScreenVertex));
}

void BandRasterizer::DrawTriangleOf(const ScreenVertex *block, uint32_t first, uint32_t a, uint32_t b, uint32_t c,
                                    float ya, float yb, float yc) {
  int lo, hi;
  if (!m_HasBlock) {  // too large a block: the triangle with its vertices
    DrawTriangleFlat(block[a], block[b], block[c], block[a]);
    return;
  }
  if (!Rows(std::min({ya, yb, yc}), std::max({ya, yb, yc}), &lo, &hi)) return;
  Enter(kTriangle, first + a, first + b, first + c, lo, hi);
  if (Rec().weight >= m_HandAt) Hand();
}

bool BandRasterizer::ListReady() const { return m_HasList && m_RowBottom <= kRunBands * kBandRows; }

// A run goes on while its triangles come one after the other under one Setup, with no other
// command between them.
void BandRasterizer::DrawListTriangle(uint32_t t, float ya, float yb, float yc) {
  Batch &batch = Rec();
  if (m_Run < 0 || m_SetupChanged || batch.runs[size_t(m_Run)].first + batch.runs[size_t(m_Run)].count != t) {
    CloseRun();
    m_SetupChanged = false;
    const uint32_t number = uint32_t(batch.commands.size);
    batch.commands.Push(Command::Of(kRun, uint32_t(batch.setups.size() - 1), uint32_t(batch.runs.size())));
    batch.runs.push_back({number, m_BlockFirst, m_ListFirst, t, 0, uint32_t(batch.runBands.size), kRunBands, -1});
    m_Run = int(batch.runs.size()) - 1;
  }
  Run &run = batch.runs[size_t(m_Run)];
  uint16_t bands = kNoBands;
  int lo, hi;
  if (Rows(std::min({ya, yb, yc}), std::max({ya, yb, yc}), &lo, &hi)) {
    const int first = lo / kBandRows, last = (hi - 1) / kBandRows;
    bands = uint16_t(first | last << 8);
    run.lo = std::min(run.lo, first), run.hi = std::max(run.hi, last);
  }
  batch.runBands.Push(bands);
  ++run.count;
  if (++batch.weight >= m_HandAt) Hand();
}

// The run's triangles that touch the band, a few at a time, their vertices fetched ahead (they
// were written past this core's cache).
void BandRasterizer::DrawRun(const Batch &batch, const Run &run, int band, Rasterizer &r) const {
  const uint16_t *bands = batch.runBands.Values() + run.bands;
  const ScreenVertex *v = m_Blocks.data.get() + run.block;
  const uint16_t *list = run.indices == kNoIndices ? nullptr : m_ListIndices.data.get() + run.indices;
  auto corner = [&](uint32_t t, uint32_t k) -> uint32_t { return list ? list[3 * t + k] : 3 * t + k; };
  constexpr int kAhead = 4;
  uint32_t hits[64];
  for (uint32_t i = 0; i < run.count;) {
    int n = 0;
    for (; i < run.count && n < 64; ++i) {
      const int lo = bands[i] & 0xFF, hi = bands[i] >> 8;
      if (band >= lo && band <= hi) hits[n++] = run.first + i;
    }
    for (int h = 0; h < n; ++h) {
#if defined(__SSE2__)
      if (h + kAhead < n)
        for (uint32_t k = 0; k < 3; ++k) Fetch(v[corner(hits[h + kAhead], k)]);
#endif
      const ScreenVertex &a = v[corner(hits[h], 0)];
      r.DrawTriangleFlat(a, v[corner(hits[h], 1)], v[corner(hits[h], 2)], a);
    }
  }
}

void BandRasterizer::Fill(const Surface &surface, const Rect &rect, uint32_t value) {
  if (rect.left >= rect.right || rect.top >= rect.bottom) return;
  CloseRun();
  for (const auto &job : m_RowSpans)
    if (Overlap(MemoryOf(surface), job.second)) {
      Finish();
      break;
    }
  Batch &batch = Rec();
  const uint32_t number = uint32_t(batch.commands.size);
  ++batch.weight;
  batch.commands.Push(Command::Of(kFill, 0, uint32_t(batch.fills.size())));
  batch.fills.push_back({surface, rect, value});
  Bin(number, rect.top, rect.bottom);
}

void BandRasterizer::DrawTriangleFlat(const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c,
                                      const ScreenVertex &flatSource) {
  ScreenVertex v[3] = {a, b, c};
  if (!Rec().setups.back().state.gouraud) {
    // Flat colours now: the drawing then takes them from the first vertex.
    for (ScreenVertex &p : v) {
      p.r = flatSource.r, p.g = flatSource.g, p.b = flatSource.b, p.a = flatSource.a;
      p.sr = flatSource.sr, p.sg = flatSource.sg, p.sb = flatSource.sb;
    }
  }
  Record(kTriangle, std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}), v, 3);
}

void BandRasterizer::DrawLine(const ScreenVertex &a, const ScreenVertex &b) {
  const ScreenVertex v[2] = {a, b};
  Record(kLine, std::min(a.y, b.y), std::max(a.y, b.y), v, 2);
}

void BandRasterizer::DrawPoint(const ScreenVertex &a) { Record(kPoint, a.y, a.y, &a, 1); }

void BandRasterizer::DrawBand(const Batch &batch, int band, Rasterizer &r) {
  const int top = band * kBandRows, bottom = top + kBandRows;
  uint32_t current = UINT32_MAX;
  const Lines<uint32_t> &bin = batch.bins[size_t(band)];
  const uint32_t *numbers = bin.Values();
  const Command *commands = batch.commands.Values();
  for (size_t i = 0, n = bin.size; i < n; ++i) {
    const uint32_t number = numbers[i];
#if defined(__SSE2__)
    // The recording was written past this core's cache: fetch what comes next ahead of time,
    // the commands further on, then the vertices of the nearer ones.
    if (i + 8 < n) _mm_prefetch(reinterpret_cast<const char *>(commands + numbers[i + 8]), _MM_HINT_T0);
    if (i + 4 < n) {
      const Command &next = commands[numbers[i + 4]];
      const Kind nextKind = Kind(next.kind());
      if (nextKind < kFill) {
        const ScreenVertex *v = next.v[0] & kLoose ? batch.loose.data.get() : m_Blocks.data.get();
        const int corners = nextKind == kTriangle ? 3 : nextKind == kLine ? 2 : 1;
        for (int k = 0; k < corners; ++k) Fetch(v[next.v[k] & ~kLoose]);
      }
    }
#endif
    const Command &c = commands[number];
    const Kind kind = Kind(c.kind());
    if (kind == kRowJob) {
      const RowJob &j = batch.rowJobs[c.v[0]];
      const int y0 = std::max(j.top, top), y1 = std::min(j.bottom, bottom);
      if (y0 < y1) j.rows(y0, y1);
      continue;
    }
    if (kind == kFill) {
      const FillJob &f = batch.fills[c.v[0]];
      const int y0 = std::max(f.rect.top, top), y1 = std::min(f.rect.bottom, bottom);
      DispatchFormat(f.surface.format, [&](auto tag) {
        constexpr PixelFormat F = decltype(tag)::value;
        constexpr int bpp = BytesPerPixel(F);
        for (int y = y0; y < y1; ++y) {
          uint8_t *p = f.surface.pixels + std::ptrdiff_t(y) * f.surface.pitch + std::ptrdiff_t(f.rect.left) * bpp;
          for (int x = f.rect.left; x < f.rect.right; ++x, p += bpp) StoreRaw<F>(p, f.value);
        }
      });
      continue;
    }
    if (c.setup() != current) {
      current = c.setup();
      const Setup &s = batch.setups[current];
      r.SetTarget(s.color, s.z, s.zPitch);
      r.SetScissor({s.scissor.left, std::max(s.scissor.top, top), s.scissor.right, std::min(s.scissor.bottom, bottom)});
      RasterState st = s.state;
      if (s.textured) st.texture = &s.texture;
      r.SetState(st);
    }
    if (kind == kRun) {
      DrawRun(batch, batch.runs[c.v[0]], band, r);
      continue;
    }
    // A command's vertices are all in the blocks or all loose.
    const ScreenVertex *v = c.v[0] & kLoose ? batch.loose.data.get() : m_Blocks.data.get();
    const uint32_t n0 = c.v[0] & ~kLoose, n1 = c.v[1] & ~kLoose;
    if (kind == kTriangle) r.DrawTriangleFlat(v[n0], v[n1], v[c.v[2] & ~kLoose], v[n0]);
    else if (kind == kLine) r.DrawLine(v[n0], v[n1]);
    else r.DrawPoint(v[n0]);
  }
}

void BandRasterizer::ForEach(int count, const std::function<void(int item, int thread)> &fn) {
  StartPieces(count, fn);
  EndPieces();
}

void BandRasterizer::StartPieces(int count, const std::function<void(int item, int thread)> &fn) {
  m_Pool->Start(Pool::kPieces, count, fn);
}

void BandRasterizer::NeedPiece(int k) { m_Pool->WaitPiece(k); }

bool BandRasterizer::Helped() { return m_Pool->Helped(); }

namespace {

// The share of their time awake the workers spend off their processors above which the
// caller's waits are taken for the machine's other work holding them up. On an idle machine
// the share is a hundredth or less (interrupts and page faults count as the thread's own time;
// only a brief sleep on the pool's lock does not, and a watcher's yields return at once where
// no other thread wants its processor), and items that are simply long, or slowed by the memory's bandwidth, leave
// it there; a busy thread beside each worker makes it about a half. One or two busy threads beside a large pool make it a few hundredths: there the other
// workers take the share of the one held off, which costs far less than losing half of them.
constexpr double kHeldOff = 0.15;
// Below this share the workers run throughout their items: where the caller still waits, its
// items are long, and one more worker helps (back to all of them after the machine was busy).
constexpr double kRunning = 0.05;
// The caller's waits on workers' items, in parts of the window, above which helpers are shed
// (when held off) and below which one more helps.
constexpr int64_t kWaitsMany = 20, kWaitsFew = 100;

}  // namespace

int BandRasterizer::NextHelpers(const HelperWindow &w) {
  const int n = w.helpers;
  const double idle = w.presentWait, off = w.HeldOff();
  if (w.waited * kWaitsMany > w.elapsed && off > kHeldOff) return n / 2;
  if (n > 0 && (idle > 0.75 || (idle > 0.5 && n > 1))) return n - 1;
  const bool running = n > 0 && w.wall > 0 && off < kRunning;
  if ((w.waited * kWaitsFew < w.elapsed || running) && idle < 0.25 && n + 1 < w.threads) return n + 1;
  return n;
}

int BandRasterizer::Helpers() const { return m_Pool->helpers.load(std::memory_order_relaxed); }

BandRasterizer::HelperWindow BandRasterizer::LastWindow(uint64_t *number) const {
  if (number) *number = m_Pool->windows;
  return m_Pool->last;
}

std::vector<int> BandRasterizer::WorkerThreadIds() const {
  std::vector<int> ids;
  for (size_t i = 1; i < m_Pool->rasters.size(); ++i) {
    int id;
    while ((id = m_Pool->spent[i].kernelId.load(std::memory_order_acquire)) == 0)
      std::this_thread::yield();
    ids.push_back(id);
  }
  return ids;
}

void BandRasterizer::EndPieces() { m_Pool->Wait(Pool::kPieces); }

Rasterizer &BandRasterizer::ThreadRasterizer(int thread) { return m_Pool->rasters[size_t(thread)]; }

void BandRasterizer::Empty(Batch &b) {
  for (Lines<uint32_t> &bin : b.bins) bin.size = 0;
  b.commands.size = 0;
  b.loose.size = 0;
  b.fills.clear();
  b.rowJobs.clear();
  b.runs.clear();
  b.runBands.size = 0;
  b.weight = 0;
}

void BandRasterizer::EndDrawing() {
  if (!m_Drawing) return;
  m_Pool->Wait(Pool::kBands);
  m_Drawing = false;
  Batch &drawn = m_Batch[1 - m_Rec];
  Empty(drawn);
  drawn.setups.clear();
}

void BandRasterizer::Hand() {
  // The workers draw one batch at a time, in order: until the last one is drawn, keep
  // recording into this one.
  if (m_Drawing && !m_Pool->Done(Pool::kBands)) {
    m_HandAt = Rec().weight + kHandAgain;
    return;
  }
  m_HandAt = kHandCommands;
  CloseRun();
  EndDrawing();
  Batch &full = Rec();
  m_Rec = 1 - m_Rec;
  Rec().setups.push_back(full.setups.back());  // the current state carries on
  m_SetupChanged = true;
  m_Drawing = true;
  Seal(full);
  m_Pool->Start(Pool::kBands, int(full.bins.size()), m_DrawTask);
}

void BandRasterizer::Finish() {
  CloseRun();
  EndDrawing();
  // All drawn, the blocks can go.
  m_Blocks.size = 0;
  m_ListIndices.size = 0;
  m_HasBlock = m_HasList = false;
  Batch &batch = Rec();
  if (batch.commands.size == 0) {
    m_RowSpans.clear();
    return;
  }
  // Drawn here like a handed batch, with the caller's thread taking its share.
  m_Rec = 1 - m_Rec;
  Rec().setups.push_back(batch.setups.back());
  Seal(batch);
  m_Pool->Run(Pool::kBands, int(batch.bins.size()), m_DrawTask);
  m_HandAt = kHandCommands;
  Empty(batch);
  batch.setups.clear();
  m_SetupChanged = true;
  m_RowSpans.clear();
}

}  // namespace vraster
