// Small Direct3D scenes drawn through the public interfaces, shared by the device tests and the
// program that writes their reference images (d3d_reference_writer.cpp).
#pragma once

#include <cmath>
#include <cstring>
#include <d3d.h>
#include <string>
#include <vector>
#include <windows.h>

namespace d3dscenes {

// A zero alpha mask means the format has no alpha: DDPF_ALPHAPIXELS is left out, so DirectDraw
// ignores the alpha field. With masks 0x0F00, 0x00F0, 0x000F and alpha 0xF000 at 16 bits it
// describes a 4-4-4-4 format.
inline DDPIXELFORMAT RgbFormat(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a = 0) {
  DDPIXELFORMAT pf{};
  pf.dwSize = sizeof pf;
  pf.dwFlags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
  pf.dwRGBBitCount = bits;
  pf.dwRBitMask = r, pf.dwGBitMask = g, pf.dwBBitMask = b, pf.dwRGBAlphaBitMask = a;
  return pf;
}

// A surface of w x h pixels in the format, with the caps; NULL when it cannot be made.
inline IDirectDrawSurface3 *MakeSurface(IDirectDraw2 *dd, int w, int h, const DDPIXELFORMAT &format,
                                        DWORD caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY) {
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.dwWidth = DWORD(w), d.dwHeight = DWORD(h);
  d.ddsCaps.dwCaps = caps;
  d.ddpfPixelFormat = format;
  IDirectDrawSurface *made = nullptr;
  if (dd->CreateSurface(&d, &made, nullptr) != DD_OK) return nullptr;
  IDirectDrawSurface3 *surface = nullptr;
  made->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void **>(&surface));
  // The queried interface holds its own reference to the same surface, so dropping this one leaves
  // exactly one, which the caller must release.
  made->Release();
  return surface;
}

// A top-level window of w x h for full-screen tests, of a class registered once.
inline HWND TestWindow(int w, int h) {
  // A static local of an inline function is one object for the whole program, so the class is
  // registered once even when several source files include this header.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "VelmorTestWindow";
    RegisterClassA(&wc);
    registered = true;
  }
  // Style 0 has no WS_VISIBLE, so the window starts hidden. The caller owns it and has to destroy
  // it.
  return CreateWindowExA(0, "VelmorTestWindow", "test", 0, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
}

// The primary surface of a full-screen display with one back buffer for 3D drawing; NULL when
// it cannot be made.
inline IDirectDrawSurface3 *FlipChain(IDirectDraw2 *dd) {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  // No width or height is given, because a primary surface takes its size from the current display
  // mode. The caller must already hold exclusive full-screen access, which flipping surfaces
  // require.
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = 1;
  // DDSCAPS_COMPLEX makes the back buffer part of the primary surface, so releasing the primary
  // frees both.
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
  IDirectDrawSurface *primary = nullptr;
  return dd->CreateSurface(&desc, &primary, nullptr) == DD_OK ? primary : nullptr;
}

inline D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1;
  return m;
}

// The engine's perspective projection (field of view fov, front and back planes).
inline D3DMATRIX Perspective(float fov, float front, float back) {
  D3DMATRIX p{};
  // For row vectors this gives w = s * z and depth q * (z - front) / w, which is 0 at the front
  // plane and 1 at the back plane. Dividing by w scales x and y by c / s, the cotangent of half
  // the angle: about 2.414 for the 0.7853982 radians used by Scene. Front must be above zero and
  // differ from back.
  float c = std::cos(fov / 2), s = std::sin(fov / 2), q = s / (1 - front / back);
  p._11 = c, p._22 = c, p._33 = q, p._34 = s, p._43 = -q * front;
  return p;
}

// Vectors are rows multiplied from the left, so the offset goes in the fourth row, not the fourth
// column.
inline D3DMATRIX Translation(float x, float y, float z) {
  D3DMATRIX m = Identity();
  m._41 = x, m._42 = y, m._43 = z;
  return m;
}

// Angles are in radians. The result is the y rotation matrix times the x rotation matrix,
// multiplied out. With ax = 0 and ay a quarter turn, the x axis maps to (0, 0, -1).
inline D3DMATRIX RotationYX(float ay, float ax) {
  D3DMATRIX m = Identity();
  float cy = std::cos(ay), sy = std::sin(ay), cx = std::cos(ax), sx = std::sin(ax);
  // Rotation about y, then about x (row vectors).
  m._11 = cy, m._12 = sy * sx, m._13 = -sy * cx;
  m._21 = 0, m._22 = cx, m._23 = sx;
  m._31 = sy, m._32 = -cy * sx, m._33 = cy * cx;
  return m;
}

