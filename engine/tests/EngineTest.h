// Shared fixture of the engine tests: every test leaves the registry empty.
#pragma once

#include <gtest/gtest.h>

#include "EngineDisplay.h"
#include "Quon.h"

class EngineTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(0, QuonDeleteAllObjects()); }
};

// Number of live registered objects with identifiers 1 to limit.
inline int LiveObjects(int limit = 2000) {
  int count = 0;
  for (int id = 1; id <= limit; ++id)
    if (QuonGetObjectByID(id) != nullptr) ++count;
  return count;
}

// A windowed device on driver 0 of a 64x48 window and a scene "S", for tests that draw.
class EngineDrawTest : public EngineTest {
 protected:
  void SetUp() override {
    window = enginetest::MakeWindow(0, 0, 64, 48);
    ASSERT_EQ(0, QuonRegisterMainWindow(window));
    device = QuonCreateDevice(0, window, 0, 0);
    ASSERT_NE(nullptr, device);
    scene = QuonCreateSceneManager("S");
  }
  void TearDown() override {
    EngineTest::TearDown();
    DestroyWindow(window);
  }
  // The device's cached value of a render state.
  DWORD State(D3DRENDERSTATETYPE state) {
    DWORD value = 0xDEAD;
    device->GetState(state, &value);
    return value;
  }
  HWND window = nullptr;
  QnDevice *device = nullptr;
  QnSceneManager *scene = nullptr;
};
