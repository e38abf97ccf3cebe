// The cockpit and the modal screens on the generated pictures and clips, with a device on the
// headless host: the game-wide tables, the cockpit's managers and zones, the icon functions,
// the camera switch, the cockpit overlay and cursor as drawn, the wheel, the race display's
// arrows, and the quit, module and circuit questions answered through scripted mouse input.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/host.h"
#include "rkActionRaceMan.h"
#include "rkCursor.h"
#include "rkSoundMixer.h"
#include "rkSynchroManager.h"
#include "s8b_writer.h"
#include "tac_writer.h"
#include "rkVmd.h"
#include "screens_fixture.h"

namespace {

TEST_F(ScreensTest, TablesHoldEveryPictureClipAndCursorByResolution) {
  struct Case {
    int width, height;
    int cursorSize, textWidth;
  };
  for (const Case &c : {Case{640, 480, 32, 179}, Case{320, 240, 16, 111}}) {
    SCOPED_TRACE(std::to_string(c.width));
    Make(c.width, c.height);
    rkGameManager &game = Game();
    for (int slot = 0; slot < RKGAME_SPRITES; ++slot) {
      bool sprite = slot < 20 || slot == 34;
      EXPECT_EQ(game.m_Sprites[slot] != nullptr, sprite) << slot;
      EXPECT_NE(game.m_SpriteBitmaps[slot], nullptr) << slot;
    }
    EXPECT_EQ(game.m_Sprites[RKSPRITE_WHEEL]->GetWidth(), 208);
    EXPECT_EQ(game.m_Sprites[RKSPRITE_YESNOTEXT]->GetWidth(), c.textWidth);
    EXPECT_EQ(game.m_SpriteBitmaps[RKBITMAP_SLASH]->sizeX, 32);
    EXPECT_EQ(game.m_Sprites[RKSPRITE_EYES]->GetTransparency(), 1);
    EXPECT_EQ(game.m_Sprites[3]->GetTransparency(), 0);
    for (int slot = 0; slot < RKGAME_ICONCLIPS; ++slot) {
      ASSERT_NE(game.m_IconClips[slot], nullptr);
      EXPECT_GT(game.m_IconClips[slot]->m_FrameCount, 0u) << slot;
    }
    EXPECT_EQ(game.m_IconClips[6]->m_PosX, 83u);
    EXPECT_EQ(game.m_IconClips[20]->m_PosY, 243u);
    EXPECT_EQ(game.m_IconClips[9]->m_Mode & rkVmd::Loop, 0u);
    EXPECT_NE(game.m_IconClips[13]->m_Mode & rkVmd::Loop, 0u);
    const char *names[] = {"Curseur Main", "Curseur Doigt", "Curseur Clic", "Curseur Wait",
                           "Curseur Aide", "Curseur AideActif", "Curseur Attente"};
    for (int kind = 0; kind < RKGAME_CURSORS; ++kind) {
      ASSERT_NE(game.m_Cursors[kind], nullptr);
      EXPECT_STREQ(game.m_Cursors[kind]->m_Name, names[kind]);
      EXPECT_EQ(game.m_Cursors[kind]->m_FrameCount, kind == 6 ? 3u : 1u);
      rkBitmap *frame = (rkBitmap *)game.m_Cursors[kind]->m_Frames->m_Head->m_Object;
      EXPECT_EQ(frame->sizeX, c.cursorSize);
    }
    EXPECT_EQ(game.m_Cursors[6]->m_Animated, 1);
    EXPECT_EQ(game.m_CursorSprite->GetWidth(), c.cursorSize);
    TearDown();
    SetUp();
  }
}

TEST_F(ScreensTest, CockpitManagersZonesAndFunctions) {
  Make(640, 480);
  rkGameManager &game = Game();
  struct ZoneCase {
    rkZone2DManager *manager;
    const char *name;
    int x0, y0, x1, y1;
    bool click, exit;
    intptr_t clip, icon;
  };
  const ZoneCase zones[] = {
      {game.m_pCockpitManager, "Cockpit Carte", 18, 420, 170, 479, true, false, 0, 0},
      {game.m_pCockpitManager, "Cockpit Radio", 35, 355, 156, 412, true, false, 0, 0},
      {game.m_pCockpitManager, "Cockpit Klaxon", 280, 390, 360, 460, true, false, 0, 0},
      {game.m_pCockpitManager, "Cockpit Yeux", 490, 315, 590, 390, false, false, 10, 7},
      {game.m_pCockpitManager, "Cockpit Aide", 450, 405, 520, 479, true, false, 13, 9},
      {game.m_pCockpitManager, "Cockpit Quitter", 532, 408, 600, 479, true, true, 14, 10},
      {game.m_pCockpitManager, "Cockpit CamOut", 0, 0, 72, 60, true, true, 16, 11},
      {game.m_pOutsideManager, "Outside Quitter", 532, 408, 600, 479, true, true, 14, 10},
      {game.m_pOutsideManager, "Cockpit CamIn", 0, 0, 72, 60, true, true, 15, 11},
  };
  rkListNode *cockpitNode = game.m_pCockpitManager->m_Zones->m_Head;
  rkListNode *outsideNode = game.m_pOutsideManager->m_Zones->m_Head;
  for (const ZoneCase &c : zones) {
    SCOPED_TRACE(c.name);
    rkListNode *&node = c.manager == game.m_pCockpitManager ? cockpitNode : outsideNode;
    ASSERT_NE(node, nullptr);
    rkZone2D *zone = (rkZone2D *)node->m_Object;
    node = node->m_Next;
    EXPECT_STREQ(zone->m_Name, c.name);
    EXPECT_EQ(zone->m_Left, c.x0);
    EXPECT_EQ(zone->m_Top, c.y0);
    EXPECT_EQ(zone->m_Right, c.x1);
    EXPECT_EQ(zone->m_Bottom, c.y1);
    EXPECT_EQ(zone->GetClickFunc(1) != nullptr, c.click);
    EXPECT_EQ(zone->GetExitOnClick(1) != 0, c.exit);
    EXPECT_EQ(zone->m_UserWords[0], c.clip);
    EXPECT_EQ(zone->m_UserWords[1], c.icon);
    EXPECT_EQ(zone->m_Result, 0);
    bool iconZone = c.clip >= 13;
    EXPECT_EQ(zone->m_EnterFunc != nullptr, iconZone);
    EXPECT_EQ(zone->m_HoverFunc != nullptr, iconZone);
  }
  EXPECT_EQ(cockpitNode, nullptr);
  EXPECT_EQ(outsideNode, nullptr);
  // Without the activation the eyes show the hand; their idle function counts three clips.
  rkZone2D *eyes = Zone(game.m_pCockpitManager, "Cockpit Yeux");
  EXPECT_EQ(eyes->GetCursor(0), game.m_Cursors[0]);
  EXPECT_EQ(eyes->GetCursor(1), game.m_Cursors[0]);
  EXPECT_EQ(eyes->m_UserWords[2], 3);
  EXPECT_NE(eyes->m_IdleFunc, nullptr);
  EXPECT_EQ(game.m_pQuitZone->GetCursor(0), game.m_Cursors[1]);
  EXPECT_EQ(game.m_pQuitZone->GetCursor(1), game.m_Cursors[2]);
  // One quit function on both quit zones and held by the game; the circuit one only by it.
  EXPECT_EQ(game.m_pQuitZone->GetClickFunc(1), game.m_pQuitFunc);
  EXPECT_EQ(game.m_pOutsideQuitZone->GetClickFunc(1), game.m_pQuitFunc);
  EXPECT_EQ(game.m_pQuitFunc->m_RefCount, 3u);
  EXPECT_EQ(game.m_pCircuitFunc->m_RefCount, 1u);
  // The shared icon functions and the right-button function.
  EXPECT_EQ(game.m_pQuitZone->m_EnterFunc, game.m_pCamInZone->m_EnterFunc);
  EXPECT_EQ(game.m_pCockpitManager->m_Functions[1], game.m_pStopVoiceFunc);
  EXPECT_EQ(game.m_pOutsideManager->m_Functions[1], game.m_pStopVoiceFunc);
  EXPECT_EQ(game.m_pCockpitManager->m_Functions[0], nullptr);
  EXPECT_EQ(game.m_pCockpitManager->m_TimeOuts->m_Count, 1u);
  EXPECT_EQ(game.m_pOutsideManager->m_TimeOuts->m_Count, 0u);
  EXPECT_EQ(((rkZone2DTimeoutFunc *)game.m_pCockpitManager->m_TimeOuts->m_Head->m_Object)->m_TimeOut,
            45000u);
  // The swap of the quit zones' function keeps the counts right.
  game.SetQuitZonesFunc(game.m_pCircuitFunc);
  EXPECT_EQ(game.m_pQuitFunc->m_RefCount, 1u);
  EXPECT_EQ(game.m_pCircuitFunc->m_RefCount, 3u);
  game.SetQuitZonesFunc(game.m_pQuitFunc);
  EXPECT_EQ(game.m_pCircuitFunc->m_RefCount, 1u);
}

TEST_F(ScreensTest, EyesAreClickableWithTheActivation) {
  Make(640, 480, {});
  ASSERT_TRUE(WritePrivateProfileStringA("NekCheats", "Activate", "705318", ".\\Velmor.ini"));
  Game().FreeCockpit();
  Game().CreateCockpit();
  rkZone2D *eyes = Zone(Game().m_pCockpitManager, "Cockpit Yeux");
  EXPECT_EQ(eyes->GetCursor(0), Game().m_Cursors[1]);
  EXPECT_EQ(eyes->GetCursor(1), Game().m_Cursors[2]);
}

TEST_F(ScreensTest, IconRewindsOnEnterAndLeaveAndStepsEvery66ms) {
  Make(640, 480);
  rkZone2DManager *cockpit = Game().m_pCockpitManager;
  rkVmd *clip = Game().m_IconClips[13];  // the help icon's
  clip->GotoFrame(3);
  uint32_t start = timeGetTime();
  Feed(cockpit, 480, 440, 0);  // enter: first picture at once, stamped now
  EXPECT_EQ(clip->m_CurrentFrame, 0u);
  vhost::ClockSetStep(kStep, start + 65);
  Feed(cockpit, 481, 441, 0);
  EXPECT_EQ(clip->m_CurrentFrame, 0u);
  vhost::ClockSetStep(kStep, start + 66);
  Feed(cockpit, 480, 441, 0);
  EXPECT_EQ(clip->m_CurrentFrame, 1u);
  vhost::ClockSetStep(kStep, start + 140);
  Feed(cockpit, 480, 441, 0);
  EXPECT_EQ(clip->m_CurrentFrame, 2u);
  Feed(cockpit, 300, 200, 0);  // leave: the first picture again
  EXPECT_EQ(clip->m_CurrentFrame, 0u);
  EXPECT_EQ(cockpit->m_CursorState, -1);
}

TEST_F(ScreensTest, OddMouseXHitsAsTheEvenOneBelow) {
  Make(640, 480);
  rkZone2DManager *cockpit = Game().m_pCockpitManager;
  // The horn zone starts at x 280: 279 and 279 & ~1 = 278 are outside, 281 is inside.
  Feed(cockpit, 279, 400, 0);
  EXPECT_EQ(cockpit->m_CurrentZone, nullptr);
  Feed(cockpit, 281, 400, 0);
  ASSERT_NE(cockpit->m_CurrentZone, nullptr);
  EXPECT_STREQ(cockpit->m_CurrentZone->m_Name, "Cockpit Klaxon");
}

TEST_F(ScreensTest, CameraSwitchesViewsAndManagers) {
  Make(640, 480);
  AddCarAndCamera();
  rkGameManager &game = Game();
  // The camera icon's pictures: back into the car (shown outside), out of it (shown inside).
  const uint32_t kInPicture = 0x40A050, kOutPicture = 0x4070C0;
  auto icon = [&]() { return SpritePixel(RKSPRITE_CAMERA, 36, 3); };
  EXPECT_TRUE(Near(icon(), kInPicture));  // put there when the cockpit was built
  ASSERT_EQ(m_Camera->m_ViewMode, 0);
  EXPECT_EQ(game.ActiveCockpitManager(), game.m_pCockpitManager);
  Feed(game.m_pCockpitManager, 30, 30, 0);
  EXPECT_TRUE(Near(icon(), kOutPicture));  // entering the zone rewinds its own clip
  Feed(game.m_pCockpitManager, 30, 30, 1);
  game.m_MouseButtons = 0;
  Feed(game.m_pCockpitManager, 30, 30, 0);  // the click runs
  EXPECT_EQ(m_Camera->m_ViewMode, 1);
  EXPECT_EQ(game.ActiveCockpitManager(), game.m_pOutsideManager);
  EXPECT_EQ(game.m_pCockpitManager->m_Done, 1);
  EXPECT_EQ(game.m_pCockpitManager->m_Result, 0);
  EXPECT_EQ(game.m_pOutsideManager->m_CurrentZone, nullptr);
  EXPECT_EQ(game.m_pOutsideManager->m_CursorState, -1);
  // The outside manager starts clean: its first update enters its camera zone.
  Feed(game.m_pOutsideManager, 30, 30, 0);
  EXPECT_STREQ(game.m_pOutsideManager->m_CurrentZone->m_Name, "Cockpit CamIn");
  EXPECT_TRUE(Near(icon(), kInPicture));
  Feed(game.m_pOutsideManager, 30, 30, 1);
  game.m_MouseButtons = 0;
  Feed(game.m_pOutsideManager, 30, 30, 0);
  EXPECT_EQ(m_Camera->m_ViewMode, 0);
  EXPECT_EQ(game.m_pCockpitManager->m_CurrentZone, nullptr);
  Feed(game.m_pCockpitManager, 30, 30, 0);
  EXPECT_TRUE(Near(icon(), kOutPicture));
}

TEST_F(ScreensTest, CockpitOverTheSceneAndCursorOverZonesAtBothSizes) {
  struct Case {
    int width, height;
    float scale;
  };
  for (const Case &c : {Case{640, 480, 1.0f}, Case{512, 384, 0.8f}, Case{320, 240, 0.5f}}) {
    SCOPED_TRACE(std::to_string(c.width));
    Make(c.width, c.height);
    rkGameManager &game = Game();
    auto at = [&](int x, int y) { return BackPixel(int(x * c.scale), int(y * c.scale)); };
    auto frame = [&](int mouseX, int mouseY) {
      Feed(game.m_pCockpitManager, mouseX, mouseY, 0);
      game.m_pDevice->Clear(1, 1);
      game.DrawCockpit(1);
      game.DrawCursor(-1, mouseX & ~1, mouseY);
    };
    frame(int(300 * c.scale), int(200 * c.scale));
    EXPECT_TRUE(Near(at(450, 40), 0xE0C030));  // the yellow roof
    EXPECT_TRUE(Near(at(10, 200), 0xE0C030));  // the left pillar
    EXPECT_TRUE(Near(at(320, 200), 0x000000)) << std::hex << at(320, 200);  // windscreen
    EXPECT_TRUE(Near(at(100, 370), 0x40D070));  // the radio's display
    // The dashboard reaches the last row (at 512 x 384 by one row more than its scaled size).
    EXPECT_TRUE(Near(BackPixel(int(630 * c.scale), c.height - 1), 0x7B691A))
        << std::hex << BackPixel(int(630 * c.scale), c.height - 1);
    // The hand over the windscreen; the finger over the horn.
    int cursorScale = c.width == 320 ? 2 : 1;
    int fx = 12 / cursorScale, fy = 5 / cursorScale;
    uint32_t hand = BackPixel(int(300 * c.scale) + fx, int(200 * c.scale) + fy);
    EXPECT_TRUE(Near(hand, 0x000000)) << std::hex << hand;
    int hornX = int(300 * c.scale), hornY = int(400 * c.scale);
    frame(hornX, hornY);
    EXPECT_EQ(rkGameManager::ManagerCursor(game.m_pCockpitManager), game.m_Cursors[1]);
    uint32_t finger = BackPixel(hornX + fx, hornY + fy);
    EXPECT_TRUE(Near(finger, 0xF0C8A0) || Near(finger, 0xF0F0F0)) << std::hex << finger;
    game.Present();
    TearDown();
    SetUp();
  }
}

TEST_F(ScreensTest, PanelPictureOfTheCarColourAndItsOffsets) {
  Make(640, 480);
  rkGameManager &game = Game();
  auto piece = [&](int i, int x, int y) {
    rkBitmap *bitmap = game.m_PanelBitmaps[i];
    bitmap->SetData(game.m_PanelSprites[i]->LockSurfacePtr(game.m_pDevice, 0));
    uint32_t value = bitmap->GetPixel24(x, y);
    game.m_PanelSprites[i]->ReleaseSurfacePtr(game.m_pDevice, 0);
    return value;
  };
  game.LoadPanelPicture("cokroug1.bmp", 3, -2);
  EXPECT_TRUE(Near(piece(0, 450, 40), 0xD04030));  // roof: picture row 40
  EXPECT_TRUE(Near(piece(2, 10, 110), 0xD04030));  // left pillar: picture (10, 200)
  EXPECT_TRUE(Near(piece(3, 20, 110), 0xD04030));  // right pillar: picture (620, 200)
  EXPECT_TRUE(Near(piece(1, 100, 86), 0x40D070));  // the radio's display, picture (100, 370)
  EXPECT_EQ(game.m_PanelOffsetX, 3);
  EXPECT_EQ(game.m_PanelOffsetY, -2);
  // A picture that does not load keeps the pieces and still takes the offsets.
  game.LoadPanelPicture("missing.bmp", 0, 0);
  EXPECT_TRUE(Near(piece(0, 450, 40), 0xD04030));
  EXPECT_EQ(game.m_PanelOffsetY, 0);
  // Drawn shifted by the offsets.
  game.LoadPanelPicture("cokbleu1.bmp", 0, 10);
  game.m_pDevice->Clear(1, 1);
  game.DrawCockpit(1);
  EXPECT_TRUE(Near(BackPixel(450, 5), 0x000000));
  EXPECT_TRUE(Near(BackPixel(450, 15), 0x4070D0));
}

TEST_F(ScreensTest, WheelTurnsWithSteeringExceptAtTheLowestDetail) {
  // The wheel's top mark (x 100..108, y 27..39 of the picture) leaves its place when the wheel
  // turns.
  struct Case {
    int32_t detail;
    float steering;
    bool markInPlace;
  };
  const Case cases[] = {{0, 0.0f, true}, {0, 0.5f, false}, {1, -1.0f, false}, {2, 0.5f, true}};
  Make(640, 480);
  AddCarAndCamera();
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.detail) + " " + std::to_string(c.steering));
    Game().m_Detail = c.detail;
    m_Car->m_Steering = c.steering;
    Game().DrawWheel();
    EXPECT_EQ(Near(SpritePixel(RKSPRITE_WHEEL, 104, 30), 0xE0C020), c.markInPlace);
  }
}

