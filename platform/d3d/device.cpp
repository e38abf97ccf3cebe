// IDirect3DDevice2: render, light and transform states, viewports, clip status and the drawing
// of primitives through the vertex processor, the clipper and the rasterizer.
#include <algorithm>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "d3d/d3d_internal.h"

namespace vd3d {

namespace {

// Float-valued states arrive as raw bit patterns in a DWORD, so they are reinterpreted here, not
// converted. 0x3F800000 becomes 1.0. memcpy does this without breaking the aliasing rules.
float FloatBits(DWORD v) {
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

// A plain byte copy, so both types must keep their sixteen floats in the same order.
vraster::Matrix ToMatrix(const D3DMATRIX &m) {
  vraster::Matrix r;
  std::memcpy(r.m, &m, sizeof r.m);
  return r;
}

D3DMATRIX IdentityMatrix() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// States are stored as the application gave them, so a value is checked here before it becomes an
// enumerator. The cast needs E to number its values as Direct3D does. A compare function of 0 or 9
// is outside 1..8 and gives the fallback.
template <typename E>
E InRange(DWORD v, DWORD lo, DWORD hi, E fallback) {
  return (v >= lo && v <= hi) ? E(v) : fallback;
}

// Unpacks ARGB colours into floats that stay on the 0..255 scale, while fog, held in the top byte
// of the specular colour, is scaled to 0..1. A colour of 0xFF804020 gives a = 255, r = 128, g =
// 64, b = 32.
vraster::ScreenVertex FromTl(const D3DTLVERTEX &t) {
  vraster::ScreenVertex s;
  s.x = t.sx, s.y = t.sy, s.z = t.sz, s.rhw = t.rhw;
  s.r = float((t.color >> 16) & 255), s.g = float((t.color >> 8) & 255), s.b = float(t.color & 255);
  s.a = float(t.color >> 24);
  s.sr = float((t.specular >> 16) & 255), s.sg = float((t.specular >> 8) & 255);
  s.sb = float(t.specular & 255);
  s.fog = float(t.specular >> 24) / 255.0f;
  s.u = t.tu, s.v = t.tv;
  return s;
}

// Cylindrical wrapping: b's coordinate moves by whole turns to lie within half a turn of a's.
inline float WrapNear(float a, float b) {
  while (b - a > 0.5f) b -= 1.0f;
  while (a - b > 0.5f) b += 1.0f;
  // With a = 0.9 and b = 0.1 the second loop lifts b to 1.1, so interpolation crosses the seam
  // over 0.2 of a turn instead of running back over 0.8. A difference of exactly half a turn is
  // left alone.
  return b;
}

}  // namespace

// Takes a reference on the DirectDraw object (through m_D3D) and on the target. The destructor
// gives both back.
Device::Device(Direct3D *d3d, vddraw::Surface *target, int kind) : m_D3D(d3d), m_Target(target), m_Kind(kind) {
  m_D3D->AddRef();
  m_Target->AddRef();
  // States not set below start at 0, which leaves depth testing, blending, fog, specular and
  // wrapping off and no texture selected.
  std::memset(m_RenderStates, 0, sizeof m_RenderStates);
  std::memset(m_LightStates, 0, sizeof m_LightStates);
  m_RenderStates[D3DRENDERSTATE_ZWRITEENABLE] = 1;
  m_RenderStates[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
  m_RenderStates[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
  m_RenderStates[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
  m_RenderStates[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
  m_RenderStates[D3DRENDERSTATE_TEXTUREMAPBLEND] = D3DTBLEND_MODULATE;
  m_RenderStates[D3DRENDERSTATE_TEXTUREMAG] = D3DFILTER_NEAREST;
  m_RenderStates[D3DRENDERSTATE_TEXTUREMIN] = D3DFILTER_NEAREST;
  m_RenderStates[D3DRENDERSTATE_TEXTUREADDRESS] = D3DTADDRESS_WRAP;
  m_RenderStates[D3DRENDERSTATE_TEXTUREADDRESSU] = D3DTADDRESS_WRAP;
  m_RenderStates[D3DRENDERSTATE_TEXTUREADDRESSV] = D3DTADDRESS_WRAP;
  m_RenderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
  m_RenderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
  m_RenderStates[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = 1;
  m_LightStates[D3DLIGHTSTATE_COLORMODEL] = D3DCOLOR_RGB;
  DWORD one;
  float f = 1.0f;
  // The state arrays hold DWORDs, so the float defaults are stored as the bits of 1.0f, which
  // FloatBits turns back at draw time.
  std::memcpy(&one, &f, sizeof one);
  m_LightStates[D3DLIGHTSTATE_FOGEND] = one;
  m_LightStates[D3DLIGHTSTATE_FOGDENSITY] = one;
  m_RenderStates[D3DRENDERSTATE_FOGTABLEEND] = one;
  m_RenderStates[D3DRENDERSTATE_FOGTABLEDENSITY] = one;
  for (D3DMATRIX &m : m_Transforms) m = IdentityMatrix();
  // The 3D card draws on the processors the process may use; the software devices on one.
  if (kind == kHal) {
    // With a single thread m_Bands stays null. Bands() then returns null and drawing goes straight
    // through m_Raster.
    const int threads = vraster::RasterThreads();
    if (threads > 1) m_Bands = std::make_unique<vraster::BandRasterizer>(threads);
  }
}

// Called at the start of each draw to choose its path. When the threads are not helping, whatever
// they still hold is finished before null is returned. Otherwise the immediate drawing that
// follows would land beneath primitives submitted earlier.
vraster::BandRasterizer *Device::Bands() {
  if (!m_Bands) return nullptr;
  if (m_Bands->Helped()) return m_Bands.get();
  if (m_Bands->Pending()) m_Bands->Finish();
  return nullptr;
}

Device::~Device() {
  // This must precede the releases below, because recorded primitives still draw into the target
  // surface.
  m_Bands.reset();  // finishes what is recorded
  for (Viewport *v : m_Viewports) {
    // The application may hold its own reference and keep the viewport after the device is gone.
    // Clearing the back pointer avoids a dangling one and lets AddViewport accept the viewport
    // again.
    v->m_Device = nullptr;
    v->Release();
  }
  m_Target->Release();
  m_D3D->Release();
}

HRESULT Device::QueryInterface(REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IDirect3DDevice2) {
    AddRef();
    *ppv = static_cast<IDirect3DDevice2 *>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Either record may be left out, but not both.
HRESULT Device::GetCaps(LPD3DDEVICEDESC hardware, LPD3DDEVICEDESC software) {
  if (!hardware && !software) return DDERR_INVALIDPARAMS;
  FillDeviceDesc(m_Kind, hardware, software);
  return D3D_OK;
}

HRESULT Device::EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, LPVOID context) {
  if (!callback) return DDERR_INVALIDPARAMS;
  // The list does not depend on the device kind.
  static const vraster::PixelFormat kFormats[] = {
      vraster::PixelFormat::Rgb565,   vraster::PixelFormat::Rgb555,   vraster::PixelFormat::Argb1555,
      vraster::PixelFormat::Argb4444, vraster::PixelFormat::Argb8888, vraster::PixelFormat::Xrgb8888,
      vraster::PixelFormat::Pal8};
  for (vraster::PixelFormat f : kFormats) {
    // The record is rebuilt on each turn, so anything the callback writes into it does not carry
    // over to the next format.
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    d.ddpfPixelFormat = vddraw::PixelFormatRecord(f);
    // Cancelling ends the enumeration early but still counts as success.
    if (callback(&d, context) == D3DENUMRET_CANCEL) break;
  }
  return D3D_OK;
}

// The flag enforces the pairing of BeginScene and EndScene. Draw does not consult it.
HRESULT Device::BeginScene() {
  if (m_InScene) return D3DERR_INBEGIN;
  m_InScene = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  if (!m_InScene) return D3DERR_NOTINBEGIN;
  m_InScene = false;
  // Recorded primitives are completed here, so the target holds the whole scene when EndScene
  // returns.
  if (m_Bands) m_Bands->Finish();
  return D3D_OK;
}

HRESULT Device::AddViewport(LPDIRECT3DVIEWPORT2 viewport) {
  Viewport *v = static_cast<Viewport *>(viewport);
  if (!v) return DDERR_INVALIDPARAMS;
  // A viewport belongs to one device at a time. This also refuses adding it twice to the same
  // device, which would leave two list entries for it.
  if (v->m_Device) return DDERR_INVALIDPARAMS;
  v->AddRef();
  v->m_Device = this;
  m_Viewports.push_back(v);
  return D3D_OK;
}

HRESULT Device::DeleteViewport(LPDIRECT3DVIEWPORT2 viewport) {
  Viewport *v = static_cast<Viewport *>(viewport);
  auto it = std::find(m_Viewports.begin(), m_Viewports.end(), v);
  if (!v || it == m_Viewports.end()) return DDERR_INVALIDPARAMS;
  m_Viewports.erase(it);
  // m_Current holds no reference of its own and relies on the one in m_Viewports. It has to be
  // cleared before the Release below, which may destroy the viewport.
  if (m_Current == v) m_Current = nullptr;
  v->m_Device = nullptr;
  v->Release();
  return D3D_OK;
}

HRESULT Device::SetCurrentViewport(LPDIRECT3DVIEWPORT2 viewport) {
  Viewport *v = static_cast<Viewport *>(viewport);
  // Only a viewport already added to this device qualifies, which guarantees that the list's
  // reference keeps m_Current alive.
  if (!v || v->m_Device != this) return D3DERR_INVALIDCURRENTVIEWPORT;
  m_Current = v;
  return D3D_OK;
}

HRESULT Device::GetCurrentViewport(LPDIRECT3DVIEWPORT2 *viewport) {
  if (!viewport) return DDERR_INVALIDPARAMS;
  *viewport = m_Current;
  // Without a current viewport the caller gets both a null pointer and an error. Otherwise it
  // receives a reference that it must release.
  if (!m_Current) return D3DERR_NOCURRENTVIEWPORT;
  m_Current->AddRef();
  return D3D_OK;
}

// Only the state number is checked. Values are stored as given, read when the next draw builds its
// raster state, and replaced by a default there if an enumerated one is out of range.
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (DWORD(state) >= D3DRENDERSTATE_COUNT) return DDERR_INVALIDPARAMS;
  m_RenderStates[state] = value;
  // The combined address state overwrites both per-axis states, so the order of calls matters: a
  // later TEXTUREADDRESSU changes one axis only.
  if (state == D3DRENDERSTATE_TEXTUREADDRESS)
    m_RenderStates[D3DRENDERSTATE_TEXTUREADDRESSU] = m_RenderStates[D3DRENDERSTATE_TEXTUREADDRESSV] = value;
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) {
  if (DWORD(state) >= D3DRENDERSTATE_COUNT || !value) return DDERR_INVALIDPARAMS;
  *value = m_RenderStates[state];
  return D3D_OK;
}

HRESULT Device::SetLightState(D3DLIGHTSTATETYPE state, DWORD value) {
  // The check also keeps the index within the eight-element array, since D3DLIGHTSTATE_FOGDENSITY
  // is 7.
  if (state < D3DLIGHTSTATE_MATERIAL || state > D3DLIGHTSTATE_FOGDENSITY) return DDERR_INVALIDPARAMS;
  m_LightStates[state] = value;
  return D3D_OK;
}

HRESULT Device::GetLightState(D3DLIGHTSTATETYPE state, LPDWORD value) {
  if (state < D3DLIGHTSTATE_MATERIAL || state > D3DLIGHTSTATE_FOGDENSITY || !value)
    return DDERR_INVALIDPARAMS;
  *value = m_LightStates[state];
  return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) {
  if (state < D3DTRANSFORMSTATE_WORLD || state > D3DTRANSFORMSTATE_PROJECTION || !matrix)
    return DDERR_INVALIDPARAMS;
  // World, view and projection are numbered 1 to 3 and stored at 0 to 2. SetupVertices relies on
  // that order.
  m_Transforms[state - 1] = *matrix;
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) {
  if (state < D3DTRANSFORMSTATE_WORLD || state > D3DTRANSFORMSTATE_PROJECTION || !matrix)
    return DDERR_INVALIDPARAMS;
  *matrix = m_Transforms[state - 1];
  return D3D_OK;
}

// Draws only add status bits and widen the extents, so this is how an application resets them. The
// flags select what is replaced: EXTENTS2 touches x and y and leaves z as it was, while EXTENTS3
// replaces all three axes.
HRESULT Device::SetClipStatus(LPD3DCLIPSTATUS status) {
  if (!status) return DDERR_INVALIDPARAMS;
  if (status->dwFlags & D3DCLIPSTATUS_STATUS) m_ClipStatus.dwStatus = status->dwStatus;
  if (status->dwFlags & (D3DCLIPSTATUS_EXTENTS2 | D3DCLIPSTATUS_EXTENTS3)) {
    m_ExtentLow[0] = status->minx, m_ExtentHigh[0] = status->maxx;
    m_ExtentLow[1] = status->miny, m_ExtentHigh[1] = status->maxy;
  }
  if (status->dwFlags & D3DCLIPSTATUS_EXTENTS3) {
    m_ExtentLow[2] = status->minz, m_ExtentHigh[2] = status->maxz;
  }
  return D3D_OK;
}

HRESULT Device::GetClipStatus(LPD3DCLIPSTATUS status) {
  if (!status) return DDERR_INVALIDPARAMS;
  *status = m_ClipStatus;
  status->minx = m_ExtentLow[0], status->maxx = m_ExtentHigh[0];
  status->miny = m_ExtentLow[1], status->maxy = m_ExtentHigh[1];
  status->minz = m_ExtentLow[2], status->maxz = m_ExtentHigh[2];
  // All three parts are kept by the device, so all are reported as valid, whatever flags the
  // caller passed in.
  status->dwFlags = D3DCLIPSTATUS_STATUS | D3DCLIPSTATUS_EXTENTS2 | D3DCLIPSTATUS_EXTENTS3;
  return D3D_OK;
}

// Gathers matrices, viewport, lights, material and fog from the current states and hands them to
// the processor in one Setup call. Nothing is cached between calls, so a changed state takes
// effect with the next draw.
void Device::SetupVertices(const Viewport &viewport, vraster::VertexProcessor *processor, bool lighting) {
  vraster::VertexSetup s;
  s.world = ToMatrix(m_Transforms[0]);
  s.view = ToMatrix(m_Transforms[1]);
  s.projection = ToMatrix(m_Transforms[2]);
  s.viewport = viewport.Mapping();
  if (lighting) {
    m_LightList.clear();
    for (const Light *l : viewport.Lights()) {
      const D3DLIGHT2 &d = l->Desc();
      // Inactive lights stay attached to the viewport but are left out of the list.
      if (!(d.dwFlags & D3DLIGHT_ACTIVE)) continue;
      vraster::Light r;
      // The cast relies on vraster::LightType sharing Direct3D's numbering.
      r.type = vraster::LightType(d.dltType);
      r.color[0] = d.dcvColor.r, r.color[1] = d.dcvColor.g, r.color[2] = d.dcvColor.b;
      r.position[0] = d.dvPosition.x, r.position[1] = d.dvPosition.y, r.position[2] = d.dvPosition.z;
      r.direction[0] = d.dvDirection.x, r.direction[1] = d.dvDirection.y, r.direction[2] = d.dvDirection.z;
      r.range = d.dvRange, r.falloff = d.dvFalloff;
      r.att0 = d.dvAttenuation0, r.att1 = d.dvAttenuation1, r.att2 = d.dvAttenuation2;
      r.theta = d.dvTheta, r.phi = d.dvPhi;
      r.specular = !(d.dwFlags & D3DLIGHT_NO_SPECULAR);
      m_LightList.push_back(r);
    }
    // The pointer is taken after the loop because push_back may move the storage. The list is a
    // member, so it outlives this function, but the next lit setup overwrites it.
    s.lights = m_LightList.data();
    s.lightCount = int(m_LightList.size());
    // If the handle names no living material, the setup keeps the material values it was
    // constructed with.
    if (Material *m = Material::FromHandle(m_LightStates[D3DLIGHTSTATE_MATERIAL])) {
      const D3DMATERIAL &d = m->Desc();
      const D3DCOLORVALUE *src[4] = {&d.diffuse, &d.ambient, &d.specular, &d.emissive};
      float *dst[4] = {s.material.diffuse, s.material.ambient, s.material.specular, s.material.emissive};
      for (int k = 0; k < 4; ++k)
        dst[k][0] = src[k]->r, dst[k][1] = src[k]->g, dst[k][2] = src[k]->b, dst[k][3] = src[k]->a;
      s.material.power = d.power;
    }
    // Ambient light is packed as RGB bytes and scaled to 0..1, with the top byte ignored.
    // 0x00804000 gives about 0.50, 0.25 and 0.
    DWORD amb = m_LightStates[D3DLIGHTSTATE_AMBIENT];
    s.ambient[0] = float((amb >> 16) & 255) / 255.0f;
    s.ambient[1] = float((amb >> 8) & 255) / 255.0f;
    s.ambient[2] = float(amb & 255) / 255.0f;
  }
  // Table fog from the render states takes precedence. The light-state fog is used only when the
  // table mode is not one of the valid modes, 1 to 3.
  if (m_RenderStates[D3DRENDERSTATE_FOGENABLE]) {
    DWORD table = m_RenderStates[D3DRENDERSTATE_FOGTABLEMODE];
    if (table >= D3DFOG_EXP && table <= D3DFOG_LINEAR) {
      s.fog.mode = vraster::Fog(table);
      s.fog.start = FloatBits(m_RenderStates[D3DRENDERSTATE_FOGTABLESTART]);
      s.fog.end = FloatBits(m_RenderStates[D3DRENDERSTATE_FOGTABLEEND]);
      s.fog.density = FloatBits(m_RenderStates[D3DRENDERSTATE_FOGTABLEDENSITY]);
      s.fogPrelit = true;
    } else {
      DWORD mode = m_LightStates[D3DLIGHTSTATE_FOGMODE];
      // An invalid mode becomes Fog::None, although the parameters below are still copied.
      s.fog.mode = InRange(mode, D3DFOG_EXP, D3DFOG_LINEAR, vraster::Fog::None);
      s.fog.start = FloatBits(m_LightStates[D3DLIGHTSTATE_FOGSTART]);
      s.fog.end = FloatBits(m_LightStates[D3DLIGHTSTATE_FOGEND]);
      s.fog.density = FloatBits(m_LightStates[D3DLIGHTSTATE_FOGDENSITY]);
    }
  }
  processor->Setup(s);
}

// Translates the stored DWORDs into the rasterizer's types. The caller supplies the storage for
// the texture because rs->texture may point at it, so it must live as long as rs is used.
void Device::BuildRasterState(vraster::RasterState *rs, vraster::Texture *texture) {
  const DWORD *r = m_RenderStates;
  rs->zEnable = r[D3DRENDERSTATE_ZENABLE] != 0;
  rs->zWrite = r[D3DRENDERSTATE_ZWRITEENABLE] != 0;
  rs->zFunc = InRange(r[D3DRENDERSTATE_ZFUNC], 1, 8, vraster::Compare::LessEqual);
  rs->gouraud = r[D3DRENDERSTATE_SHADEMODE] != D3DSHADE_FLAT;
  rs->cull = InRange(r[D3DRENDERSTATE_CULLMODE], 1, 3, vraster::Cull::CounterClockwise);
  rs->texture = nullptr;
  if (TextureFace *t = TextureFace::FromHandle(r[D3DRENDERSTATE_TEXTUREHANDLE])) {
    vddraw::Surface *s = t->Surface();
    // A lost texture surface does not fail the draw. rs->texture stays null and the primitives are
    // drawn untextured.
    if (!s->Lost()) {
      texture->image = s->Image();
      texture->hasColorKey = s->HasSourceKey();
      texture->colorKey = s->SourceKey();
      rs->texture = texture;
    }
  }
  rs->texBlend = InRange(r[D3DRENDERSTATE_TEXTUREMAPBLEND], 1, 8, vraster::TexBlend::Modulate);
  DWORD mag = r[D3DRENDERSTATE_TEXTUREMAG];
  // The magnification filter alone decides this; TEXTUREMIN is not read here.
  rs->bilinear = mag == D3DFILTER_LINEAR || mag == D3DFILTER_MIPLINEAR || mag == D3DFILTER_LINEARMIPLINEAR;
  rs->addressU = InRange(r[D3DRENDERSTATE_TEXTUREADDRESSU], 1, 4, vraster::Address::Wrap);
  rs->addressV = InRange(r[D3DRENDERSTATE_TEXTUREADDRESSV], 1, 4, vraster::Address::Wrap);
  rs->wrapU = r[D3DRENDERSTATE_WRAPU] != 0;
  rs->wrapV = r[D3DRENDERSTATE_WRAPV] != 0;
  rs->borderColor = r[D3DRENDERSTATE_BORDERCOLOR];
  rs->colorKeyEnable = r[D3DRENDERSTATE_COLORKEYENABLE] != 0;
  rs->blendEnable = r[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
  rs->srcBlend = InRange(r[D3DRENDERSTATE_SRCBLEND], 1, 13, vraster::Blend::One);
  rs->destBlend = InRange(r[D3DRENDERSTATE_DESTBLEND], 1, 13, vraster::Blend::Zero);
  rs->specular = r[D3DRENDERSTATE_SPECULARENABLE] != 0;
  rs->fogEnable = r[D3DRENDERSTATE_FOGENABLE] != 0;
  rs->fogColor = r[D3DRENDERSTATE_FOGCOLOR] & 0xFFFFFF;
}

// Every caller must pass a pointer with four more readable bytes after z: rhw in a ScreenVertex,
// clip in a Placed. Whatever they hold ends up in the spare lane, which GetClipStatus does not
// read.
inline void Device::Extend(const float *xyz) {
  if (!m_UpdateExtents) return;
#if defined(__SSE2__)
  // x, y and z at once (the fourth along, unused); minps(v, e) is std::min(e, v), NaN included.
  const __m128 p = _mm_loadu_ps(xyz);
  // The operand order matters. When either operand is NaN, minps and maxps return the second, so a
  // NaN coordinate leaves the stored extent unchanged.
  _mm_storeu_ps(m_ExtentLow, _mm_min_ps(p, _mm_loadu_ps(m_ExtentLow)));
  _mm_storeu_ps(m_ExtentHigh, _mm_max_ps(p, _mm_loadu_ps(m_ExtentHigh)));
#else
  const float *p = xyz;
  for (int k = 0; k < 3; ++k)
    m_ExtentLow[k] = std::min(m_ExtentLow[k], p[k]), m_ExtentHigh[k] = std::max(m_ExtentHigh[k], p[k]);
#endif
}

// m_Use is chosen once per draw, so all primitives of one draw take the same path.
inline void Device::Triangle(const vraster::ScreenVertex &a, const vraster::ScreenVertex &b, const vraster::ScreenVertex &c,
                      const vraster::ScreenVertex &flat) {
  if (m_Use) m_Use->DrawTriangleFlat(a, b, c, flat);
  else m_Raster.DrawTriangleFlat(a, b, c, flat);
}

void Device::Line(const vraster::ScreenVertex &a, const vraster::ScreenVertex &b) {
  if (m_Use) m_Use->DrawLine(a, b);
  else m_Raster.DrawLine(a, b);
}

void Device::Point(const vraster::ScreenVertex &a) {
  if (m_Use) m_Use->DrawPoint(a);
  else m_Raster.DrawPoint(a);
}

// Clips a triangle, projects what remains and draws it in the current fill mode. `planes` is the
// union of the three vertices' clip flags. It can be 0 when only texture wrapping sent the
// triangle here.
void Device::DrawClippedTriangle(const vraster::ClipVertex *tri, uint32_t planes) {
  vraster::ClipVertex poly[vraster::kMaxClipVertices];
  int n = vraster::ClipPolygon(tri, 3, planes, m_Active->GetViewport(), poly);
  // Fewer than three corners means nothing visible is left.
  if (n < 3) return;
  vraster::ScreenVertex s[vraster::kMaxClipVertices];
  for (int i = 0; i < n; ++i) {
    s[i] = m_Active->ToScreen(poly[i]);
    // Extents grow by the clipped corners, not by the original vertices.
    Extend(s[i]);
  }
  // The flat-shading vertex is the original first one. Clipping may have cut it away, in which
  // case s[0] is a different, interpolated vertex.
  vraster::ScreenVertex flat = m_Active->ToScreen(tri[0]);
  // The clipped polygon is drawn as a fan around s[0]: five corners give (0,1,2), (0,2,3) and
  // (0,3,4).
  for (int i = 1; i + 1 < n; ++i) {
    if (m_Fill == D3DFILL_SOLID) Triangle(s[0], s[i], s[i + 1], flat);
  }
  // The outline follows the clipped polygon, so edges created by clipping are drawn and the fan's
  // inner edges are not. The modulo closes the loop from the last corner to the first.
  if (m_Fill == D3DFILL_WIREFRAME)
    for (int i = 0; i < n; ++i) Line(s[i], s[(i + 1) % n]);
  if (m_Fill == D3DFILL_POINT)
    for (int i = 0; i < n; ++i) Point(s[i]);
}

void Device::DrawClippedLine(const vraster::ClipVertex &a, const vraster::ClipVertex &b) {
  vraster::ClipVertex ca, cb;
  // A false result means that no part of the line is visible.
  if (!vraster::ClipLine(a, b, a.clip | b.clip, m_Active->GetViewport(), &ca, &cb)) return;
  vraster::ScreenVertex sa = m_Active->ToScreen(ca), sb = m_Active->ToScreen(cb);
  Extend(sa);
  Extend(sb);
  Line(sa, sb);
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, LPVOID vertices,
                              DWORD vertexCount, DWORD flags) {
  // Without indices the primitive count comes from the vertex count, and vertices are used in
  // order.
  return Draw(type, vertexType, vertices, vertexCount, nullptr, vertexCount, flags);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, LPVOID vertices,
                                     DWORD vertexCount, LPWORD indices, DWORD indexCount, DWORD flags) {
  if (!indices && indexCount) return DDERR_INVALIDPARAMS;
  WORD top = 0;  // the largest index, found without a branch per index
  for (DWORD i = 0; i < indexCount; ++i) top = std::max(top, indices[i]);
  // Checking the largest index once lets Draw index its vertex arrays without further tests. With
  // 4 vertices, 3 is accepted and 4 is refused before anything is drawn.
  if (indexCount && top >= vertexCount) return DDERR_INVALIDPARAMS;
  return Draw(type, vertexType, vertices, vertexCount, indices, indexCount, flags);
}

// Validates the call, selects the drawing path, passes target, scissor and states to it, processes
// the vertices, then walks the primitives. With threads the last two stages overlap: primitives
// wait only for the vertices they use.
HRESULT Device::Draw(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, const void *vertices,
                     DWORD vertexCount, const WORD *indices, DWORD count, DWORD flags) {
  if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDPRIMITIVETYPE;
  if (vertexType < D3DVT_VERTEX || vertexType > D3DVT_TLVERTEX) return D3DERR_INVALIDVERTEXTYPE;
  if (!m_Current) return D3DERR_NOCURRENTVIEWPORT;
  if (!m_Current->HasData()) return D3DERR_VIEWPORTDATANOTSET;
  if (vertexCount && !vertices) return DDERR_INVALIDPARAMS;
  if (m_Target->Lost()) return DDERR_SURFACELOST;
  if (m_Target->Locked()) return DDERR_SURFACEBUSY;
  // An empty draw succeeds, but only after the checks above, so a bad call is still reported.
  if (vertexCount == 0 || count == 0) return D3D_OK;

  // Target, scissor and states.
  m_Use = Bands();
  vddraw::Surface *z = m_Target->ZBuffer();
  // An unusable z-buffer is dropped and the draw goes on without one, whereas a lost or locked
  // target fails the call.
  if (z && (z->Lost() || z->Locked())) z = nullptr;
  uint16_t *zPixels = z ? reinterpret_cast<uint16_t *>(z->Pixels()) : nullptr;
  vraster::Viewport map = m_Current->Mapping();
  // The rectangle holds edges, not sizes: x = 10 with width 100 gives a right edge of 110.
  const vraster::Rect scissor = {map.x, map.y, map.x + map.width, map.y + map.height};
  vraster::RasterState rs;
  vraster::Texture texture;
  BuildRasterState(&rs, &texture);
  if (m_Use) {
    m_Use->SetTarget(m_Target->Image(), zPixels, z ? z->Pitch() : 0);
    m_Use->SetScissor(scissor);
    m_Use->SetState(rs);
  } else {
    m_Raster.SetTarget(m_Target->Image(), zPixels, z ? z->Pitch() : 0);
    m_Raster.SetScissor(scissor);
    m_Raster.SetState(rs);
  }
  m_Fill = int(InRange(m_RenderStates[D3DRENDERSTATE_FILLMODE], 1, 3, DWORD(D3DFILL_SOLID)));
  // Extents are updated unless the caller opts out for this draw. Extend tests the flag for each
  // vertex.
  m_UpdateExtents = !(flags & D3DDP_DONOTUPDATEEXTENTS);

  // Vertices.
  bool tl = vertexType == D3DVT_TLVERTEX;
  // Lighting is set up only for D3DVT_VERTEX. The other two types bring their own colours.
  SetupVertices(*m_Current, &m_Vertices, vertexType == D3DVT_VERTEX);
  m_Active = &m_Vertices;
  // Grown only: every vertex of this draw is written below, and a vector that shrank would
  // clear its slots again as it grows back at the next larger draw.
  if (m_Clip.size() < vertexCount)
    m_Clip.resize(vertexCount), m_Screen.resize(vertexCount), m_Placed.resize(vertexCount);
  // The threads take the unclipped triangles by number from one copy of the vertices, in the
  // recording; a large draw's vertices are processed and copied there in pieces on the threads
  // (each vertex comes out the same whatever piece it falls in).
  // A triangle list's indices are kept with it, for its triangles to be recorded by their number.
  uint32_t block = 0;
  const bool list = type == D3DPT_TRIANGLELIST;
  vraster::ScreenVertex *recorded =
      m_Use ? m_Use->ReserveVertices(int(vertexCount), &block, list ? indices : nullptr, count) : nullptr;
  // Triangles can be recorded by number only for a list whose vertices were reserved in the
  // recording and for which the rasterizer reports its list ready.
  const bool byNumber = list && recorded && m_Use->ListReady();
  // Processes vertices first to first + n - 1 and writes only those slots in each array. Pieces
  // can therefore run on several threads at once without locking, provided the arrays are not
  // resized meanwhile.
  auto piece = [&](DWORD first, DWORD n) {
    // All three accepted vertex types are 32 bytes long. The widening to size_t keeps the byte
    // offset from wrapping in 32 bits. Vertex 128 starts at byte 4096.
    const uint8_t *in = static_cast<const uint8_t *>(vertices) + size_t(first) * 32;
    vraster::ClipVertex *clip = m_Clip.data() + first;
    vraster::ScreenVertex *screen = m_Screen.data() + first;
    Placed *placed = m_Placed.data() + first;
    if (tl) {
      const D3DTLVERTEX *v = reinterpret_cast<const D3DTLVERTEX *>(in);
      for (DWORD i = 0; i < n; ++i) {
        screen[i] = FromTl(v[i]);
        // Pre-transformed vertices are already on the screen, so they carry no clip flags and are
        // neither rejected nor clipped. The scissor bounds them instead.
        clip[i].clip = 0;
      }
    } else if (vertexType == D3DVT_VERTEX) {
      m_Vertices.ProcessLit(in, int(n), 32, clip, screen);
    } else {
      m_Vertices.ProcessPrelit(in, int(n), 32, clip, screen);
    }
    // The packed copy is filled only with threads, matching the choice of packedTag below.
    if (m_Use)
      for (DWORD i = 0; i < n; ++i) placed[i] = {screen[i].x, screen[i].y, screen[i].z, clip[i].clip};
    if (recorded) vraster::BandRasterizer::WriteVertices(recorded + first, screen, int(n));
  };
  // The primitives below start as soon as the pieces of their vertices are done: `ready`
  // vertices from the first are.
  constexpr DWORD kPiece = 64;
  // Fewer than two full pieces, that is under 128 vertices, are processed on the calling thread.
  const bool inPieces = m_Use && vertexCount >= 2 * kPiece;
  DWORD ready = vertexCount;
  // Declared outside the branch so that the task is still alive while the primitives below wait
  // for its pieces.
  std::function<void(int, int)> pieceTask;
  if (inPieces) {
    pieceTask = [&](int k, int) {
      const DWORD first = DWORD(k) * kPiece;
      piece(first, std::min(kPiece, vertexCount - first));
    };
    // The count rounds up: 150 vertices make 3 pieces of 64, 64 and 22.
    m_Use->StartPieces(int((vertexCount + kPiece - 1) / kPiece), pieceTask);
    ready = 0;
  } else {
    piece(0, vertexCount);
  }
  // Waits until vertex i has been processed, taking pieces in order. For 150 vertices and i = 130
  // it waits for pieces 0, 1 and 2, and `ready` goes 64, 128, 150. When the vertices were done at
  // once, `ready` already covers every valid index, so the loop does not run and a null m_Use is
  // not touched.
  auto need = [&](DWORD i) {
    while (i >= ready) {
      m_Use->NeedPiece(int(ready / kPiece));
      ready = std::min(ready + kPiece, vertexCount);
    }
  };

  auto index = [&](DWORD k) -> DWORD { return indices ? indices[k] : k; };
  // The primitives. A vertex's clip flags and position on the screen are read from the packed
  // copy where the vertices were processed on the threads (packedTag: std::true_type).
  auto primitives = [&](auto packedTag) {
    // A compile-time constant, so each path gets its own copy of the loops without a run-time
    // choice per vertex.
    constexpr bool packed = decltype(packedTag)::value;
    auto clipOf = [&](DWORD i) { return packed ? m_Placed[i].clip : m_Clip[i].clip; };
    auto xyzOf = [&](DWORD i) -> const float * { return packed ? &m_Placed[i].x : &m_Screen[i].x; };
    const bool wrap = rs.wrapU || rs.wrapV;
    // t: the triangle's number in a list.
    auto triangle = [&](DWORD ia, DWORD ib, DWORD ic, DWORD t) {
      // This has to come before any read of the three vertices, which may still be in work on
      // other threads.
      need(std::max({ia, ib, ic}));
      uint32_t ca = clipOf(ia), cb = clipOf(ib), cc = clipOf(ic);
      // The status also collects the flags of triangles that are rejected on the next line.
      m_ClipStatus.dwStatus |= ca | cb | cc;
      // A flag shared by all three vertices puts the whole triangle outside one plane. Vertices
      // outside different planes share no bit, and the triangle may still cross the view.
      if (ca & cb & cc) return;
      // Wrapping excludes the direct path because it changes texture coordinates per triangle,
      // while this path uses the shared vertices as they are.
      if ((ca | cb | cc) == 0 && !wrap) {
        const float *pa = xyzOf(ia), *pb = xyzOf(ib), *pc = xyzOf(ic);
        Extend(pa), Extend(pb), Extend(pc);
        const vraster::ScreenVertex &a = m_Screen[ia], &b = m_Screen[ib], &c = m_Screen[ic];
        if (m_Fill == D3DFILL_SOLID) {
          // The y values come from the packed copy, which spares this thread from fetching whole
          // vertices.
          if (byNumber) m_Use->DrawListTriangle(t, pa[1], pb[1], pc[1]);
          else if (m_Use) m_Use->DrawTriangleOf(m_Screen.data(), block, ia, ib, ic, pa[1], pb[1], pc[1]);
          else m_Raster.DrawTriangleFlat(a, b, c, a);
        } else if (m_Fill == D3DFILL_WIREFRAME) Line(a, b), Line(b, c), Line(c, a);
        else Point(a), Point(b), Point(c);
        return;
      }
      if (tl) {  // wrapping of pre-transformed vertices
        // Copies are adjusted, not m_Screen itself, because a neighbouring triangle may share a
        // vertex and need it wrapped relative to a different first vertex.
        vraster::ScreenVertex a = m_Screen[ia], b = m_Screen[ib], c = m_Screen[ic];
        if (rs.wrapU) b.u = WrapNear(a.u, b.u), c.u = WrapNear(a.u, c.u);
        if (rs.wrapV) b.v = WrapNear(a.v, b.v), c.v = WrapNear(a.v, c.v);
        Extend(a), Extend(b), Extend(c);
        Triangle(a, b, c, a);
        return;
      }
      // Wrapping is applied to copies before clipping, so that corners created by the clipper
      // interpolate between the adjusted coordinates.
      vraster::ClipVertex tri[3] = {m_Clip[ia], m_Clip[ib], m_Clip[ic]};
      if (rs.wrapU) tri[1].u = WrapNear(tri[0].u, tri[1].u), tri[2].u = WrapNear(tri[0].u, tri[2].u);
      if (rs.wrapV) tri[1].v = WrapNear(tri[0].v, tri[1].v), tri[2].v = WrapNear(tri[0].v, tri[2].v);
      DrawClippedTriangle(tri, ca | cb | cc);
    };
    auto line = [&](DWORD ia, DWORD ib) {
      need(std::max(ia, ib));
      uint32_t ca = clipOf(ia), cb = clipOf(ib);
      m_ClipStatus.dwStatus |= ca | cb;
      // As with triangles, a flag common to both ends puts the whole line outside one plane.
      if (ca & cb) return;
      if ((ca | cb) == 0) {
        Extend(m_Screen[ia]);
        Extend(m_Screen[ib]);
        Line(m_Screen[ia], m_Screen[ib]);
        return;
      }
      DrawClippedLine(m_Clip[ia], m_Clip[ib]);
    };

    switch (type) {
      case D3DPT_POINTLIST:
        for (DWORD k = 0; k < count; ++k) {
          DWORD i = index(k);
          need(i);
          m_ClipStatus.dwStatus |= clipOf(i);
          // A point is either inside or dropped. Its flags have already gone into the status.
          if (clipOf(i)) continue;
          Extend(m_Screen[i]);
          Point(m_Screen[i]);
        }
        break;
      case D3DPT_LINELIST:
        // Writing k + 1 < count avoids the unsigned wrap of count - 1. Five entries give two lines
        // and the last one is ignored.
        for (DWORD k = 0; k + 1 < count; k += 2) line(index(k), index(k + 1));
        break;
      case D3DPT_LINESTRIP:
        for (DWORD k = 0; k + 1 < count; ++k) line(index(k), index(k + 1));
        break;
      case D3DPT_TRIANGLELIST:
        // The last argument is the triangle's number, needed for recording by number. Seven
        // entries give triangles 0 and 1 and leave one entry unused.
        for (DWORD k = 0; k + 2 < count; k += 3) triangle(index(k), index(k + 1), index(k + 2), k / 3);
        break;
      case D3DPT_TRIANGLESTRIP:
        // Odd triangles swap their first two vertices so that the whole strip keeps one winding
        // for culling. Entries 0 to 4 give (0,1,2), (2,1,3) and (2,3,4).
        for (DWORD k = 0; k + 2 < count; ++k)
          if (k & 1) triangle(index(k + 1), index(k), index(k + 2), 0);
          else triangle(index(k), index(k + 1), index(k + 2), 0);
        break;
      case D3DPT_TRIANGLEFAN:
        // All triangles share the first entry: five entries give (0,1,2), (0,2,3) and (0,3,4).
        for (DWORD k = 1; k + 1 < count; ++k) triangle(index(0), index(k), index(k + 1), 0);
        break;
    }
  };
  if (m_Use) primitives(std::true_type{});
  else primitives(std::false_type{});
  // Pieces that no primitive asked for may still be outstanding. They refer to locals of this
  // function and to the caller's vertex memory, so they must end before it returns.
  if (inPieces) m_Use->EndPieces();
  return D3D_OK;
}

}  // namespace vd3d
