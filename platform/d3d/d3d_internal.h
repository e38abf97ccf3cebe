// Direct3D Immediate Mode objects over the software rasterizer. Internal to platform/.
#pragma once

#include <memory>
#include <vector>

#include <d3d.h>

#include "d3d/raster/raster.h"
#include "ddraw/ddraw_internal.h"

namespace vd3d {

using vddraw::RefCounted;

class Device;
class Viewport;

enum DeviceKind { kHal, kRgb, kMmx, kRamp, kDeviceKindCount };
// The kind an identifier names, or -1.
int KindOf(REFCLSID id);
// Whether a driver offers a kind.
bool DriverOffers(int driver, int kind);
// The capability records of a kind (hardware and software descriptions).
void FillDeviceDesc(int kind, D3DDEVICEDESC *hardware, D3DDEVICEDESC *software);

class Direct3D final : public IDirect3D2 {
 public:
  explicit Direct3D(vddraw::DirectDraw *owner) : m_Owner(owner) {}
  // The reference count is the DirectDraw object's.
  ULONG AddRef() override { return m_Owner->AddRef(); }
  ULONG Release() override { return m_Owner->Release(); }
  HRESULT QueryInterface(REFIID riid, LPVOID *ppv) override;
  HRESULT CreateDevice(REFCLSID kind, LPDIRECTDRAWSURFACE surface, LPDIRECT3DDEVICE2 *device) override;
  HRESULT CreateLight(LPDIRECT3DLIGHT *light, IUnknown *outer) override;
  HRESULT CreateMaterial(LPDIRECT3DMATERIAL2 *material, IUnknown *outer) override;
  HRESULT CreateViewport(LPDIRECT3DVIEWPORT2 *viewport, IUnknown *outer) override;
  ~Direct3D() = default;

 private:
  vddraw::DirectDraw *m_Owner;
};

class Light final : public RefCounted<IDirect3DLight> {
 public:
  Light();
  HRESULT QueryInterface(REFIID riid, LPVOID *ppv) override;
  HRESULT SetLight(LPD3DLIGHT light) override;
  HRESULT GetLight(LPD3DLIGHT light) override;
  const D3DLIGHT2 &Desc() const { return m_Desc; }
  Viewport *m_Viewport = nullptr;  // the viewport it was added to (not owned)

 private:
  D3DLIGHT2 m_Desc;
};

class Material final : public RefCounted<IDirect3DMaterial2> {
 public:
  Material();
  HRESULT QueryInterface(REFIID riid, LPVOID *ppv) override;
  HRESULT SetMaterial(LPD3DMATERIAL material) override;
  HRESULT GetMaterial(LPD3DMATERIAL material) override;
  HRESULT GetHandle(LPDIRECT3DDEVICE2 device, LPD3DMATERIALHANDLE handle) override;
  const D3DMATERIAL &Desc() const { return m_Desc; }
  // The material a handle names, NULL when none (or destroyed).
  static Material *FromHandle(D3DMATERIALHANDLE handle);

 private:
  ~Material() override;
  D3DMATERIAL m_Desc;
  D3DMATERIALHANDLE m_Handle;
};

class TextureFace final : public IDirect3DTexture2 {
 public:
  explicit TextureFace(vddraw::Surface *surface);
  ~TextureFace();
  ULONG AddRef() override { return m_Surface->AddRef(); }
  ULONG Release() override { return m_Surface->Release(); }
  HRESULT QueryInterface(REFIID riid, LPVOID *ppv) override;
  HRESULT GetHandle(LPDIRECT3DDEVICE2 device, LPD3DTEXTUREHANDLE handle) override;
  HRESULT Load(LPDIRECT3DTEXTURE2 source) override;
  HRESULT PaletteChanged(DWORD start, DWORD count) override;
  vddraw::Surface *Surface() const { return m_Surface; }
  static TextureFace *FromHandle(D3DTEXTUREHANDLE handle);

 private:
  vddraw::Surface *m_Surface;  // the face lives and dies with it
  D3DTEXTUREHANDLE m_Handle;
};

class Viewport final : public RefCounted<IDirect3DViewport2> {
 public:
  Viewport();
  HRESULT QueryInterface(REFIID riid, LPVOID *ppv) override;
  HRESULT SetViewport2(LPD3DVIEWPORT2 viewport) override;
  HRESULT GetViewport2(LPD3DVIEWPORT2 viewport) override;
  HRESULT TransformVertices(DWORD count, LPD3DTRANSFORMDATA data, DWORD flags, LPDWORD offscreen) override;
  HRESULT SetBackground(D3DMATERIALHANDLE material) override;
  HRESULT GetBackground(LPD3DMATERIALHANDLE material, BOOL *valid) override;
  HRESULT Clear(DWORD count, LPD3DRECT rects, DWORD flags) override;
  HRESULT AddLight(LPDIRECT3DLIGHT light) override;
  HRESULT DeleteLight(LPDIRECT3DLIGHT light) override;
  HRESULT NextLight(LPDIRECT3DLIGHT reference, LPDIRECT3DLIGHT *light, DWORD flags) override;