// When the window gets the focus back: "the four panel sprites are restored and their textures
// marked transparent with colour 0; then the first twenty screen sprites and the cursor sprite
// are restored". A sprite's video copy shows a change of its picture only once restored.
TEST_F(ScreensTest, FocusRegainedRestoresThePanelTheFirstTwentySpritesAndTheCursor) {
  Make(640, 480);
  rkGameManager &game = Game();
  QnDevice *device = game.m_pDevice;
  auto first = [&](QnSprite *sprite, bool video) {
    unsigned char *pixels =
        video ? sprite->LockDeviceSurfacePtr(device) : sprite->LockSurfacePtr(device, 0);
    unsigned char value = pixels != nullptr ? pixels[0] : 0;
    if (video) sprite->ReleaseDeviceSurfacePtr(device);
    else sprite->ReleaseSurfacePtr(device, 0);
    return value;
  };
  // Each sprite's video copy made now; then its picture changed behind it.
  std::vector<QnSprite *> restored(game.m_PanelSprites, game.m_PanelSprites + RKGAME_PANELS);
  restored.insert(restored.end(), game.m_Sprites, game.m_Sprites + 20);
  restored.push_back(game.m_CursorSprite);
  std::vector<QnSprite *> left(game.m_Sprites + 20, game.m_Sprites + RKGAME_SPRITES);
  ASSERT_GT(std::count_if(left.begin(), left.end(), [](QnSprite *s) { return s != nullptr; }), 0);
  std::vector<QnSprite *> all = restored;
  all.insert(all.end(), left.begin(), left.end());
  for (QnSprite *sprite : all) {
    if (sprite == nullptr) continue;
    sprite->SetAsCurrent(device);
    sprite->SystemToVideoMemory(device);
    unsigned char *pixels = sprite->LockSurfacePtr(device, 0);
    ASSERT_NE(pixels, nullptr) << sprite->GetName();
    pixels[0] = (unsigned char)(pixels[0] ^ 0x5A);
    sprite->ReleaseSurfacePtr(device, 0);
    ASSERT_NE(first(sprite, true), first(sprite, false)) << sprite->GetName();
  }
  for (QnSprite *panel : game.m_PanelSprites) {
    panel->SetTransparency(0);
    panel->SetTransparentColor(5);
  }
  game.RestoreDevice();
  for (QnSprite *sprite : restored) {
    if (sprite == nullptr) continue;
    SCOPED_TRACE(sprite->GetName());
    EXPECT_EQ(first(sprite, true), first(sprite, false));
  }
  for (QnSprite *sprite : left) {
    if (sprite == nullptr) continue;
    SCOPED_TRACE(sprite->GetName());
    EXPECT_NE(first(sprite, true), first(sprite, false)) << "beyond the first twenty";
  }
  for (QnSprite *panel : game.m_PanelSprites) {
    EXPECT_EQ(panel->GetTransparency(), 1);
    EXPECT_EQ(panel->GetTransparentColor(), 0u);
  }
}

