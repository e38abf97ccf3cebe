// QnDevice: creation over the driver manager, projection and viewport, frame functions,
// render-state cache, callbacks and full-screen switches.
#include "QnDevice.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "QnCallBack.h"
#include "QnDriverManager.h"
#include "QnObjectRegistry.h"
#include "QnPickingInternal.h"
#include "QnSceneManager.h"
#include "QuonErrors.h"
#include "QuonFunctions.h"
#include "windows.h"

namespace {
// A render state's number is its index in the cache, so the valid states are 0 to 255. SetState
// and GetState refuse anything outside that range.
const int kStateCount = 256;

// DirectDraw reads the fields named in the flags and checks dwSize, so the structure is zeroed
// first and its size filled in. Callers add further fields themselves, such as the depth of a
// z-buffer.
DDSURFACEDESC SurfaceDesc(DWORD flags, DWORD caps, int width, int height) {
  DDSURFACEDESC desc;
  memset(&desc, 0, sizeof(desc));
  desc.dwSize = sizeof(desc);
  desc.dwFlags = flags;
  desc.ddsCaps.dwCaps = caps;
  desc.dwWidth = (DWORD)width;
  desc.dwHeight = (DWORD)height;
  return desc;
}
}  // namespace

QnDevice::QnDevice()
    : QnObject(),
      m_pViewport(nullptr),
      m_pBackBuffer(nullptr),
      m_pZBuffer(nullptr),
      m_pClipper(nullptr),
      m_pD3DDevice(nullptr),
      m_DriverIndex(-1),
      m_pDriver(nullptr),
      m_bCreated(0),
      m_SavedWindowRect{0, 0, 0, 0},
      m_hSavedParent(nullptr),
      m_hWindow(nullptr),
      m_ClipRect{-1.0f, 1.0f, 2.0f, 2.0f},
      m_ZMin(0.0f),
      m_ZMax(1.0f),
      m_Fov(0.7853982f),
      m_FrontPlane(1.0f),
      m_BackPlane(5000.0f),
      m_ViewRect{0, 0, 0, 0},
      m_Width(-1),
      m_Height(-1),
      m_BitsPerPixel(16),
      m_OrthographicZoom(1.0f),
      m_bPerspective(1),
      m_bFullScreen(0),
      m_bViewportValid(0),
      m_pCurrentScene(nullptr),
      m_RenderStates(nullptr),
      m_pPreRenderCallBack(nullptr),
      m_pPostRenderCallBack(nullptr),
      m_pExtents(nullptr),
      m_ExtentsCount(0),
      m_ExtentsCapacity(0) {
  SetClassID(QNCID_DEVICE);
  // The allocation may fail; the cache is therefore tested for null wherever it is used.
  m_RenderStates = static_cast<DWORD *>(calloc(kStateCount, sizeof(DWORD)));
}

QnDevice::~QnDevice() {
  // The Direct3D objects go first, while the driver record is still at hand: DestroyDevice needs
  // its primary surface to take the clipper off.
  if (m_pDriver != nullptr) DestroyDevice();
  free(m_RenderStates);
  m_RenderStates = nullptr;
  RemoveCallBack(m_pPreRenderCallBack);
  RemoveCallBack(m_pPostRenderCallBack);
  free(m_pExtents);
  m_pExtents = nullptr;
  // The driver manager must not keep a pointer to a device that is gone.
  if (QuonGetLastRenderDevice() == this) QuonSetLastRenderDevice(nullptr);
}

int QnDevice::GetObjectSize() {
  // The size counts the allocated capacity of the extents array, not the entries in use. A
  // capacity of 16 with 3 entries still adds 16 records.
  int size = QnObject::GetObjectSize() + (int)(sizeof(QnDevice) - sizeof(QnObject));
  if (m_RenderStates != nullptr) size += kStateCount * (int)sizeof(DWORD);
  return size + m_ExtentsCapacity * (int)sizeof(QnExtents2D);
}

