// The driver manager: driver enumeration and description, current driver, full screen.
#include "QnDriverManager.h"

#include <cstdlib>
#include <cstring>

#include "QnDevice.h"
#include "QuonErrors.h"
#include "QuonInternal.h"
#include "windows.h"

// Lists the DirectDraw drivers with their display modes, Direct3D device kinds and texture
// formats, then opens one as the current driver and moves it in and out of full screen. DirectDraw
// calls back into the manager during enumeration, and the callbacks append to the last record in
// the list. Probing uses temporary interfaces; SetCurrentDriver later makes the ones a record
// keeps. The exported functions at the end forward to this single object, and
// QuonRegisterMainWindow has to come first because it stores the window and fills the list.
QnDriverManager g_DriverManager;
// Passed to every SetCooperativeLevel call here; the window given to GoFullScreen is only recorded
// for GetExclusiveWindow.
HWND g_hRegisteredWindow = nullptr;

namespace {
// Keeps at most 511 characters and turns a null text into an empty string.
void CopyText(char (&out)[512], const char *text) {
  out[0] = '\0';
  if (text == nullptr) return;
  strncpy(out, text, sizeof(out) - 1);
  // strncpy writes no terminator when the text fills the space it is given.
  out[sizeof(out) - 1] = '\0';
}

// A 256-entry palette from the system palette, for 8-bit surfaces.
IDirectDrawPalette *SystemPalette(IDirectDraw2 *directDraw) {
  PALETTEENTRY entries[256];
  memset(entries, 0, sizeof(entries));
  HDC dc = GetDC(nullptr);
  GetSystemPaletteEntries(dc, 0, 256, entries);
  ReleaseDC(nullptr, dc);
  IDirectDrawPalette *palette = nullptr;
  // The new palette's reference belongs to the caller, who must release it; null means there is no
  // palette to set.
  if (directDraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr) != DD_OK)
    return nullptr;
  return palette;
}

// The context is the manager passed to DirectDrawEnumerateA. ProbeDriver's result goes straight
// back to DirectDraw: 1 asks for the next driver, 0 ends the enumeration.
BOOL EnumDriverCallback(GUID *guid, LPSTR description, LPSTR name, LPVOID context) {
  return static_cast<QnDriverManager *>(context)->ProbeDriver(guid, description, name);
}

HRESULT EnumModeCallback(LPDDSURFACEDESC desc, LPVOID context) {
  static_cast<QnDriverManager *>(context)->AddDisplayMode(desc);
  return DDENUMRET_OK;
}

// Grows the slot's array by one for each format. The realloc result is tested before it replaces
// the pointer, so when memory runs out the formats gathered so far and their count still agree,
// and the listing stops there.
HRESULT EnumTextureCallback(LPDDSURFACEDESC desc, LPVOID context) {
  QnD3DDeviceDesc *slot = static_cast<QnD3DDeviceDesc *>(context);
  DDSURFACEDESC *formats = static_cast<DDSURFACEDESC *>(
      realloc(slot->pTextureFormats, sizeof(DDSURFACEDESC) * (slot->nTextureFormats + 1)));
  if (formats == nullptr) return D3DENUMRET_CANCEL;
  slot->pTextureFormats = formats;
  slot->pTextureFormats[slot->nTextureFormats++] = *desc;
  return D3DENUMRET_OK;
}
}  // namespace

void QuonRemoveViewportLights(IDirect3DViewport2 *viewport) {
  if (viewport == nullptr) return;
  // The bound ends the loop even if DeleteLight fails and leaves the same light at the head.
  for (int guard = 0; guard < 100000; ++guard) {
    IDirect3DLight *light = nullptr;
    // Asks for the head each time, because deleting the head makes the following light the new
    // one.
    if (viewport->NextLight(nullptr, &light, D3DNEXT_HEAD) != D3D_OK || light == nullptr) break;
    // NextLight gives no reference of its own: the viewport's goes with DeleteLight.
    viewport->DeleteLight(light);
  }
}

