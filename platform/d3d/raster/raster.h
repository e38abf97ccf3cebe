// The software rasterizer behind Direct3D: vertex processing (transform, lighting, clip codes),
// homogeneous clipping, triangle/line/point set-up and span filling per pixel format.
// It knows nothing of COM objects or DirectDraw: callers hand it memory, states and vertices.
// An instance is used by one thread at a time; several instances may work in parallel on
// separate targets, or on separate bands of rows of one target through the scissor (spans read
// and write only their own row); BandRasterizer does that.
// The semantics pinned here are those listed at the top of include/d3d.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "d3d/raster/pixel.h"

namespace vraster {

// pitch * height bytes of memory (the spans may read a little past a span, never past that).
struct Surface {
  uint8_t *pixels = nullptr;  // not owned
  int pitch = 0;              // bytes per row
  int width = 0, height = 0;
  PixelFormat format = PixelFormat::Unknown;
  const uint32_t *palette = nullptr;  // Pal8: 256 words 0x00RRGGBB, not owned
};

struct Texture {
  Surface image;
  bool hasColorKey = false;
  uint32_t colorKey = 0;  // raw texel value
};

enum class Blend : uint8_t {  // Direct3D's numbering
  Zero = 1, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha, DestAlpha, InvDestAlpha,
  DestColor, InvDestColor, SrcAlphaSat, BothSrcAlpha, BothInvSrcAlpha,
};
enum class TexBlend : uint8_t {  // Direct3D's numbering (mask variants mapped by the caller)
  Decal = 1, Modulate, DecalAlpha, ModulateAlpha, DecalMask, ModulateMask, Copy, Add,
};
enum class Address : uint8_t { Wrap = 1, Mirror, Clamp, Border };
enum class Compare : uint8_t { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class Cull : uint8_t { None = 1, Clockwise, CounterClockwise };
enum class Fog : uint8_t { None = 0, Exp, Exp2, Linear };

// Render states as the rasterizer uses them (already decoded from Direct3D's states).
struct RasterState {
  bool zEnable = false;
  bool zWrite = true;
  Compare zFunc = Compare::LessEqual;
  bool gouraud = true;
  Cull cull = Cull::CounterClockwise;
  const Texture *texture = nullptr;  // NULL: untextured
  TexBlend texBlend = TexBlend::Modulate;
  bool bilinear = false;
  Address addressU = Address::Wrap, addressV = Address::Wrap;
  bool wrapU = false, wrapV = false;  // cylindrical wrapping of coordinates per primitive
  uint32_t borderColor = 0;           // 0xAARRGGBB
  bool colorKeyEnable = false;
  bool blendEnable = false;
  Blend srcBlend = Blend::One, destBlend = Blend::Zero;
  bool specular = false;
  bool fogEnable = false;
  uint32_t fogColor = 0;  // 0x00RRGGBB
  bool referencePath = false;  // tests: the general staged pipeline even where a fused span fits
};

// A vertex on the screen, ready for rasterization. Colours in 0..255 (floats), fog factor in
// [0, 1] (1 = no fog), z in [0, 1], rhw = 1/w.
struct ScreenVertex {
  float x, y, z, rhw;
  float r, g, b, a;
  float sr, sg, sb, fog;
  float u, v;
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

class Rasterizer {
 public:
  Rasterizer();
  // color: the render target (16, 24 or 32 bits). z: 16-bit depth values, zPitch bytes per row
  // and as many rows as the target, NULL when there is no z-buffer (z states then do nothing). Forgets the state's texture:
  // call SetState after it.
  void SetTarget(const Surface &color, uint16_t *z, int zPitch);
  // Drawing is limited to this rectangle (intersected with the target).
  void SetScissor(const Rect &rect);
  // Chooses the span routines for the state combination; call after any state change.
  void SetState(const RasterState &state);
  const RasterState &State() const { return m_State; }

  // Culls by m_State.cull (screen orientation), then fills with the top-left rule.
  void DrawTriangle(const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c);
  // flatSource: the vertex whose colours a flat-shaded primitive takes.
  void DrawTriangleFlat(const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c,
                        const ScreenVertex &flatSource);
  void DrawLine(const ScreenVertex &a, const ScreenVertex &b);
  void DrawPoint(const ScreenVertex &a);