long QnDevice::NotifyRemoval(QnObject *removed) {
  if (removed == nullptr) return 0;
  // Pointers to the removed object are dropped here so that none is left dangling. The tests are
  // independent, because one object may be referred to from several places.
  if (m_pCurrentScene != nullptr && removed == m_pCurrentScene) m_pCurrentScene = nullptr;
  if (m_pPreRenderCallBack != nullptr && removed == m_pPreRenderCallBack) RemovePreRenderCallBack();
  if (m_pPostRenderCallBack != nullptr && removed == m_pPostRenderCallBack)
    RemovePostRenderCallBack();
  // The helper returns the number of entries that stay, which becomes the new count; the capacity
  // does not change.
  m_ExtentsCount = QuonDropExtents2D(m_pExtents, m_ExtentsCount, removed);
  m_Picker.NotifyRemoval(removed);
  return 0;
}

// ---- Creation ----

long QnDevice::PrepareWindow(int driver, HWND window, int width, int height, int fullScreen) {
  // A created device has to go through DestroyDevice before it is prepared again, and nothing is
  // prepared while the display is in full screen. Both cases return before a member is changed.
  if (QuonInFullScreen() || m_bCreated) return -1;
  if (QuonGetDriver(driver) == nullptr) return -1;  // an index from a file: touch nothing
  m_hWindow = window;
  // A size of 0 by 0 asks for the window's outer size. A window from (100, 50) to (740, 530) gives
  // 640 by 480; without a window the size stays 0.
  if (width == 0 && height == 0) {
    RECT rect = {0, 0, 0, 0};
    if (window != nullptr) GetWindowRect(window, &rect);
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
  }
  m_Width = width;
  m_Height = height;
  SetViewRect(0, 0, width, height);
  m_bFullScreen = fullScreen;
  m_DriverIndex = driver;
  // Values cached for an earlier Direct3D device mean nothing to the next one.
  // CreateZBufferDeviceViewport fills the cache again from the new device.
  if (m_RenderStates != nullptr) memset(m_RenderStates, 0, kStateCount * sizeof(DWORD));
  long result = QuonSetCurrentDriver(driver);
  if (result != 0) return result;
  m_pDriver = QuonGetDriver(driver);
  return m_pDriver != nullptr ? 0 : QNERR_DEVICE_NOTCREATED;
}

// Both creations end here, once m_pBackBuffer and m_pDriver are set. The order is z-buffer,
// Direct3D device, viewport. A failure returns at once and leaves the finished objects in their
// members, and the caller then takes them down with DestroyDevice.
long QnDevice::CreateZBufferDeviceViewport() {
  IDirectDraw2 *directDraw = m_pDriver->pDirectDraw;
  long result = E_FAIL;
  // Video memory is tried first and system memory is the fallback; the loop stops at the first
  // surface obtained.
  const DWORD memories[2] = {DDSCAPS_VIDEOMEMORY, DDSCAPS_SYSTEMMEMORY};
  for (DWORD memory : memories) {
    DDSURFACEDESC desc = SurfaceDesc(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH,
                                     DDSCAPS_ZBUFFER | memory, m_Width, m_Height);
    desc.dwZBufferBitDepth = 16;
    IDirectDrawSurface *surface = nullptr;
    result = directDraw->CreateSurface(&desc, &surface, nullptr);
    if (result == DD_OK && surface != nullptr) {
      m_pZBuffer = surface;
      break;
    }
  }
  // A call may report success and still give no surface. That becomes E_FAIL, because the callers
  // read 0 as a finished creation.
  if (m_pZBuffer == nullptr) return result != DD_OK ? result : E_FAIL;
  // Direct3D expects the z-buffer to be attached to the render target before a device is created
  // on it.
  if ((result = m_pBackBuffer->AddAttachedSurface(m_pZBuffer)) != DD_OK) return result;

  g_DriverManager.CreateD3DDevice(m_DriverIndex, m_pBackBuffer, &m_pD3DDevice);
  if (m_pD3DDevice == nullptr) return QNERR_NODEVICE;
  // The cache mirrors the device's own states, so that a request is skipped only when the
  // device already has that value.
  if (m_RenderStates != nullptr)
    for (int state = 0; state < kStateCount; ++state)
      if (m_pD3DDevice->GetRenderState((D3DRENDERSTATETYPE)state, &m_RenderStates[state]) != D3D_OK)
        m_RenderStates[state] = 0;

  if (m_pDriver->pDirect3D == nullptr) return QNERR_NODEVICE;
  if ((result = m_pDriver->pDirect3D->CreateViewport(&m_pViewport, nullptr)) != D3D_OK) {
    // The pointer is cleared so that the later DestroyDevice does not release something that was
    // never handed out.
    m_pViewport = nullptr;
    return result;
  }
  if (m_pViewport == nullptr) return E_FAIL;
  // The device's reference and the engine's own keep the viewport until DestroyDevice.
  if ((result = m_pD3DDevice->AddViewport(m_pViewport)) != D3D_OK) return result;
  // The flag must be set before MakeCurrent, which refuses a device that is not created.
  m_bCreated = 1;
  return MakeCurrent();
}