  vraster::Viewport Mapping() const;
  bool HasData() const { return m_Set; }
  const std::vector<Light *> &Lights() const { return m_Lights; }
  Device *m_Device = nullptr;  // the device it was added to (not owned)

 private:
  ~Viewport() override;
  D3DVIEWPORT2 m_Data{};
  bool m_Set = false;
  D3DMATERIALHANDLE m_Background = 0;
  std::vector<Light *> m_Lights;  // references held
};

class Device final : public RefCounted<IDirect3DDevice2> {
 public:
  Device(Direct3D *d3d, vddraw::Surface *target, int kind);
  HRESULT QueryInterface(REFIID riid, LPVOID *ppv) override;
  HRESULT GetCaps(LPD3DDEVICEDESC hardware, LPD3DDEVICEDESC software) override;
  HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, LPVOID context) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT AddViewport(LPDIRECT3DVIEWPORT2 viewport) override;
  HRESULT DeleteViewport(LPDIRECT3DVIEWPORT2 viewport) override;
  HRESULT SetCurrentViewport(LPDIRECT3DVIEWPORT2 viewport) override;
  HRESULT GetCurrentViewport(LPDIRECT3DVIEWPORT2 *viewport) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) override;
  HRESULT SetLightState(D3DLIGHTSTATETYPE state, DWORD value) override;
  HRESULT GetLightState(D3DLIGHTSTATETYPE state, LPDWORD value) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, LPVOID vertices,
                        DWORD vertexCount, DWORD flags) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, LPVOID vertices,
                               DWORD vertexCount, LPWORD indices, DWORD indexCount, DWORD flags) override;
  HRESULT SetClipStatus(LPD3DCLIPSTATUS status) override;
  HRESULT GetClipStatus(LPD3DCLIPSTATUS status) override;

  vddraw::Surface *Target() const { return m_Target; }
  // The threads of a HAL device for what is drawn next, NULL when it draws on the calling thread:
  // a device without threads, or whose threads are held up by the machine's other work (what
  // they hold is drawn first; they are tried again now and then).
  vraster::BandRasterizer *Bands();
  // World * View * Projection set-up for a viewport (TransformVertices).
  void SetupVertices(const Viewport &viewport, vraster::VertexProcessor *processor, bool lighting);

 private:
  ~Device() override;
  HRESULT Draw(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, const void *vertices,
               DWORD vertexCount, const WORD *indices, DWORD indexCount, DWORD flags);
  void BuildRasterState(vraster::RasterState *state, vraster::Texture *texture);
  void Extend(const float *xyz);  // reads a fourth float after z, unused
  void Extend(const vraster::ScreenVertex &v) { Extend(&v.x); }
  void DrawClippedTriangle(const vraster::ClipVertex *tri, uint32_t planes);
  void DrawClippedLine(const vraster::ClipVertex &a, const vraster::ClipVertex &b);
  // Drawing through the banded rasterizer when there is one, else at once.
  void Triangle(const vraster::ScreenVertex &a, const vraster::ScreenVertex &b, const vraster::ScreenVertex &c,
                const vraster::ScreenVertex &flat);
  void Line(const vraster::ScreenVertex &a, const vraster::ScreenVertex &b);
  void Point(const vraster::ScreenVertex &a);

  Direct3D *m_D3D;            // a reference is held (on the DirectDraw object)
  vddraw::Surface *m_Target;  // a reference is held
  int m_Kind;
  bool m_InScene = false;
  std::vector<Viewport *> m_Viewports;  // references held
  Viewport *m_Current = nullptr;
  DWORD m_RenderStates[D3DRENDERSTATE_COUNT];
  DWORD m_LightStates[8];
  D3DMATRIX m_Transforms[3];
  D3DCLIPSTATUS m_ClipStatus{};  // its status; the extents are kept below
  float m_ExtentLow[4] = {}, m_ExtentHigh[4] = {};  // x, y, z (and a spare lane)
  bool m_UpdateExtents = true;
  vraster::Rasterizer m_Raster;
  // The HAL device's threads (when there are several): primitives wait there until surfaces
  // are touched from outside or the scene ends.
  std::unique_ptr<vraster::BandRasterizer> m_Bands;
  vraster::BandRasterizer *m_Use = nullptr;  // Bands() of the draw under way
  vraster::VertexProcessor m_Vertices;
  std::vector<vraster::ClipVertex> m_Clip;
  std::vector<vraster::ScreenVertex> m_Screen;
  // What the loop over a draw's primitives reads of each vertex, packed, on a device with
  // threads: the vertices are processed on other threads, and a whole one is one or two cache
  // lines to fetch from there.
  struct Placed {
    float x, y, z;  // on the screen, where clip is 0
    uint32_t clip;
  };
  std::vector<Placed> m_Placed;
  std::vector<vraster::Light> m_LightList;
  const vraster::VertexProcessor *m_Active = nullptr;
  int m_Fill = D3DFILL_SOLID;
};

}  // namespace vd3d