void QuonReportFailure(long result) { OutputDebugStringA(QuonErrorToString(result)); }

// Any value outside the named kinds gives the Ramp device, so callers that must reject a bad kind
// check the range themselves, as CreateD3DDevice does.
const GUID &QuonDeviceKindID(int kind) {
  switch (kind) {
    case QNDEVICEKIND_HAL:
      return IID_IDirect3DHALDevice;
    case QNDEVICEKIND_RGB:
      return IID_IDirect3DRGBDevice;
    case QNDEVICEKIND_MMX:
      return IID_IDirect3DMMXDevice;
    default:
      return IID_IDirect3DRampDevice;
  }
}

// Full screen starts at -1, not 0, because 0 is the index of a real driver. The global is built
// before any window exists, so no DirectX call is made here.
QnDriverManager::QnDriverManager()
    : m_pDrivers(nullptr),
      m_DriverCount(0),
      m_CurrentDriver(0),
      m_hExclusiveWindow(nullptr),
      m_FullScreenDriver(-1),
      m_pLastRenderDevice(nullptr) {}

QnDriverManager::~QnDriverManager() {
  // Released by QuonDeleteAllObjects; what is left at unload is only freed.
  for (int i = 0; i < m_DriverCount; ++i) {
    free(m_pDrivers[i].pModes);
    for (QnD3DDeviceDesc &slot : m_pDrivers[i].Devices) free(slot.pTextureFormats);
  }
  free(m_pDrivers);
  m_pDrivers = nullptr;
  m_DriverCount = 0;
}

// The pointer leads into the array itself: it goes stale when ProbeDriver grows the list or
// FreeDrivers drops it.
QnDriverDesc *QnDriverManager::GetDriver(int index) const {
  if (index < 0 || index >= m_DriverCount) return nullptr;
  return &m_pDrivers[index];
}

// The callbacks run inside DirectDrawEnumerateA, so the list is complete when it returns and the
// first driver can be opened at once. A failure to open it is not passed on.
void QnDriverManager::EnumerateDrivers() {
  if (DirectDrawEnumerateA(EnumDriverCallback, this) != DD_OK) return;
  if (m_DriverCount > 0) SetCurrentDriver(0);
}