TEST_F(ScreensTest, RaceDisplayPutsEachCarsArrowOnTheCircuitMap) {
  Make(640, 480);
  rkGameManager &game = Game();
  game.m_MapHalf = 256;
  game.m_MapScale = 512 * 0.002349624;
  const float places[4][2] = {{-10, 60}, {0, 40}, {10, 80}, {500, 500}};  // the last off the map
  for (int i = 0; i < 4; ++i) {
    game.m_CarModels[i] = QuonCreateMoveable(game.m_SceneManager, ("car" + std::to_string(i)).c_str());
    game.m_CarModels[i]->SetPosition(places[i][0], 0.0f, places[i][1], nullptr);
  }
  game.m_Level = 2;
  game.DrawRaceDisplay(1);  // not racing: nothing drawn into the sprites
  game.m_bRacing = 1;
  game.DrawRaceDisplay(1);
  for (int i = 0; i < 3; ++i) {
    int x = 256 + (int)(places[i][0] * game.m_MapScale) - 180;
    int y = 256 - (int)(places[i][1] * game.m_MapScale) - 100;
    SCOPED_TRACE(i);
    EXPECT_TRUE(Near(SpritePixel(RKSPRITE_RACEMAP, x, y), i == 0 ? 0xF0E020 : 0xE04030))
        << std::hex << SpritePixel(RKSPRITE_RACEMAP, x, y);
  }
  // The laps sprite reads " / 4": the slash at 32 and the number 4 at 64.
  EXPECT_FALSE(Near(SpritePixel(RKSPRITE_LAPS, 48, 16), 0));
  EXPECT_FALSE(Near(SpritePixel(RKSPRITE_LAPS, 80, 4), 0));
  // A level from outside 1..3 shows the laps its race has: level 7 the 6 laps of level 3,
  // level 0 the 2 of level 1.
  auto number = [&](int32_t level) {
    game.m_Level = level;
    game.DrawRaceDisplay(1);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 32; ++y)
      for (int x = 64; x < 96; ++x) pixels.push_back(SpritePixel(RKSPRITE_LAPS, x, y));
    return pixels;
  };
  const std::vector<uint32_t> four = number(2), six = number(3), two = number(1);
  EXPECT_NE(six, four);
  EXPECT_NE(two, four);
  EXPECT_EQ(number(7), six);
  EXPECT_EQ(number(0), two);
}

