// A loaded scene drawn: the 3DS cube, framed by ZoomAll, covers part of the frame in its two
// materials' colours.
#include <cstring>

#include "SceneFileTest.h"
#include "ddraw.h"
#include "tds_writer.h"
#include "windows.h"

namespace {

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(int width, int height) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc;
    memset(&wc, 0, sizeof(wc));
    wc.lpfnWndProc = WindowProc;
    wc.lpszClassName = "SceneFileTestWindow";
    RegisterClassA(&wc);
    registered = true;
  }
  return CreateWindowExA(0, "SceneFileTestWindow", "Scene", WS_OVERLAPPED, 0, 0, width, height,
                         nullptr, nullptr, nullptr, nullptr);
}

// Pixels of the surface whose colour has red (or blue) clearly above the other channels.
void CountColours(IDirectDrawSurface3 *surface, int *reddish, int *bluish) {
  *reddish = *bluish = 0;
  DDSURFACEDESC desc;
  memset(&desc, 0, sizeof(desc));
  desc.dwSize = sizeof(desc);
  ASSERT_EQ(DD_OK, surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr));
  const DDPIXELFORMAT &pf = desc.ddpfPixelFormat;
  auto channel = [](uint32_t raw, uint32_t mask) -> uint32_t {
    if (mask == 0) return 0;
    uint32_t low = mask & (~mask + 1);
    return (raw & mask) / low * 255u / (mask / low);
  };
  for (DWORD y = 0; y < desc.dwHeight; ++y) {
    const unsigned char *row = static_cast<const unsigned char *>(desc.lpSurface) + y * desc.lPitch;
    for (DWORD x = 0; x < desc.dwWidth; ++x) {
      uint32_t raw = pf.dwRGBBitCount == 32 ? reinterpret_cast<const uint32_t *>(row)[x]
                                            : reinterpret_cast<const uint16_t *>(row)[x];
      uint32_t r = channel(raw, pf.dwRBitMask), g = channel(raw, pf.dwGBitMask),
               b = channel(raw, pf.dwBBitMask);
      if (r > 40 && r > 2 * g && r > 2 * b) ++*reddish;
      if (b > 40 && b > 2 * g && b > 2 * r) ++*bluish;
    }
  }
  surface->Unlock(desc.lpSurface);
}

}  // namespace

TEST_F(SceneFileTest, LoadedCubeIsDrawnInItsMaterialsColours) {
  HWND window = MakeWindow(160, 120);
  ASSERT_NE(nullptr, window);
  ASSERT_EQ(0, QuonRegisterMainWindow(window));
  QnDevice *device = QuonCreateDevice(0, window, 0, 0);
  ASSERT_NE(nullptr, device);
  ASSERT_EQ(1, QuonLoadSceneFile(File("cube.3ds", fixtures::TdsCubeFile(true)).c_str(), m_Scene,
                                 nullptr, nullptr));
  // Turned so that sides of both materials face the camera.
  QnMoveable *cube = Moveable("x3ds_Cube");
  ASSERT_NE(nullptr, cube);
  cube->Rotate(1, 1, 0, 0.6f);
  m_Scene->SetAmbientLight(1.0f, 1.0f, 1.0f);
  m_Scene->BuildHierarchies();
  m_Scene->ZoomAll();
  // A light at the camera: the file's materials have no ambient colour of their own.
  QnVector eye;
  m_Scene->GetCamera()->GetPosition(eye);
  QnLight *light = QuonCreateLight(m_Scene, "Lamp");
  ASSERT_NE(nullptr, light);
  light->SetPosition(eye.x, eye.y, eye.z);
  light->Release();
  m_Scene->BuildHierarchies();
  ASSERT_EQ(0, device->DrawSceneHierarchies(m_Scene));
  EXPECT_EQ(12u, m_Scene->GetNbRenderedFaces());
  int reddish = 0, bluish = 0;
  CountColours(device->GetBackBuffer(), &reddish, &bluish);
  EXPECT_GT(reddish, 50);
  EXPECT_GT(bluish, 50);
  EXPECT_EQ(0, QuonDeleteAllObjects());
  DestroyWindow(window);
}