// A device of kind RGB (or HAL on the 3D card's driver) on an off-screen target with a 16-bit
// z-buffer and a full viewport.
struct Scene {
  IDirectDraw2 *dd = nullptr;
  IDirect3D2 *d3d = nullptr;
  IDirectDrawSurface3 *target = nullptr, *zbuffer = nullptr;
  IDirect3DDevice2 *device = nullptr;
  IDirect3DViewport2 *viewport = nullptr;
  int width, height;
  // Surfaces and materials that must live as long as the device can use their handles. Each entry
  // carries one reference, which the destructor gives back.
  std::vector<IUnknown *> owned;

  // The hal flag picks both the driver and the device kind, and the two have to agree. The steps
  // depend on each other: the z-buffer is attached before the device is created so that the device
  // can use it, and the viewport is added to the device before its data is set and it becomes
  // current.
  Scene(int w, int h, const DDPIXELFORMAT &format, bool hal = false) : width(w), height(h) {
    GUID card = DDGUID_QUON3D;
    DirectDrawCreate(hal ? &card : nullptr, &dd, nullptr);
    dd->QueryInterface(IID_IDirect3D2, reinterpret_cast<void **>(&d3d));
    dd->Release();  // the Direct3D interface keeps the object
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = DWORD(w), d.dwHeight = DWORD(h);
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
    d.ddpfPixelFormat = format;
    dd->CreateSurface(&d, &target, nullptr);
    DDSURFACEDESC z{};
    z.dwSize = sizeof z;
    z.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
    z.dwWidth = DWORD(w), z.dwHeight = DWORD(h);
    z.dwZBufferBitDepth = 16;
    z.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY;
    dd->CreateSurface(&z, &zbuffer, nullptr);
    target->AddAttachedSurface(zbuffer);
    d3d->CreateDevice(hal ? IID_IDirect3DHALDevice : IID_IDirect3DRGBDevice, target, &device);
    d3d->CreateViewport(&viewport, nullptr);
    device->AddViewport(viewport);
    D3DVIEWPORT2 vp{};
    vp.dwSize = sizeof vp;
    vp.dwWidth = DWORD(w), vp.dwHeight = DWORD(h);
    // The clip volume runs from aspect at the top down to -aspect, matching the equal x and y
    // scales in Perspective, so shapes are not stretched. A 64 x 32 target gives aspect 0.5 and a
    // y range of 0.5 to -0.5.
    float aspect = float(h) / float(w);
    vp.dvClipX = -1, vp.dvClipY = aspect, vp.dvClipWidth = 2, vp.dvClipHeight = 2 * aspect;
    vp.dvMinZ = 0, vp.dvMaxZ = 1;
    viewport->SetViewport2(&vp);
    device->SetCurrentViewport(viewport);
    D3DMATRIX id = Identity(), proj = Perspective(0.7853982f, 1, 100);
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &id);
    device->SetTransform(D3DTRANSFORMSTATE_VIEW, &id);
    device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
    // Depth testing is switched on here for every scene, so the draw functions rely on it without
    // setting it.
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
  }
  // Handles kept in owned go first, while their device still exists. The z-buffer is detached
  // before its own reference is dropped, and d3d goes last because it keeps the DirectDraw object
  // alive. There is no release of dd, whose reference was given up in the constructor.
  ~Scene() {
    for (IUnknown *u : owned) u->Release();
    viewport->Release();
    device->Release();
    target->DeleteAttachedSurface(0, zbuffer);
    zbuffer->Release();
    target->Release();
    d3d->Release();
  }

  // The viewport takes its clear colour from a background material, so a new material is made on
  // each call. The z-buffer is reset to the far depth in the same step.
  void Clear(float r, float g, float b) {
    IDirect3DMaterial2 *m = nullptr;
    d3d->CreateMaterial(&m, nullptr);
    D3DMATERIAL desc{};
    desc.dwSize = sizeof desc;
    desc.diffuse = {{r}, {g}, {b}, {1}};
    m->SetMaterial(&desc);
    D3DMATERIALHANDLE h = 0;
    m->GetHandle(device, &h);
    viewport->SetBackground(h);
    D3DRECT rect = {{0}, {0}, {width}, {height}};
    viewport->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    // The viewport still refers to this material as its background after the call, so it is kept
    // until the scene is destroyed.
    owned.push_back(m);
  }

  // A size x size texture in the given format, each texel from fn(x, y) as 0xAARRGGBB.
  template <typename Fn>
  D3DTEXTUREHANDLE Texture(int size, const DDPIXELFORMAT &format, Fn fn) {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = d.dwHeight = DWORD(size);
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    d.ddpfPixelFormat = format;
    IDirectDrawSurface *s = nullptr;
    dd->CreateSurface(&d, &s, nullptr);
    DDSURFACEDESC l{};
    l.dwSize = sizeof l;
    s->Lock(nullptr, &l, DDLOCK_WAIT, nullptr);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        uint32_t c = fn(x, y);
        // Rows are stepped by the pitch that Lock reports, which may be larger than the texel data
        // of one row.
        uint8_t *p = static_cast<uint8_t *>(l.lpSurface) + y * l.lPitch;
        if (format.dwRGBBitCount == 16) {
          // Each channel keeps its highest bits. As 4-4-4-4, 0x80FF0000 becomes 0x8F00; as 5-6-5,
          // 0xFFFFE080 becomes 31, 56 and 16, packed as 0xFF10.
          uint16_t v = format.dwRGBAlphaBitMask == 0xF000
                           ? uint16_t((c >> 28) << 12 | ((c >> 20) & 15) << 8 | ((c >> 12) & 15) << 4 | ((c >> 4) & 15))
                           : uint16_t(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31));
          std::memcpy(p + x * 2, &v, 2);
        } else {
          std::memcpy(p + x * 4, &c, 4);
        }
      }
    s->Unlock(nullptr);
    IDirect3DTexture2 *t = nullptr;
    s->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void **>(&t));
    D3DTEXTUREHANDLE h = 0;
    t->GetHandle(device, &h);
    t->Release();
    // The texture interface belongs to the same object as the surface, so this one reference keeps
    // the handle usable after t is released.
    owned.push_back(s);
    return h;
  }

  // The target as 0x00RRGGBB words, top row first.
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> out(size_t(width * height));
    DDSURFACEDESC l{};
    l.dwSize = sizeof l;
    target->Lock(nullptr, &l, DDLOCK_WAIT, nullptr);
    // Lock fills in the surface's real format, so the decoding below follows the masks and pixel
    // size and needs no case for each format.
    const DDPIXELFORMAT &pf = l.ddpfPixelFormat;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t *p = static_cast<uint8_t *>(l.lpSurface) + y * l.lPitch + x * int(pf.dwRGBBitCount / 8);
        uint32_t raw = 0;
        // Bytes are joined lowest first, which also handles 3-byte pixels without reading past the
        // end of the last one.
        for (DWORD k = 0; k < pf.dwRGBBitCount / 8; ++k) raw |= uint32_t(p[k]) << (8 * k);
        // Finds the position and width of a channel from its mask, which must be one unbroken run
        // of bits, and widens the value to 8 bits. A missing channel reads as 0.
        auto chan = [raw](DWORD mask) {
          if (!mask) return 0u;
          int shift = 0, bits = 0;
          while (!((mask >> shift) & 1)) ++shift;
          while ((mask >> (shift + bits)) & 1) ++bits;
          uint32_t v = (raw & mask) >> shift;
          // For a 5-bit value of 16, wide is 128 and 128 >> 5 adds 4, giving 132. The full value
          // 31 becomes 248 | 7 = 255, so white stays white.
          uint32_t wide = v << (8 - bits);
          return bits >= 8 ? v : (wide | wide >> bits) & 255;  // repeat the high bits
        };
        out[size_t(y * width + x)] = chan(pf.dwRBitMask) << 16 | chan(pf.dwGBitMask) << 8 | chan(pf.dwBBitMask);
      }
    target->Unlock(nullptr);
    return out;
  }
};