  struct SpanJob;  // per-span data of the stage functions (spans.cpp)
  typedef void (*Stage)(SpanJob &job);
  struct Rows;  // a triangle's plane, edges, rows and target (spans.cpp)
  typedef void (*RowsFill)(SpanJob &job, const Rows &rows);

 private:
  void Fill(const ScreenVertex *v0, const ScreenVertex *v1, const ScreenVertex *v2);
  void RunSpan(SpanJob &job);
  void PrepareJob(SpanJob &job) const;
  void AtPixel(SpanJob &job, int x, int y) const;

  // The triangles' span data, its state constants (texture, colour key, fog) set by SetState.
  // A copy of a Rasterizer gets span data of its own.
  struct JobSlot {
    std::unique_ptr<SpanJob> job;
    JobSlot();
    JobSlot(const JobSlot &other);
    JobSlot &operator=(const JobSlot &other);
    ~JobSlot();
  };

  RasterState m_State;
  Surface m_Color;
  uint16_t *m_Z = nullptr;
  int m_ZPitch = 0;
  Rect m_Scissor, m_Clip;
  bool m_ZTest = false, m_ZWrite = false;
  bool m_KeyOn = false;  // the texture's colour key applies
  // The span pipeline chosen by SetState, run in order over each span.
  Stage m_Stages[12];
  int m_StageCount = 0;
  int m_LaneChannels = 0;  // colour channels whose eight-pixel steps the spans use
  RowsFill m_Rows = nullptr;  // where one routine draws a whole triangle's spans for the state
  JobSlot m_Job;
};

// ---------------------------------------------------------------------------------------------
// Vertex processing.

struct Matrix {
  float m[4][4];
};
Matrix Multiply(const Matrix &a, const Matrix &b);
Matrix Identity();
bool Invert(const Matrix &a, Matrix *out);

enum class LightType : uint8_t { Point = 1, Spot, Directional, ParallelPoint };
struct Light {
  LightType type = LightType::Point;
  float color[3] = {1, 1, 1};
  float position[3] = {0, 0, 0};   // world
  float direction[3] = {0, 0, 1};  // world
  float range = 1.8446743e19f;
  float falloff = 1, att0 = 1, att1 = 0, att2 = 0;
  float theta = 0, phi = 0;
  bool specular = true;
};

struct Material {
  float diffuse[4] = {0, 0, 0, 0};
  float ambient[4] = {0, 0, 0, 0};
  float specular[4] = {0, 0, 0, 0};
  float emissive[4] = {0, 0, 0, 0};
  float power = 0;
};

struct Viewport {
  int x = 0, y = 0, width = 0, height = 0;
  float clipX = -1, clipY = 1, clipWidth = 2, clipHeight = 2;
  float minZ = 0, maxZ = 1;
};

// Clip codes of a clip-space vertex (Direct3D's D3DCLIP_ bits).
enum : uint32_t {
  kClipLeft = 1, kClipRight = 2, kClipTop = 4, kClipBottom = 8, kClipFront = 16, kClipBack = 32,
};

// A vertex after transform and lighting, in clip space.
struct ClipVertex {
  float x, y, z, w;
  float r, g, b, a;      // 0..255
  float sr, sg, sb, fog;  // fog in [0, 1]
  float u, v;
  uint32_t clip;
};

struct FogParams {
  Fog mode = Fog::None;  // computed from eye z when not None
  float start = 0, end = 1, density = 1;
};

// Everything the transform and lighting step reads.
struct VertexSetup {
  Matrix world, view, projection;
  Viewport viewport;
  const Light *lights = nullptr;
  int lightCount = 0;
  Material material;
  float ambient[3] = {0, 0, 0};  // ambient light state, 0..1
  FogParams fog;           // computed per vertex from eye-space z when its mode is not None
  bool fogPrelit = false;  // also for pre-lit vertices (table fog), else they carry their own
};

class VertexProcessor {
 public:
  // Call when any matrix, the viewport, a light, the material or a light state changed.
  void Setup(const VertexSetup &setup);
  // Untransformed vertices: x, y, z at the start of each `stride`-byte record. screen, when not
  // NULL, also receives ToScreen of every vertex whose clip code is 0 (the others are left as
  // they are).
  // Lit (D3DVERTEX layout: position, normal, u, v): lighting from the lights and material.
  // Works on four vertices at a time where SSE2 is there, with the results of ProcessLitScalar
  // to the bit.
  void ProcessLit(const void *vertices, int count, int stride, ClipVertex *out,
                  ScreenVertex *screen = nullptr) const;
  // The same one vertex at a time, through LightVertex: the reference of ProcessLit, and its
  // path where SSE2 is missing.
  void ProcessLitScalar(const void *vertices, int count, int stride, ClipVertex *out) const;
  // Pre-lit (D3DLVERTEX layout: position, reserved, colour, specular, u, v).
  void ProcessPrelit(const void *vertices, int count, int stride, ClipVertex *out,
                     ScreenVertex *screen = nullptr) const;
  // Positions only (TransformVertices): clip-space positions and clip codes.
  void ProcessPositions(const void *vertices, int count, int stride, ClipVertex *out) const;
  // Clip space -> screen, through the viewport.
  ScreenVertex ToScreen(const ClipVertex &v) const;
  const Viewport &GetViewport() const { return m_Setup.viewport; }
  // Lights one vertex (world position and normal) into diffuse and specular 0..1 colours.
  void LightVertex(const float p[3], const float n[3], float diffuse[4], float specular[3]) const;

