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
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "d3d/raster/raster.h"

namespace vraster {

namespace {

constexpr int kBandRows = 16;  // rows per band
enum Kind : uint8_t { kTriangle, kLine, kPoint, kFill };

// Every BandRasterizer alive (touched by the drawing thread only).
std::vector<BandRasterizer *> &Registry() {
  static std::vector<BandRasterizer *> all;
  return all;
}

}  // namespace

int RasterThreads() {
  if (const char *s = std::getenv("VELMOR_RASTER_THREADS")) {
    char *end = nullptr;
    long n = std::strtol(s, &end, 10);
    if (end != s && *end == '\0' && n >= 1 && n <= 64) return int(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : int(std::min(n, 64u));
}

struct BandRasterizer::Setup {
  Surface color;
  uint16_t *z = nullptr;
  int zPitch = 0;
  Rect scissor;
  RasterState state;
  Texture texture;  // state.texture points here when the state has one (set at drawing)
  bool textured = false;
};

struct BandRasterizer::Command {
  Kind kind;
  uint32_t setup;
  // Numbers in the batch's vertices: a triangle's three and the one whose colours a flat-shaded
  // triangle takes, a line's two, a point's one; a fill's number in v[0].
  uint32_t v[4];
};

// Workers wait for a round, then take items (bands, or pieces of other work) from a shared
// counter until none is left. A round ends when all its items are finished, not when every
// worker has reported, and starting one takes no lock: a worker that wakes late, or is held up
// by the machine's other work, only misses the round while the others and the caller take its
// share. One word holds the round's number, its item
// count and the next item, so a late worker can never take an item of another round; the
// round's task is written before the word is published and stays until its last item is done.
struct BandRasterizer::Pool {
  // The shared word: round (24 bits), item count and next item (20 bits each).
  static constexpr int kItemBits = 20;
  static constexpr uint64_t kItemMask = (uint64_t(1) << kItemBits) - 1;
  static uint64_t Word(uint64_t round, uint64_t count, uint64_t next) {
    return (round << (2 * kItemBits)) | (count << kItemBits) | next;
  }
  std::vector<std::thread> threads;
  std::vector<Rasterizer> rasters;  // one per thread, the calling thread's first
  std::mutex lock;  // for sleeping only
  std::condition_variable start, done;
  // On lines of their own: workers read `round` while the others take and finish items.
  alignas(64) std::atomic<uint32_t> round{0};
  bool quit = false;  // under lock
  alignas(64) std::atomic<uint64_t> counter{0};
  alignas(64) std::atomic<int> finished{0};
  const std::function<void(int item, int worker)> *task = nullptr;

  explicit Pool(int n) : rasters(size_t(n)) {
    for (int i = 1; i < n; ++i) threads.emplace_back([this, i] { Work(i); });
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> g(lock);
      quit = true;
    }
    start.notify_all();
    for (std::thread &t : threads) t.join();
  }
  void Take(int worker, uint32_t r) {
    for (;;) {
      uint64_t v = counter.load(std::memory_order_acquire);
      const uint64_t count = (v >> kItemBits) & kItemMask, next = v & kItemMask;
      if ((v >> (2 * kItemBits)) != (r & 0xFFFFFF) || next >= count) return;
      if (!counter.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel)) continue;
      (*task)(int(next), worker);
      if (uint64_t(finished.fetch_add(1, std::memory_order_acq_rel)) + 1 == count) {
        std::lock_guard<std::mutex> g(lock);
        done.notify_one();
      }
    }
  }
  // A wake-up can be missed when a round starts just as the worker goes to sleep; the worker
  // then sleeps through that round, which the others finish.
  void Work(int worker) {
    uint32_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> g(lock);
        start.wait(g, [&] { return quit || round.load(std::memory_order_acquire) != seen; });
        if (quit) return;
        seen = round.load(std::memory_order_acquire);
      }
      Take(worker, seen);
    }
  }
  // Publishes a round of count items (below 2^20) for the workers; fn stays until Wait.
  void Start(int count, const std::function<void(int item, int worker)> &fn) {
#if defined(__SSE2__)
    _mm_sfence();  // the recording's stores past the cache come before the round
#endif
    task = &fn;
    items = count;
    finished.store(0, std::memory_order_relaxed);
    const uint32_t r = round.load(std::memory_order_relaxed) + 1;
    counter.store(Word(r & 0xFFFFFF, uint64_t(count), 0), std::memory_order_release);
    round.store(r, std::memory_order_release);
    start.notify_all();
  }
  bool Done() const { return finished.load(std::memory_order_acquire) == items; }
  // Takes what items are left, then waits for those under way: spinning a little (they are
  // usually about to end), then asleep, waking at the last item's end or every 100 us (the
  // wake-up can be missed: the last item may end between a look and the sleep).
  void Wait() {
    Take(0, round.load(std::memory_order_relaxed));
    for (int i = 0; i < 2000 && !Done(); ++i) {
#if defined(__SSE2__)
      _mm_pause();
#endif
    }
    while (!Done()) {
      std::unique_lock<std::mutex> g(lock);
      done.wait_for(g, std::chrono::microseconds(100), [&] { return Done(); });
    }
  }
  void Run(int count, const std::function<void(int item, int worker)> &fn) {
    Start(count, fn);
    Wait();
  }
  int items = 0;  // of the last round (the caller's thread only)
};