// Creates a windowed device: clipper, offscreen back buffer, then the shared steps. After
// PrepareWindow has succeeded, a failure goes through DestroyDevice, and the first error is what
// the caller receives.
long QnDevice::CreateDevice(int driver, HWND window, int width, int height) {
  long result = PrepareWindow(driver, window, width, height, 0);
  if (result != 0) return result;
  IDirectDraw2 *directDraw = m_pDriver->pDirectDraw;
  if (window != nullptr) {
    if ((result = directDraw->CreateClipper(0, &m_pClipper, nullptr)) != DD_OK) {
      m_pClipper = nullptr;
      DestroyDevice();
      return result;
    }
    // Tied to the window, the clipper follows its visible region, so BackToFront does not draw
    // over windows that cover it.
    m_pClipper->SetHWnd(0, window);
  }
  const DWORD memories[2] = {DDSCAPS_VIDEOMEMORY, DDSCAPS_SYSTEMMEMORY};
  for (DWORD memory : memories) {
    DDSURFACEDESC desc = SurfaceDesc(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT,
                                     DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | memory, m_Width,
                                     m_Height);
    IDirectDrawSurface *surface = nullptr;
    result = directDraw->CreateSurface(&desc, &surface, nullptr);
    if (result == DD_OK && surface != nullptr) {
      m_pBackBuffer = surface;
      break;
    }
  }
  // Without a surface the result may still be DD_OK, so that case gets an error code of its own; a
  // real DirectDraw failure is reported and returned unchanged.
  if (m_pBackBuffer == nullptr) {
    if (result != DD_OK)
      QuonReportFailure(result);
    else
      result = QNERR_DEVICE_NOBACKBUFFER;
    DestroyDevice();
    return result;
  }
  result = CreateZBufferDeviceViewport();
  if (result != 0) DestroyDevice();
  return result;
}

long QnDevice::CreateFullScreenDevice(int driver, HWND window, int width, int height,
                                      int bitsPerPixel) {
  long result = PrepareWindow(driver, window, width, height, 1);
  if (result != 0) return result;
  m_BitsPerPixel = bitsPerPixel;
  // The other devices are destroyed before the display changes mode. DestroyDevice has them
  // resized again when this device leaves full screen.
  g_ObjectRegistry.DestroyOtherDevices(this);
  if ((result = QuonGoFullScreen(driver, window, m_Width, m_Height, bitsPerPixel)) != 0) {
    // Nothing of this device has been built yet, so clearing the flag and leaving a half-entered
    // full-screen mode is the whole clean-up.
    m_bFullScreen = 0;
    if (QuonInFullScreen()) QuonStopFullScreen();
    return result;
  }
  // The driver record is read again after the switch, and the primary surface used below comes
  // from it.
  m_pDriver = QuonGetDriver(driver);
  // In full screen the back buffer is not created here but fetched as the surface attached to the
  // primary, which lets BackToFront flip the two.
  DDSCAPS caps = {DDSCAPS_BACKBUFFER};
  IDirectDrawSurface3 *back = nullptr;
  if (m_pDriver->pPrimary == nullptr)
    result = QNERR_DEVICE_NOBACKBUFFER;
  else if ((result = m_pDriver->pPrimary->GetAttachedSurface(&caps, &back)) == DD_OK &&
           back == nullptr)
    result = QNERR_DEVICE_NOBACKBUFFER;
  if (result != DD_OK) {
    // No object exists yet on this path, so DestroyDevice takes its early branch, which leaves
    // full screen and clears the flag. The test after it covers a display that is still in that
    // mode.
    DestroyDevice();
    if (QuonInFullScreen()) QuonStopFullScreen();
    m_bFullScreen = 0;
    return result;
  }
  m_pBackBuffer = back;
  result = CreateZBufferDeviceViewport();
  if (result != 0) DestroyDevice();
  return result;
}

