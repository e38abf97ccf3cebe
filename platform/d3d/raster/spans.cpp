// Triangle, line and point set-up, and the choice of span routines for a state (SetState).
// A span is filled by a short list of stage functions chosen once per state combination; the
// commonest combinations into 5-6-5 and 0x00RRGGBB targets get one routine per combination that walks a whole
// triangle's rows and fills their spans inline, the triangle's steps set up once.
#include "d3d/raster/span_parts.h"

namespace vraster {

namespace {

// Turns three run-time choices into one StageFastBack instantiation. SetState adds it only when
// the front stage leaves its result in arrays; a direct front routine has blending and depth write
// built in.
Rasterizer::Stage FastBackStage(PixelFormat f, bool blend, bool zWrite) {
  return DispatchFormat(f, [blend, zWrite](auto tag) -> Rasterizer::Stage {
    // The tag carries the format in its type, so it can be a template argument although f is known
    // only at run time.
    constexpr PixelFormat F = decltype(tag)::value;
    if (blend) return zWrite ? &StageFastBack<F, true, true> : &StageFastBack<F, true, false>;
    return zWrite ? &StageFastBack<F, false, true> : &StageFastBack<F, false, false>;
  });
}

// ---- stage tables -------------------------------------------------------------------------

template <Compare C>
Rasterizer::Stage ZStage() {
  return &StageZTest<C>;
}
// A value outside the listed ones gets the Always instantiation, so the function never returns
// null.
Rasterizer::Stage ZStageFor(Compare c) {
  switch (c) {
    case Compare::Never: return ZStage<Compare::Never>();
    case Compare::Less: return ZStage<Compare::Less>();
    case Compare::Equal: return ZStage<Compare::Equal>();
    case Compare::LessEqual: return ZStage<Compare::LessEqual>();
    case Compare::Greater: return ZStage<Compare::Greater>();
    case Compare::NotEqual: return ZStage<Compare::NotEqual>();
    case Compare::GreaterEqual: return ZStage<Compare::GreaterEqual>();
    default: return ZStage<Compare::Always>();
  }
}

// V picks the axis: SetState asks once with false for u and once with true for v, because the two
// axes may have different modes.
template <bool Bilinear, bool V>
Rasterizer::Stage AddressStageFor(AddrMode m) {
  switch (m) {
    case AddrMode::WrapPow2: return &StageAddress<AddrMode::WrapPow2, Bilinear, V>;
    case AddrMode::Wrap: return &StageAddress<AddrMode::Wrap, Bilinear, V>;
    case AddrMode::Mirror: return &StageAddress<AddrMode::Mirror, Bilinear, V>;
    case AddrMode::Clamp: return &StageAddress<AddrMode::Clamp, Bilinear, V>;
    default: return &StageAddress<AddrMode::Border, Bilinear, V>;
  }
}

template <bool Bilinear, bool ColorKey>
Rasterizer::Stage FetchStageFor(PixelFormat f) {
  return DispatchFormat(f, [](auto tag) -> Rasterizer::Stage {
    return &StageFetch<decltype(tag)::value, Bilinear, ColorKey>;
  });
}

template <Shade S>
Rasterizer::Stage ShadeStageFor(bool specular, bool fog) {
  if (specular) return fog ? &StageShade<S, true, true> : &StageShade<S, true, false>;
  return fog ? &StageShade<S, false, true> : &StageShade<S, false, false>;
}
// The shade mode, specular and fog all become template arguments, so the chosen stage has them as
// constants. Unlisted modes end up as Add.
Rasterizer::Stage ShadeStage(Shade s, bool specular, bool fog) {
  switch (s) {
    case Shade::Vertex: return ShadeStageFor<Shade::Vertex>(specular, fog);
    case Shade::Decal: return ShadeStageFor<Shade::Decal>(specular, fog);
    case Shade::ModulateTexAlpha: return ShadeStageFor<Shade::ModulateTexAlpha>(specular, fog);
    case Shade::ModulateVertexAlpha: return ShadeStageFor<Shade::ModulateVertexAlpha>(specular, fog);
    case Shade::DecalAlpha: return ShadeStageFor<Shade::DecalAlpha>(specular, fog);
    case Shade::ModulateAlpha: return ShadeStageFor<Shade::ModulateAlpha>(specular, fog);
    default: return ShadeStageFor<Shade::Add>(specular, fog);
  }
}

// The eleven factors that have a stage; both switches below expand this list, giving 121 source
// and destination pairs. BothSrcAlpha and BothInvSrcAlpha are absent because SetState rewrites
// them into plain factors first.
#define VRASTER_BLENDS(X) \
  X(Zero) X(One) X(SrcColor) X(InvSrcColor) X(SrcAlpha) X(InvSrcAlpha) X(DestAlpha) \
  X(InvDestAlpha) X(DestColor) X(InvDestColor) X(SrcAlphaSat)

template <Blend S>
Rasterizer::Stage BlendStageForDest(Blend d) {
  switch (d) {
#define VRASTER_CASE(name) \
  case Blend::name: return &StageBlend<S, Blend::name>;
    VRASTER_BLENDS(VRASTER_CASE)
#undef VRASTER_CASE
    default: return &StageBlend<S, Blend::Zero>;
  }
}
// Resolves the source factor here and the destination factor in BlendStageForDest. The two
// defaults, One and Zero, together mean a plain overwrite.
Rasterizer::Stage BlendStage(Blend s, Blend d) {
  switch (s) {
#define VRASTER_CASE(name) \
  case Blend::name: return BlendStageForDest<Blend::name>(d);
    VRASTER_BLENDS(VRASTER_CASE)
#undef VRASTER_CASE
    default: return BlendStageForDest<Blend::One>(d);
  }
}

Rasterizer::Stage ReadDestStage(PixelFormat f) {
  return DispatchFormat(f, [](auto tag) -> Rasterizer::Stage { return &StageReadDest<decltype(tag)::value>; });
}
Rasterizer::Stage WriteStage(PixelFormat f) {
  return DispatchFormat(f, [](auto tag) -> Rasterizer::Stage { return &StageWrite<decltype(tag)::value>; });
}

// Only wrapping cares about the size: 64 & 63 is 0, so 64 wraps by mask, while 48 & 47 is 32 and
// takes the general wrap. The size > 0 test is needed because 0 & -1 is also 0.
AddrMode AddrModeFor(Address a, int size) {
  bool pow2 = size > 0 && (size & (size - 1)) == 0;
  switch (a) {
    case Address::Mirror: return AddrMode::Mirror;
    case Address::Clamp: return AddrMode::Clamp;
    case Address::Border: return AddrMode::Border;
    default: return pow2 ? AddrMode::WrapPow2 : AddrMode::Wrap;
  }
}

}  // namespace

// Each slot allocates its own SpanJob, and copying duplicates the contents, so a copied Rasterizer
// never writes into the job of the one it came from.
Rasterizer::JobSlot::JobSlot() : job(new SpanJob) {}
Rasterizer::JobSlot::JobSlot(const JobSlot &other) : job(new SpanJob(*other.job)) {}
// Copies into the job already held, so the pointer stays the same and nothing is allocated.
Rasterizer::JobSlot &Rasterizer::JobSlot::operator=(const JobSlot &other) {
  *job = *other.job;
  return *this;
}
Rasterizer::JobSlot::~JobSlot() = default;

// Runs the full state set-up with default values, so the stage list and the shared job are filled
// before the first draw.
Rasterizer::Rasterizer() { SetState(RasterState()); }

// A null z is allowed: SetState then turns both depth test and depth write off. The scissor goes
// back to the whole surface, so a caller's own rectangle must be set again afterwards. m_Color has
// to be stored first because SetScissor and SetState both read it.
void Rasterizer::SetTarget(const Surface &color, uint16_t *z, int zPitch) {
  m_Color = color;
  m_Z = z;
  m_ZPitch = zPitch;
  m_Scissor = {0, 0, color.width, color.height};
  SetScissor(m_Scissor);
  // The span routines depend on the target's format; the texture of the old state may be gone.
  RasterState state = m_State;
  // Texturing therefore stays off until the caller passes a state with a texture again.
  state.texture = nullptr;
  SetState(state);
}

// Keeps the requested rectangle and its overlap with the target apart. Left and top are inclusive,
// right and bottom exclusive: 600..700 on a 640-wide target clips to 600..640. The overlap may be
// empty, with right <= left; drawing then touches no pixel.
void Rasterizer::SetScissor(const Rect &rect) {
  m_Scissor = rect;
  m_Clip.left = std::max(0, rect.left);
  m_Clip.top = std::max(0, rect.top);
  m_Clip.right = std::min(m_Color.width, rect.right);
  m_Clip.bottom = std::min(m_Color.height, rect.bottom);
}

// Makes every per-state decision once, so drawing only runs the result. The texture's pointers,
// size and key are copied into the shared job here, so later changes to the Texture reach
// triangles only after another SetState. Lines and points read the Texture through m_State again,
// so it must outlive its use as the current state.
void Rasterizer::SetState(const RasterState &state) {
  m_State = state;
  m_StageCount = 0;
  m_LaneChannels = 0;
  // Must be cleared, since Fill prefers m_Rows to the stage list and the general path below never
  // sets it.
  m_Rows = nullptr;
  // Depth is written only where it is also tested: with zEnable off, zWrite has no effect.
  m_ZTest = state.zEnable && m_Z != nullptr;
  m_ZWrite = m_ZTest && state.zWrite;

  // Decode what the spans depend on.
  const Texture *tex = state.texture;
  // A texture without pixels, size or known format is treated as no texture, and the primitive is
  // drawn with its vertex colours.
  bool textured = tex && tex->image.pixels && tex->image.width > 0 && tex->image.height > 0 &&
                  tex->image.format != PixelFormat::Unknown;
  PixelFormat tf = textured ? tex->image.format : PixelFormat::Unknown;
  bool key = textured && state.colorKeyEnable && tex->hasColorKey;
  AddrMode mu = textured ? AddrModeFor(state.addressU, tex->image.width) : AddrMode::Wrap;
  AddrMode mv = textured ? AddrModeFor(state.addressV, tex->image.height) : AddrMode::Wrap;
  Shade shade = Shade::Vertex;
  if (textured) {
    switch (state.texBlend) {
      case TexBlend::Decal:
      case TexBlend::DecalMask:
      case TexBlend::Copy: shade = Shade::Decal; break;
      case TexBlend::DecalAlpha: shade = Shade::DecalAlpha; break;
      case TexBlend::ModulateAlpha: shade = Shade::ModulateAlpha; break;
      case TexBlend::Add: shade = Shade::Add; break;
      // Modulation takes alpha from the texture if its format has any, otherwise from the
      // vertices.
      default: shade = HasAlpha(tf) ? Shade::ModulateTexAlpha : Shade::ModulateVertexAlpha; break;
    }
  }
  Blend sb = Blend::One, db = Blend::Zero;
  if (state.blendEnable) {
    sb = state.srcBlend, db = state.destBlend;
    // A Both... source factor sets the pair and overrides the given destination factor. As a
    // destination alone it becomes Zero, which leaves only factors that BlendStage lists.
    if (sb == Blend::BothSrcAlpha) sb = Blend::SrcAlpha, db = Blend::InvSrcAlpha;
    else if (sb == Blend::BothInvSrcAlpha) sb = Blend::InvSrcAlpha, db = Blend::SrcAlpha;
    if (db == Blend::BothSrcAlpha || db == Blend::BothInvSrcAlpha) db = Blend::Zero;
  }
  // Also true when blending is enabled with One and Zero, so such a state skips reading the
  // destination.
  bool opaque = sb == Blend::One && db == Blend::Zero;
  bool alphaBlend = sb == Blend::SrcAlpha && db == Blend::InvSrcAlpha;
  PixelFormat df = m_Color.format;

  // The fast routines are told only whether to test depth, not how, hence the LessEqual condition.
  // They likewise know just two blends, overwrite and source-over. The addressing condition
  // applies to textured shades alone, as Vertex reads no texture. Fog and colour key don't rule
  // the path out; they reach the spans through the job's fogOn and keyOn.
  bool fast = !state.referencePath && (!m_ZTest || state.zFunc == Compare::LessEqual) && (opaque || alphaBlend) &&
              (shade == Shade::Vertex ||
               (mu == AddrMode::WrapPow2 && mv == AddrMode::WrapPow2 &&
                (shade == Shade::Decal || shade == Shade::ModulateTexAlpha ||
                 shade == Shade::ModulateVertexAlpha)));
  m_KeyOn = key;
  // Needs m_State and m_KeyOn already set, since it copies from both.
  PrepareJob(*m_Job.job);
  if (fast) {
    // Says where the front routine leaves its pixels: in arrays for a second stage, or straight in
    // the target, with blending and depth write part of the choice.
    FastOut out = kToArrays;
    if (df == PixelFormat::Rgb565)
      out = opaque ? (m_ZWrite ? kDirect565ZWrite : kDirect565) : (m_ZWrite ? kDirect565BlendZWrite : kDirect565Blend);
    else if (df == PixelFormat::Xrgb8888)
      out = opaque ? (m_ZWrite ? kDirect8888ZWrite : kDirect8888) : (m_ZWrite ? kDirect8888BlendZWrite : kDirect8888Blend);
    const bool spec = state.specular, bil = state.bilinear;
    auto frontFor = [&](FastOut o) -> FastRoutines {
      const bool wide = DirectFormat(o) == PixelFormat::Xrgb8888;
      switch (shade) {
        case Shade::Decal: return (wide ? FastFrontDecal32 : FastFrontDecal)(tf, bil, m_ZTest, spec, o);
        case Shade::ModulateTexAlpha:
          // The null span sends the caller back for the kToArrays version.
          if (wide) return {nullptr, nullptr};
          return FastFrontModulateTexAlpha(tf, bil, m_ZTest, spec, o);
        case Shade::ModulateVertexAlpha:
          return (wide ? FastFrontModulateVertexAlpha32 : FastFrontModulateVertexAlpha)(tf, bil, m_ZTest, spec, o);
        default: return (wide ? FastFrontVertex32 : FastFrontVertex)(tf, bil, m_ZTest, spec, o);
      }
    };
    FastRoutines front = frontFor(out);
    // The assignment inside the call matters: the tests below read out to decide on the back stage
    // and the lanes. Example: ModulateTexAlpha into Xrgb8888 has no direct routine, so the list
    // becomes front plus FastBackStage.
    if (!front.span) front = frontFor(out = kToArrays);  // no direct routine for this texture
    // The span routine is stored even when a rows routine exists, because lines and points go
    // through RunSpan and never use m_Rows.
    m_Stages[m_StageCount++] = front.span;
    m_Rows = front.rows;
    if (out == kToArrays) m_Stages[m_StageCount++] = FastBackStage(df, alphaBlend, m_ZWrite);
#if defined(__SSE2__)
    // The eight-pixel spans of direct targets step r, g, b, alpha and the specular channels.
    if (out != kToArrays) m_LaneChannels = spec ? 7 : 4;
#endif
    return;
  }

  // The general path, up to ten stages. Testing depth first lets a hidden span end before any
  // texture work. Writing colour and depth last means a span whose pixels all dropped out changes
  // neither.
  if (m_ZTest) m_Stages[m_StageCount++] = ZStageFor(state.zFunc);
  else m_Stages[m_StageCount++] = &StageMaskAll;
  if (textured) {
    bool bil = state.bilinear;
    m_Stages[m_StageCount++] = bil ? &StageTexCoord<true> : &StageTexCoord<false>;
    // Each axis gets its own mode from its own size: a wrapped 64x48 texture uses WrapPow2 for u
    // and Wrap for v. Both stages must run between the coordinates and the fetch.
    m_Stages[m_StageCount++] = bil ? AddressStageFor<true, false>(mu) : AddressStageFor<false, false>(mu);
    m_Stages[m_StageCount++] = bil ? AddressStageFor<true, true>(mv) : AddressStageFor<false, true>(mv);
    m_Stages[m_StageCount++] = bil ? (key ? FetchStageFor<true, true>(tf) : FetchStageFor<true, false>(tf))
                                   : (key ? FetchStageFor<false, true>(tf) : FetchStageFor<false, false>(tf));
  }
  m_Stages[m_StageCount++] = ShadeStage(shade, state.specular, state.fogEnable);
  if (!opaque) {
    // The destination must be read before the blend stage combines it with the shaded colour.
    m_Stages[m_StageCount++] = ReadDestStage(df);
    m_Stages[m_StageCount++] = BlendStage(sb, db);
  }
  m_Stages[m_StageCount++] = WriteStage(df);
  if (m_ZWrite) m_Stages[m_StageCount++] = &StageZWrite;
}

// Fills in the part of a job that stays the same for the whole state. Steps, start values, pixel
// position, n and live are left to the caller. SetState runs it on the shared job, DrawLine and
// DrawPoint on local ones.
void Rasterizer::PrepareJob(SpanJob &job) const {
  const Texture *tex = m_State.texture;
  if (!tex) {  // what a job starts with
    job.tex = nullptr, job.texPitch = 0, job.texW = job.texH = 1, job.texPalette = nullptr, job.colorKey = 0;
    job.texScaleU = job.texScaleV = 256.0f, job.texRowMul = 1, job.texFits16 = false;
  } else {
    job.tex = tex->image.pixels;
    job.texPitch = tex->image.pitch;
    // At least 1, so that the masks texW - 1 and texH - 1 below cannot go negative.
    job.texW = std::max(1, tex->image.width);
    job.texH = std::max(1, tex->image.height);
    job.texPalette = tex->image.palette;
    job.colorKey = tex->colorKey;
    // Gives texel positions with eight fraction bits: on a 64-wide texture u = 0.5 becomes 8192,
    // which is texel 32.
    job.texScaleU = float(job.texW) * 256.0f, job.texScaleV = float(job.texH) * 256.0f;
    // Two 16-bit factors in one word: the pitch in 16-bit texels above, 1 below. A pairwise
    // multiply-add with y in the high half and x in the low half yields the texel index; for pitch
    // 128, x = 5 and y = 3 that is 3 * 64 + 5 = 197.
    job.texRowMul = int32_t(uint32_t(job.texPitch / 2) << 16 | 1u);
    // True when those factors and coordinates fit signed 16 bits. A size of 32768 still passes
    // because its largest index is 32767.
    job.texFits16 = (job.texPitch & 1) == 0 && job.texPitch / 2 < 32768 && job.texW <= 32768 && job.texH <= 32768;
  }
  job.border = m_State.borderColor;
  job.fogColor = m_State.fogColor;
  job.keyOn = m_KeyOn;
  job.fogOn = m_State.fogEnable;
#if defined(__SSE2__)
  job.su4 = _mm_set1_ps(job.texScaleU), job.sv4 = _mm_set1_ps(job.texScaleV);
  job.um4 = _mm_set1_epi32(job.texW - 1), job.vm4 = _mm_set1_epi32(job.texH - 1);
  job.row4 = _mm_set1_epi32(job.texRowMul), job.key16 = _mm_set1_epi16(int16_t(job.colorKey));
#endif
}

// Points a span at pixel x of row y (PlaceOf).
inline void Rasterizer::AtPixel(SpanJob &job, int x, int y) const {
  // No bounds are checked here; callers must pass a pixel inside m_Clip.
  Place(job, PlaceOf(m_Color.pixels, m_Color.pitch, m_Color.width, BytesPerPixel(m_Color.format), m_Z, m_ZPitch, x, y));
}

// Runs the stages in list order and stops as soon as no pixel of the span is live.
void Rasterizer::RunSpan(SpanJob &job) {
  for (int s = 0; s < m_StageCount; ++s) {
    m_Stages[s](job);
    if (job.live == 0) return;
  }
}

namespace {

// The interpolated attributes of a vertex: u and v go through 1/w for perspective.
void Attrs(const ScreenVertex &v, float *out) {
  out[kZ] = v.z;
  out[kQ] = v.rhw;
  // u itself does not vary linearly across the screen under perspective, but u/w and 1/w do, so
  // those are interpolated and u is their quotient.
  out[kUQ] = v.u * v.rhw;
  out[kVQ] = v.v * v.rhw;
  out[kR] = v.r, out[kG] = v.g, out[kB] = v.b, out[kA] = v.a;
  out[kSR] = v.sr, out[kSG] = v.sg, out[kSB] = v.sb;
  out[kF] = v.fog * 255.0f;
}
#if defined(__SSE2__)
// The same as three vectors (attributes 0..3, 4..7, 8..11).
inline void AttrVectors(const ScreenVertex &v, __m128 out[3]) {
  out[0] = _mm_setr_ps(v.z, v.rhw, v.u * v.rhw, v.v * v.rhw);
  // Loads four floats from r on, and the next line four from sr on. ScreenVertex must therefore
  // keep r, g, b, a and sr, sg, sb, fog adjacent and in this order, matching the attribute
  // indices.
  out[1] = _mm_loadu_ps(&v.r);
  out[2] = _mm_mul_ps(_mm_loadu_ps(&v.sr), _mm_setr_ps(1.0f, 1.0f, 1.0f, 255.0f));
}
#endif

}  // namespace

// The steps per pixel of a primitive's interpolants (their x gradients), in the spans' fixed
// point. Steps beyond a whole range per pixel are cut to one range per pixel: every pixel after
// the first is then at an end of the range either way.
// laneChannels: the channels 0..laneChannels-1 also get their eight-pixel lanes (and then the
// depth too).
static void SetSteps(Rasterizer::SpanJob &job, const float *ddx, int laneChannels) {
  {
    constexpr double kMax = 65536.0 * 65536.0;
    // Depth 0..1 maps to 0..65535 with 16 fraction bits: a gradient of 0.5 gives 32767.5 * 65536 =
    // 2147450880.
    const double dz = double(ddx[kZ]) * 65535.0 * 65536.0;
    // The negated comparison is also true for NaN, which thus becomes the lower limit instead of
    // reaching the integer conversion.
    job.dz = int64_t(!(dz >= -kMax) ? -kMax : dz > kMax ? kMax : dz);
  }
  job.dq = ddx[kQ], job.duq = ddx[kUQ], job.dvq = ddx[kVQ];
  constexpr float kMax = 16777216.0f;  // 2^24: 256 units of 16.16
#if defined(__SSE2__)
  job.dq4 = _mm_set1_ps(job.dq), job.duq4 = _mm_set1_ps(job.duq), job.dvq4 = _mm_set1_ps(job.dvq);
  // max then min with these operand orders turn a NaN into the lower end.
  for (int h = 0; h < 2; ++h) {
    const __m128 d = _mm_mul_ps(_mm_loadu_ps(ddx + kR + 4 * h), _mm_set1_ps(65536.0f));
    const __m128 cut = _mm_min_ps(_mm_max_ps(d, _mm_set1_ps(-kMax)), _mm_set1_ps(kMax));
    const __m128i steps = _mm_cvttps_epi32(cut);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(job.dc + 4 * h), steps);
    // Lanes are made in groups of four: 4 channels need only the first group, 7 need both, so fog
    // gets lanes along with specular.
    if (4 * h < laneChannels) LaneSteps4(steps, job.dcLane + 4 * h, job.dc8 + 4 * h);
  }
  if (laneChannels == 0) return;
  // Only the low 32 bits are kept. An in-range depth fits 32 unsigned bits, so sums that wrap
  // modulo 2^32 still come out right.
  const __m128i d = _mm_set1_epi32(int32_t(uint32_t(uint64_t(job.dz))));
  LaneSteps(d, job.dzLane);
  job.dz8 = _mm_slli_epi32(d, 3);
#else
  (void)laneChannels;
  for (int k = 0; k < 8; ++k) {
    const float d = ddx[kR + k] * 65536.0f;
    job.dc[k] = int32_t(!(d >= -kMax) ? -kMax : d > kMax ? kMax : d);
  }
#endif
}

