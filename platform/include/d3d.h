// Direct3D Immediate Mode of the platform layer, drawn by the layer's own software rasterizer
// into DirectDraw surfaces (ddraw.h). One thread owns every call; interfaces are
// reference-counted.
//
// What the pipeline does (the layer's pinned choices):
// - Transform: p_clip = p * World * View * Projection (row vectors). Inside the view volume when
//   w > 0, 0 <= z <= w, dvClipX <= x/w <= dvClipX + dvClipWidth and
//   dvClipY - dvClipHeight <= y/w <= dvClipY.
// - Viewport: sx = dwX + (x/w - dvClipX) * dwWidth / dvClipWidth,
//   sy = dwY + (dvClipY - y/w) * dwHeight / dvClipHeight, sz = dvMinZ + z/w * (dvMaxZ - dvMinZ).
//   Primitives are clipped in homogeneous space against the near and far planes and the four
//   sides of the clip volume, also when D3DDP_DONOTCLIP is given.
// - Rasterization: pixel centres at (x + 0.5, y + 0.5); top-left fill rule (a pixel centre on a
//   left or a flat top edge is inside, on a right or flat bottom edge outside), so triangles
//   sharing an edge draw each pixel once. Lines and points: a pixel per step of the major axis.
// - Interpolation: u, v perspective-correct (u/w, v/w and 1/w interpolated, the division done
//   exactly at every pixel); colour, specular and fog linear in screen space (Gouraud), in
//   16.16 fixed point with one step per pixel for the whole primitive; flat shading takes the
//   first vertex's colour and specular.
// - Depth: the z-buffer holds 16 bits of sz in [0, 1] (0xFFFF = 1); ZFUNC compares the new value
//   with the stored one (new OP stored); ZWRITEENABLE writes passing pixels.
// - Textures: texel (u * width, v * height) with texel centres at +0.5; WRAP, MIRROR, CLAMP and
//   BORDER (BORDERCOLOR) per axis; WRAPU/WRAPV take the shorter way round between the vertices
//   of a primitive; NEAREST or LINEAR (bilinear) for magnification and minification alike.
//   COLORKEYENABLE discards a texel whose raw value equals the texture's DDCKEY_SRCBLT key
//   (nearest texel; with bilinear filtering the nearest texel of the sample decides).
// - Texture blend: DECAL and COPY take the texel (colour and alpha); MODULATE multiplies colours
//   and takes the texel alpha when the texture has alpha, else the vertex alpha; DECALALPHA
//   blends vertex colour to texel colour by texel alpha and keeps the vertex alpha;
//   MODULATEALPHA multiplies colour and alpha; ADD adds colours (saturating) and keeps the
//   vertex alpha. Without a texture the vertex colour and alpha are used. SPECULARENABLE then
//   adds the specular colour (saturating).
// - Fog: FOGENABLE with FOGTABLEMODE set computes per vertex from eye-space z with the table
//   start, end and density: linear (end - z) / (end - start), exp e^(-density z),
//   exp2 e^(-(density z)^2), clamped to [0, 1]. Without a table mode the vertex's specular
//   alpha is the factor; for D3DVERTEX the lighting writes it from D3DLIGHTSTATE_FOGMODE and the
//   fog light states in the same way (255 when that mode is none).
//   colour = f * colour + (1 - f) * FOGCOLOR.
// - Alpha blending (ALPHABLENDENABLE): colour = src * SRCBLEND + dest * DESTBLEND per channel,
//   saturated; a target without alpha bits reads destination alpha as 1.
// - Lighting of D3DVERTEX, in world space, normals through the world matrix's 3x3 and not
//   renormalised: colour = emissive + material ambient * ambient state + sum over active lights
//   of atten * spot * (material diffuse * light colour * max(N.L, 0) + material specular *
//   light colour * max(N.H, 0)^power), H = normalize(L + V), V towards the camera, specular
//   left out for D3DLIGHT_NO_SPECULAR lights; the specular sum is the vertex specular colour
//   (added when SPECULARENABLE is on) and the rest the diffuse colour. L: towards a point or spot
//   light; minus the direction of a directional light; from a parallel-point light towards
//   the world origin of the object being drawn. atten = 1 / (a0 + a1 d + a2 d^2) (1 when all
//   three are 0; directional lights 1); 0 beyond dvRange. spot = 1 inside theta/2, 0 outside
//   phi/2, between them ((cos a - cos(phi/2)) / (cos(theta/2) - cos(phi/2)))^falloff. For a
//   parallel-point light the distance d is also taken from the object's origin. Channels
//   clamped to [0, 1]; the diffuse alpha is the material's diffuse alpha. The material is the
//   one named by D3DLIGHTSTATE_MATERIAL (none: all black).
// - Clip status: the screen extents (x, y) of the vertices of every primitive drawn since the
//   last SetClipStatus, after clipping, except draws with D3DDP_DONOTUPDATEEXTENTS.
// - States not listed (dither, anti-aliasing, sub-pixel, stipple, ...) are accepted and
//   ignored. Initial states: ZENABLE 0, ZWRITEENABLE 1, ZFUNC LESSEQUAL, SHADEMODE GOURAUD,
//   FILLMODE SOLID, CULLMODE CCW, TEXTUREMAPBLEND MODULATE, TEXTUREMAG/MIN NEAREST,
//   TEXTUREADDRESS WRAP, TEXTUREPERSPECTIVE 1, SRCBLEND ONE, DESTBLEND ZERO, everything else 0;
//   fog end and density (table and light states) 1.0. A state set to 0 that
//   has no meaning at 0 (ZFUNC, SRCBLEND, ...) keeps the initial value's behaviour.
#pragma once

