// The one driver manager (g_DriverManager): the driver list, the current driver and the
// full-screen state. Internal to the engine library.
#pragma once

#include "QnDriver.h"

class QnDriverManager {
 public:
  QnDriverManager();
  ~QnDriverManager();

  void EnumerateDrivers();
  void FreeDrivers();

  int GetDriverCount() const { return m_DriverCount; }
  QnDriverDesc *GetDriver(int index) const;
  int GetCurrentDriver() const { return m_CurrentDriver; }
  long SetCurrentDriver(int index);
  long GoFullScreen(int index, HWND window, int width, int height, int bitsPerPixel);
  long StopFullScreen();
  int InFullScreen() const { return m_FullScreenDriver >= 0 ? 1 : 0; }
  HWND GetExclusiveWindow() const { return m_hExclusiveWindow; }
  long RestoreRender();
  QnDevice *GetLastRenderDevice() const { return m_pLastRenderDevice; }
  void SetLastRenderDevice(QnDevice *device) { m_pLastRenderDevice = device; }
  // -1 for an index out of range, a driver without Direct3D or no device kind; otherwise the
  // Direct3D result is dropped and *device tells (NULL on failure).
  long CreateD3DDevice(int index, IDirectDrawSurface3 *surface, IDirect3DDevice2 **device);
  long GetBestTextureFormat(int index, int preferredBitsPerPixel, DDPIXELFORMAT *format);

  // Enumeration callbacks.
  int ProbeDriver(GUID *guid, const char *description, const char *name);
  void AddDisplayMode(const DDSURFACEDESC *desc);

 private:
  void ProbeD3DDevice(IDirectDraw2 *directDraw, IDirect3D2 *direct3D, int kind);
  long CreatePrimary(QnDriverDesc &driver);
  void ReleasePrimary(QnDriverDesc &driver);

  QnDriverDesc *m_pDrivers;
  int m_DriverCount;
  int m_CurrentDriver;
  HWND m_hExclusiveWindow;
  int m_FullScreenDriver;
  QnDevice *m_pLastRenderDevice;
};

extern QnDriverManager g_DriverManager;
extern HWND g_hRegisteredWindow;

// Releases a DirectX interface and clears the pointer.
template <typename T>
inline void QuonSafeRelease(T *&p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

// Removes every light from a viewport (NULL: nothing).
void QuonRemoveViewportLights(IDirect3DViewport2 *viewport);

// Writes the text of a failed DirectX result to the debugger output.
void QuonReportFailure(long result);
// The Direct3D device identifier of a device kind (0 HAL, 1 RGB, 2 MMX, 3 Ramp).
const GUID &QuonDeviceKindID(int kind);