// Sorts the vertices, finds the covered rows, derives the attribute gradients, then hands
// everything to one rows routine or to the stage list span by span. Only the local pointers are
// swapped, so the caller's vertices keep their order.
void Rasterizer::Fill(const ScreenVertex *v0, const ScreenVertex *v1, const ScreenVertex *v2) {
  // v0, v1, v2 sorted by y; the colours were already resolved for flat shading by the caller.
  if (v1->y < v0->y) std::swap(v0, v1);
  if (v2->y < v1->y) std::swap(v1, v2);
  if (v1->y < v0->y) std::swap(v0, v1);
  if (m_Clip.right <= m_Clip.left || m_Clip.bottom <= m_Clip.top) return;

  // A row counts when its centre lies from v0->y up to but not including v2->y. For 10.2 to 12.5
  // that is ceil(9.7) = 10 to ceil(12.0) = 12, so rows 10 and 11; a triangle starting at 12.5
  // begins with row 12, without gap or overlap.
  int yStart = PixelCeil(v0->y - 0.5f), yEnd = PixelCeil(v2->y - 0.5f);
  yStart = std::max(yStart, m_Clip.top);
  yEnd = std::min(yEnd, m_Clip.bottom);
  if (yStart >= yEnd) return;

  // Plane gradients.
  Rows w;
  float dx1 = v1->x - v0->x, dy1 = v1->y - v0->y, dx2 = v2->x - v0->x, dy2 = v2->y - v0->y;
  float det = dx1 * dy2 - dx2 * dy1;
  // The caller's area test used another vertex order, and rounding can still give zero here, which
  // must not reach the division.
  if (det == 0.0f) return;
  float inv = 1.0f / det;
  float *ddx = w.ddx, *ddy = w.ddy;
#if defined(__SSE2__)
  {
    const __m128 vdx1 = _mm_set1_ps(dx1), vdy1 = _mm_set1_ps(dy1), vdx2 = _mm_set1_ps(dx2), vdy2 = _mm_set1_ps(dy2);
    const __m128 vinv = _mm_set1_ps(inv);
    __m128 a[3][3];
    AttrVectors(*v0, a[0]);
    AttrVectors(*v1, a[1]);
    AttrVectors(*v2, a[2]);
#pragma GCC unroll 3
    for (int h = 0; h < 3; ++h) {
      const __m128 a0 = a[0][h], d1 = _mm_sub_ps(a[1][h], a0), d2 = _mm_sub_ps(a[2][h], a0);
      _mm_storeu_ps(w.a0 + 4 * h, a0);
      _mm_storeu_ps(ddx + 4 * h, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(d1, vdy2), _mm_mul_ps(d2, vdy1)), vinv));
      _mm_storeu_ps(ddy + 4 * h, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(d2, vdx1), _mm_mul_ps(d1, vdx2)), vinv));
    }
  }