#include "d3dcaps.h"
#include "d3dtypes.h"
#include "ddraw.h"

// ---------------------------------------------------------------------------------------------
// Results (0x8876xxxx, alongside DirectDraw's).
#define D3D_OK DD_OK
#define MAKE_D3DHRESULT(code) MAKE_DDHRESULT(code)
#define D3DERR_BADMAJORVERSION MAKE_D3DHRESULT(700)
#define D3DERR_BADMINORVERSION MAKE_D3DHRESULT(701)
#define D3DERR_INVALID_DEVICE MAKE_D3DHRESULT(705)
#define D3DERR_INITFAILED MAKE_D3DHRESULT(706)
#define D3DERR_DEVICEAGGREGATED MAKE_D3DHRESULT(707)
#define D3DERR_TEXTURE_NO_SUPPORT MAKE_D3DHRESULT(720)
#define D3DERR_TEXTURE_CREATE_FAILED MAKE_D3DHRESULT(721)
#define D3DERR_TEXTURE_DESTROY_FAILED MAKE_D3DHRESULT(722)
#define D3DERR_TEXTURE_LOCK_FAILED MAKE_D3DHRESULT(723)
#define D3DERR_TEXTURE_UNLOCK_FAILED MAKE_D3DHRESULT(724)
#define D3DERR_TEXTURE_LOAD_FAILED MAKE_D3DHRESULT(725)
#define D3DERR_MATRIX_CREATE_FAILED MAKE_D3DHRESULT(730)
#define D3DERR_MATRIX_DESTROY_FAILED MAKE_D3DHRESULT(731)
#define D3DERR_MATRIX_SETDATA_FAILED MAKE_D3DHRESULT(732)
#define D3DERR_SETVIEWPORTDATA_FAILED MAKE_D3DHRESULT(734)
#define D3DERR_INVALIDCURRENTVIEWPORT MAKE_D3DHRESULT(735)
#define D3DERR_INVALIDPRIMITIVETYPE MAKE_D3DHRESULT(736)
#define D3DERR_INVALIDVERTEXTYPE MAKE_D3DHRESULT(737)
#define D3DERR_TEXTURE_BADSIZE MAKE_D3DHRESULT(738)
#define D3DERR_INVALIDRAMPTEXTURE MAKE_D3DHRESULT(739)
#define D3DERR_MATERIAL_CREATE_FAILED MAKE_D3DHRESULT(740)
#define D3DERR_MATERIAL_DESTROY_FAILED MAKE_D3DHRESULT(741)
#define D3DERR_MATERIAL_SETDATA_FAILED MAKE_D3DHRESULT(742)
#define D3DERR_INVALIDPALETTE MAKE_D3DHRESULT(744)
#define D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY MAKE_D3DHRESULT(745)
#define D3DERR_ZBUFF_NEEDS_VIDEOMEMORY MAKE_D3DHRESULT(746)
#define D3DERR_SURFACENOTINVIDMEM MAKE_D3DHRESULT(747)
#define D3DERR_LIGHT_SET_FAILED MAKE_D3DHRESULT(750)
#define D3DERR_LIGHTHASVIEWPORT MAKE_D3DHRESULT(751)
#define D3DERR_LIGHTNOTINTHISVIEWPORT MAKE_D3DHRESULT(752)
#define D3DERR_INBEGIN MAKE_D3DHRESULT(770)
#define D3DERR_NOTINBEGIN MAKE_D3DHRESULT(771)
#define D3DERR_NOVIEWPORTS MAKE_D3DHRESULT(772)
#define D3DERR_VIEWPORTDATANOTSET MAKE_D3DHRESULT(773)
#define D3DERR_VIEWPORTHASNODEVICE MAKE_D3DHRESULT(774)
#define D3DERR_NOCURRENTVIEWPORT MAKE_D3DHRESULT(775)