// Opens the driver for a moment, appends a record and fills in its capabilities, modes and device
// kinds. The record is added only after GetCaps succeeds, so a driver that fails earlier leaves
// the list untouched.
int QnDriverManager::ProbeDriver(GUID *guid, const char *description, const char *name) {
  IDirectDraw *directDraw = nullptr;
  if (DirectDrawCreate(guid, &directDraw, nullptr) != DD_OK || directDraw == nullptr) return 0;
  DDCAPS driverCaps, helCaps;
  memset(&driverCaps, 0, sizeof(driverCaps));
  memset(&helCaps, 0, sizeof(helCaps));
  // DirectDraw checks dwSize to know which structure it was given, so it must be set before
  // GetCaps.
  driverCaps.dwSize = helCaps.dwSize = sizeof(DDCAPS);
  if (directDraw->GetCaps(&driverCaps, &helCaps) != DD_OK) {
    directDraw->Release();
    return 0;
  }
  QnDriverDesc *drivers =
      static_cast<QnDriverDesc *>(realloc(m_pDrivers, sizeof(QnDriverDesc) * (m_DriverCount + 1)));
  if (drivers == nullptr) {
    directDraw->Release();
    return 0;
  }
  // Records hold a pointer into themselves (pGUID): re-point them after the move.
  m_pDrivers = drivers;
  for (int i = 0; i < m_DriverCount; ++i)
    if (m_pDrivers[i].pGUID != nullptr) m_pDrivers[i].pGUID = &m_pDrivers[i].DriverGUID;
  QnDriverDesc &driver = m_pDrivers[m_DriverCount++];
  // realloc leaves the new record uninitialised. Zeroing makes its array pointers null and its
  // counts 0, which the later realloc, free and release calls rely on.
  memset(&driver, 0, sizeof(driver));
  // DirectDraw passes a null GUID for the primary display driver. pGUID then stays null, and
  // SetCurrentDriver passes that null on to open the same driver again.
  if (guid != nullptr) {
    driver.DriverGUID = *guid;
    driver.pGUID = &driver.DriverGUID;
  }
  CopyText(driver.szDescription, description);
  CopyText(driver.szName, name);
  driver.bHardware = (driverCaps.dwCaps & DDCAPS_3D) != 0 ? 1 : 0;
  driver.ddcapsDriver = driverCaps;
  driver.ddcapsHEL = helCaps;

  // Mode X modes are listed only under exclusive mode with DDSCL_ALLOWMODEX, so the level is
  // raised for the enumeration and put back to normal straight after.
  directDraw->SetCooperativeLevel(g_hRegisteredWindow, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE |
                                                           DDSCL_ALLOWREBOOT | DDSCL_ALLOWMODEX);
  // With DDEDM_REFRESHRATES a size and depth is listed once per refresh rate, so the mode list can
  // hold entries that differ only in nRefreshRate.
  directDraw->EnumDisplayModes(DDEDM_REFRESHRATES | DDEDM_STANDARDVGAMODES, nullptr, this,
                               EnumModeCallback);
  directDraw->SetCooperativeLevel(g_hRegisteredWindow, DDSCL_NORMAL);

  IDirect3D2 *direct3D = nullptr;
  if (directDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<LPVOID *>(&direct3D)) == DD_OK &&
      direct3D != nullptr) {
    for (int kind = 0; kind < QNDEVICEKIND_COUNT; ++kind) ProbeD3DDevice(directDraw, direct3D, kind);
    QnDriverDesc &probed = m_pDrivers[m_DriverCount - 1];
    // The lowest kind present wins: if only RGB (1) and Ramp (3) were found, nDeviceKind becomes
    // 1. With none found it stays 0, the same value as HAL, so bPresent is what shows that a
    // device exists.
    for (int kind = 0; kind < QNDEVICEKIND_COUNT; ++kind) {
      if (probed.Devices[kind].bPresent) {
        probed.nDeviceKind = kind;
        break;
      }
    }
    direct3D->Release();
  }
  directDraw->Release();
  return 1;
}

// Appends to the last record, so it is meaningful only while ProbeDriver is working on that
// driver. A mode that finds no memory is skipped and the earlier ones stay.
void QnDriverManager::AddDisplayMode(const DDSURFACEDESC *desc) {
  if (m_DriverCount == 0 || desc == nullptr) return;
  QnDriverDesc &driver = m_pDrivers[m_DriverCount - 1];
  QnDisplayMode *modes = static_cast<QnDisplayMode *>(
      realloc(driver.pModes, sizeof(QnDisplayMode) * (driver.nModes + 1)));
  if (modes == nullptr) return;
  driver.pModes = modes;
  QnDisplayMode &mode = driver.pModes[driver.nModes++];
  mode.ddsd = *desc;
  mode.nWidth = (int)desc->dwWidth;
  mode.nHeight = (int)desc->dwHeight;
  mode.nBitsPerPixel = (int)desc->ddpfPixelFormat.dwRGBBitCount;
  mode.nRefreshRate = (int)desc->dwRefreshRate;
}