#else
  float a[3][kAttrCount];
  Attrs(*v0, a[0]);
  Attrs(*v1, a[1]);
  Attrs(*v2, a[2]);
  for (int k = 0; k < kAttrCount; ++k) {
    float d1 = a[1][k] - a[0][k], d2 = a[2][k] - a[0][k];
    w.a0[k] = a[0][k];
    // Solves the attribute's plane from its two edge differences. With v0 (0,0), v1 (10,5), v2
    // (0,10) and values 0, 100, 0, det is 100 and ddx is (100 * 10 - 0 * 5) / 100 = 10 per pixel.
    ddx[k] = (d1 * dy2 - d2 * dy1) * inv;
    ddy[k] = (d2 * dx1 - d1 * dx2) * inv;
  }
#endif
  w.x0 = v0->x, w.y0 = v0->y, w.y1 = v1->y;
  w.longEdge = Rows::Edge(*v0, *v2), w.upper = Rows::Edge(*v0, *v1), w.lower = Rows::Edge(*v1, *v2);
  // Long edge v0 -> v2 on the left when v1 lies to its right.
  w.longLeft = det > 0.0f;
  w.yStart = yStart, w.yEnd = yEnd, w.xMin = m_Clip.left, w.xMax = m_Clip.right;
  w.pixels = m_Color.pixels, w.pitch = m_Color.pitch, w.width = m_Color.width;
  w.z = m_Z, w.zPitch = m_ZPitch;

  SpanJob &job = *m_Job.job;  // prepared by SetState
  // The steps go into the shared job, so one Rasterizer cannot fill two triangles at the same
  // time.
  SetSteps(job, ddx, m_LaneChannels);
  if (m_Rows) return m_Rows(job, w);
  const Stage single = m_StageCount == 1 ? m_Stages[0] : nullptr;  // a fused span: no loop
  WalkRows(w, [&](const float *at, int x, int y, int n) {
    LoadSpan(job, at);
    job.n = n;
    // Reset for every span, because the stages of the previous one may have brought it down to 0.
    job.live = n;
    AtPixel(job, x, y);
    if (single) single(job);
    else RunSpan(job);
  });
}