TEST_F(ScreensTest, RaceDisplayLapsAndRanking) {
  Make(640, 480);
  rkGameManager &game = Game();
  rkActionRaceMan race(nullptr);
  game.m_pRaceMan = &race;
  game.m_bRacing = 1;
  game.m_Level = 2;
  race.m_LapsToWin = 4;
  // The laps sprite's first 32 x 32 block shows the number n.
  auto showsNumber = [&](int n) {
    rkBitmap *number = game.m_SpriteBitmaps[RKBITMAP_NUMBERS + n];
    int differ = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (!Near(SpritePixel(RKSPRITE_LAPS, x, y), number->GetPixel24(x, y), 8)) ++differ;
    return differ == 0;
  };
  struct Step {
    int32_t playerLaps;
    int32_t announced;  // m_AnnouncedLap after the frame
    int shown;
  };
  // Before the start line (-1), then laps 0 to 4: the lap shown never goes back, and the last
  // lap is shown as 4 / 4 without a line for it.
  const Step steps[] = {{-1, 0, 1}, {0, 0, 1}, {1, 1, 2}, {3, 3, 4}, {2, 3, 4}, {4, 3, 4}};
  for (const Step &step : steps) {
    SCOPED_TRACE(step.playerLaps);
    race.m_PlayerLaps = step.playerLaps;
    game.DrawRaceDisplay(1);
    EXPECT_EQ(game.m_AnnouncedLap, step.announced);
    EXPECT_TRUE(showsNumber(step.shown));
  }
  EXPECT_EQ(race.m_AnnouncedLaps, 4);
  // No racers: the ranking has no badges (a rank the manager does not know shows nothing).
  for (int y = 0; y < 128; y += 4)
    EXPECT_TRUE(Near(SpritePixel(RKSPRITE_RANKING, 37, y + 2), 0, 8)) << y;
  game.m_pRaceMan = nullptr;
}

