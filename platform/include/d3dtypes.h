// Direct3D Immediate Mode value types, vertex layouts, states and flags of the platform layer.
// Render-state, light-state, transform-state and mode numbers are Direct3D's; the engine
// passes its own enumerations through unchanged.
#pragma once

#include "wintypes.h"

typedef float D3DVALUE;
typedef D3DVALUE *LPD3DVALUE;
typedef DWORD D3DCOLOR;  // 0xAARRGGBB
typedef DWORD D3DTEXTUREHANDLE;   // 0 = no texture
typedef DWORD D3DMATERIALHANDLE;  // 0 = no material
typedef DWORD D3DMATRIXHANDLE;
typedef D3DTEXTUREHANDLE *LPD3DTEXTUREHANDLE;
typedef D3DMATERIALHANDLE *LPD3DMATERIALHANDLE;

#define D3DVAL(v) ((D3DVALUE)(v))
#define RGBA_MAKE(r, g, b, a) \
  ((D3DCOLOR)(((DWORD)(a) << 24) | ((DWORD)(r) << 16) | ((DWORD)(g) << 8) | (DWORD)(b)))
#define RGB_MAKE(r, g, b) RGBA_MAKE(r, g, b, 0xFF)
#define RGBA_GETALPHA(c) ((DWORD)(c) >> 24)
#define RGBA_GETRED(c) (((DWORD)(c) >> 16) & 0xFF)
#define RGBA_GETGREEN(c) (((DWORD)(c) >> 8) & 0xFF)
#define RGBA_GETBLUE(c) ((DWORD)(c) & 0xFF)

struct D3DVECTOR {
  union {
    D3DVALUE x;
    D3DVALUE dvX;
  };
  union {
    D3DVALUE y;
    D3DVALUE dvY;
  };
  union {
    D3DVALUE z;
    D3DVALUE dvZ;
  };
};
typedef D3DVECTOR *LPD3DVECTOR;

// Colour components in [0, 1] (lights and materials).
struct D3DCOLORVALUE {
  union {
    D3DVALUE r;
    D3DVALUE dvR;
  };
  union {
    D3DVALUE g;
    D3DVALUE dvG;
  };
  union {
    D3DVALUE b;
    D3DVALUE dvB;
  };
  union {
    D3DVALUE a;
    D3DVALUE dvA;
  };
};
typedef D3DCOLORVALUE *LPD3DCOLORVALUE;

struct D3DRECT {
  union {
    LONG x1;
    LONG lX1;
  };
  union {
    LONG y1;
    LONG lY1;
  };
  union {
    LONG x2;
    LONG lX2;
  };
  union {
    LONG y2;
    LONG lY2;
  };
};
typedef D3DRECT *LPD3DRECT;

// Row-vector convention: p' = p * M, translation in the fourth row (_41, _42, _43).
struct D3DMATRIX {
  D3DVALUE _11, _12, _13, _14;
  D3DVALUE _21, _22, _23, _24;
  D3DVALUE _31, _32, _33, _34;
  D3DVALUE _41, _42, _43, _44;
};
typedef D3DMATRIX *LPD3DMATRIX;

// Untransformed, unlit vertex (lit by the viewport's lights). 32 bytes.
struct D3DVERTEX {
  union {
    D3DVALUE x;
    D3DVALUE dvX;
  };
  union {
    D3DVALUE y;
    D3DVALUE dvY;
  };
  union {
    D3DVALUE z;
    D3DVALUE dvZ;
  };
  union {
    D3DVALUE nx;
    D3DVALUE dvNX;
  };
  union {
    D3DVALUE ny;
    D3DVALUE dvNY;
  };
  union {
    D3DVALUE nz;
    D3DVALUE dvNZ;
  };
  union {
    D3DVALUE tu;
    D3DVALUE dvTU;
  };
  union {
    D3DVALUE tv;
    D3DVALUE dvTV;
  };
};
typedef D3DVERTEX *LPD3DVERTEX;

// Untransformed, pre-lit vertex. specular's alpha is the vertex fog factor. 32 bytes.
struct D3DLVERTEX {
  union {
    D3DVALUE x;
    D3DVALUE dvX;
  };
  union {
    D3DVALUE y;
    D3DVALUE dvY;
  };
  union {
    D3DVALUE z;
    D3DVALUE dvZ;
  };
  DWORD dwReserved;
  union {
    D3DCOLOR color;
    D3DCOLOR dcColor;
  };
  union {
    D3DCOLOR specular;
    D3DCOLOR dcSpecular;
  };
  union {
    D3DVALUE tu;
    D3DVALUE dvTU;
  };
  union {
    D3DVALUE tv;
    D3DVALUE dvTV;
  };
};
typedef D3DLVERTEX *LPD3DLVERTEX;