// With flat shading the first vertex supplies the colour.
void Rasterizer::DrawTriangle(const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c) {
  DrawTriangleFlat(a, b, c, a);
}

void Rasterizer::DrawTriangleFlat(const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c,
                                  const ScreenVertex &flatSource) {
  // Twice the signed area. With y pointing down, (0,0), (10,0), (0,10) gives +100 and runs
  // clockwise on screen.
  float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
  // Degenerate, or a position that is not a finite number: nothing to draw.
  if (!(area > 0.0f || area < 0.0f) || !std::isfinite(area)) return;
  if (m_State.cull == Cull::Clockwise && area > 0.0f) return;
  if (m_State.cull == Cull::CounterClockwise && area < 0.0f) return;
  if (m_State.gouraud) {
    Fill(&a, &b, &c);
    return;
  }
  // Works on copies as the inputs are const. Only colour and specular are made uniform; depth,
  // texture coordinates and fog still vary.
  ScreenVertex f[3] = {a, b, c};
  for (ScreenVertex &v : f) {
    v.r = flatSource.r, v.g = flatSource.g, v.b = flatSource.b, v.a = flatSource.a;
    v.sr = flatSource.sr, v.sg = flatSource.sg, v.sb = flatSource.sb;
  }
  Fill(&f[0], &f[1], &f[2]);
}