long QnDevice::DestroyDevice() {
  // Partly created objects are taken down too, so the unwind path of both creations is this.
  bool anything = m_bCreated || m_pViewport || m_pBackBuffer || m_pZBuffer || m_pClipper ||
                  m_pD3DDevice;
  // The result -1 means there was nothing to destroy. Full screen is still left when this device
  // had entered it.
  if (!anything) {
    if (m_bFullScreen && QuonInFullScreen()) {
      QuonStopFullScreen();
      m_bFullScreen = 0;
    }
    return -1;
  }
  bool wasFullScreen = m_bFullScreen != 0;
  // The lights are taken off while the viewport still exists. After that the device lets go of the
  // viewport, and then the engine releases its own reference.
  QuonRemoveViewportLights(m_pViewport);
  if (m_pViewport != nullptr && m_pD3DDevice != nullptr) {
    long result = m_pD3DDevice->DeleteViewport(m_pViewport);
    if (result != D3D_OK) QuonReportFailure(result);
  }
  QuonSafeRelease(m_pViewport);  // the engine's own reference, once
  QuonSafeRelease(m_pD3DDevice);
  // The z-buffer is detached before either surface is released, undoing the attachment made at
  // creation.
  if (m_pZBuffer != nullptr && m_pBackBuffer != nullptr) {
    long result = m_pBackBuffer->DeleteAttachedSurface(0, m_pZBuffer);
    if (result != DD_OK) QuonReportFailure(result);
  }
  QuonSafeRelease(m_pZBuffer);
  QuonSafeRelease(m_pBackBuffer);
  if (m_pClipper != nullptr) {
    IDirectDrawSurface3 *primary = m_pDriver != nullptr ? m_pDriver->pPrimary : nullptr;
    IDirectDrawClipper *current = nullptr;
    // GetClipper adds a reference to the clipper it returns, hence the Release below. The primary
    // may carry another device's clipper, so it is cleared only when it is this one.
    if (primary != nullptr && primary->GetClipper(&current) == DD_OK && current != nullptr) {
      if (current == m_pClipper) primary->SetClipper(nullptr);
      current->Release();
    }
    QuonSafeRelease(m_pClipper);
  }
  m_bCreated = 0;
  // The mode is left after this device's surfaces are gone, and the other devices are resized
  // last, when the normal display is back. Driver index and window handle are kept, so
  // ResizeDevice can build the device again.
  if (wasFullScreen) {
    QuonStopFullScreen();
    m_bFullScreen = 0;
    g_ObjectRegistry.ResizeOtherDevices(this);
  }
  return 0;
}

long QnDevice::ResizeDevice(int width, int height) {
  // PrepareWindow refuses a created device, so the old one must go first. The result is ignored
  // because -1 only says there was nothing to destroy.
  DestroyDevice();
  return CreateDevice(m_DriverIndex, m_hWindow, width, height);
}

long QnDevice::GoFullScreen(int width, int height, int bitsPerPixel) {
  if (QuonInFullScreen()) return -1;
  m_hSavedParent = m_hWindow != nullptr ? GetParent(m_hWindow) : nullptr;
  RECT rect = {0, 0, 0, 0};
  if (m_hWindow != nullptr) GetWindowRect(m_hWindow, &rect);
  POINT topLeft = {rect.left, rect.top};
  // GetWindowRect gives screen coordinates, but MoveWindow places a child relative to its parent's
  // client area. A window at (300, 200) under a client origin of (100, 50) is saved as (200, 150).
  if (m_hSavedParent != nullptr) ScreenToClient(m_hSavedParent, &topLeft);
  m_SavedWindowRect[0] = topLeft.x;
  m_SavedWindowRect[1] = topLeft.y;
  // The last two entries hold width and height, not the right and bottom edges, because MoveWindow
  // takes a size.
  m_SavedWindowRect[2] = rect.right - rect.left;
  m_SavedWindowRect[3] = rect.bottom - rect.top;
  if (m_hWindow != nullptr) {
    // The window becomes top-level before it is moved, so that (0, 0) means the corner of the
    // screen and not of the parent.
    SetParent(m_hWindow, nullptr);
    MoveWindow(m_hWindow, 0, 0, width, height, TRUE);
  }
  DestroyDevice();
  return CreateFullScreenDevice(m_DriverIndex, m_hWindow, width, height, bitsPerPixel);
}