// Transformed, lit vertex: screen x, y in pixels, z in [0, 1], rhw = 1/w. 32 bytes.
struct D3DTLVERTEX {
  union {
    D3DVALUE sx;
    D3DVALUE dvSX;
  };
  union {
    D3DVALUE sy;
    D3DVALUE dvSY;
  };
  union {
    D3DVALUE sz;
    D3DVALUE dvSZ;
  };
  union {
    D3DVALUE rhw;
    D3DVALUE dvRHW;
  };
  union {
    D3DCOLOR color;
    D3DCOLOR dcColor;
  };
  union {
    D3DCOLOR specular;
    D3DCOLOR dcSpecular;
  };
  union {
    D3DVALUE tu;
    D3DVALUE dvTU;
  };
  union {
    D3DVALUE tv;
    D3DVALUE dvTV;
  };
};
typedef D3DTLVERTEX *LPD3DTLVERTEX;

static_assert(sizeof(D3DVERTEX) == 32 && sizeof(D3DLVERTEX) == 32 && sizeof(D3DTLVERTEX) == 32,
              "vertex records are 32 bytes");

// Clip result of one vertex of TransformVertices (D3DTRANSFORM_CLIPPED).
struct D3DHVERTEX {
  DWORD dwFlags;  // D3DCLIP_... planes the vertex is outside of
  union {
    D3DVALUE hx;
    D3DVALUE dvHX;
  };
  union {
    D3DVALUE hy;
    D3DVALUE dvHY;
  };
  union {
    D3DVALUE hz;
    D3DVALUE dvHZ;
  };
};
typedef D3DHVERTEX *LPD3DHVERTEX;

// ---------------------------------------------------------------------------------------------
// Lights and materials.

enum D3DLIGHTTYPE : int {
  D3DLIGHT_POINT = 1,
  D3DLIGHT_SPOT = 2,
  D3DLIGHT_DIRECTIONAL = 3,
  D3DLIGHT_PARALLELPOINT = 4,
};

#define D3DLIGHT_ACTIVE 0x00000001u
#define D3DLIGHT_NO_SPECULAR 0x00000002u
#define D3DLIGHT_RANGE_MAX ((D3DVALUE)1.8446743e19f)  // sqrt of the largest float

// D3DLIGHT and D3DLIGHT2 are one record; dwFlags is read only when dwSize is that of the
// record (always, here: the layer has only this one).
struct D3DLIGHT2 {
  DWORD dwSize;
  D3DLIGHTTYPE dltType;
  D3DCOLORVALUE dcvColor;
  D3DVECTOR dvPosition;   // world space (point, spot, parallel point)
  D3DVECTOR dvDirection;  // world space, towards where the light shines (spot, directional)
  D3DVALUE dvRange;       // no light beyond this distance
  D3DVALUE dvFalloff;     // spot fall-off exponent between the two cones
  D3DVALUE dvAttenuation0;
  D3DVALUE dvAttenuation1;
  D3DVALUE dvAttenuation2;
  D3DVALUE dvTheta;  // spot hot-spot cone, full angle in radians
  D3DVALUE dvPhi;    // spot outer cone, full angle in radians
  DWORD dwFlags;     // D3DLIGHT_ACTIVE, D3DLIGHT_NO_SPECULAR
};
typedef D3DLIGHT2 D3DLIGHT;
typedef D3DLIGHT2 *LPD3DLIGHT2;
typedef D3DLIGHT2 *LPD3DLIGHT;

struct D3DMATERIAL {
  DWORD dwSize;
  union {
    D3DCOLORVALUE diffuse;
    D3DCOLORVALUE dcvDiffuse;
  };
  union {
    D3DCOLORVALUE ambient;
    D3DCOLORVALUE dcvAmbient;
  };
  union {
    D3DCOLORVALUE specular;
    D3DCOLORVALUE dcvSpecular;
  };
  union {
    D3DCOLORVALUE emissive;
    D3DCOLORVALUE dcvEmissive;
  };
  union {
    D3DVALUE power;
    D3DVALUE dvPower;
  };
  D3DTEXTUREHANDLE hTexture;  // stored, not used for drawing (the render state is)
  DWORD dwRampSize;
};
typedef D3DMATERIAL *LPD3DMATERIAL;

// ---------------------------------------------------------------------------------------------
// Viewport, clip status and vertex transformation.

struct D3DVIEWPORT2 {
  DWORD dwSize;
  DWORD dwX;  // pixel rectangle of the viewport on the render target
  DWORD dwY;
  DWORD dwWidth;
  DWORD dwHeight;
  D3DVALUE dvClipX;  // left of the clip volume in x/w
  D3DVALUE dvClipY;  // top of the clip volume in y/w
  D3DVALUE dvClipWidth;
  D3DVALUE dvClipHeight;
  D3DVALUE dvMinZ;  // screen z of z/w = 0
  D3DVALUE dvMaxZ;  // screen z of z/w = 1
};
typedef D3DVIEWPORT2 *LPD3DVIEWPORT2;