// The default specular is black with alpha 255. That alpha is the vertex fog factor, so vertices
// that don't pass spec stay free of fog.
inline D3DLVERTEX LV(float x, float y, float z, D3DCOLOR c, float u = 0, float v = 0, D3DCOLOR spec = 0xFF000000) {
  D3DLVERTEX r{};
  r.x = x, r.y = y, r.z = z, r.color = c, r.specular = spec, r.tu = u, r.tv = v;
  return r;
}

inline D3DVERTEX VX(float x, float y, float z, float nx, float ny, float nz, float u = 0, float v = 0) {
  D3DVERTEX r{};
  r.x = x, r.y = y, r.z = z, r.nx = nx, r.ny = ny, r.nz = nz, r.tu = u, r.tv = v;
  return r;
}

// Scene 1: a textured floor in perspective (checker, bilinear, wrapped) under a Gouraud sky
// triangle.
inline void DrawTexturedFloor(Scene &s) {
  s.Clear(0.1f, 0.2f, 0.4f);
  // Halving the coordinates makes checks of 2 x 2 texels: texel (0, 0) is dark and (2, 0) is
  // light.
  D3DTEXTUREHANDLE tex = s.Texture(8, RgbFormat(16, 0xF800, 0x07E0, 0x001F), [](int x, int y) {
    return ((x / 2 + y / 2) & 1) ? 0xFFFFE080u : 0xFF804020u;
  });
  s.device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, tex);
  s.device->SetRenderState(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_LINEAR);
  // The floor and the sky are both wound counterclockwise as the camera sees them, which the
  // default cull mode would discard.
  s.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  // Texture coordinates up to 4 and 6 repeat the checker across the floor. On a square target the
  // near corners project to about x = 4.8 and y = -1.2, outside the view, so the floor has to be
  // clipped; the far corners land inside, near x = 0.8 and y = -0.2.
  D3DLVERTEX floor[4] = {LV(-4, -1, 2, 0xFFFFFFFF, 0, 0), LV(4, -1, 2, 0xFFFFFFFF, 4, 0),
                         LV(4, -1, 12, 0xFF808080, 4, 6), LV(-4, -1, 12, 0xFF808080, 0, 6)};
  WORD idx[6] = {0, 1, 2, 0, 2, 3};
  s.device->BeginScene();
  s.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, floor, 4, idx, 6, D3DDP_WAIT);
  // Handle 0 turns texturing off, so the sky shows only its interpolated vertex colours.
  s.device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
  D3DLVERTEX sky[3] = {LV(-2, 0.5f, 6, 0xFFFF0000), LV(2, 0.5f, 6, 0xFF00FF00), LV(0, 2.5f, 6, 0xFF0000FF)};
  s.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, sky, 3, D3DDP_WAIT);
  s.device->EndScene();
}