 private:
  uint32_t ClipCode(float x, float y, float z, float w) const;
  struct PreparedLight {
    LightType type;
    float position[3], axis[3], towards[3];  // axis: unit direction; towards: minus it
    float diffuse[3], specularColour[3];     // the material's colours times the light's
    float range, att[3], cosTheta, cosPhi, invCone, falloff;
    bool attenuated, specular;
    // Directional and parallel-point lights arrive from one direction at every vertex: `fixed`
    // (minus the axis, or from the object's origin), scaled by fixedK (the attenuation there);
    // fixedReaches is false when that point lies beyond the range or the factor is not > 0.
    float fixed[3], fixedK;
    bool fixedReaches;
  };
  // Point, spot and parallel-point lights: the unit direction to the light from `from` (left
  // as it is at distance 0), and the attenuation there. False beyond the range.
  static bool TowardsLight(const PreparedLight &l, const float from[3], float L[3], float *atten);
  struct LitBatch;  // the four-vertex path of ProcessLit (vertex.cpp)
  VertexSetup m_Setup;
  std::vector<PreparedLight> m_Lights;
  Matrix m_WorldViewProj, m_WorldView;
  float m_Eye[3] = {0, 0, 0};          // camera position in world space
  float m_Base[3] = {0, 0, 0};         // emissive + material ambient * ambient state
  float m_ObjectOrigin[3] = {0, 0, 0};  // world origin of the object (parallel-point lights)
  // Clip volume in x/w, y/w.
  float m_XMin = -1, m_XMax = 1, m_YMin = -1, m_YMax = 1;
  float m_SxScale = 0, m_SyScale = 0;  // viewport pixels per unit of x/w, y/w
};

// Clips a convex polygon (n vertices, n <= 3 on input) against the planes in `planes` (clip
// code bits) in homogeneous space. out holds room for kMaxClipVertices; returns the count.
constexpr int kMaxClipVertices = 12;
int ClipPolygon(const ClipVertex *in, int n, uint32_t planes, const Viewport &vp,
                ClipVertex *out);
// Clips a segment; returns false when nothing is left.
bool ClipLine(const ClipVertex &a, const ClipVertex &b, uint32_t planes, const Viewport &vp,
              ClipVertex *outA, ClipVertex *outB);

}  // namespace vraster

namespace vraster {

// Draws what one thread records on several threads. Primitives (and fills) are kept, with the
// targets, scissors and states they were recorded under, and binned into bands of whole rows as
// they come; at Finish, or as soon as a batch is large, the bands are drawn in parallel, each by
// a Rasterizer of its own scissored to the band, every band taking its primitives in the order
// they came (a batch handed to the workers is drawn while the next is recorded, and batches are
// drawn one after the other). A pixel's spans are computed the same whatever band limits its
// rows, so the result is the single-threaded one to the bit. The targets and textures recorded
// must stay as they are until Finish returns.
class BandRasterizer {
 public:
  // blockRoom: the vertices the blocks of a recording can hold before it is drawn.
  explicit BandRasterizer(int threads, size_t blockRoom = size_t(1) << 20);
  ~BandRasterizer();
  BandRasterizer(const BandRasterizer &) = delete;
  BandRasterizer &operator=(const BandRasterizer &) = delete;
  int Threads() const { return m_Threads; }
  // Whether workers help with what is recorded next: false while the machine's other work holds
  // them up so long that drawing on the calling thread alone is the faster (they are tried
  // again after a while), and while the frames wait for the display's refresh most of the time
  // (host/pace.h), where they would only burn processors. Only for the thread that records.
  bool Helped();
  // One window of the rule that sets how many workers help (bands.cpp, Pool::Waited): what was
  // measured over it, from which NextHelpers gives the helpers of the next one.
  struct HelperWindow {
    int helpers = 0, threads = 1;     // the workers helping during the window; the pool's threads
    int64_t elapsed = 0, waited = 0;  // microseconds: the window's, the caller's waits on workers
    // Nanoseconds: the wall time the workers were awake (taking items or watching for the next
    // round), and their own processor time in it (what is missing they spent off their
    // processors, held off by other work).
    int64_t wall = 0, cpu = 0;
    double presentWait = 0;  // vhost::PresentWaitShare()
    // The share of that wall time the workers were off their processors (0 without any).
    double HeldOff() const { return wall > 0 ? double(std::max<int64_t>(0, wall - cpu)) / double(wall) : 0.0; }
  };
  static int NextHelpers(const HelperWindow &w);
  // For tests and figures, on the thread that records: the workers helping now, and the last
  // window decided (*number counts the windows, 0 before the first).
  int Helpers() const;
  HelperWindow LastWindow(uint64_t *number) const;
  // The kernel's thread ids of the workers (threads 1 ..), once each has started.
  std::vector<int> WorkerThreadIds() const;