#define D3DCLIPSTATUS_STATUS 0x00000001u
#define D3DCLIPSTATUS_EXTENTS2 0x00000002u
#define D3DCLIPSTATUS_EXTENTS3 0x00000004u

struct D3DCLIPSTATUS {
  DWORD dwFlags;   // D3DCLIPSTATUS_...: which fields SetClipStatus sets
  DWORD dwStatus;  // union of the clip flags of the vertices drawn
  D3DVALUE minx, maxx;  // screen extents of what was drawn since the last SetClipStatus
  D3DVALUE miny, maxy;
  D3DVALUE minz, maxz;
};
typedef D3DCLIPSTATUS *LPD3DCLIPSTATUS;

struct D3DTRANSFORMDATA {
  DWORD dwSize;
  LPVOID lpIn;       // x, y, z as the first three floats of each input record
  DWORD dwInSize;    // input stride in bytes
  LPVOID lpOut;      // sx, sy, sz, rhw: the first floats of each output record that fit
  DWORD dwOutSize;   // output stride in bytes
  LPD3DHVERTEX lpHOut;  // D3DTRANSFORM_CLIPPED: one per vertex, may be NULL
  DWORD dwClip;      // unused on input
  DWORD dwClipIntersection;  // AND of the vertices' clip flags
  DWORD dwClipUnion;         // OR of the vertices' clip flags
  D3DRECT drExtent;          // screen bounds of the transformed vertices
};
typedef D3DTRANSFORMDATA *LPD3DTRANSFORMDATA;

#define D3DTRANSFORM_CLIPPED 0x00000001u
#define D3DTRANSFORM_UNCLIPPED 0x00000002u

// Clip flags of a vertex (D3DHVERTEX::dwFlags, D3DTRANSFORMDATA unions, D3DCLIPSTATUS).
#define D3DCLIP_LEFT 0x00000001u
#define D3DCLIP_RIGHT 0x00000002u
#define D3DCLIP_TOP 0x00000004u
#define D3DCLIP_BOTTOM 0x00000008u
#define D3DCLIP_FRONT 0x00000010u
#define D3DCLIP_BACK 0x00000020u

// Viewport::Clear
#define D3DCLEAR_TARGET 0x00000001u   // the viewport's background material's diffuse colour
#define D3DCLEAR_ZBUFFER 0x00000002u  // z = 1.0 (0xFFFF)

// Viewport::NextLight
#define D3DNEXT_NEXT 0x00000001u
#define D3DNEXT_HEAD 0x00000002u
#define D3DNEXT_TAIL 0x00000004u

// DrawPrimitive / DrawIndexedPrimitive flags.
#define D3DDP_WAIT 0x00000001u
#define D3DDP_DONOTCLIP 0x00000004u  // a hint only: near and far are always clipped
#define D3DDP_DONOTUPDATEEXTENTS 0x00000008u

// ---------------------------------------------------------------------------------------------
// Enumerations. Those the calls take (and check) hold any 32-bit value a caller passes.