namespace {
// Mixes the values after Attrs has multiplied u and v by 1/w, which keeps textured lines
// perspective-correct.
void Lerp(const ScreenVertex &a, const ScreenVertex &b, float t, float *out) {
  float fa[kAttrCount], fb[kAttrCount];
  Attrs(a, fa);
  Attrs(b, fb);
  for (int k = 0; k < kAttrCount; ++k) out[k] = fa[k] + (fb[k] - fa[k]) * t;
}
}  // namespace

// Draws one single-pixel span per step along the longer axis. A line shorter than half a pixel
// rounds to zero steps and draws nothing.
void Rasterizer::DrawLine(const ScreenVertex &a, const ScreenVertex &b) {
  float dx = b.x - a.x, dy = b.y - a.y;
  float len = std::max(std::fabs(dx), std::fabs(dy));
  int steps = int(len + 0.5f);
  if (!(len == len) || steps <= 0) return;
  if (steps > 1 << 16) steps = 1 << 16;
  SpanJob job;
  PrepareJob(job);
  float zero[kAttrCount] = {}, at[kAttrCount], fa[kAttrCount];
  // Gradients are zero because no span is longer than one pixel; every pixel gets its own start
  // values instead.
  SetSteps(job, zero, m_LaneChannels);
  Attrs(a, fa);
  for (int i = 0; i < steps; ++i) {  // the last pixel is left out
    // Samples the middle of each step: from x = 0 to 4 the four samples are 0.5, 1.5, 2.5 and 3.5,
    // so pixels 0 to 3. The next line of a strip can start at pixel 4 without drawing it twice.
    float t = (float(i) + 0.5f) / float(steps);
    int x = PixelFloor(a.x + dx * t), y = PixelFloor(a.y + dy * t);
    if (x < m_Clip.left || x >= m_Clip.right || y < m_Clip.top || y >= m_Clip.bottom) continue;
    Lerp(a, b, t, at);
    // Flat lines take colour and specular from a; depth, texture coordinates and fog stay
    // interpolated.
    if (!m_State.gouraud)
      for (int k = kR; k <= kSB; ++k) at[k] = fa[k];
    LoadSpan(job, at);
    job.n = 1;
    job.live = 1;
    AtPixel(job, x, y);
    RunSpan(job);
  }
}