// Finds out whether a device kind works by creating one, first on the primary surface, then on a
// small off-screen surface. On success the slot gets the capabilities and texture formats;
// otherwise it stays zeroed from ProbeDriver, which reads as absent.
void QnDriverManager::ProbeD3DDevice(IDirectDraw2 *directDraw, IDirect3D2 *direct3D, int kind) {
  QnD3DDeviceDesc &slot = m_pDrivers[m_DriverCount - 1].Devices[kind];
  directDraw->SetCooperativeLevel(g_hRegisteredWindow,
                                  DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWREBOOT);
  DDSURFACEDESC desc;
  memset(&desc, 0, sizeof(desc));
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE;
  IDirectDrawSurface *surface = nullptr;
  if (directDraw->CreateSurface(&desc, &surface, nullptr) != DD_OK) surface = nullptr;
  // Back to normal before the early return below, so that no path leaves the window in exclusive
  // mode.
  directDraw->SetCooperativeLevel(g_hRegisteredWindow, DDSCL_NORMAL);
  if (surface == nullptr) return;
  IDirectDrawPalette *palette = nullptr;
  memset(&desc, 0, sizeof(desc));
  desc.dwSize = sizeof(desc);
  // An 8-bit surface holds palette indices and needs a palette to give them colours. The surface
  // takes its own reference, so the local one is still released at the end.
  if (surface->GetSurfaceDesc(&desc) == DD_OK && desc.ddpfPixelFormat.dwRGBBitCount == 8) {
    palette = SystemPalette(directDraw);
    if (palette != nullptr) surface->SetPalette(palette);
  }
  IDirect3DDevice2 *device = nullptr;
  if (direct3D->CreateDevice(QuonDeviceKindID(kind), surface, &device) != DD_OK) device = nullptr;
  if (device == nullptr) {
    QuonSafeRelease(surface);
    // Video memory is tried before system memory, and the first surface that carries a device ends
    // the search.
    const DWORD memories[2] = {DDSCAPS_VIDEOMEMORY, DDSCAPS_SYSTEMMEMORY};
    for (DWORD memory : memories) {
      memset(&desc, 0, sizeof(desc));
      desc.dwSize = sizeof(desc);
      desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
      desc.dwWidth = desc.dwHeight = 100;
      desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | memory;
      desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
      desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
      desc.ddpfPixelFormat.dwRGBBitCount = 16;
      // Five bits per colour: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4, with the top
      // bit of the 16 unused.
      desc.ddpfPixelFormat.dwRBitMask = 0x7C00;
      desc.ddpfPixelFormat.dwGBitMask = 0x03E0;
      desc.ddpfPixelFormat.dwBBitMask = 0x001F;
      if (directDraw->CreateSurface(&desc, &surface, nullptr) != DD_OK) {
        surface = nullptr;
        continue;
      }
      if (direct3D->CreateDevice(QuonDeviceKindID(kind), surface, &device) == DD_OK && device != nullptr)
        break;
      // Surface and device are both cleared before the next attempt, so after the loop a non-null
      // device means success.
      device = nullptr;
      QuonSafeRelease(surface);
    }
  }
  if (device != nullptr) {
    slot.bPresent = 1;
    memset(&slot.HWDesc, 0, sizeof(slot.HWDesc));
    memset(&slot.HELDesc, 0, sizeof(slot.HELDesc));
    slot.HWDesc.dwSize = slot.HELDesc.dwSize = sizeof(D3DDEVICEDESC);
    device->GetCaps(&slot.HWDesc, &slot.HELDesc);
    // The callback only appends, so the list has to be empty before the enumeration starts.
    free(slot.pTextureFormats);
    slot.pTextureFormats = nullptr;
    slot.nTextureFormats = 0;
    device->EnumTextureFormats(EnumTextureCallback, &slot);
    device->Release();
  }
  QuonSafeRelease(surface);
  QuonSafeRelease(palette);
}