  // As Rasterizer's: the state's texture is copied.
  void SetTarget(const Surface &color, uint16_t *z, int zPitch);
  void SetScissor(const Rect &rect);
  void SetState(const RasterState &state);
  void DrawTriangleFlat(const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c,
                        const ScreenVertex &flatSource);
  void DrawLine(const ScreenVertex &a, const ScreenVertex &b);
  void DrawPoint(const ScreenVertex &a);
  // Indexed drawing without a copy of each primitive's vertices: ReserveVertices makes room
  // for a block of count vertices in the recording and returns where it is, with the number of
  // its first in *first (NULL when the block can never fit: its triangles are then recorded
  // with their vertices). WriteVertices fills it, in parts from any threads of a ForEach or
  // StartPieces, each part before the first triangle that uses it is recorded. DrawTriangleOf
  // records the triangle of the block's vertices a, b and c (a flat-shaded one takes a's
  // colours), with `block` the caller's copy of the vertices, `first` what ReserveVertices
  // gave and ya, yb, yc the vertices' y (kept apart by the caller, who reads them where it
  // reads what else it needs of each vertex). A block holds until the next ReserveVertices or
  // Finish.
  //
  // A triangle list of the block is recorded for less: ReserveVertices also keeps a copy of the
  // list's indexCount indices (with indices NULL, the list is the block's vertices in order,
  // and indexCount is not read), and where ListReady says so, DrawListTriangle records
  // triangle t of the list (the block's vertices of indices 3t, 3t + 1 and 3t + 2, a
  // flat-shaded one taking the first one's colours), with ya, yb, yc their y. Its triangles
  // are kept in runs, a run entered in the bands once: each band then picks its triangles from
  // the run.
  ScreenVertex *ReserveVertices(int count, uint32_t *first, const uint16_t *indices = nullptr,
                                size_t indexCount = 0);
  static void WriteVertices(ScreenVertex *to, const ScreenVertex *v, int count);
  void DrawTriangleOf(const ScreenVertex *block, uint32_t first, uint32_t a, uint32_t b, uint32_t c, float ya,
                      float yb, float yc);
  bool ListReady() const;
  void DrawListTriangle(uint32_t t, float ya, float yb, float yc);
  // Fills rect (inside the surface) of a surface of this format with the raw value, in order
  // with the primitives (a viewport's clear of the target or the z-buffer).
  void Fill(const Surface &surface, const Rect &rect, uint32_t value);