// Draws the one pixel that contains the point, (3.7, 2.1) giving (3, 2), as a span of length 1
// through the same stages as lines.
void Rasterizer::DrawPoint(const ScreenVertex &a) {
  // A NaN is unequal to itself, so this rejects it before the conversion to pixel numbers.
  if (!(a.x == a.x) || !(a.y == a.y)) return;
  int x = PixelFloor(a.x), y = PixelFloor(a.y);
  if (x < m_Clip.left || x >= m_Clip.right || y < m_Clip.top || y >= m_Clip.bottom) return;
  SpanJob job;
  PrepareJob(job);
  float zero[kAttrCount] = {}, at[kAttrCount];
  SetSteps(job, zero, m_LaneChannels);
  Attrs(a, at);
  LoadSpan(job, at);
  job.n = 1;
  job.live = 1;
  AtPixel(job, x, y);
  RunSpan(job);
}

// ---- runtime-format helpers -----------------------------------------------------------------

uint32_t PackArgb(PixelFormat f, uint32_t argb, const uint32_t *palette) {
  // The format is looked up on each call, so a caller filling many pixels with one colour should
  // convert it once beforehand.
  return DispatchFormat(f, [&](auto tag) { return ArgbToRaw<decltype(tag)::value>(argb, palette); });
}

}  // namespace vraster