enum D3DPRIMITIVETYPE : int {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

enum D3DVERTEXTYPE : int {
  D3DVT_VERTEX = 1,
  D3DVT_LVERTEX = 2,
  D3DVT_TLVERTEX = 3,
};

enum D3DTRANSFORMSTATETYPE : int {
  D3DTRANSFORMSTATE_WORLD = 1,
  D3DTRANSFORMSTATE_VIEW = 2,
  D3DTRANSFORMSTATE_PROJECTION = 3,
};

enum D3DLIGHTSTATETYPE : int {
  D3DLIGHTSTATE_MATERIAL = 1,    // material handle
  D3DLIGHTSTATE_AMBIENT = 2,     // D3DCOLOR
  D3DLIGHTSTATE_COLORMODEL = 3,  // D3DCOLORMODEL
  D3DLIGHTSTATE_FOGMODE = 4,     // D3DFOGMODE
  D3DLIGHTSTATE_FOGSTART = 5,    // float bits
  D3DLIGHTSTATE_FOGEND = 6,      // float bits
  D3DLIGHTSTATE_FOGDENSITY = 7,  // float bits
};

// Render states. Values of float states (fog table start, end, density) are float bits.
enum D3DRENDERSTATETYPE : int {
  D3DRENDERSTATE_TEXTUREHANDLE = 1,
  D3DRENDERSTATE_ANTIALIAS = 2,
  D3DRENDERSTATE_TEXTUREADDRESS = 3,  // sets both TEXTUREADDRESSU and TEXTUREADDRESSV
  D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
  D3DRENDERSTATE_WRAPU = 5,
  D3DRENDERSTATE_WRAPV = 6,
  D3DRENDERSTATE_ZENABLE = 7,
  D3DRENDERSTATE_FILLMODE = 8,
  D3DRENDERSTATE_SHADEMODE = 9,
  D3DRENDERSTATE_LINEPATTERN = 10,
  D3DRENDERSTATE_MONOENABLE = 11,
  D3DRENDERSTATE_ROP2 = 12,
  D3DRENDERSTATE_PLANEMASK = 13,
  D3DRENDERSTATE_ZWRITEENABLE = 14,
  D3DRENDERSTATE_ALPHATESTENABLE = 15,
  D3DRENDERSTATE_LASTPIXEL = 16,
  D3DRENDERSTATE_TEXTUREMAG = 17,
  D3DRENDERSTATE_TEXTUREMIN = 18,
  D3DRENDERSTATE_SRCBLEND = 19,
  D3DRENDERSTATE_DESTBLEND = 20,
  D3DRENDERSTATE_TEXTUREMAPBLEND = 21,
  D3DRENDERSTATE_CULLMODE = 22,
  D3DRENDERSTATE_ZFUNC = 23,
  D3DRENDERSTATE_ALPHAREF = 24,
  D3DRENDERSTATE_ALPHAFUNC = 25,
  D3DRENDERSTATE_DITHERENABLE = 26,
  D3DRENDERSTATE_ALPHABLENDENABLE = 27,
  D3DRENDERSTATE_BLENDENABLE = 27,
  D3DRENDERSTATE_FOGENABLE = 28,
  D3DRENDERSTATE_SPECULARENABLE = 29,
  D3DRENDERSTATE_ZVISIBLE = 30,
  D3DRENDERSTATE_SUBPIXEL = 31,
  D3DRENDERSTATE_SUBPIXELX = 32,
  D3DRENDERSTATE_STIPPLEDALPHA = 33,
  D3DRENDERSTATE_FOGCOLOR = 34,
  D3DRENDERSTATE_FOGTABLEMODE = 35,
  D3DRENDERSTATE_FOGTABLESTART = 36,
  D3DRENDERSTATE_FOGTABLEEND = 37,
  D3DRENDERSTATE_FOGTABLEDENSITY = 38,
  D3DRENDERSTATE_STIPPLEENABLE = 39,
  D3DRENDERSTATE_EDGEANTIALIAS = 40,
  D3DRENDERSTATE_COLORKEYENABLE = 41,
  D3DRENDERSTATE_BORDERCOLOR = 43,
  D3DRENDERSTATE_TEXTUREADDRESSU = 44,
  D3DRENDERSTATE_TEXTUREADDRESSV = 45,
  D3DRENDERSTATE_MIPMAPLODBIAS = 46,
  D3DRENDERSTATE_ZBIAS = 47,
  D3DRENDERSTATE_RANGEFOGENABLE = 48,
  D3DRENDERSTATE_ANISOTROPY = 49,
};
#define D3DRENDERSTATE_COUNT 256  // states are numbered below this

enum D3DSHADEMODE { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
enum D3DFILLMODE { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DCULL { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DCMPFUNC {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
};
enum D3DBLEND {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
  D3DBLEND_SRCALPHASAT = 11,
  D3DBLEND_BOTHSRCALPHA = 12,     // source SRCALPHA and destination INVSRCALPHA
  D3DBLEND_BOTHINVSRCALPHA = 13,  // source INVSRCALPHA and destination SRCALPHA
};
enum D3DTEXTUREBLEND {
  D3DTBLEND_DECAL = 1,
  D3DTBLEND_MODULATE = 2,
  D3DTBLEND_DECALALPHA = 3,
  D3DTBLEND_MODULATEALPHA = 4,
  D3DTBLEND_DECALMASK = 5,     // as DECAL
  D3DTBLEND_MODULATEMASK = 6,  // as MODULATE
  D3DTBLEND_COPY = 7,
  D3DTBLEND_ADD = 8,
};
enum D3DTEXTUREFILTER {
  D3DFILTER_NEAREST = 1,
  D3DFILTER_LINEAR = 2,
  D3DFILTER_MIPNEAREST = 3,        // as NEAREST (no mipmaps)
  D3DFILTER_MIPLINEAR = 4,         // as LINEAR
  D3DFILTER_LINEARMIPNEAREST = 5,  // as NEAREST
  D3DFILTER_LINEARMIPLINEAR = 6,   // as LINEAR
};
enum D3DTEXTUREADDRESS {
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_BORDER = 4,
};
enum D3DFOGMODE { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
enum D3DCOLORMODEL { D3DCOLOR_MONO = 1, D3DCOLOR_RGB = 2 };

// Wrap flags of D3DRENDERSTATE_WRAPU/WRAPV take any non-zero value as on.
