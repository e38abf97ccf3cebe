// Display drivers: the engine's description of each DirectDraw driver (read directly by the game
// and the configuration tool, so the fields keep this order), and the exported driver functions.
// The list is built by QuonRegisterMainWindow and freed by QuonDeleteAllObjects.
#pragma once

#include "QuonApi.h"
#include "d3d.h"
#include "ddraw.h"
#include "wintypes.h"

class QnDevice;

struct QnDisplayMode {
  DDSURFACEDESC ddsd;  // the mode as enumerated
  int nWidth;
  int nHeight;
  int nBitsPerPixel;   // the pixel format's RGB bit count
  int nRefreshRate;
};

// Direct3D device kinds, in the order of QnDriverDesc::Devices.
#define QNDEVICEKIND_HAL 0
#define QNDEVICEKIND_RGB 1
#define QNDEVICEKIND_MMX 2
#define QNDEVICEKIND_RAMP 3
#define QNDEVICEKIND_COUNT 4

struct QnD3DDeviceDesc {
  int bPresent;                    // 1 when a device of this kind could be created
  D3DDEVICEDESC HWDesc;
  D3DDEVICEDESC HELDesc;
  DDSURFACEDESC *pTextureFormats;  // enumeration order; owned by the driver list
  int nTextureFormats;
};

struct QnDriverDesc {
  GUID *pGUID;                     // &DriverGUID, or NULL for the primary display driver
  GUID DriverGUID;
  int bHardware;                   // DDCAPS_3D in the driver's own capabilities
  char szDescription[512];
  char szName[512];
  DDCAPS ddcapsHEL;
  DDCAPS ddcapsDriver;
  int nModes;
  QnDisplayMode *pModes;           // owned by the driver list
  QnD3DDeviceDesc Devices[QNDEVICEKIND_COUNT];
  int nDeviceKind;                 // the kind the render device creates
  int bFullScreen;                 // 1 while this driver holds full screen
  IDirectDraw2 *pDirectDraw;       // created on demand
  IDirect3D2 *pDirect3D;
  IDirectDrawSurface3 *pPrimary;
  IDirectDrawPalette *pPalette;    // 8-bit displays only
};

// Stores the window and builds the driver list; returns 0.
QUON_API long QuonRegisterMainWindow(HWND window);
QUON_API int QuonGetDriverCount();
// NULL when the index is out of range.
QUON_API QnDriverDesc *QuonGetDriver(int index);
QUON_API int QuonGetCurrentDriver();
// Creates the driver's DirectDraw, Direct3D and primary objects when missing. -1 for an index
// out of range; QNERR_ALREADY_FULLSCREEN while another driver holds full screen.
QUON_API long QuonSetCurrentDriver(int index);
QUON_API long QuonGoFullScreen(int index, HWND window, int width, int height, int bitsPerPixel);
QUON_API long QuonStopFullScreen();
QUON_API int QuonInFullScreen();
QUON_API HWND QuonGetExclusiveWindow();
QUON_API long QuonRestoreRender();
QUON_API long QuonOnDisplayChanged();
QUON_API QnDevice *QuonGetLastRenderDevice();
QUON_API long QuonSetLastRenderDevice(QnDevice *device);
// The texture format of the driver's device kind nearest the preferred depth, without alpha:
// the first one of that depth, else the last one qualifying; all zero when none does.
QUON_API long QuonGetBestTextureFormat(int index, int preferredBitsPerPixel, DDPIXELFORMAT *format);