// A point light without attenuation, added to the viewport (the caller removes and releases
// it), and a material made current (kept by the scene), with specular on.
inline IDirect3DLight *PointLightAndMaterial(Scene &s, D3DCOLORVALUE colour, D3DVECTOR position, D3DMATERIAL m) {
  IDirect3DLight *light = nullptr;
  s.d3d->CreateLight(&light, nullptr);
  D3DLIGHT2 l{};
  l.dwSize = sizeof l;
  l.dltType = D3DLIGHT_POINT;
  l.dcvColor = colour;
  l.dvPosition = position;
  l.dvRange = D3DLIGHT_RANGE_MAX;
  // Only the constant term is set, so the light is divided by 1 at any distance.
  l.dvAttenuation0 = 1;
  l.dwFlags = D3DLIGHT_ACTIVE;
  light->SetLight(&l);
  s.viewport->AddLight(light);
  IDirect3DMaterial2 *mat = nullptr;
  s.d3d->CreateMaterial(&mat, nullptr);
  // The size is filled in here on the local copy, so callers set only the colours and the power.
  m.dwSize = sizeof m;
  mat->SetMaterial(&m);
  D3DMATERIALHANDLE mh = 0;
  mat->GetHandle(s.device, &mh);
  s.device->SetLightState(D3DLIGHTSTATE_MATERIAL, mh);
  s.device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 1);
  s.owned.push_back(mat);
  return light;
}

