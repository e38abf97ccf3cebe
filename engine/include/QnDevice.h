// QnDevice: the engine's render target, a Direct3D device drawing into a DirectDraw back buffer
// with a 16-bit z-buffer, shown in a window (the back buffer is blitted) or full screen (the
// primary flips). It owns the viewport and projection and caches render states.
// Frame functions return -1 while another window holds full screen.
#pragma once

#include "QnDriver.h"
#include "QnObject.h"
#include "QnPicking.h"
#include "QuonTypes.h"
#include "d3d.h"

// Direct3D's render-state numbering.
typedef D3DRENDERSTATETYPE _QNRENDERSTATETYPE;

// Pre- and post-render callbacks of a device.
typedef void (*QNDEVICECALLBACK)(QnDevice *device, QnSceneManager *scene, void *argument);

struct QnExtents2D {
  RECT rect;
  QnMoveable *moveable;
};

class QUON_API QnDevice : public QnObject {
 public:
  QnDevice();

  int GetObjectSize() override;
  long NotifyRemoval(QnObject *removed) override;

  long CreateDevice(int driver, HWND window, int width, int height);
  long CreateFullScreenDevice(int driver, HWND window, int width, int height, int bitsPerPixel);
  long DestroyDevice();
  // Width and height 0, 0: the window's size.
  long ResizeDevice(int width, int height);
  long GoFullScreen(int width, int height, int bitsPerPixel);
  long StopFullScreen();
  int IsFullScreen() const { return m_bFullScreen; }

  long Clear(int target, int zBuffer);
  long ClearBackBuffer();
  long DrawScene(QnSceneManager *scene);
  long DrawSceneHierarchies(QnSceneManager *scene);
  long Render(QnSceneManager *scene);
  long RenderHierarchies(QnSceneManager *scene);
  // x, y both 0: into the window's screen rectangle; else the back buffer's size at (x, y).
  long BackToFront(int x, int y, int waitForVerticalBlank);
  long RestoreDevice();

  // Render states go through a 256-entry cache: a value equal to the cached one is not sent.
  long SetState(_QNRENDERSTATETYPE state, DWORD value);
  long GetState(_QNRENDERSTATETYPE state, DWORD *value);
  void SetOrthographicProjection();
  void SetPerspectiveProjection();
  int IsPerspectiveProjection() const { return m_bPerspective; }
  void SetOrthographicZoom(float zoom);
  float GetOrthographicZoom() const { return m_OrthographicZoom; }

  void SetFrontPlane(float front) { m_FrontPlane = front; m_bViewportValid = 0; }
  float GetFrontPlane() const { return m_FrontPlane; }
  void SetBackPlane(float back) { m_BackPlane = back; m_bViewportValid = 0; }
  float GetBackPlane() const { return m_BackPlane; }
  // Radians.
  void SetFov(float fov) { m_Fov = fov; m_bViewportValid = 0; }
  float GetFov() const { return m_Fov; }
  void SetClipRect(float x, float y, float width, float height) {
    m_ClipRect[0] = x;
    m_ClipRect[1] = y;
    m_ClipRect[2] = width;
    m_ClipRect[3] = height;
    m_bViewportValid = 0;
  }
  void GetClipRect(float *x, float *y, float *width, float *height) const {
    *x = m_ClipRect[0];
    *y = m_ClipRect[1];
    *width = m_ClipRect[2];
    *height = m_ClipRect[3];
  }
  void SetZMinMax(float zMin, float zMax) { m_ZMin = zMin; m_ZMax = zMax; m_bViewportValid = 0; }
  void GetZMinMax(float *zMin, float *zMax) const { *zMin = m_ZMin; *zMax = m_ZMax; }
  // Pixels.
  void SetViewRect(int x, int y, int width, int height) {
    m_ViewRect[0] = x;
    m_ViewRect[1] = y;
    m_ViewRect[2] = width;
    m_ViewRect[3] = height;
    m_bViewportValid = 0;
  }
  void SetViewRect(float x, float y, float width, float height) {
    SetViewRect((int)x, (int)y, (int)width, (int)height);
  }
  void GetViewRect(int *x, int *y, int *width, int *height) const {
    *x = m_ViewRect[0];
    *y = m_ViewRect[1];
    *width = m_ViewRect[2];
    *height = m_ViewRect[3];
  }
  void GetViewRect(float *x, float *y, float *width, float *height) const {
    *x = (float)m_ViewRect[0];
    *y = (float)m_ViewRect[1];
    *width = (float)m_ViewRect[2];
    *height = (float)m_ViewRect[3];
  }
  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  int GetBitsPerPixel() const { return m_BitsPerPixel; }