// Makes the primary surface in the current display format: a flipping chain when bFullScreen is
// set, a plain primary otherwise. Callers therefore set bFullScreen and the display mode first.
// Returns 0 or the DirectX error.
long QnDriverManager::CreatePrimary(QnDriverDesc &driver) {
  DDSURFACEDESC mode;
  memset(&mode, 0, sizeof(mode));
  mode.dwSize = sizeof(mode);
  long result = driver.pDirectDraw->GetDisplayMode(&mode);
  if (result != DD_OK) return result;
  if (!driver.bFullScreen) driver.pDirectDraw->SetCooperativeLevel(g_hRegisteredWindow, DDSCL_NORMAL);
  DDSURFACEDESC desc;
  memset(&desc, 0, sizeof(desc));
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
  desc.ddpfPixelFormat = mode.ddpfPixelFormat;
  if (driver.bFullScreen) {
    // One back buffer besides the visible surface, giving a chain of two; flipping needs the
    // exclusive level that GoFullScreen has already set.
    desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX |
                          DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
  } else {
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  }
  IDirectDrawSurface *surface = nullptr;
  result = driver.pDirectDraw->CreateSurface(&desc, &surface, nullptr);
  if (result != DD_OK || surface == nullptr) {
    // A success code without a surface becomes an error, because SetCurrentDriver takes 0 to mean
    // that the primary exists.
    if (result == DD_OK) result = E_FAIL;
    QuonReportFailure(result);
    return result;
  }
  if (mode.ddpfPixelFormat.dwRGBBitCount == 8) {
    driver.pPalette = SystemPalette(driver.pDirectDraw);
    if (driver.pPalette != nullptr) surface->SetPalette(driver.pPalette);
  }
  IDirectDrawSurface3 *primary = nullptr;
  result = surface->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<LPVOID *>(&primary));
  // QueryInterface added a reference for the newer interface, so the first one is dropped whether
  // or not the query worked.
  surface->Release();
  if (result != DD_OK) return result;
  driver.pPrimary = primary;
  return 0;
}

void QnDriverManager::ReleasePrimary(QnDriverDesc &driver) {
  QuonSafeRelease(driver.pPrimary);
  QuonSafeRelease(driver.pPalette);
}

// Opens whatever the record still lacks: DirectDraw, then Direct3D, then the primary surface.
// Calling it again for an open driver creates nothing, and callers that want a new primary release
// the old one first. A missing Direct3D interface is not an error here; CreateD3DDevice tests for
// it.
long QnDriverManager::SetCurrentDriver(int index) {
  if (index < 0 || index >= m_DriverCount) return -1;
  // While a driver is in full screen only that same driver may be selected.
  if (m_FullScreenDriver >= 0 && m_FullScreenDriver != index) return QNERR_ALREADY_FULLSCREEN;
  // The index changes before the interfaces are opened, so it stays changed when one of the steps
  // below fails.
  m_CurrentDriver = index;
  QnDriverDesc &driver = m_pDrivers[index];
  long result;
  if (driver.pDirectDraw == nullptr) {
    IDirectDraw *first = nullptr;
    if ((result = DirectDrawCreate(driver.pGUID, &first, nullptr)) != DD_OK) return result;
    result = first->QueryInterface(IID_IDirectDraw2, reinterpret_cast<LPVOID *>(&driver.pDirectDraw));
    first->Release();
    if (result != DD_OK) {
      driver.pDirectDraw = nullptr;
      return result;
    }
  }
  if (driver.pDirect3D == nullptr) {
    // The Direct3D interface shares the DirectDraw object; its reference is the record's.
    result = driver.pDirectDraw->QueryInterface(IID_IDirect3D2,
                                                reinterpret_cast<LPVOID *>(&driver.pDirect3D));
    if (result != DD_OK) driver.pDirect3D = nullptr;
  }
  if (driver.pPrimary == nullptr && (result = CreatePrimary(driver)) != 0) return result;
  return 0;
}