  // Work of the caller on rows top..bottom-1 of a surface, drawn in order with the primitives:
  // rows(y0, y1) is called for each band's part of them, on any thread, where that band's
  // earlier commands are drawn. `writes` is the memory it changes (those rows of the surface
  // only), `reads` what else it reads (from, to). Refused (false, nothing recorded) where the
  // work the recording holds reads what it writes, or writes what it reads other than on the
  // same rows, or where another BandRasterizer is alive; later primitives that would do either
  // finish it first. rows stays until drawn.
  struct Span {
    const uint8_t *from = nullptr, *to = nullptr;
  };
  bool RowWork(int top, int bottom, Span writes, Span reads, std::function<void(int y0, int y1)> rows);

  bool Pending() const { return m_Drawing || m_Batch[m_Rec].commands.size != 0; }
  // Runs fn(0, thread) .. fn(count - 1, thread) on the threads (the caller's is thread 0), in
  // any order, and returns when all have run: work that splits into independent pieces. It
  // runs while the workers may still be drawing a batch (they take pieces first), so fn must
  // not touch the targets or textures recorded. count: below 2^20.
  void ForEach(int count, const std::function<void(int item, int thread)> &fn);
  // ForEach in steps, for a caller that uses each piece's result as soon as it is there:
  // StartPieces publishes the pieces (fn stays until EndPieces), NeedPiece(k) returns when
  // piece k has run (the caller runs pieces from the first on meanwhile: the workers take them
  // from the last back and leave it the first two), EndPieces when all have. One round of
  // pieces at a time.
  void StartPieces(int count, const std::function<void(int item, int thread)> &fn);
  void NeedPiece(int k);
  void EndPieces();
  // Draws everything recorded and returns when it is drawn. Large recordings also start to be
  // drawn on the worker threads while the caller records more (one batch drawing, one filling).
  void Finish();
  // Finishes every BandRasterizer of the process that holds work (before surfaces are read,
  // written, freed or shown from outside). Called by the thread that draws.
  static void FinishAll();
  // The first BandRasterizer of the process still alive, NULL when there is none: its threads
  // serve other work of the 3D card (ForEach, once FinishAll has run).
  static BandRasterizer *Any();

 private:
  struct Setup;
  struct Pool;
  // Four to a cache line.
  struct Command {
    uint32_t word;  // the kind in the top bits, the number of the Setup below them
    // Numbers in the batch's vertices: a triangle's three (a flat-shaded one takes the colours
    // of the first), a line's two, a point's one; a fill's or row job's number in v[0].
    uint32_t v[3];
    static constexpr int kSetupBits = 29;
    static Command Of(int kind, uint32_t setup, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
      return {uint32_t(kind) << kSetupBits | setup, {a, b, c}};
    }
    int kind() const { return int(word >> kSetupBits); }
    uint32_t setup() const { return word & ((uint32_t(1) << kSetupBits) - 1); }
  };
  struct FillJob {
    Surface surface;
    Rect rect;
    uint32_t value;
  };
  struct RowJob {
    std::function<void(int y0, int y1)> rows;
    int top, bottom;
  };
  // Triangles first .. first + count - 1 of a list, the bands each touches in `bands`.
  struct Run {
    uint32_t command;  // its number
    uint32_t block;    // the block's first vertex
    uint32_t indices;  // where the list's indices start in m_ListIndices (kNoIndices: none)
    uint32_t first, count;
    uint32_t bands;    // where the run's bands start in the batch's runBands
    int lo, hi;        // the bands any of its triangles touch (lo > hi: none)
  };
  // What the recording writes and the workers read: grown without clearing what is written
  // over at once.
  template <typename T>
  struct Stream {
    std::unique_ptr<T[]> data;
    size_t size = 0, capacity = 0;
    T *Grow(size_t count) {  // room for count more at the end
      if (size + count > capacity) More(count);
      size += count;
      return data.get() + size - count;
    }
    void More(size_t count);  // more room
  };
  // The same for what is recorded a value at a time (commands, command numbers): the values
  // are gathered a cache line at a time, and each full line is written past the cache at once
  // (bands.cpp). Seal writes out the line begun, before the workers read.
  template <typename T>
  struct Lines {
    static constexpr size_t kPerLine = 64 / sizeof(T);
    static_assert(kPerLine * sizeof(T) == 64, "whole values to a line");
    struct alignas(64) Line {
      T item[kPerLine];
    };
    std::unique_ptr<Line[]> data;
    size_t size = 0, lines = 0;  // values pushed, lines of room
    Line staged;                 // the line being gathered
    void Push(const T &value);
    void Seal();
    Line *Room(size_t line);  // line `line`, with room made (the lines before it are written)
    const T *Values() const { return reinterpret_cast<const T *>(data.get()); }
  };
  // What is recorded between two drawings.
  struct Batch {
    std::vector<Setup> setups;  // target, scissor and state of each run of commands
    Lines<Command> commands;
    Stream<ScreenVertex> loose;     // those of primitives recorded with their vertices
    std::vector<FillJob> fills;
    std::vector<RowJob> rowJobs;
    std::vector<Run> runs;
    // The first and last band of each run's triangles (a byte each; the first above the last
    // when it touches none).
    Lines<uint16_t> runBands;
    size_t weight = 0;  // commands and triangles of runs
    std::vector<Lines<uint32_t>> bins;  // command numbers per band
  };
  Batch &Rec() { return m_Batch[m_Rec]; }
  Setup &NewSetup();
  bool Rows(float yLo, float yHi, int *lo, int *hi) const;
  void KeepRows(const Setup &s);
  void Enter(int kind, uint32_t a, uint32_t b, uint32_t c, int lo, int hi);
  // Writes out the batch's lines begun, before the workers read it.
  static void Seal(Batch &b);
  void Record(int kind, float yLo, float yHi, const ScreenVertex *v, int count);
  void Bin(uint32_t number, int lo, int hi);
  // Enters the open run, if any, in its bands: before any other command is entered.
  void CloseRun();
  void DrawRun(const Batch &batch, const Run &run, int band, Rasterizer &r) const;
  void DrawBand(const Batch &batch, int band, Rasterizer &r);
  Rasterizer &ThreadRasterizer(int thread);
  // Starts the recorded batch on the workers and records into the other one.
  void Hand();
  // Waits for the batch being drawn, if any, and empties it.
  void EndDrawing();
  static void Empty(Batch &b);
  // Whether the memory is read (or written) by work recorded and not drawn.
  static Span DepthOf(const Setup &s);
  bool Reads(Span s) const;
  bool Writes(Span s) const;
  // Finishes first when a row job not drawn writes what the setup's primitives read or reads
  // what they write.
  void GuardRowJobs(const Setup &s);

