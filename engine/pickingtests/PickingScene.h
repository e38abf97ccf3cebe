// Fixture of the picking tests: an 80x60 window with a device and a scene on the headless host,
// and helpers that draw the scene by hierarchies and read pixels back.
#pragma once

#include <cmath>
#include <cstdint>

#include "EngineDisplay.h"
#include "EngineTest.h"
#include "Quon.h"
#include "RenderScenes.h"

class PickingScene : public EngineTest {
 protected:
  static const int kWidth = 80;
  static const int kHeight = 60;

  void SetUp() override {
    m_Window = enginetest::MakeWindow(0, 0, kWidth, kHeight);
    ASSERT_NE(nullptr, m_Window);
    ASSERT_EQ(0, QuonRegisterMainWindow(m_Window));
    m_Device = QuonCreateDevice(0, m_Window, 0, 0);
    ASSERT_NE(nullptr, m_Device);
    m_Scene = QuonCreateSceneManager("Picking");
    ASSERT_NE(nullptr, m_Scene);
    m_Scene->SetAmbientLight(255, 255, 255);
  }
  void TearDown() override {
    EngineTest::TearDown();
    if (m_Window != nullptr) DestroyWindow(m_Window);
  }

  // Clears and draws the scene the way the game does; false when a step fails.
  bool DrawFrame() {
    m_Scene->BuildHierarchies();
    return m_Device->Clear(1, 1) == 0 && m_Device->DrawSceneHierarchies(m_Scene) == 0;
  }
  uint32_t Pixel(int x, int y) { return enginetest::ReadPixel(m_Device->GetBackBuffer(), x, y); }

  // A square of half-size half facing the default camera, at (x, y, z).
  QnMoveable *Square(const char *name, float half, float x, float y, float z) {
    QnMaterial *material = renderscenes::Coloured(m_Scene, "white", 1.0f, 1.0f, 1.0f, 1.0f);
    return renderscenes::Place(m_Scene, name,
                               renderscenes::Square(m_Scene, name, material, half, false), x, y, z);
  }

  // The screen pixel of a world point (the camera's view through the device's projection).
  void Project(float x, float y, float z, float *sx, float *sy) {
    QnVector world(x, y, z), p;
    m_Scene->GetCamera()->InverseTransform(&p, &world, nullptr);
    float cot = 1.0f / std::tan(m_Device->GetFov() / 2.0f);
    *sx = kWidth / 2.0f + cot * (p.x / p.z) * kWidth / 2.0f;
    *sy = kHeight / 2.0f - cot * (p.y / p.z) * kWidth / 2.0f;
  }

  HWND m_Window = nullptr;
  QnDevice *m_Device = nullptr;
  QnSceneManager *m_Scene = nullptr;
};
