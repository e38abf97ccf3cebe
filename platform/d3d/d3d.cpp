// Direct3D objects: the Direct3D interface of a DirectDraw object, lights, materials, texture
// faces of surfaces, viewports (with TransformVertices and Clear), device kinds and their
// capabilities.
#include <algorithm>
#include <cstring>
#include <map>

#include "d3d/d3d_internal.h"

namespace vd3d {

namespace {

// The objects that handles name (not owned). Never destroyed, so objects released during the
// program's exit still find them.
std::map<D3DMATERIALHANDLE, Material *> &g_Materials = *new std::map<D3DMATERIALHANDLE, Material *>;
// Kept apart from the materials, so a material handle looked up here finds nothing.
std::map<D3DTEXTUREHANDLE, TextureFace *> &g_Textures = *new std::map<D3DTEXTUREHANDLE, TextureFace *>;
// One counter serves materials and textures. It starts at 1, which leaves 0 free to mean no
// material in a viewport's background.
DWORD g_NextHandle = 1;

// Shared QueryInterface body for objects that answer to two interface ids through the same
// pointer. A match adds a reference that the caller must release; any other id sets the result to
// null.
template <typename T>
HRESULT Answer(T *object, REFIID riid, const GUID &a, const GUID &b, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  if (riid == a || riid == b) {
    object->AddRef();
    *ppv = object;
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

}  // namespace

// Translates a device class id to the internal kind. An unknown id gives -1, which DriverOffers
// also refuses.
int KindOf(REFCLSID id) {
  if (id == IID_IDirect3DHALDevice) return kHal;
  if (id == IID_IDirect3DRGBDevice) return kRgb;
  if (id == IID_IDirect3DMMXDevice) return kMmx;
  if (id == IID_IDirect3DRampDevice) return kRamp;
  return -1;
}

bool DriverOffers(int driver, int kind) {
  // The ramp kind is recognised by KindOf but offered by no driver.
  if (kind == kRamp || kind < 0) return false;
  // A driver with 3D offers only the HAL kind, and one without it offers only the software kinds,
  // RGB and MMX.
  return vddraw::Driver(driver).has3D ? kind == kHal : kind != kHal;
}

// Builds one full description and puts it in the slot that fits the kind. The other slot gets an
// empty record with only its size set, which tells the caller that side is not available. Either
// pointer may be null.
void FillDeviceDesc(int kind, D3DDEVICEDESC *hardware, D3DDEVICEDESC *software) {
  D3DDEVICEDESC full{};
  full.dwSize = sizeof full;
  full.dwFlags = D3DDD_COLORMODEL | D3DDD_DEVCAPS | D3DDD_TRANSFORMCAPS | D3DDD_LIGHTINGCAPS |
                 D3DDD_BCLIPPING | D3DDD_LINECAPS | D3DDD_TRICAPS | D3DDD_DEVICERENDERBITDEPTH |
                 D3DDD_DEVICEZBUFFERBITDEPTH | D3DDD_MAXBUFFERSIZE | D3DDD_MAXVERTEXCOUNT;
  full.dcmColorModel = D3DCOLOR_RGB;
  full.dwDevCaps = D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_EXECUTESYSTEMMEMORY |
                   D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY |
                   D3DDEVCAPS_DRAWPRIMTLVERTEX;
  // Only the HAL kind reports textures in video memory and hardware rasterization; the rest of the
  // description is the same for every kind.
  if (kind == kHal) full.dwDevCaps |= D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_HWRASTERIZATION;
  full.dtcTransformCaps = {sizeof(D3DTRANSFORMCAPS), D3DTRANSFORMCAPS_CLIP};
  full.bClipping = TRUE;
  full.dlcLightingCaps = {sizeof(D3DLIGHTINGCAPS),
                          D3DLIGHTCAPS_POINT | D3DLIGHTCAPS_SPOT | D3DLIGHTCAPS_DIRECTIONAL |
                              D3DLIGHTCAPS_PARALLELPOINT,
                          D3DLIGHTINGMODEL_RGB, 0};
  D3DPRIMCAPS prim{};
  prim.dwSize = sizeof prim;
  prim.dwMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
  prim.dwRasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE;
  prim.dwZCmpCaps = D3DPCMPCAPS_ALL;
  prim.dwSrcBlendCaps = prim.dwDestBlendCaps = D3DPBLENDCAPS_ALL;
  prim.dwAlphaCmpCaps = D3DPCMPCAPS_ALL;
  prim.dwShadeCaps = D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB |
                     D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND |
                     D3DPSHADECAPS_FOGGOURAUD;
  prim.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA |
                       D3DPTEXTURECAPS_TRANSPARENCY | D3DPTEXTURECAPS_BORDER;
  prim.dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR;
  prim.dwTextureBlendCaps = D3DPTBLENDCAPS_ALL;
  prim.dwTextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR |
                              D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER;
  // Lines and triangles report the same capabilities.
  full.dpcLineCaps = full.dpcTriCaps = prim;
  full.dwDeviceRenderBitDepth = DDBD_16 | DDBD_24 | DDBD_32;
  full.dwDeviceZBufferBitDepth = DDBD_16;
  full.dwMaxVertexCount = 65535;
  full.dwMinTextureWidth = full.dwMinTextureHeight = 1;
  full.dwMaxTextureWidth = full.dwMaxTextureHeight = 2048;
  D3DDEVICEDESC empty{};
  empty.dwSize = sizeof empty;
  bool hal = kind == kHal;
  if (hardware) *hardware = hal ? full : empty;
  if (software) *software = hal ? empty : full;
}

// ---- hooks for DirectDraw ---------------------------------------------------------------------

IUnknown *CreateDirect3D(vddraw::DirectDraw *directDraw) { return new Direct3D(directDraw); }
// Deletes the object directly, whatever its reference count. The pointer must come from
// CreateDirect3D, because the static_cast checks nothing; the texture face pair below follows the
// same rule.
void DestroyDirect3D(IUnknown *direct3D) { delete static_cast<Direct3D *>(direct3D); }
IUnknown *CreateTextureFace(vddraw::Surface *surface) { return new TextureFace(surface); }
void DestroyTextureFace(IUnknown *face) { delete static_cast<TextureFace *>(face); }

// ---- Direct3D ---------------------------------------------------------------------------------

HRESULT Direct3D::QueryInterface(REFIID riid, LPVOID *ppv) {
  // DirectDraw ids are passed to the owner, so a caller can get from the Direct3D interface back
  // to the DirectDraw object.
  if (riid == IID_IDirectDraw || riid == IID_IDirectDraw2) return m_Owner->QueryInterface(riid, ppv);
  return Answer(this, riid, IID_IDirect3D, IID_IDirect3D2, ppv);
}

// Checks the kind against the driver before it looks at the surface. Every failure past the first
// check leaves *device null.
HRESULT Direct3D::CreateDevice(REFCLSID kindId, LPDIRECTDRAWSURFACE surface, LPDIRECT3DDEVICE2 *device) {
  if (!device) return DDERR_INVALIDPARAMS;
  *device = nullptr;
  int kind = KindOf(kindId);
  if (kind < 0 || !DriverOffers(m_Owner->DriverIndex(), kind)) return D3DERR_INVALID_DEVICE;
  vddraw::Surface *target = static_cast<vddraw::Surface *>(surface);
  if (!target) return DDERR_INVALIDPARAMS;
  // The render target must have been created with the 3D device capability.
  if (!(target->Caps() & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
  vraster::PixelFormat f = target->Format();
  // Devices draw only to surfaces with direct colour, so palette targets are refused.
  if (f == vraster::PixelFormat::Pal8 || f == vraster::PixelFormat::Unknown) return DDERR_INVALIDPIXELFORMAT;
  *device = new Device(this, target, kind);
  return D3D_OK;
}

// Aggregation is not supported: a non-null outer object is refused here, and likewise for
// materials and viewports.
HRESULT Direct3D::CreateLight(LPDIRECT3DLIGHT *light, IUnknown *outer) {
  if (!light || outer) return DDERR_INVALIDPARAMS;
  *light = new Light();
  return D3D_OK;
}

HRESULT Direct3D::CreateMaterial(LPDIRECT3DMATERIAL2 *material, IUnknown *outer) {
  if (!material || outer) return DDERR_INVALIDPARAMS;
  *material = new Material();
  return D3D_OK;
}

HRESULT Direct3D::CreateViewport(LPDIRECT3DVIEWPORT2 *viewport, IUnknown *outer) {
  if (!viewport || outer) return DDERR_INVALIDPARAMS;
  *viewport = new Viewport();
  return D3D_OK;
}

// ---- lights and materials ---------------------------------------------------------------------

Light::Light() {
  // Zeroing leaves dwFlags without D3DLIGHT_ACTIVE, so a new light stays inactive until SetLight.
  // With only the constant attenuation set to 1, its default brightness does not fall with
  // distance.
  std::memset(&m_Desc, 0, sizeof m_Desc);
  m_Desc.dwSize = sizeof m_Desc;
  m_Desc.dltType = D3DLIGHT_POINT;
  m_Desc.dvRange = D3DLIGHT_RANGE_MAX;
  m_Desc.dvAttenuation0 = 1.0f;
}

HRESULT Light::QueryInterface(REFIID riid, LPVOID *ppv) {
  return Answer(this, riid, IID_IDirect3DLight, IID_IDirect3DLight, ppv);
}

HRESULT Light::SetLight(LPD3DLIGHT light) {
  if (!light) return DDERR_INVALIDPARAMS;
  // The type is checked before anything is stored, so a refused call leaves the earlier light as
  // it was.
  if (light->dltType < D3DLIGHT_POINT || light->dltType > D3DLIGHT_PARALLELPOINT)
    return D3DERR_LIGHT_SET_FAILED;
  m_Desc = *light;
  if (light->dwSize != sizeof(D3DLIGHT2)) m_Desc.dwFlags = D3DLIGHT_ACTIVE;  // older record
  m_Desc.dwSize = sizeof m_Desc;
  return D3D_OK;
}

HRESULT Light::GetLight(LPD3DLIGHT light) {
  if (!light) return DDERR_INVALIDPARAMS;
  *light = m_Desc;
  return D3D_OK;
}

// The handle is assigned once and stays the same for the object's life. The map entry holds no
// reference, so a handle does not keep its material alive.
Material::Material() : m_Handle(g_NextHandle++) {
  std::memset(&m_Desc, 0, sizeof m_Desc);
  m_Desc.dwSize = sizeof m_Desc;
  g_Materials[m_Handle] = this;
}

// Removing the entry makes a leftover handle resolve to null rather than to a destroyed object.
Material::~Material() { g_Materials.erase(m_Handle); }

Material *Material::FromHandle(D3DMATERIALHANDLE handle) {
  // Uses find because operator[] would insert an empty entry for each unknown handle.
  auto it = g_Materials.find(handle);
  return it == g_Materials.end() ? nullptr : it->second;
}

HRESULT Material::QueryInterface(REFIID riid, LPVOID *ppv) {
  return Answer(this, riid, IID_IDirect3DMaterial, IID_IDirect3DMaterial2, ppv);
}

HRESULT Material::SetMaterial(LPD3DMATERIAL material) {
  if (!material) return DDERR_INVALIDPARAMS;
  m_Desc = *material;
  // The stored size is always that of the full record, whatever the caller wrote there.
  m_Desc.dwSize = sizeof m_Desc;
  return D3D_OK;
}

HRESULT Material::GetMaterial(LPD3DMATERIAL material) {
  if (!material) return DDERR_INVALIDPARAMS;
  *material = m_Desc;
  return D3D_OK;
}

// The device argument is ignored: a material has one handle, valid for every device.
HRESULT Material::GetHandle(LPDIRECT3DDEVICE2, LPD3DMATERIALHANDLE handle) {
  if (!handle) return DDERR_INVALIDPARAMS;
  *handle = m_Handle;
  return D3D_OK;
}

// ---- textures ---------------------------------------------------------------------------------

TextureFace::TextureFace(vddraw::Surface *surface) : m_Surface(surface), m_Handle(g_NextHandle++) {
  // Registers the face without a reference, as materials do; the destructor takes the entry out
  // again.
  g_Textures[m_Handle] = this;
}

TextureFace::~TextureFace() { g_Textures.erase(m_Handle); }

TextureFace *TextureFace::FromHandle(D3DTEXTUREHANDLE handle) {
  auto it = g_Textures.find(handle);
  return it == g_Textures.end() ? nullptr : it->second;
}

HRESULT TextureFace::QueryInterface(REFIID riid, LPVOID *ppv) {
  // Only the texture ids are answered here. All others go to the surface, so callers can move
  // between the texture and surface interfaces.
  if (riid == IID_IDirect3DTexture || riid == IID_IDirect3DTexture2) {
    if (!ppv) return E_POINTER;
    AddRef();
    *ppv = static_cast<IDirect3DTexture2 *>(this);
    return S_OK;
  }
  return m_Surface->QueryInterface(riid, ppv);
}

HRESULT TextureFace::GetHandle(LPDIRECT3DDEVICE2, LPD3DTEXTUREHANDLE handle) {
  if (!handle) return DDERR_INVALIDPARAMS;
  *handle = m_Handle;
  return D3D_OK;
}

// Copies the source surface's pixels and colour key into this one. It neither scales nor converts,
// so size and format must match.
HRESULT TextureFace::Load(LPDIRECT3DTEXTURE2 source) {
  vraster::BandRasterizer::FinishAll();  // drawing still under way ends first
  TextureFace *src = static_cast<TextureFace *>(source);
  if (!src) return DDERR_INVALIDPARAMS;
  vddraw::Surface *s = src->m_Surface, *d = m_Surface;
  // Loading a texture into itself succeeds at once, even if its surface is lost or locked.
  if (s == d) return D3D_OK;
  if (s->Width() != d->Width() || s->Height() != d->Height() || s->Format() != d->Format())
    return D3DERR_TEXTURE_LOAD_FAILED;
  if (d->Lost() || s->Lost()) return DDERR_SURFACELOST;
  if (d->Locked() || s->Locked()) return DDERR_SURFACEBUSY;
  // The two surfaces may pad their rows differently. Each row starts at its own surface's pitch,
  // and the smaller pitch is copied: with 256 and 320, 256 bytes per row.
  size_t row = size_t(std::min(s->Pitch(), d->Pitch()));
  for (int y = 0; y < s->Height(); ++y)
    std::memcpy(d->Pixels() + size_t(y) * size_t(d->Pitch()), s->Pixels() + size_t(y) * size_t(s->Pitch()), row);
  // The colour key is copied with the pixels, including the case where the source has none.
  d->SetSourceKey(s->HasSourceKey(), s->SourceKey());
  return D3D_OK;
}

HRESULT TextureFace::PaletteChanged(DWORD, DWORD) { return D3D_OK; }

// ---- viewports --------------------------------------------------------------------------------

Viewport::Viewport() { m_Data.dwSize = sizeof m_Data; }

// Gives back the reference AddLight took on each light. The back pointer is cleared first because
// Release may destroy the light, and one that survives must be free to join another viewport.
Viewport::~Viewport() {
  for (Light *l : m_Lights) {
    l->m_Viewport = nullptr;
    l->Release();
  }
}

HRESULT Viewport::QueryInterface(REFIID riid, LPVOID *ppv) {
  return Answer(this, riid, IID_IDirect3DViewport, IID_IDirect3DViewport2, ppv);
}

HRESULT Viewport::SetViewport2(LPD3DVIEWPORT2 viewport) {
  // An empty clip volume could not be scaled to the window. On refusal the earlier data stays in
  // force.
  if (!viewport || viewport->dvClipWidth == 0 || viewport->dvClipHeight == 0) return DDERR_INVALIDPARAMS;
  m_Data = *viewport;
  m_Data.dwSize = sizeof m_Data;
  // From here on GetViewport2 and TransformVertices accept the viewport; before that they return
  // D3DERR_VIEWPORTDATANOTSET.
  m_Set = true;
  return D3D_OK;
}

HRESULT Viewport::GetViewport2(LPD3DVIEWPORT2 viewport) {
  if (!viewport) return DDERR_INVALIDPARAMS;
  if (!m_Set) return D3DERR_VIEWPORTDATANOTSET;
  *viewport = m_Data;
  return D3D_OK;
}

// Repacks the Direct3D record into the rasterizer's own viewport type. It does not check m_Set, so
// callers must do that themselves.
vraster::Viewport Viewport::Mapping() const {
  vraster::Viewport v;
  v.x = int(m_Data.dwX), v.y = int(m_Data.dwY);
  v.width = int(m_Data.dwWidth), v.height = int(m_Data.dwHeight);
  v.clipX = m_Data.dvClipX, v.clipY = m_Data.dvClipY;
  v.clipWidth = m_Data.dvClipWidth, v.clipHeight = m_Data.dvClipHeight;
  v.minZ = m_Data.dvMinZ, v.maxZ = m_Data.dvMaxZ;
  return v;
}

// Runs each position through the device's vertex setup, writes the screen coordinates, and gathers
// the clip codes and the extent on the way. Clip results are reported only with
// D3DTRANSFORM_CLIPPED.
HRESULT Viewport::TransformVertices(DWORD count, LPD3DTRANSFORMDATA data, DWORD flags, LPDWORD offscreen) {
  // An input record must hold at least three floats (12 bytes), and an output record at least one
  // (4 bytes). The array pointers may be null only when count is 0.
  if (!data || (count && (!data->lpIn || !data->lpOut)) || data->dwInSize < 12 || data->dwOutSize < 4)
    return DDERR_INVALIDPARAMS;
  if (!m_Device) return D3DERR_VIEWPORTHASNODEVICE;
  if (!m_Set) return D3DERR_VIEWPORTDATANOTSET;
  vraster::VertexProcessor vp;
  m_Device->SetupVertices(*this, &vp, false);
  bool clipped = (flags & D3DTRANSFORM_CLIPPED) != 0;
  // The starting values are neutral for AND and OR. Clip codes 1 and 3 give an intersection of 1
  // and a union of 3.
  DWORD all = ~0u, any = 0;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  const uint8_t *in = static_cast<const uint8_t *>(data->lpIn);
  uint8_t *out = static_cast<uint8_t *>(data->lpOut);
  for (DWORD i = 0; i < count; ++i) {
    vraster::ClipVertex c;
    vp.ProcessPositions(in + size_t(i) * data->dwInSize, 1, int(data->dwInSize), &c);
    vraster::ScreenVertex s = vp.ToScreen(c);
    float rec[4] = {s.x, s.y, s.z, s.rhw};
    // A record shorter than sx, sy, sz, rhw gets what fits (12 bytes: sx, sy, sz).
    std::memcpy(out + size_t(i) * data->dwOutSize, rec, std::min<size_t>(sizeof rec, data->dwOutSize & ~3u));
    // The first vertex starts the extent; starting from zero would always pull the screen origin
    // into it.
    if (i == 0) minX = maxX = s.x, minY = maxY = s.y;
    minX = std::min(minX, s.x), maxX = std::max(maxX, s.x);
    minY = std::min(minY, s.y), maxY = std::max(maxY, s.y);
    all &= c.clip;
    any |= c.clip;
    // The homogeneous output array is optional even when clipping is asked for.
    if (clipped && data->lpHOut) {
      data->lpHOut[i].dwFlags = c.clip;
      data->lpHOut[i].hx = c.x, data->lpHOut[i].hy = c.y, data->lpHOut[i].hz = c.z;
    }
  }
  // Without vertices the AND would still be all ones and would report everything as off screen.
  if (count == 0) all = 0;
  data->dwClipIntersection = clipped ? all : 0;
  data->dwClipUnion = clipped ? any : 0;
  // The conversion drops the fraction: 10.7 becomes 10.
  data->drExtent.x1 = LONG(minX), data->drExtent.y1 = LONG(minY);
  data->drExtent.x2 = LONG(maxX), data->drExtent.y2 = LONG(maxY);
  // Non-zero only if all vertices share at least one clip bit, which means they all lie outside
  // the same boundary.
  if (offscreen) *offscreen = clipped ? all : 0;
  return D3D_OK;
}

HRESULT Viewport::SetBackground(D3DMATERIALHANDLE material) {
  // The handle is stored unchecked and looked up at each Clear, so later changes to the material
  // take effect and a destroyed one falls back to the default colour.
  m_Background = material;
  return D3D_OK;
}

HRESULT Viewport::GetBackground(LPD3DMATERIALHANDLE material, BOOL *valid) {
  if (!material) return DDERR_INVALIDPARAMS;
  *material = m_Background;
  // Valid means only that a handle was set, not that its material still exists.
  if (valid) *valid = m_Background != 0;
  return D3D_OK;
}

// Fills the given rectangles of the device's target, its depth buffer or both, as the flags ask. A
// count of 0 clears nothing.
HRESULT Viewport::Clear(DWORD count, LPD3DRECT rects, DWORD flags) {
  vraster::BandRasterizer::FinishAll();  // drawing still under way ends first
  if (!m_Device) return D3DERR_VIEWPORTHASNODEVICE;
  if (count && !rects) return DDERR_INVALIDPARAMS;
  vddraw::Surface *target = m_Device->Target();
  if (target->Lost()) return DDERR_SURFACELOST;
  // Opaque black, used when the background handle finds no material.
  uint32_t colour = 0xFF000000u;
  if (Material *m = Material::FromHandle(m_Background)) {
    const D3DCOLORVALUE &c = m->Desc().diffuse;
    // Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives
    // 255.
    auto byte = [](float v) { return uint32_t(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f); };
    colour = byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
  }
  vddraw::Surface *z = target->ZBuffer();
  // The 3D card's threads clear with the drawing, band by band (the same pixels as the fills
  // below); a target that is shown takes the fills.
  vraster::BandRasterizer *bands = m_Device->Bands();
  if (bands && !(target->Caps() & DDSCAPS_PRIMARYSURFACE)) {
    // The fill takes a raw pixel value, so the ARGB colour is converted once to the target's
    // format.
    const uint32_t raw = vraster::PackArgb(target->Format(), colour, target->PaletteColors());
    for (DWORD i = 0; i < count; ++i) {
      const RECT r = {rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2};
      RECT area;
      // FillArea decides whether anything is to be filled and yields the area. It is asked
      // separately for the target and the depth buffer, as they are different surfaces.
      if ((flags & D3DCLEAR_TARGET) && target->FillArea(r, &area))
        bands->Fill(target->Image(), {int(area.left), int(area.top), int(area.right), int(area.bottom)}, raw);
      if ((flags & D3DCLEAR_ZBUFFER) && z && z->FillArea(r, &area)) {
        vraster::Surface depth = z->Image();
        // Only this local description changes its format; the depth surface keeps its own.
        depth.format = vraster::PixelFormat::Rgb565;  // 16-bit values
        bands->Fill(depth, {int(area.left), int(area.top), int(area.right), int(area.bottom)}, 0xFFFF);
      }
    }
    return D3D_OK;
  }
  for (DWORD i = 0; i < count; ++i) {
    RECT r = {rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2};
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    if (flags & D3DCLEAR_TARGET) {
      // Set anew for each rectangle, because the depth fill below overwrites it: DDBLTFX keeps
      // dwFillColor and dwFillDepth in a union.
      fx.dwFillColor = vraster::PackArgb(target->Format(), colour, target->PaletteColors());
      target->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL, &fx);
    }
    if ((flags & D3DCLEAR_ZBUFFER) && z) {
      // The largest 16-bit depth is the farthest one, so anything drawn afterwards can pass a
      // usual less-or-equal test.
      fx.dwFillDepth = 0xFFFF;
      z->Blt(&r, nullptr, nullptr, DDBLT_DEPTHFILL, &fx);
    }
  }
  return D3D_OK;
}

HRESULT Viewport::AddLight(LPDIRECT3DLIGHT light) {
  Light *l = static_cast<Light *>(light);
  if (!l) return DDERR_INVALIDPARAMS;
  // A light belongs to one viewport at a time, so adding it twice, even to the same one, is
  // refused.
  if (l->m_Viewport) return D3DERR_LIGHTHASVIEWPORT;
  // This reference keeps the light alive while it is listed, even if the application releases its
  // own.
  l->AddRef();
  l->m_Viewport = this;
  m_Lights.push_back(l);
  return D3D_OK;
}

HRESULT Viewport::DeleteLight(LPDIRECT3DLIGHT light) {
  Light *l = static_cast<Light *>(light);
  auto it = std::find(m_Lights.begin(), m_Lights.end(), l);
  // Only lights in this viewport's list can be removed; null gets the same error.
  if (!l || it == m_Lights.end()) return D3DERR_LIGHTNOTINTHISVIEWPORT;
  m_Lights.erase(it);
  // The back pointer must be cleared before Release, which may destroy the light.
  l->m_Viewport = nullptr;
  l->Release();
  return D3D_OK;
}

// Steps through the lights in the order they were added. The head flag wins over the tail flag;
// without either, the light after the reference is returned.
HRESULT Viewport::NextLight(LPDIRECT3DLIGHT reference, LPDIRECT3DLIGHT *light, DWORD flags) {
  if (!light) return DDERR_INVALIDPARAMS;
  *light = nullptr;
  Light *found = nullptr;
  if (flags & D3DNEXT_HEAD) {
    if (!m_Lights.empty()) found = m_Lights.front();
  } else if (flags & D3DNEXT_TAIL) {
    if (!m_Lights.empty()) found = m_Lights.back();
  } else {
    auto it = std::find(m_Lights.begin(), m_Lights.end(), static_cast<Light *>(reference));
    // A null reference also ends here, since AddLight never lists null.
    if (it == m_Lights.end()) return D3DERR_LIGHTNOTINTHISVIEWPORT;
    // After the last light the result stays null and the call still succeeds, which is how a
    // caller's loop ends.
    if (++it != m_Lights.end()) found = *it;
  }
  *light = found;  // no new reference: the viewport's keeps it alive
  return D3D_OK;
}

}  // namespace vd3d