long QnDevice::StopFullScreen() {
  if (!QuonInFullScreen()) return -1;
  if (m_hWindow != nullptr) {
    MoveWindow(m_hWindow, m_SavedWindowRect[0], m_SavedWindowRect[1], m_SavedWindowRect[2],
               m_SavedWindowRect[3], TRUE);
    SetParent(m_hWindow, m_hSavedParent);
  }
  // The zero size makes PrepareWindow measure the window just moved back. DestroyDevice inside
  // ResizeDevice leaves full screen first; otherwise PrepareWindow would refuse.
  return ResizeDevice(0, 0);
}

// ---- Frame functions ----

int QnDevice::OtherWindowHoldsFullScreen() const {
  // Full screen held by this device's own window does not count, so the device that owns the
  // screen can go on drawing.
  return QuonInFullScreen() && QuonGetExclusiveWindow() != m_hWindow ? 1 : 0;
}

long QnDevice::MakeCurrentWhenNeeded() {
  // The last render device serves as the mark of who is current, so repeated calls from one device
  // cost a single comparison.
  return QuonGetLastRenderDevice() != this ? MakeCurrent() : 0;
}

long QnDevice::MakeCurrent() {
  if (!m_bCreated) return QNERR_DEVICE_NOTCREATED;
  m_pD3DDevice->SetCurrentViewport(m_pViewport);
  // The update is forced, so projection and viewport are sent again even when the cached state is
  // marked valid.
  long result = UpdateViewport(1);
  QuonSetLastRenderDevice(this);
  return result;
}

long QnDevice::UpdateViewport(int force) {
  // The flag is cleared by the projection setters, so an unforced call with unchanged settings
  // sends nothing.
  if (!force && m_bViewportValid) return 0;
  if (m_pDriver == nullptr || m_pD3DDevice == nullptr || m_pViewport == nullptr)
    return QNERR_NODEVICE;
  D3DMATRIX p;
  memset(&p, 0, sizeof(p));
  if (m_bPerspective) {
    float c = std::cos(m_Fov / 2.0f), s = std::sin(m_Fov / 2.0f);
    // With w equal to s times z, this scale maps the front plane to depth 0 and the back plane to
    // 1. For planes 1 and 5000, q is s / 0.9998, and at z = 5000 the value q * 4999 equals s *
    // 5000, which is w. The back plane must not be 0 or equal to the front plane.
    float q = s / (1.0f - m_FrontPlane / m_BackPlane);
    p._11 = c;
    p._22 = c;
    p._33 = q;
    p._34 = s;
    p._43 = -q * m_FrontPlane;
    p._44 = 0.0f;
  } else {
    float depth = m_BackPlane - m_FrontPlane;
    p._11 = p._22 = m_OrthographicZoom;
    // Here w stays 1, so depth is linear: z at the front plane gives 0 and at the back plane 1.
    // The two planes must differ.
    p._33 = 1.0f / depth;
    p._43 = -m_FrontPlane / depth;
    p._44 = 1.0f;
  }
  long result = m_pD3DDevice->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &p);
  if (result != D3D_OK) return result;
  int width = m_Width, height = m_Height;
  float aspect = width != 0 ? (float)height / (float)width : 1.0f;
  D3DVIEWPORT2 vp;
  memset(&vp, 0, sizeof(vp));
  vp.dwSize = sizeof(vp);
  vp.dwX = (DWORD)m_ViewRect[0];
  vp.dwY = (DWORD)m_ViewRect[1];
  vp.dwWidth = (DWORD)m_ViewRect[2];
  vp.dwHeight = (DWORD)m_ViewRect[3];
  float w = width != 0 ? (float)width : 1.0f, h = height != 0 ? (float)height : 1.0f;
  // The clip rectangle is scaled to the view rectangle's share of the device. For 640 by 480 with
  // a full view rectangle and the default clip values -1, 1, 2, 2, this gives x -1, y 0.75, width
  // 2 and height 1.5; the aspect of 0.75 keeps pixels square.
  vp.dvClipX = 2.0f * (float)(width / 2 - m_ViewRect[0]) * m_ClipRect[0] / w;
  vp.dvClipY = 2.0f * (float)(height / 2 - m_ViewRect[1]) * m_ClipRect[1] * aspect / h;
  vp.dvClipWidth = (float)m_ViewRect[2] * m_ClipRect[2] / w;
  vp.dvClipHeight = (float)m_ViewRect[3] * m_ClipRect[3] * aspect / h;
  vp.dvMinZ = m_ZMin;
  vp.dvMaxZ = m_ZMax;
  if ((result = m_pViewport->SetViewport2(&vp)) != D3D_OK) return result;
  // The flag is set after both Direct3D calls have succeeded, so a failed update is tried again
  // next time.
  m_bViewportValid = 1;
  return 0;
}