// ---------------------------------------------------------------------------------------------
// Interfaces and identifiers. One object serves every version of an interface (QueryInterface
// with an older identifier gives the same pointer), so the older names are aliases.
struct IDirect3D2;
struct IDirect3DDevice2;
struct IDirect3DViewport2;
struct IDirect3DTexture2;
struct IDirect3DLight;
struct IDirect3DMaterial2;
typedef IDirect3D2 IDirect3D;
typedef IDirect3DViewport2 IDirect3DViewport;
typedef IDirect3DTexture2 IDirect3DTexture;
typedef IDirect3DMaterial2 IDirect3DMaterial;
typedef IDirect3D2 *LPDIRECT3D, *LPDIRECT3D2;
typedef IDirect3DDevice2 *LPDIRECT3DDEVICE2;
typedef IDirect3DViewport2 *LPDIRECT3DVIEWPORT, *LPDIRECT3DVIEWPORT2;
typedef IDirect3DTexture2 *LPDIRECT3DTEXTURE, *LPDIRECT3DTEXTURE2;
typedef IDirect3DLight *LPDIRECT3DLIGHT;
typedef IDirect3DMaterial2 *LPDIRECT3DMATERIAL, *LPDIRECT3DMATERIAL2;
typedef const GUID &REFCLSID;

