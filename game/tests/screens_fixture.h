// The game of the screens' tests: a main window with a device at a chosen size (headless or, in
// the SDL test, on an X server), the screen tables and the cockpit built from the generated
// pictures and clips, with helpers to read back what was drawn.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "game_ini_writer.h"
#include "game_process_test.h"
#include "host/clock.h"
#include "host/headless.h"
#include "rkActor.h"
#include "rkBitmap.h"
#include "rkCameraActor.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkList.h"
#include "world_game.h"



// 0xRRGGBB of a 5-6-5 pixel, the low bits filled as the conversions of the bitmaps do.
inline uint32_t From565(uint16_t v) { return rk16To24(v); }

inline bool Near(uint32_t a, uint32_t b, int tolerance = 12) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

class ScreensTest : public GameProcessTest {
 protected:
  void SetUp() override {
    GameProcessTest::SetUp();
    WriteWorld();
  }
  void TearDown() override {
    // The test's own car and camera: the game object forgets them before they go.
    if (g_pGame != nullptr && g_pGame->m_CameraActor == m_Camera) g_pGame->m_CameraActor = nullptr;
    if (g_pGame != nullptr && g_pGame->m_PlayerActor == m_Car) g_pGame->m_PlayerActor = nullptr;
    delete m_Camera;
    delete m_Car;
    GameProcessTest::TearDown();
  }

  // The game with its main window and device at the size, and what world loading builds for
  // the screens.
  void Make(int width, int height, const std::vector<std::string> &general = {}) {
    std::vector<std::string> lines{"IniDir=.\\", "Break=1", "Width=" + std::to_string(width),
                                   "Height=" + std::to_string(height)};
    lines.insert(lines.end(), general.begin(), general.end());
    ASSERT_TRUE(fixtures::WriteGameIni(".", lines));
    ASSERT_TRUE(fixtures::WriteDisplayConfig(".", fixtures::PlayableDisplayConfig(width, height)));
    ASSERT_TRUE(OpenGameWindow());
    g_pGame->CreateDevice(g_pGame->m_DriverIndex);
    ASSERT_NE(g_pGame->m_pDevice, nullptr);
    g_pGame->m_SceneManager = QuonCreateSceneManager("Velmor SceneManager Principal");
    g_pGame->CreateCursors();
    g_pGame->CreateIconClips();
    g_pGame->CreateIcons();
    g_pGame->CreatePanel();
    g_pGame->LoadWheel();
    g_pGame->CreateCockpit();
    g_pGame->LoadPanelPicture("cokjaun1.bmp", 0, 0);
    g_pGame->ReadModulesDesc();
  }
  rkGameManager &Game() { return *g_pGame; }

  // The player's car (an actor on the model "x3ds_velmor") and the camera actor.
  void AddCarAndCamera() {
    QnMoveable *model = QuonCreateMoveable(Game().m_SceneManager, "x3ds_velmor");
    Game().m_CarModels[0] = model;
    m_Car = new rkActor(&Game(), model, "ActVoiture");
    Game().m_PlayerActor = m_Car;
    Game().m_CarActors[0] = m_Car;
    QnMoveable *eye = QuonCreateMoveable(Game().m_SceneManager, "TheCameraMoveable");
    m_Camera = new rkCameraActor(0, &Game(), eye, "TheCamera");
    Game().m_CameraActor = m_Camera;
  }

  // Mouse events of the headless host, from the next frame on: one event a frame.
  void Script(const std::vector<std::string> &events) {
    std::string text;
    uint32_t t = timeGetTime();
    for (const std::string &event : events) {
      t += kStep;
      text += std::to_string(t) + " " + event + "\n";
    }
    vhost::CurrentHeadless()->SetInputScript(text);
  }
  // A left click at a screen point, moved to first.
  void ScriptClick(int x, int y) {
    std::string at = std::to_string(x) + " " + std::to_string(y);
    Script({"move " + at, "move " + at, "down " + at, "up " + at});
  }

  // One step of a manager with the mouse fields of the game, as the frame makes it.
  static void Feed(rkZone2DManager *manager, int x, int y, int buttons) {
    Game_()->m_MouseX = x;
    Game_()->m_MouseY = y;
    Game_()->m_MouseButtons = buttons;
    manager->Update(x & ~1, y, buttons, 0, nullptr);
  }
  static rkGameManager *Game_() { return g_pGame; }

  // A pixel of the device's back buffer (16-bit) as 0xRRGGBB.
  uint32_t BackPixel(int x, int y) {
    IDirectDrawSurface3 *back = Game().m_pDevice->GetBackBuffer();
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    EXPECT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), 0);
    const uint8_t *row = (const uint8_t *)desc.lpSurface + desc.lPitch * y;
    uint16_t value = ((const uint16_t *)row)[x];
    back->Unlock(desc.lpSurface);
    return From565(value);
  }
  // A pixel of a sprite's picture as 0xRRGGBB.
  uint32_t SpritePixel(int slot, int x, int y) {
    QnSprite *sprite = Game().m_Sprites[slot];
    rkBitmap *bitmap = Game().m_SpriteBitmaps[slot];
    bitmap->SetData(sprite->LockSurfacePtr(Game().m_pDevice, 0));
    uint32_t value = bitmap->GetPixel24(x, y);
    sprite->ReleaseSurfacePtr(Game().m_pDevice, 0);
    return value;
  }
  rkZone2D *Zone(rkZone2DManager *manager, const char *name) {
    for (rkListNode *node = manager->m_Zones->m_Head; node != nullptr; node = node->m_Next)
      if (std::string(node->m_Object->m_Name) == name) return (rkZone2D *)node->m_Object;
    return nullptr;
  }

  rkActor *m_Car = nullptr;
  rkCameraActor *m_Camera = nullptr;
};