// Scene 2: a lit cube (point light and ambient, specular on) turned towards the camera.
inline void DrawLitCube(Scene &s) {
  s.Clear(0, 0, 0);
  D3DMATERIAL m{};
  m.diffuse = {{0.2f}, {0.6f}, {1.0f}, {1}};
  m.ambient = {{0.2f}, {0.6f}, {1.0f}, {1}};
  m.specular = {{1}, {1}, {1}, {1}};
  m.power = 16;
  IDirect3DLight *light = PointLightAndMaterial(s, {{1}, {0.9f}, {0.8f}, {1}}, {{2}, {3}, {-2}}, m);
  s.device->SetLightState(D3DLIGHTSTATE_AMBIENT, 0xFF303030);
  D3DMATRIX world = RotationYX(0.6f, 0.5f);
  // Writing the translation into the rotation matrix moves the cube after it has turned. Its
  // corners lie about 1.73 from its centre, so depths stay between 3.27 and 6.73, well inside the
  // planes at 1 and 100.
  world._43 = 5;
  s.device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  std::vector<D3DVERTEX> v;
  std::vector<WORD> idx;
  // Corner i is (x, y, z) with x = +1 when bit 0 is set, y bit 1, z bit 2; each face lists
  // four corners in order and its normal.
  struct Face {
    float n[3];
    // Corners go round the edge of the face, so that the split into two triangles below covers it.
    // Corner 6 is binary 110, that is (-1, 1, 1).
    int c[4];
  } faces[6] = {{{0, 0, -1}, {0, 1, 3, 2}}, {{0, 0, 1}, {4, 6, 7, 5}}, {{-1, 0, 0}, {0, 2, 6, 4}},
                {{1, 0, 0}, {1, 5, 7, 3}},  {{0, -1, 0}, {0, 4, 5, 1}}, {{0, 1, 0}, {2, 3, 7, 6}}};
  for (const Face &f : faces) {
    // Corners are not shared between faces because each face needs its own normal, giving 24
    // vertices and 36 indices. The second face starts at 4 and adds 4, 5, 6 and 4, 6, 7.
    WORD base = WORD(v.size());
    for (int k = 0; k < 4; ++k) {
      int i = f.c[k];
      v.push_back(VX(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f, f.n[0], f.n[1], f.n[2]));
    }
    WORD q[6] = {base, WORD(base + 1), WORD(base + 2), base, WORD(base + 2), WORD(base + 3)};
    idx.insert(idx.end(), q, q + 6);
  }
  // The faces are wound counterclockwise seen from outside, so the default culling would drop the
  // visible ones. Depth testing hides the far side instead.
  s.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  s.device->BeginScene();
  s.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_VERTEX, v.data(), DWORD(v.size()), idx.data(),
                                 DWORD(idx.size()), D3DDP_WAIT);
  s.device->EndScene();
  // The light is not in owned, so it is taken off the viewport and released here, once drawing has
  // ended.
  s.viewport->DeleteLight(light);
  light->Release();
}

// Scene 3: alpha-blended, colour-keyed and fogged triangles over a texture.
inline void DrawBlended(Scene &s) {
  s.Clear(0.3f, 0.3f, 0.3f);
  // The two texel kinds have alpha 8 and 15 out of 15, so one lets the background through and the
  // other covers it.
  D3DTEXTUREHANDLE tex = s.Texture(4, RgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000), [](int x, int y) {
    return (x + y) & 1 ? 0x80FF0000u : 0xF000FF00u;
  });
  s.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  s.device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, tex);
  s.device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  s.device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  s.device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  D3DLVERTEX quad[4] = {LV(-1.5f, 1.5f, 4, 0xFFFFFFFF, 0, 0), LV(1.5f, 1.5f, 4, 0xFFFFFFFF, 1, 0),
                        LV(1.5f, -1.5f, 4, 0xFFFFFFFF, 1, 1), LV(-1.5f, -1.5f, 4, 0xFFFFFFFF, 0, 1)};
  s.device->BeginScene();
  s.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_LVERTEX, quad, 4, D3DDP_WAIT);
  s.device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
  // Fog is enabled after the quad is drawn, so it affects only the triangle. Blending stays on for
  // both.
  s.device->SetRenderState(D3DRENDERSTATE_FOGENABLE, 1);
  s.device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x00FFFFFF);
  // Fog factor from the specular alpha: 1 at the left, 0 at the right.
  D3DLVERTEX tri[3] = {LV(-2, -1, 3, 0x80FF00FF, 0, 0, 0xFF000000), LV(2, -1, 3, 0x80FF00FF, 0, 0, 0x00000000),
                       LV(0, 1.2f, 3, 0x400000FF, 0, 0, 0x80000000)};
  s.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, tri, 3, D3DDP_WAIT);
  s.device->EndScene();
}

struct NamedScene {
  const char *name;
  // Draw functions leave their render states, lighting and transforms set on the device. Use a new
  // Scene for each one, or the blending and fog of one scene would carry over into the next.
  void (*draw)(Scene &);
};
inline const NamedScene kScenes[] = {
    {"floor", DrawTexturedFloor}, {"cube", DrawLitCube}, {"blend", DrawBlended}};

struct NamedFormat {
  const char *name;
  DDPIXELFORMAT format;
};
inline const NamedFormat kFormats[] = {
    {"565", RgbFormat(16, 0xF800, 0x07E0, 0x001F)},
    {"888", RgbFormat(24, 0xFF0000, 0xFF00, 0xFF)},
    {"x8888", RgbFormat(32, 0xFF0000, 0xFF00, 0xFF)},
};
// Used for both width and height, this makes the aspect 1 and Pixels returns 4096 words.
constexpr int kSceneSize = 64;

}  // namespace d3dscenes