inline constexpr GUID IID_IDirect3D = {0x76d30001, 0x7665, 0x6c6d, {0x6f, 0x72, 0, 0, 0, 0, 0, 1}};
inline constexpr GUID IID_IDirect3D2 = {0x76d30002, 0x7665, 0x6c6d, {0x6f, 0x72, 0, 0, 0, 0, 0, 2}};
inline constexpr GUID IID_IDirect3DDevice2 = {0x76d30010, 0x7665, 0x6c6d, {0x6f, 0x72, 0, 0, 0, 0, 0, 0x10}};
inline constexpr GUID IID_IDirect3DViewport = {0x76d30020, 0x7665, 0x6c6d, {0x6f, 0x72, 0, 0, 0, 0, 0, 0x20}};
inline constexpr GUID IID_IDirect3DViewport2 = {0x76d30021, 0x7665, 0x6c6d, {0x6f, 0x72, 0, 0, 0, 0, 0, 0x21}};
inline constexpr GUID IID_IDirect3DTexture = {0x76d30030, 0x7665, 0x6c6d, {0x6f, 0x72, 0, 0, 0, 0, 0, 0x30}};
inline constexpr GUID IID_IDirect3DTexture2 = {0x76d30031, 0x7665, 0x6c6d, {0x6f, 0x72, 0, 0, 0, 0, 0, 0x31}};
inline constexpr GUID IID_IDirect3DLight = {0x76d30040, 0x7665, 0x6c6d, {0x6f, 0x72, 0, 0, 0, 0, 0, 0x40}};
inline constexpr GUID IID_IDirect3DMaterial = {0x76d30050, 0x7665, 0x6c6d, {0x6f, 0x72, 0, 0, 0, 0, 0, 0x50}};
inline constexpr GUID IID_IDirect3DMaterial2 = {0x76d30051, 0x7665, 0x6c6d, {0x6f, 0x72, 0, 0, 0, 0, 0, 0x51}};
// Device kinds for IDirect3D2::CreateDevice. Driver 0 offers RGB and MMX, driver 1 HAL; Ramp is
// offered by neither. All draw with the same rasterizer.
inline constexpr GUID IID_IDirect3DHALDevice = {0x76d30100, 0x7665, 0x6c6d, {0x6f, 0x72, 0x64, 0x76, 0, 0, 0, 0}};
inline constexpr GUID IID_IDirect3DRGBDevice = {0x76d30101, 0x7665, 0x6c6d, {0x6f, 0x72, 0x64, 0x76, 0, 0, 0, 1}};
inline constexpr GUID IID_IDirect3DMMXDevice = {0x76d30102, 0x7665, 0x6c6d, {0x6f, 0x72, 0x64, 0x76, 0, 0, 0, 2}};
inline constexpr GUID IID_IDirect3DRampDevice = {0x76d30103, 0x7665, 0x6c6d, {0x6f, 0x72, 0x64, 0x76, 0, 0, 0, 3}};

// Texture formats, in this order on every device: 16-bit 5-6-5, 5-5-5, 1-5-5-5, 4-4-4-4,
// 32-bit 8-8-8-8, X8-8-8, 8-bit palettised. Answer D3DENUMRET_OK to go on.
typedef HRESULT (*LPD3DENUMTEXTUREFORMATSCALLBACK)(LPDDSURFACEDESC desc, LPVOID context);
#define D3DENUMRET_CANCEL DDENUMRET_CANCEL
#define D3DENUMRET_OK DDENUMRET_OK

struct IDirect3DLight : IUnknown {
  virtual HRESULT SetLight(LPD3DLIGHT light) = 0;  // copied; takes effect at the next draw
  virtual HRESULT GetLight(LPD3DLIGHT light) = 0;
};

struct IDirect3DMaterial2 : IUnknown {
  virtual HRESULT SetMaterial(LPD3DMATERIAL material) = 0;  // copied
  virtual HRESULT GetMaterial(LPD3DMATERIAL material) = 0;
  // A non-zero handle naming this material on the device (stable for the material's life).
  virtual HRESULT GetHandle(LPDIRECT3DDEVICE2 device, LPD3DMATERIALHANDLE handle) = 0;
};

// The texture interface of a DirectDraw texture surface (QueryInterface from the surface).
struct IDirect3DTexture2 : IUnknown {
  // A non-zero handle for D3DRENDERSTATE_TEXTUREHANDLE on that device; the device draws from
  // the surface's memory as it is at draw time.
  virtual HRESULT GetHandle(LPDIRECT3DDEVICE2 device, LPD3DTEXTUREHANDLE handle) = 0;
  // Copies the source texture's surface (same size and format) into this one, with its colour
  // key.
  virtual HRESULT Load(LPDIRECT3DTEXTURE2 source) = 0;
  virtual HRESULT PaletteChanged(DWORD start, DWORD count) = 0;
};