// Drops the windowed primary, takes the exclusive level, sets the mode and has SetCurrentDriver
// build the flipping primary. A second call while in full screen is refused.
long QnDriverManager::GoFullScreen(int index, HWND window, int width, int height,
                                   int bitsPerPixel) {
  if (m_FullScreenDriver >= 0) return QNERR_ALREADY_FULLSCREEN;
  if (index < 0 || index >= m_DriverCount) return -1;
  QnDriverDesc &driver = m_pDrivers[index];
  if (driver.pDirectDraw == nullptr) {
    long result = SetCurrentDriver(index);
    if (result != 0) return result;
  }
  m_FullScreenDriver = index;
  m_hExclusiveWindow = window;
  // Must be set before the primary is rebuilt, since CreatePrimary chooses the surface type by it.
  driver.bFullScreen = 1;
  ReleasePrimary(driver);
  long result = driver.pDirectDraw->SetCooperativeLevel(
      g_hRegisteredWindow, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWREBOOT);
  if (result != DD_OK) {
    QuonReportFailure(result);
    driver.bFullScreen = 0;
    m_FullScreenDriver = -1;
    m_hExclusiveWindow = nullptr;
    return result;
  }
  // The last entry matching size and depth decides the rate: with 60 and then 75 listed for the
  // same mode, 75 is used. Without a match it stays 0, which leaves the rate to the driver.
  int refresh = 0;
  for (int i = 0; i < driver.nModes; ++i) {
    const QnDisplayMode &mode = driver.pModes[i];
    if (mode.nWidth == width && mode.nHeight == height && mode.nBitsPerPixel == bitsPerPixel)
      refresh = mode.nRefreshRate;
  }
  result = driver.pDirectDraw->SetDisplayMode(width, height, bitsPerPixel, refresh, 0);
  // A refused mode is only reported; the primary is then made in whatever mode the display is in.
  if (result != DD_OK) QuonReportFailure(result);
  // A failure to make the flipping primary surface is the caller's to know.
  return SetCurrentDriver(m_CurrentDriver);
}

// Does nothing outside full screen. The display mode is restored while the exclusive level is
// still held, and the flags are cleared before SetCurrentDriver so that it makes a windowed
// primary.
long QnDriverManager::StopFullScreen() {
  if (m_FullScreenDriver < 0) return 0;
  QnDriverDesc &driver = m_pDrivers[m_CurrentDriver];
  if (driver.pDirectDraw != nullptr) {
    driver.pDirectDraw->RestoreDisplayMode();
    driver.pDirectDraw->SetCooperativeLevel(g_hRegisteredWindow, DDSCL_NORMAL);
  }
  ReleasePrimary(driver);
  driver.bFullScreen = 0;
  m_pDrivers[m_FullScreenDriver].bFullScreen = 0;
  m_hExclusiveWindow = nullptr;
  m_FullScreenDriver = -1;
  SetCurrentDriver(m_CurrentDriver);
  return 0;
}

// Restore gives a lost surface its memory back but not its contents, so the picture has to be
// drawn again.
long QnDriverManager::RestoreRender() {
  QnDriverDesc *driver = GetDriver(m_CurrentDriver);
  if (driver != nullptr && driver->pPrimary != nullptr) driver->pPrimary->Restore();
  return 0;
}

long QnDriverManager::CreateD3DDevice(int index, IDirectDrawSurface3 *surface,
                                      IDirect3DDevice2 **device) {
  QnDriverDesc *driver = GetDriver(index);
  if (driver == nullptr || driver->pDirect3D == nullptr || driver->nDeviceKind < 0 ||
      driver->nDeviceKind >= QNDEVICEKIND_COUNT || device == nullptr)
    return -1;
  *device = nullptr;
  if (driver->pDirect3D->CreateDevice(QuonDeviceKindID(driver->nDeviceKind), surface, device) !=
      DD_OK)
    *device = nullptr;
  return 0;
}