  int m_Threads;
  Batch m_Batch[2];
  int m_Rec = 0;             // the batch being recorded
  bool m_Drawing = false;    // the other one is being drawn by the workers
  bool m_SetupChanged = true;  // the next command starts a new Setup
  bool m_HasBlock = false;     // the last block found room in m_Blocks
  Stream<ScreenVertex> m_Blocks;  // the vertex blocks of both batches
  Stream<uint16_t> m_ListIndices;  // the lists' indices of both batches, held as the blocks
  uint32_t m_BlockFirst = 0;       // of the last block
  uint32_t m_ListFirst = 0;        // the last block's list in m_ListIndices (or kNoIndices)
  bool m_HasList = false;          // the last block's list is kept
  int m_Run = -1;                  // the run open in the batch being recorded
  std::vector<std::pair<Span, Span>> m_RowSpans;  // what the row jobs not drawn write and read
  size_t m_BlockRoom;
  size_t m_HandAt;  // the weight of the batch recorded at which Hand is next tried
  int m_RowTop = 0, m_RowBottom = 0;      // the current scissor's rows (KeepRows)
  float m_RowUp = 0.0f, m_RowDown = 0.0f;
  std::function<void(int band, int thread)> m_DrawTask;  // draws a band of the other batch
  Pool *m_Pool = nullptr;
};

// The thread count of a multi-threaded device: VELMOR_RASTER_THREADS when it holds a number
// from 1 to 64, else the processors the calling thread may run on (its affinity mask), or the
// CPU quota of the process's control groups rounded up where that is fewer; at most 64.
int RasterThreads();
// The processors of a CPU quota: quota / period rounded up, at most 64; 0 for no quota (a
// quota or period of 0 or below).
int QuotaProcessors(long long quota, long long period);
// The same of a control group's cpu.max line ("max 100000", or "150000 100000").
int CpuMaxProcessors(const std::string &line);
// The smallest quota, in processors, of the control groups of the process and the groups above
// them (cgroup v2 cpu.max, v1 cpu.cfs_quota_us / cpu.cfs_period_us), found through
// TOP/proc/self/cgroup and TOP/proc/self/mountinfo (TOP empty: the system's own); 0 for none.
int GroupQuotaProcessors(const std::string &top);

}  // namespace vraster