struct IDirect3DViewport2 : IUnknown {
  virtual HRESULT SetViewport2(LPD3DVIEWPORT2 viewport) = 0;
  virtual HRESULT GetViewport2(LPD3DVIEWPORT2 viewport) = 0;
  // Transforms count vertices by World * View * Projection of the device the viewport is in and
  // maps them to the screen. CLIPPED: lpHOut (when given) gets each vertex's clip flags, and
  // *offscreen becomes non-zero when every vertex is outside one same plane (then nothing of
  // them is visible). UNCLIPPED: no clip flags; *offscreen 0. Output records shorter than 16
  // bytes receive the leading floats that fit (12 bytes: sx, sy, sz).
  virtual HRESULT TransformVertices(DWORD count, LPD3DTRANSFORMDATA data, DWORD flags,
                                    LPDWORD offscreen) = 0;
  virtual HRESULT SetBackground(D3DMATERIALHANDLE material) = 0;  // Clear's target colour
  virtual HRESULT GetBackground(LPD3DMATERIALHANDLE material, BOOL *valid) = 0;
  // Clears the rectangles (render-target pixels) of the device's target and z-buffer.
  virtual HRESULT Clear(DWORD count, LPD3DRECT rects, DWORD flags) = 0;
  virtual HRESULT AddLight(LPDIRECT3DLIGHT light) = 0;     // the viewport takes a reference
  virtual HRESULT DeleteLight(LPDIRECT3DLIGHT light) = 0;  // and drops it
  // D3DNEXT_HEAD / D3DNEXT_TAIL (reference ignored) or D3DNEXT_NEXT after reference; *light is
  // NULL (result DD_OK) past the end. The light returned carries no new reference (the
  // viewport's keeps it alive until DeleteLight).
  virtual HRESULT NextLight(LPDIRECT3DLIGHT reference, LPDIRECT3DLIGHT *light, DWORD flags) = 0;
};

struct IDirect3DDevice2 : IUnknown {
  virtual HRESULT GetCaps(LPD3DDEVICEDESC hardware, LPD3DDEVICEDESC software) = 0;
  virtual HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, LPVOID context) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  virtual HRESULT AddViewport(LPDIRECT3DVIEWPORT2 viewport) = 0;  // takes a reference
  virtual HRESULT DeleteViewport(LPDIRECT3DVIEWPORT2 viewport) = 0;
  virtual HRESULT SetCurrentViewport(LPDIRECT3DVIEWPORT2 viewport) = 0;
  virtual HRESULT GetCurrentViewport(LPDIRECT3DVIEWPORT2 *viewport) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) = 0;
  virtual HRESULT SetLightState(D3DLIGHTSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetLightState(D3DLIGHTSTATETYPE state, LPDWORD value) = 0;
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) = 0;
  // Draws into the render target it was created on, through the current viewport.
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, LPVOID vertices,
                                DWORD vertexCount, DWORD flags) = 0;
  // indices: 16-bit; an index at or beyond vertexCount fails with DDERR_INVALIDPARAMS and
  // draws nothing.
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType,
                                       LPVOID vertices, DWORD vertexCount, LPWORD indices,
                                       DWORD indexCount, DWORD flags) = 0;
  virtual HRESULT SetClipStatus(LPD3DCLIPSTATUS status) = 0;
  virtual HRESULT GetClipStatus(LPD3DCLIPSTATUS status) = 0;
};

struct IDirect3D2 : IUnknown {
  // kind: IID_IDirect3DHALDevice, ...RGBDevice, ...MMXDevice (those the driver offers); the
  // surface needs DDSCAPS_3DDEVICE and 16, 24 or 32 bits; its attached z-buffer is used.
  virtual HRESULT CreateDevice(REFCLSID kind, LPDIRECTDRAWSURFACE surface,
                               LPDIRECT3DDEVICE2 *device) = 0;
  virtual HRESULT CreateLight(LPDIRECT3DLIGHT *light, IUnknown *outer) = 0;
  virtual HRESULT CreateMaterial(LPDIRECT3DMATERIAL2 *material, IUnknown *outer) = 0;
  virtual HRESULT CreateViewport(LPDIRECT3DVIEWPORT2 *viewport, IUnknown *outer) = 0;
};