BandRasterizer::BandRasterizer(int threads) : m_Threads(std::max(1, threads)) {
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

// Each change starts a new Setup from the last one; commands refer to the Setup of their time.
BandRasterizer::Setup &BandRasterizer::NewSetup() {
  std::vector<Setup> &setups = Rec().setups;
  if (!m_SetupChanged) setups.push_back(setups.back()), m_SetupChanged = true;
  return setups.back();
}

void BandRasterizer::SetTarget(const Surface &color, uint16_t *z, int zPitch) {
  Setup &s = NewSetup();
  s.color = color, s.z = z, s.zPitch = zPitch;
  s.scissor = {0, 0, color.width, color.height};
  s.state.texture = nullptr, s.textured = false;
}

void BandRasterizer::SetScissor(const Rect &rect) { NewSetup().scissor = rect; }

void BandRasterizer::SetState(const RasterState &state) {
  Setup &s = NewSetup();
  s.state = state;
  s.textured = state.texture != nullptr;
  if (s.textured) s.texture = *state.texture;
  s.state.texture = nullptr;
}

// Batches of this many commands start to be drawn while more are recorded.
constexpr size_t kHandCommands = 2048;

// The rows lo..hi-1 a primitive whose vertices lie between yLo and yHi can touch under the
// current scissor, with a row to spare either side (NaN takes the whole height); false when
// there are none.
bool BandRasterizer::Rows(float yLo, float yHi, int *lo, int *hi) {
  const Setup &s = Rec().setups.back();
  const int top = std::max(0, s.scissor.top), bottom = std::min(s.color.height, s.scissor.bottom);
  const float up = float(top) - 2.0f, down = float(bottom) + 2.0f;
  const float l = yLo >= up ? std::min(yLo, down) : up, h = yHi <= down ? std::max(yHi, up) : down;
  *lo = std::max(int(std::floor(l)) - 1, top), *hi = std::min(int(std::floor(h)) + 2, bottom);
  return *lo < *hi;
}

void BandRasterizer::Enter(int kind, uint32_t a, uint32_t b, uint32_t c, uint32_t flat, int lo, int hi) {
  Batch &batch = Rec();
  m_SetupChanged = false;
  const uint32_t number = uint32_t(batch.commands.size);
  batch.commands.Push({Kind(kind), uint32_t(batch.setups.size() - 1), {a, b, c, flat}});
  Bin(number, lo, hi);
}

void BandRasterizer::Record(int kind, float yLo, float yHi, const ScreenVertex *v, int count) {
  int lo, hi;
  if (!Rows(yLo, yHi, &lo, &hi)) return;
  Batch &batch = Rec();
  const uint32_t first = uint32_t(batch.vertices.size);
  std::copy(v, v + count, batch.vertices.Grow(size_t(count)));
  Enter(kind, first, first + 1, first + 2, first, lo, hi);
  // Not while a block of vertices is in use: its numbers are those of this batch.
  if (!m_Block && batch.commands.size >= kHandCommands) Hand();
}

template <typename T>
T *BandRasterizer::Stream<T>::Grow(size_t count) {
  if (size + count > capacity) {
    const size_t room = std::max({size + count, capacity * 2, size_t(64)});
    std::unique_ptr<T[]> more(new T[room]);
    if (size) std::copy(data.get(), data.get() + size, more.get());
    data = std::move(more), capacity = room;
  }
  size += count;
  return data.get() + size - count;
}

// The recording's memory was last read by the workers on other cores: plain stores would
// first fetch each line back from their caches, which costs more than the recording itself.
// Stores past the cache do not; Pool::Start fences them before the workers read.
template <typename T>
void BandRasterizer::Stream<T>::Push(const T &value) {
  T *to = Grow(1);
#if defined(__SSE2__)
  static_assert(sizeof(T) % 4 == 0 && alignof(T) >= 4, "whole words");
  int32_t w[sizeof(T) / 4];
  std::memcpy(w, &value, sizeof w);
  for (size_t k = 0; k < sizeof(T) / 4; ++k) _mm_stream_si32(reinterpret_cast<int *>(to) + k, w[k]);
#else
  *to = value;
#endif
}

uint32_t BandRasterizer::Vertices(const ScreenVertex *v, int count) {
  if (Rec().commands.size >= kHandCommands) Hand();
  m_Block = true;
  Stream<ScreenVertex> &all = Rec().vertices;
  const uint32_t first = uint32_t(all.size);
  ScreenVertex *to = all.Grow(size_t(count));
#if defined(__SSE2__)
  // Past the cache, as Stream::Push.
  const size_t bytes = size_t(count) * sizeof(ScreenVertex);
  if (bytes >= 256) {
    uint8_t *d = reinterpret_cast<uint8_t *>(to);
    const uint8_t *f = reinterpret_cast<const uint8_t *>(v);
    const size_t head = (16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15, body = (bytes - head) & ~size_t(15);
    std::memcpy(d, f, head);
    for (size_t i = head; i < head + body; i += 16)
      _mm_stream_si128(reinterpret_cast<__m128i *>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i *>(f + i)));
    std::memcpy(d + head + body, f + head + body, bytes - head - body);
    return first;
  }
#endif
  std::copy(v, v + count, to);
  return first;
}

void BandRasterizer::DrawTriangleOf(const ScreenVertex *block, uint32_t first, uint32_t a, uint32_t b, uint32_t c) {
  const float ya = block[a].y, yb = block[b].y, yc = block[c].y;
  int lo, hi;
  if (!Rows(std::min({ya, yb, yc}), std::max({ya, yb, yc}), &lo, &hi)) return;
  Enter(kTriangle, first + a, first + b, first + c, first + a, lo, hi);
}

// Enters command `number` in the bands of rows lo..hi-1.
void BandRasterizer::Bin(uint32_t number, int lo, int hi) {
  std::vector<Stream<uint32_t>> &bins = Rec().bins;
  const int last = (hi - 1) / kBandRows;
  if (int(bins.size()) <= last) bins.resize(size_t(last) + 1);
  for (int b = lo / kBandRows; b <= last; ++b) bins[size_t(b)].Push(number);
}

void BandRasterizer::Fill(const Surface &surface, const Rect &rect, uint32_t value) {
  if (rect.left >= rect.right || rect.top >= rect.bottom) return;
  Batch &batch = Rec();
  const uint32_t number = uint32_t(batch.commands.size);
  batch.commands.Push({kFill, 0, {uint32_t(batch.fills.size()), 0, 0, 0}});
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
  for (uint32_t number : batch.bins[size_t(band)]) {
    const Command &c = batch.commands.data[number];
    if (c.kind == kFill) {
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
    if (c.setup != current) {
      current = c.setup;
      const Setup &s = batch.setups[c.setup];
      r.SetTarget(s.color, s.z, s.zPitch);
      r.SetScissor({s.scissor.left, std::max(s.scissor.top, top), s.scissor.right, std::min(s.scissor.bottom, bottom)});
      RasterState st = s.state;
      if (s.textured) st.texture = &s.texture;
      r.SetState(st);
    }
    const ScreenVertex *v = batch.vertices.data.get();
    if (c.kind == kTriangle) r.DrawTriangleFlat(v[c.v[0]], v[c.v[1]], v[c.v[2]], v[c.v[3]]);
    else if (c.kind == kLine) r.DrawLine(v[c.v[0]], v[c.v[1]]);
    else r.DrawPoint(v[c.v[0]]);
  }
}

void BandRasterizer::ForEach(int count, const std::function<void(int item, int thread)> &fn) {
  EndDrawing();
  m_Block = false;
  if (count > 0) m_Pool->Run(count, fn);
}

Rasterizer &BandRasterizer::ThreadRasterizer(int thread) { return m_Pool->rasters[size_t(thread)]; }

void BandRasterizer::Empty(Batch &b) {
  for (Stream<uint32_t> &bin : b.bins) bin.size = 0;
  b.commands.size = 0;
  b.vertices.size = 0;
  b.fills.clear();
}

void BandRasterizer::EndDrawing() {
  if (!m_Drawing) return;
  m_Pool->Wait();
  m_Drawing = false;
  Batch &drawn = m_Batch[1 - m_Rec];
  Empty(drawn);
  drawn.setups.clear();
}

void BandRasterizer::Hand() {
  // The workers draw one batch at a time, in order: until the last one is drawn, keep
  // recording into this one.
  if (m_Drawing && !m_Pool->Done()) return;
  EndDrawing();
  Batch &full = Rec();
  m_Rec = 1 - m_Rec;
  Rec().setups.push_back(full.setups.back());  // the current state carries on
  m_SetupChanged = true;
  m_Block = false;
  m_Drawing = true;
  m_Pool->Start(int(full.bins.size()), m_DrawTask);
}

void BandRasterizer::Finish() {
  EndDrawing();
  m_Block = false;
  Batch &batch = Rec();
  if (batch.commands.size == 0) return;
  // Drawn here like a handed batch, with the caller's thread taking its share.
  m_Rec = 1 - m_Rec;
  Rec().setups.push_back(batch.setups.back());
  m_Pool->Run(int(batch.bins.size()), m_DrawTask);
  Empty(batch);
  batch.setups.clear();
  m_SetupChanged = true;
}

}  // namespace vraster