TEST_F(ScreensTest, QuitQuestionAnsweredByClicks) {
  struct Case {
    const char *name;
    int x, y;
    int32_t result;
  };
  for (const Case &c : {Case{"Oui", 240, 250, 1}, Case{"Non", 380, 250, 0}}) {
    SCOPED_TRACE(c.name);
    Make(640, 480);
    rkGameManager &game = Game();
    ScriptClick(c.x, c.y);
    game.m_pQuitZone->m_Result = 7;
    game.m_pQuitFunc->Execute(game.m_pQuitZone, nullptr);
    EXPECT_EQ(game.m_pQuitZone->m_Result, c.result);
    EXPECT_EQ(game.m_bFuelPaused[0], 0);  // paused while asked, running again after
    EXPECT_EQ(game.m_MouseButtons, 0);
    TearDown();
    SetUp();
  }
}

// "A screen ends only by its own exit rule": the launcher's quit message and a launcher window
// gone leave the question to its answer ("Oui" here), acted on by the frame loop afterwards;
// only the game window closed (the pump's quit message) ends it early, without an answer,
// since nothing else could end it then.
TEST_F(ScreensTest, AQuestionEndsOnlyByItsAnswerOrTheClosedWindow) {
  struct Case {
    const char *name;
    enum { kQuitMessage, kLauncherGone, kWindowClosed } event;
    int32_t buttonHeld;
    int32_t result;
  };
  const Case cases[] = {{"quit message", Case::kQuitMessage, 0, 1},
                        {"launcher window gone", Case::kLauncherGone, 0, 1},
                        {"game window closed", Case::kWindowClosed, 0, 0},
                        {"game window closed while the button is held", Case::kWindowClosed, 1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Make(640, 480);
    rkGameManager &game = Game();
    game.m_pQuitZone->m_Result = 7;
    game.m_MouseButtons = c.buttonHeld;
    ScriptClick(240, 250);
    if (c.event == Case::kQuitMessage) {
      PostMessageA(g_hMainWnd, WM_KVL_QUIT, 0, 0);
    } else if (c.event == Case::kWindowClosed) {
      PostMessageA(g_hMainWnd, WM_CLOSE, 0, 0);
    } else {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = DefWindowProcA;
      wc.lpszClassName = "GoneLauncher";
      RegisterClassA(&wc);
      g_hLauncherWnd = CreateWindowExA(0, "GoneLauncher", "KVL", 0, 0, 0, 8, 8, nullptr, nullptr,
                                       nullptr, nullptr);
      DestroyWindow(g_hLauncherWnd);
    }
    game.m_pQuitFunc->Execute(game.m_pQuitZone, nullptr);
    EXPECT_EQ(game.m_pQuitZone->m_Result, c.result);
    EXPECT_EQ(g_bQuitRequest, c.event == Case::kQuitMessage ? 1 : 0);
    EXPECT_EQ(g_bWindowClosed, c.event == Case::kWindowClosed ? 1 : 0);
    EXPECT_EQ(game.m_bFuelPaused[0], 0);
    TearDown();
    SetUp();
  }
}

TEST_F(ScreensTest, ModuleQuestion) {
  Make(640, 480);
  AddCarAndCamera();
  rkGameManager &game = Game();
  rkModuleFunc module;
  auto ask = [&](intptr_t m, int x, int y) {
    intptr_t words[2] = {m, (intptr_t)game.m_pCockpitManager};
    ScriptClick(x, y);
    module.Execute(game.m_pQuitZone, words);
  };
  // "Oui" at place 5: the session ends there.
  ask(5, 240, 250);
  EXPECT_EQ(game.m_Place, 5);
  EXPECT_EQ(game.m_pQuitZone->m_Result, 2);
  EXPECT_EQ(game.m_pCockpitManager->m_Result, 2);
  EXPECT_EQ(game.m_pCockpitManager->m_Done, 1);
  game.m_pCockpitManager->m_Done = 0;
  game.m_pCockpitManager->m_Result = 0;
  // "Non" at place 3: the car stands at the entry point, heading kept, stopped.
  game.m_EntryPoints[3] = rkEntryPoint{2, 138.0f, 0.0f, 64.0f, 1.5707964f};
  m_Car->m_Speed = 2.0f;
  ask(3, 380, 250);
  QnVector p, d, up, right;
  game.m_CarModels[0]->GetPosition(p, nullptr);
  EXPECT_FLOAT_EQ(p.x, 138.0f);
  EXPECT_FLOAT_EQ(p.z, 64.0f);
  EXPECT_EQ(m_Car->m_Speed, 0.0f);
  EXPECT_EQ(game.m_pCockpitManager->m_Done, 0);
  // While racing nothing opens (no frame is presented, so the clock stands still).
  game.m_GameMode = 4;
  uint32_t before = timeGetTime();
  ask(2, 240, 250);
  EXPECT_EQ(timeGetTime(), before);
  EXPECT_EQ(game.m_Place, 5);
  vhost::CurrentHeadless()->SetInputScript("");
}

TEST_F(ScreensTest, CircuitIsEnteredByTheModuleQuestionAndLeftByTheCircuitQuestion) {
  Make(640, 480);
  AddCarAndCamera();
  rkGameManager &game = Game();
  game.m_EntryPoints[8] = rkEntryPoint{7, 0.0f, 0.0f, 6.0f, 0.0f};
  rkModuleFunc module;
  intptr_t words[2] = {8, (intptr_t)game.m_pCockpitManager};
  ScriptClick(240, 250);
  module.Execute(game.m_pQuitZone, words);
  EXPECT_EQ(game.m_GameMode, 4);
  EXPECT_EQ(game.m_ZoneForced, 1);
  EXPECT_EQ(game.m_ForcedZone, 60);
  EXPECT_EQ(game.m_bRaceIntro, 1);
  EXPECT_FLOAT_EQ(game.m_Fov, 3.14159265f / 2);
  EXPECT_EQ(game.m_pQuitZone->GetClickFunc(1), game.m_pCircuitFunc);
  EXPECT_EQ(game.m_pOutsideQuitZone->GetClickFunc(1), game.m_pCircuitFunc);
  EXPECT_EQ(game.m_pCockpitManager->m_Done, 0);
  QnVector p;
  game.m_CarModels[0]->GetPosition(p, nullptr);
  EXPECT_FLOAT_EQ(p.x, -20.5f);
  EXPECT_FLOAT_EQ(p.z, 50.0f);

  // "Retour Voiture": at the circuit's gate in the open world, turned round.
  game.m_bRacing = 1;
  ScriptClick(300, 270);
  game.m_pCircuitFunc->Execute(game.m_pQuitZone, nullptr);
  EXPECT_EQ(game.m_bFuelPaused[0], 1);  // the circuit question does not resume petrol
  EXPECT_EQ(game.m_GameMode, 0);
  EXPECT_EQ(game.m_bRacing, 0);
  EXPECT_EQ(game.m_ZoneForced, 0);
  EXPECT_EQ(game.m_ForcedZone, 0);
  EXPECT_EQ(game.m_Place, 8);
  EXPECT_EQ(game.m_pQuitZone->m_Result, 0);
  EXPECT_EQ(game.m_pQuitZone->GetClickFunc(1), game.m_pQuitFunc);
  EXPECT_FLOAT_EQ(game.m_Fov, 3.14159265f / 3);
  game.m_CarModels[0]->GetPosition(p, nullptr);
  EXPECT_FLOAT_EQ(p.z, 6.0f);
  QnVector d, up, right;
  game.m_CarModels[0]->GetOrientation(d, up, right, nullptr);
  EXPECT_NEAR(d.z, -1.0f, 1e-4);  // half a turn from the entry's heading 0

  // "Retour Carte" ends the session as left by the player, at place 9.
  game.SetQuitZonesFunc(game.m_pCircuitFunc);
  ScriptClick(300, 120);
  game.m_pCircuitFunc->Execute(game.m_pQuitZone, nullptr);
  EXPECT_EQ(game.m_pQuitZone->m_Result, 1);
  EXPECT_EQ(game.m_Place, 9);
}

TEST_F(ScreensTest, EyesPlayAClipAfterTheirPauseAndRestOnItsFirstPicture) {
  Make(640, 480);
  rkGameManager &game = Game();
  rkEyesFunc eyes;
  eyes.m_Delay = 50;
  rkZone2D *zone = Zone(game.m_pCockpitManager, "Cockpit Yeux");
  uint32_t start = eyes.m_LastTime;
  vhost::ClockSetStep(kStep, start + 49);
  eyes.Execute(zone, nullptr);
  EXPECT_EQ(eyes.m_Playing, 0);
  vhost::ClockSetStep(kStep, start + 50);
  eyes.Execute(zone, nullptr);
  ASSERT_EQ(eyes.m_Playing, 1);
  ASSERT_NE(eyes.m_Vmd, nullptr);
  EXPECT_EQ(eyes.m_Vmd->m_CurrentFrame, 0u);
  uint32_t t = start + 50;
  for (uint32_t frame = 1; frame < eyes.m_Vmd->m_FrameCount; ++frame) {
    vhost::ClockSetStep(kStep, t += 83);
    eyes.Execute(zone, nullptr);
    EXPECT_EQ(eyes.m_Vmd->m_CurrentFrame, frame);
  }
  vhost::ClockSetStep(kStep, t += 82);
  eyes.Execute(zone, nullptr);
  EXPECT_EQ(eyes.m_Playing, 1);
  vhost::ClockSetStep(kStep, t += 1);
  eyes.Execute(zone, nullptr);  // past the last frame: back to the first, resting
  EXPECT_EQ(eyes.m_Playing, 0);
  EXPECT_EQ(eyes.m_Vmd->m_CurrentFrame, 0u);
  EXPECT_LT(eyes.m_Delay, 3000u);
}

TEST_F(ScreensTest, IdleTalkAfter45SecondsNeverOverAComputerLine) {
  Make(640, 480);
  rkGameManager &game = Game();
  // Lines of 2 s: one tone each, and their mouth tables.
  S8BDesc line;
  std::vector<int16_t> samples(44100);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = (int16_t)((i % 50) * 400 - 10000);
  line.data = S8BSamples16(samples);
  for (int n = 1; n <= 5; ++n) {
    std::string base = m_Dir + "/Synchro/KORNA0" + std::to_string(n);
    mkdir((m_Dir + "/Synchro").c_str(), 0777);
    ASSERT_TRUE(S8BWriteFile(base + ".S8B", line));
    ASSERT_TRUE(TacWriteFile(base + ".TAC", {1, 2, 3, 0}));
  }
  game.m_pSoundMixer = new rkSoundMixerDirectX("LeMixerDirectX", g_hMainWnd, -1, 1, nullptr, 0, 1, 0);
  game.m_pSoundMixer->Hold();
  rkBitmap16 *mouth = new rkBitmap16(40, 20);
  rkSynchroManager *synchro = new rkSynchroManager("Ordinateur", mouth, game.m_pSoundMixer);
  synchro->Hold();
  game.m_pSynchro = synchro;
  rkZone2DManager *cockpit = game.m_pCockpitManager;
  rkZone2DTimeoutFunc *idle = (rkZone2DTimeoutFunc *)cockpit->m_TimeOuts->m_Head->m_Object;
  EXPECT_EQ(idle->IsDone(), 0);  // no line yet

  const uint32_t start = timeGetTime();
  cockpit->ResetTimeOuts();
  // The clock runs on to the time as frames would move it, the sound playing along.
  auto at = [&](uint32_t ms) {
    vhost::ClockSetStep(start + ms - timeGetTime(), timeGetTime());
    vhost::ClockFramePresented();
    vhost::ClockSetStep(kStep, timeGetTime());
    vhost::Current().PumpAudio();
    Feed(cockpit, 300, 200, 0);
  };
  at(44999);
  EXPECT_EQ(synchro->m_SoundID, 0u);
  at(45000);  // the line starts, and the wait starts again
  ASSERT_NE(synchro->m_SoundID, 0u);
  EXPECT_EQ(synchro->m_Playing, 1);
  EXPECT_EQ(idle->m_StartTime, start + 45000);
  at(45100);
  EXPECT_EQ(idle->IsDone(), 1);  // while the line plays
  // Another computer line plays when the next 45 s are over: the idle line waits for its end.
  at(89000);
  synchro->InitSynchro("Synchro\\KORNA01.S8B", 0, 0, "Synchro\\KORNA01.TAC");
  synchro->StartSynchro();
  at(90000);
  EXPECT_EQ(idle->m_StartTime, start + 45000);
  at(91500);
  EXPECT_EQ(idle->m_StartTime, start + 91500);

  game.m_pSynchro = nullptr;
  synchro->Release();
}

TEST_F(ScreensTest, HornClickedInTheCockpitSoundsAndTheNearCreatureReacts) {
  // The garage's entry (0, 0, -28): the mole "Taupe" stands 9 units away, within the horn's 15.
  WritePrivateProfileStringA("DEV", "Lieu", "51", ".\\shared\\VELMOR.PHO");
  rkGameManager &game = StartWorldGame();
  ASSERT_NE(game.m_pSoundMixer, nullptr);
  QnMoveable *mole = (QnMoveable *)game.m_SceneManager->GetObjectByName("Taupe");
  ASSERT_NE(mole, nullptr);
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      PumpMessages(0);
      ASSERT_EQ(game.Tick(), 1);
    }
  };
  frames(5);
  QnVector rest;
  mole->GetPosition(rest, nullptr);
  EXPECT_NE(game.m_pSoundMixer->GetState(game.m_HornID), 1);
  ScriptClick(320, 425);
  frames(5);
  EXPECT_EQ(game.m_pSoundMixer->GetState(game.m_HornID), 1) << "the horn sounds";
  float highest = rest.y;
  for (int i = 0; i < 60; ++i) {
    frames(1);
    QnVector p;
    mole->GetPosition(p, nullptr);
    highest = std::max(highest, p.y);
  }
  EXPECT_GT(highest, rest.y + 0.5f) << "the mole jumps up";
}

}  // namespace