  // The callback objects start with two references (creator's and device's).
  long SetPreRenderCallBack(QNDEVICECALLBACK function, void *argument);
  long SetPostRenderCallBack(QNDEVICECALLBACK function, void *argument);
  QnCallBack *GetPreRenderCallBack() const { return m_pPreRenderCallBack; }
  QnCallBack *GetPostRenderCallBack() const { return m_pPostRenderCallBack; }
  long RemovePreRenderCallBack();
  long RemovePostRenderCallBack();

  // Makes this device's viewport current in Direct3D.
  long MakeCurrent();
  // Rebuilds the projection and viewport when a setting changed (or always, when forced).
  long UpdateViewport(int force);

  // Screen rectangles covered by the moveables of the last drawing.
  void AddExtents2D(const RECT *rect, QnMoveable *moveable);
  int GetExtents2DCount() const { return m_ExtentsCount; }
  const QnExtents2D *GetExtents2D() const { return m_pExtents; }

  // Picking, dragging and 2D frames over the last drawing (QnPicking.h).
  QnMoveable *Pick(int x, int y, QnIntersectionDesc *desc) {
    return m_Picker.Pick(this, x, y, desc);
  }
  long RectPick(const RECT *rect, QnObjectArray *objects, int fullyInside) {
    return m_Picker.RectPick(this, rect, objects, fullyInside);
  }
  QnMoveable *BeginDrag(int x, int y, int mode, QnMoveable *reference) {
    return m_Picker.BeginDrag(this, x, y, mode, reference);
  }
  QnMoveable *ContinueDrag(int x, int y) { return m_Picker.ContinueDrag(this, x, y); }
  int IsInDrag() const { return m_Picker.IsInDrag(); }
  long EndDrag() { return m_Picker.EndDrag(); }
  long CancelDrag() { return m_Picker.CancelDrag(); }
  void AddPrimitive(const RECT *rect) { m_Picker.AddPrimitive(rect); }
  void SetPrimitiveType(int index, int type) { m_Picker.SetPrimitiveType(index, type); }
  long DrawPrimitives() { return m_Picker.DrawPrimitives(this); }

  IDirect3DDevice2 *GetD3DDevice() const { return m_pD3DDevice; }
  IDirect3DViewport2 *GetViewport() const { return m_pViewport; }
  IDirectDrawSurface3 *GetBackBuffer() const { return m_pBackBuffer; }
  IDirectDrawSurface3 *GetZBuffer() const { return m_pZBuffer; }
  QnDriverDesc *GetDriver() const { return m_pDriver; }
  int GetDriverIndex() const { return m_DriverIndex; }
  HWND GetWindow() const { return m_hWindow; }
  int IsCreated() const { return m_bCreated; }
  QnSceneManager *GetCurrentScene() const { return m_pCurrentScene; }

 protected:
  ~QnDevice() override;

 private:
  long PrepareWindow(int driver, HWND window, int width, int height, int fullScreen);
  long CreateZBufferDeviceViewport();
  int OtherWindowHoldsFullScreen() const;
  long MakeCurrentWhenNeeded();
  long DrawWith(QnSceneManager *scene, bool hierarchies);
  long SetCallBack(QnCallBack *&slot, QNDEVICECALLBACK function, void *argument);
  void RemoveCallBack(QnCallBack *&slot);

  IDirect3DViewport2 *m_pViewport;
  IDirectDrawSurface3 *m_pBackBuffer;
  IDirectDrawSurface3 *m_pZBuffer;
  IDirectDrawClipper *m_pClipper;
  IDirect3DDevice2 *m_pD3DDevice;
  int m_DriverIndex;
  QnDriverDesc *m_pDriver;
  int m_bCreated;
  int m_SavedWindowRect[4];
  HWND m_hSavedParent;
  HWND m_hWindow;
  float m_ClipRect[4];
  float m_ZMin, m_ZMax;
  float m_Fov, m_FrontPlane, m_BackPlane;
  int m_ViewRect[4];
  int m_Width, m_Height, m_BitsPerPixel;
  float m_OrthographicZoom;
  int m_bPerspective;
  int m_bFullScreen;
  int m_bViewportValid;
  QnSceneManager *m_pCurrentScene;  // no reference held; forgotten when it is deleted
  DWORD *m_RenderStates;            // 256 entries
  QnCallBack *m_pPreRenderCallBack;
  QnCallBack *m_pPostRenderCallBack;
  QnExtents2D *m_pExtents;
  int m_ExtentsCount, m_ExtentsCapacity;
  QnPicker m_Picker;
};

// Windowed device on the driver; width and height 0, 0 take the window's size. NULL on failure.
QUON_API QnDevice *QuonCreateDevice(int driver, HWND window, int width, int height);
QUON_API QnDevice *QuonCreateFullScreenDevice(int driver, HWND window, int width, int height,
                                              int bitsPerPixel);
