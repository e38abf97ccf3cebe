// A loaded scene drawn: the 3DS cube, framed by ZoomAll, covers part of the frame in its two
// materials' colours.
#include <vector>

#include "EngineDisplay.h"
#include "SceneFileTest.h"
#include "tds_writer.h"

namespace {

// Pixels of the surface whose colour has red (or blue) clearly above the other channels.
void CountColours(IDirectDrawSurface3 *surface, int width, int height, int *reddish,
                  int *bluish) {
  *reddish = *bluish = 0;
  std::vector<uint32_t> pixels((size_t)(width * height));
  ASSERT_TRUE(enginetest::ReadSurface(surface, pixels.data(), width, height));
  for (uint32_t rgb : pixels) {
    uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    if (r > 40 && r > 2 * g && r > 2 * b) ++*reddish;
    if (b > 40 && b > 2 * g && b > 2 * r) ++*bluish;
  }
}

}  // namespace

TEST_F(SceneFileTest, LoadedCubeIsDrawnInItsMaterialsColours) {
  HWND window = enginetest::MakeWindow(0, 0, 160, 120);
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
  CountColours(device->GetBackBuffer(), device->GetWidth(), device->GetHeight(), &reddish,
               &bluish);
  EXPECT_GT(reddish, 50);
  EXPECT_GT(bluish, 50);
  EXPECT_EQ(0, QuonDeleteAllObjects());
  DestroyWindow(window);
}