long QnDevice::Clear(int target, int zBuffer) {
  if (OtherWindowHoldsFullScreen()) return -1;
  if (!m_bCreated) return QNERR_DEVICE_NOTCREATED;
  MakeCurrentWhenNeeded();
  if (m_pViewport == nullptr) return QNERR_NODEVICE;
  D3DRECT rect;
  rect.x1 = 0;
  rect.y1 = 0;
  // The whole device area is cleared, not just the view rectangle.
  rect.x2 = m_Width;
  rect.y2 = m_Height;
  DWORD flags = (target ? D3DCLEAR_TARGET : 0u) | (zBuffer ? D3DCLEAR_ZBUFFER : 0u);
  return m_pViewport->Clear(1, &rect, flags);
}

long QnDevice::ClearBackBuffer() {
  if (!m_bCreated || m_pBackBuffer == nullptr) return QNERR_DEVICE_NOTCREATED;
  DDSURFACEDESC desc;
  memset(&desc, 0, sizeof(desc));
  desc.dwSize = sizeof(desc);
  if (m_pBackBuffer->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return 0;
  // What the locked surface really is, not what the device was asked for.
  size_t rowBytes = (size_t)(desc.ddpfPixelFormat.dwRGBBitCount / 8) * desc.dwWidth;
  unsigned char *row = static_cast<unsigned char *>(desc.lpSurface);
  // Rows are stepped by the pitch, which may be larger than the visible row. A row of 640 pixels
  // at 16 bits clears 1280 bytes and leaves any padding alone.
  for (DWORD y = 0; row != nullptr && y < desc.dwHeight; ++y, row += desc.lPitch)
    memset(row, 0, rowBytes);
  m_pBackBuffer->Unlock(desc.lpSurface);
  return 0;
}

// Shared body of both draw functions: make the device current, reset the extents, then run the
// pre-render callback, the scene and the post-render callback. The post-render callback runs even
// when the scene reports an error.
long QnDevice::DrawWith(QnSceneManager *scene, bool hierarchies) {
  if (!m_bCreated) return QNERR_DEVICE_NOTCREATED;
  if (OtherWindowHoldsFullScreen()) return -1;
  MakeCurrentWhenNeeded();
  if (scene == nullptr) return QNERR_NOSCENEMANAGER;
  m_ExtentsCount = 0;
  int wanted = scene->GetObjectCount();
  // Room for one entry per scene object is made ahead of the drawing. If realloc fails, the old
  // array and capacity stay valid, and AddExtents2D can still try to grow.
  if (wanted > m_ExtentsCapacity) {
    QnExtents2D *extents =
        static_cast<QnExtents2D *>(realloc(m_pExtents, sizeof(QnExtents2D) * wanted));
    if (extents != nullptr) {
      m_pExtents = extents;
      m_ExtentsCapacity = wanted;
    }
  }
  // The scene is set before the callbacks run and stays set after the draw; NotifyRemoval clears
  // it when the scene goes.
  m_pCurrentScene = scene;
  if (m_pPreRenderCallBack != nullptr && m_pPreRenderCallBack->GetFunction() != nullptr)
    reinterpret_cast<QNDEVICECALLBACK>(m_pPreRenderCallBack->GetFunction())(
        this, scene, m_pPreRenderCallBack->GetArgument());
  long result = hierarchies ? scene->RenderHierarchies(this) : scene->Render(this);
  if (m_pPostRenderCallBack != nullptr && m_pPostRenderCallBack->GetFunction() != nullptr)
    reinterpret_cast<QNDEVICECALLBACK>(m_pPostRenderCallBack->GetFunction())(
        this, scene, m_pPostRenderCallBack->GetArgument());
  // The registry gets the general code for a failed inner step, while the caller gets the scene's
  // own result.
  g_ObjectRegistry.RecordError(result != 0 ? QNERR_PREVIOUS_FAILED : 0, this);
  return result;
}

long QnDevice::DrawScene(QnSceneManager *scene) { return DrawWith(scene, false); }

long QnDevice::DrawSceneHierarchies(QnSceneManager *scene) { return DrawWith(scene, true); }

long QnDevice::Render(QnSceneManager *scene) {
  long result = Clear(1, 1);
  // Each step runs only if the one before it returned 0, so a frame that failed to draw is not
  // shown.
  if (result == 0) result = DrawScene(scene);
  if (result == 0) result = BackToFront(0, 0, 0);
  return result;
}

long QnDevice::RenderHierarchies(QnSceneManager *scene) {
  long result = Clear(1, 1);
  if (result == 0) result = DrawSceneHierarchies(scene);
  if (result == 0) result = BackToFront(0, 0, 0);
  return result;
}

long QnDevice::BackToFront(int x, int y, int wait) {
  if (OtherWindowHoldsFullScreen()) return -1;
  if (!m_bCreated || m_pDriver == nullptr) return QNERR_DEVICE_NOTCREATED;
  IDirectDrawSurface3 *primary = m_pDriver->pPrimary;
  if (primary == nullptr || m_pBackBuffer == nullptr) return QNERR_DEVICE_NOBACKBUFFER;
  long result;
  if (!m_bFullScreen) {
    // The primary belongs to the driver record and may carry another device's clipper, so this one
    // is set before each copy.
    primary->SetClipper(m_pClipper);
    DDSURFACEDESC desc;
    memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    m_pBackBuffer->GetSurfaceDesc(&desc);
    RECT source = {0, 0, (LONG)desc.dwWidth, (LONG)desc.dwHeight};
    RECT target;
    // The position (0, 0) means the device's window, and the image is stretched if the window's
    // size differs from the back buffer's. Any other position is in screen coordinates and copies
    // at the original size.
    if (x == 0 && y == 0 && m_hWindow != nullptr) {
      GetWindowRect(m_hWindow, &target);
    } else {
      target = RECT{x, y, x + (LONG)desc.dwWidth, y + (LONG)desc.dwHeight};
    }
    // The wait argument affects windowed copies alone; a full-screen flip does not look at it.
    if (wait && m_pDriver->pDirectDraw != nullptr) {
      long waited = m_pDriver->pDirectDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
      if (waited != DD_OK) QuonReportFailure(waited);
    }
    result = primary->Blt(&target, m_pBackBuffer, &source, DDBLT_WAIT, nullptr);
  } else {
    result = primary->Flip(nullptr, DDFLIP_WAIT);
  }
  if (result != DD_OK) {
    QuonReportFailure(result);
    // Restoring gives the surfaces their memory back but not their contents, so the error is still
    // returned and the frame has to be drawn again.
    if (result == DDERR_SURFACELOST) {
      primary->Restore();
      m_pBackBuffer->Restore();
    }
  }
  return result;
}

long QnDevice::RestoreDevice() {
  IDirectDrawSurface3 *surfaces[3] = {m_pDriver != nullptr ? m_pDriver->pPrimary : nullptr,
                                      m_pZBuffer, m_pBackBuffer};
  // The list may hold null entries when the device is not fully built; surfaces that are not lost
  // are left alone.
  for (IDirectDrawSurface3 *surface : surfaces)
    if (surface != nullptr && surface->IsLost() == DDERR_SURFACELOST) surface->Restore();
  return 0;
}

// ---- Settings ----

long QnDevice::SetState(_QNRENDERSTATETYPE state, DWORD value) {
  if ((int)state < 0 || (int)state >= kStateCount || m_RenderStates == nullptr) return E_INVALIDARG;
  // The cache makes a repeated request free, which works only while state changes go through this
  // function. A state set directly on the Direct3D device would leave the cache out of step.
  if (m_RenderStates[state] == value) return 0;
  // Before creation the value goes into the cache alone, and PrepareWindow clears that, so states
  // are to be set once the device exists.
  if (m_bCreated && m_pD3DDevice != nullptr) m_pD3DDevice->SetRenderState(state, value);
  m_RenderStates[state] = value;
  return 0;
}

long QnDevice::GetState(_QNRENDERSTATETYPE state, DWORD *value) {
  if ((int)state < 0 || (int)state >= kStateCount || m_RenderStates == nullptr || value == nullptr)
    return E_INVALIDARG;
  *value = m_RenderStates[state];
  return 0;
}

void QnDevice::SetOrthographicProjection() {
  m_bPerspective = 0;
  // Nothing is sent to Direct3D here; the cleared flag makes the next UpdateViewport compute the
  // new matrix.
  m_bViewportValid = 0;
}

void QnDevice::SetPerspectiveProjection() {
  m_bPerspective = 1;
  m_bViewportValid = 0;
}

void QnDevice::SetOrthographicZoom(float zoom) {
  m_OrthographicZoom = zoom;
  m_bViewportValid = 0;  // in either projection: the orthographic one reads it directly
}

// ---- Callbacks ----

long QnDevice::SetCallBack(QnCallBack *&slot, QNDEVICECALLBACK function, void *argument) {
  // A null function is refused before the old callback is touched, so it stays in place. After
  // this test the old one is gone, and if memory runs out the slot stays empty.
  if (function == nullptr) return E_INVALIDARG;
  RemoveCallBack(slot);
  QnCallBack *cb = QuonCreateCallBack(this, "CallBack");
  if (cb == nullptr) return E_OUTOFMEMORY;
  // The function is stored under the general callback type. DrawWith casts it back to
  // QNDEVICECALLBACK before calling it, as C++ requires.
  cb->SetFunction(reinterpret_cast<QNCALLBACKFUNC>(function), argument);
  slot = cb;
  return 0;
}

void QnDevice::RemoveCallBack(QnCallBack *&slot) {
  QnCallBack *cb = slot;
  // The slot is emptied before the release, so a removal notice that comes back during it no
  // longer finds the callback there.
  slot = nullptr;
  if (cb != nullptr) cb->Release();
}

long QnDevice::SetPreRenderCallBack(QNDEVICECALLBACK function, void *argument) {
  return SetCallBack(m_pPreRenderCallBack, function, argument);
}

long QnDevice::SetPostRenderCallBack(QNDEVICECALLBACK function, void *argument) {
  return SetCallBack(m_pPostRenderCallBack, function, argument);
}

long QnDevice::RemovePreRenderCallBack() {
  RemoveCallBack(m_pPreRenderCallBack);
  return 0;
}

long QnDevice::RemovePostRenderCallBack() {
  RemoveCallBack(m_pPostRenderCallBack);
  return 0;
}

void QnDevice::AddExtents2D(const RECT *rect, QnMoveable *moveable) {
  if (rect == nullptr) return;
  if (m_ExtentsCount >= m_ExtentsCapacity) {
    // The capacity doubles from 16 to 32 and 64, so few calls have to move the array.
    int capacity = m_ExtentsCapacity > 0 ? m_ExtentsCapacity * 2 : 16;
    QnExtents2D *extents =
        static_cast<QnExtents2D *>(realloc(m_pExtents, sizeof(QnExtents2D) * capacity));
    // On failure this entry is dropped; the old array is still valid and keeps the entries it has.
    if (extents == nullptr) return;
    m_pExtents = extents;
    m_ExtentsCapacity = capacity;
  }
  m_pExtents[m_ExtentsCount].rect = *rect;
  m_pExtents[m_ExtentsCount].moveable = moveable;
  ++m_ExtentsCount;
}

// ---- Factory functions ----

QnDevice *QuonCreateDevice(int driver, HWND window, int width, int height) {
  QnDevice *device = new (std::nothrow) QnDevice();
  if (device == nullptr) {
    g_ObjectRegistry.RecordError(E_OUTOFMEMORY, nullptr);
    return nullptr;
  }
  // The first clear belongs to the creation: a device that cannot be cleared is not handed out.
  // Release gives up the new object's reference, and its destructor takes down whatever was built.
  if (device->CreateDevice(driver, window, width, height) != 0 || device->Clear(1, 1) != 0) {
    device->Release();
    return nullptr;
  }
  return device;
}

QnDevice *QuonCreateFullScreenDevice(int driver, HWND window, int width, int height,
                                     int bitsPerPixel) {
  QnDevice *device = new (std::nothrow) QnDevice();
  if (device == nullptr) {
    g_ObjectRegistry.RecordError(E_OUTOFMEMORY, nullptr);
    return nullptr;
  }
  // As in the windowed factory, the clear runs only after a successful creation, and either
  // failure releases the device and returns nullptr.
  if (device->CreateFullScreenDevice(driver, window, width, height, bitsPerPixel) != 0 ||
      device->Clear(1, 1) != 0) {
    device->Release();
    return nullptr;
  }
  return device;
}