// Keeps the last usable format until one has the preferred depth, then stays with it. For depths
// 8, 16 and 32, preferring 16 gives 16, while preferring 24 ends with 32. With no usable format
// the result is still 0 and the format is all zero.
long QnDriverManager::GetBestTextureFormat(int index, int preferred, DDPIXELFORMAT *format) {
  if (format == nullptr) return -1;
  QnDriverDesc *driver = GetDriver(index);
  if (driver == nullptr || driver->nDeviceKind < 0 || driver->nDeviceKind >= QNDEVICEKIND_COUNT)
    return -1;
  memset(format, 0, sizeof(*format));
  const QnD3DDeviceDesc &slot = driver->Devices[driver->nDeviceKind];
  bool kept = false;
  for (int i = 0; i < slot.nTextureFormats; ++i) {
    const DDPIXELFORMAT &pf = slot.pTextureFormats[i].ddpfPixelFormat;
    DWORD depth = pf.dwRGBBitCount;
    // Formats with alpha and those under 8 bits are passed over; what remains must be 8-bit
    // palettised or deeper RGB.
    if ((pf.dwFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) != 0 || depth < 8) continue;
    bool palettised = (pf.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) != 0;
    if (!((depth == 8 && palettised) || (depth > 8 && (pf.dwFlags & DDPF_RGB) != 0))) continue;
    if (kept && (int)format->dwRGBBitCount == preferred) continue;
    *format = pf;
    kept = true;
  }
  return 0;
}

// Releases the surfaces and palette before Direct3D, and DirectDraw last, as they were made from
// it. The last render device is only forgotten, not released. A second call finds a count of 0 and
// frees nothing.
void QnDriverManager::FreeDrivers() {
  for (int i = 0; i < m_DriverCount; ++i) {
    QnDriverDesc &driver = m_pDrivers[i];
    ReleasePrimary(driver);
    QuonSafeRelease(driver.pDirect3D);
    QuonSafeRelease(driver.pDirectDraw);
    free(driver.pModes);
    driver.pModes = nullptr;
    for (QnD3DDeviceDesc &slot : driver.Devices) {
      free(slot.pTextureFormats);
      slot.pTextureFormats = nullptr;
    }
  }
  free(m_pDrivers);
  m_pDrivers = nullptr;
  m_DriverCount = 0;
  m_CurrentDriver = 0;
  m_FullScreenDriver = -1;
  m_hExclusiveWindow = nullptr;
  m_pLastRenderDevice = nullptr;
}

// ---- Exported functions ----

void QuonFreeDriverList() { g_DriverManager.FreeDrivers(); }

// The window is stored first because the probes pass it to SetCooperativeLevel. The result is 0
// even when no driver was found, so callers look at the driver count.
long QuonRegisterMainWindow(HWND window) {
  g_hRegisteredWindow = window;
  g_DriverManager.EnumerateDrivers();
  return 0;
}

int QuonGetDriverCount() { return g_DriverManager.GetDriverCount(); }
QnDriverDesc *QuonGetDriver(int index) { return g_DriverManager.GetDriver(index); }
int QuonGetCurrentDriver() { return g_DriverManager.GetCurrentDriver(); }
long QuonSetCurrentDriver(int index) { return g_DriverManager.SetCurrentDriver(index); }
long QuonGoFullScreen(int index, HWND window, int width, int height, int bitsPerPixel) {
  return g_DriverManager.GoFullScreen(index, window, width, height, bitsPerPixel);
}
long QuonStopFullScreen() { return g_DriverManager.StopFullScreen(); }
int QuonInFullScreen() { return g_DriverManager.InFullScreen(); }
HWND QuonGetExclusiveWindow() { return g_DriverManager.GetExclusiveWindow(); }
long QuonRestoreRender() { return g_DriverManager.RestoreRender(); }
long QuonOnDisplayChanged() { return 0; }
QnDevice *QuonGetLastRenderDevice() { return g_DriverManager.GetLastRenderDevice(); }
// Stores the bare pointer and takes no reference to the device.
long QuonSetLastRenderDevice(QnDevice *device) {
  g_DriverManager.SetLastRenderDevice(device);
  return 0;
}
long QuonGetBestTextureFormat(int index, int preferred, DDPIXELFORMAT *format) {
  return g_DriverManager.GetBestTextureFormat(index, preferred, format);
}
