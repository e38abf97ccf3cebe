// The game-wide 2D tables (sprites with their bitmaps, icon clips, cursors), the cockpit panel
// and wheel, and the drawing of the cursor, the cockpit overlay and the race display.
#include <cmath>
#include <cstdio>
#include <string>

#include "rkActionRaceMan.h"
#include "rkActor.h"
#include "rkBitmap.h"
#include "rkCursor.h"
#include "rkGameManager.h"
#include "rkImportExport.h"
#include "rkList.h"
#include "QuonImageSearch.h"
#include "rkVmd.h"

namespace {

// The slot is stored in the row because creation order and slot order differ; the rest of the
// program finds a sprite by slot, so moving a row is harmless but changing m_Slot is not.
struct SpriteRow {
  int32_t m_Slot;
  const char *m_Name;
  const char *m_File;  // NULL: chosen by the display mode
  int32_t m_Transparent;
};

// In creation order: slot 34 comes after slot 13.
const SpriteRow kSprites[] = {
    {0, "Icone Fiche", "Map\\IcoFiche.bmp", 0},
    {1, "Icone Niveau", "Map\\IcoNiv.bmp", 0},
    {2, "Icone Aide", "Map\\IcoHelp.bmp", 0},
    {3, "Icone Quitter", "Map\\IcoQuit.bmp", 0},
    {4, "Icone Croix", "Map\\IcoCroix.bmp", 1},
    {5, "Icone ChoixNiv Fond", "Map\\FondClwn.bmp", 1},
    {6, "Icone CokEvent", "Map\\CokEvnt.bmp", 1},
    {7, "Icone CokYeux", "Map\\CokYeux.bmp", 1},
    {8, "Icone CokBouche", "Map\\OrdiRien.bmp", 1},
    {9, "Icone CokAide", "Map\\CokAide.bmp", 1},
    {10, "Icone CokPorte", "Map\\CokPort.bmp", 1},
    {11, "Icone CokCamera", "Map\\COkCam.bmp", 1},
    {12, "CokVolant", "Map\\CokVolan.bmp", 1},
    {13, "Icone FondON", "Map\\FondOn.bmp", 1},
    {34, "Texte FondON", nullptr, 1},
    {14, "Icone FondCirc", "Map\\FondCirc.bmp", 1},
    {15, "Icone MapCar", "Map\\MapCarB.bmp", 1},
    {16, "Icone MapArrow", "Map\\MapArrow.bmp", 1},
    {17, "Fond circuit", "Map\\LitCirc.bmp", 1},
    {18, "Fond Class", "Map\\Class.bmp", 1},
    {19, "Fond Laps", "Map\\Laps.bmp", 1},
};

// Pictures without a sprite of their own, copied into the race sprites. Entry i goes to slot
// RKBITMAP_CIRCUIT + i, so the order is fixed: the circuit, two arrows, the badges of racers 0 to
// 3, the numbers 1 to 6 and the slash. Class1.bmp, entry 7, lands in slot 27.
const char *const kRaceBitmaps[] = {
    "Map\\LitCirc.bmp",  "Map\\Fleche1.bmp",  "Map\\Fleche2.bmp", "Map\\Classble.bmp",
    "Map\\Classplo.bmp", "Map\\Classmon.bmp", "Map\\Classfan.bmp", "Map\\Class1.bmp",
    "Map\\Class2.bmp",   "Map\\Class3.bmp",   "Map\\Class4.bmp",  "Map\\Class5.bmp",
    "Map\\Class6.bmp",   "Map\\Slash.bmp",
};
static_assert(sizeof(kRaceBitmaps) / sizeof(kRaceBitmaps[0]) == 14, "bitmap slots 20 to 33");

// m_X and m_Y are handed to the clip as its m_PosX and m_PosY when it is created.
struct ClipRow {
  const char *m_File;
  uint32_t m_Mode;
  uint32_t m_X, m_Y;
};
const uint32_t kLooped = rkVmd::InMemory | rkVmd::Loop;
// The index is the clip's number for the rest of the program, so rows may not be reordered. Since
// the array has a fixed size, a row left out would not stop the build but leave a null file name
// at the end.
const ClipRow kClips[RKGAME_ICONCLIPS] = {
    {"Vmd\\Icoxxk01.vmd", kLooped, 0, 0},    {"Vmd\\Icoxxc05.vmd", kLooped, 0, 0},
    {"Vmd\\Icoxxb05.vmd", kLooped, 0, 0},    {"Vmd\\Icoxxa05.vmd", kLooped, 0, 0},
    {"Vmd\\Icoxxn03.vmd", kLooped, 0, 0},    {"Vmd\\Icoxxn02.vmd", kLooped, 0, 0},
    {"Vmd\\Icoxxx03.vmd", kLooped, 83, 132}, {"Vmd\\Icoxxx04.vmd", kLooped, 180, 35},
    {"Vmd\\Icoxxx05.vmd", kLooped, 278, 87}, {"Vmd\\Clavier1.vmd", rkVmd::InMemory, 0, 0},
    {"Vmd\\CokYeux1.vmd", rkVmd::InMemory, 0, 0}, {"Vmd\\CokYeux2.vmd", rkVmd::InMemory, 0, 0},
    {"Vmd\\CokYeux3.vmd", rkVmd::InMemory, 0, 0}, {"Vmd\\CokAide.vmd", kLooped, 0, 0},
    {"Vmd\\CokPort.vmd", kLooped, 0, 0},     {"Vmd\\CamIn.vmd", kLooped, 0, 0},
    {"Vmd\\CamOut.vmd", kLooped, 0, 0},      {"Vmd\\IcoXXX07.vmd", kLooped, 54, 38},
    {"Vmd\\IcoXXX06.vmd", kLooped, 186, 36}, {"Vmd\\IcoXXX98.vmd", kLooped, 54, 99},
    {"Vmd\\IcoXXX99.vmd", kLooped, 56, 243},
};

struct CursorRow {
  const char *m_Name;
  const char *m_Picture;  // "Map\\" + (320 x 240: "L") + picture + ".bmp"
};
// Indexed by cursor kind: the map screen, for instance, takes 0 for normal use and 3 while a line
// plays. The animated cursor must stay last, because CreateCursors recognises it by its index.
const CursorRow kCursors[RKGAME_CURSORS] = {
    {"Curseur Main", "CMain"}, {"Curseur Doigt", "CDoigt"}, {"Curseur Clic", "CClic"},
    {"Curseur Wait", "CWait"}, {"Curseur Aide", "CHelp"},   {"Curseur AideActif", "CHAct"},
    {"Curseur Attente", "CWclc"},  // three frames, 1 to 3
};

struct PanelRow {
  const char *m_Name;
  const char *m_File;
  int32_t m_X0, m_Y0, m_X1, m_Y1;  // in the cockpit picture, inclusive; also the design place
};
// The four strips frame an opening from 36,90 to 599,283, that is 564 x 194 pixels, through which
// the scene shows. DrawCockpit relies on row 1 being the lower strip.
const PanelRow kPanel[RKGAME_PANELS] = {
    {"Cockpit Up", "Map\\CockUp.bmp", 0, 0, 639, 89},
    {"Cockpit Down", "Map\\CockDn.bmp", 0, 284, 639, 479},
    {"Cockpit Left", "Map\\CockLf.bmp", 0, 90, 35, 283},
    {"Cockpit Right", "Map\\CockRg.bmp", 600, 90, 639, 283},
};

const double kPi = 3.14159265358979;

// The picture with one reference held for the caller; NULL when it does not load.
rkBitmap *LoadPicture(const std::string &file) {
  // LoadImage reports success with 0. The Hold below makes the caller an owner, who must match it
  // with one Release or hand the reference to a table.
  rkImportExport *loader = GetImportExport();
  if (loader == nullptr) return nullptr;
  rkBitmap *bitmap = nullptr;
  if (loader->LoadImage(file.c_str(), &bitmap, 1) != 0 || bitmap == nullptr) return nullptr;
  bitmap->Hold();
  return bitmap;
}

// A picture that failed to load is skipped and leaves the destination as it was. The destination
// itself is not tested, so callers pass a bitmap they have just locked. The last column and row
// are inclusive, hence sizeX - 1 and sizeY - 1.
void CopyWhole(rkBitmap *source, rkBitmap *dest, int32_t x, int32_t y) {
  if (source != nullptr) source->MoveTo(dest, 0, 0, source->sizeX - 1, source->sizeY - 1, x, y);
}

// As CopyWhole, but through the transparent copy, for a picture laid over a background already
// drawn.
void CopyWholeTrans(rkBitmap *source, rkBitmap *dest, int32_t x, int32_t y) {
  if (source != nullptr)
    source->MoveTransTo(dest, 0, 0, source->sizeX - 1, source->sizeY - 1, x, y);
}

// The picture of the number n (1 to 6); NULL for any other number.
rkBitmap *NumberPicture(rkGameManager *game, int32_t n) {
  return n >= 1 && n <= 6 ? game->m_SpriteBitmaps[RKBITMAP_NUMBERS + n] : nullptr;
}

// The heading of a direction in whole degrees, 0..360, as the frame computes the car's.
int32_t HeadingDegrees(const QnVector &d) {
  // acos of a value outside -1 to 1 is not a number, and converting that to an integer is
  // undefined.
  double z = d.z < -1.0 ? -1.0 : d.z > 1.0 ? 1.0 : d.z;  // a direction a little over unit length
  double degrees = std::acos(z) * 180.0 / kPi;
  // acos alone cannot tell left from right, so the sign of x picks the half circle: x = -1, z = 0
  // gives 90, x = 1, z = 0 gives 270. Straight along z with x = 0 gives 360 and not 0.
  return (int32_t)(d.x < 0 ? degrees : 360.0 - degrees);
}

}  // namespace

// Lays the slot's bitmap over the locked surface of its sprite, so that drawing into the bitmap
// changes the sprite. A non-null result means the surface is locked and must be followed by
// UnlockSpriteSlot; after null there is nothing to unlock. The bitmap remains the table's and is
// not to be released by the caller.
rkBitmap *rkGameManager::LockSpriteSlot(int32_t slot) {
  if (slot < 0 || slot >= RKGAME_SPRITES || m_pDevice == nullptr) return nullptr;
  QnSprite *sprite = m_Sprites[slot];
  rkBitmap *bitmap = m_SpriteBitmaps[slot];
  if (sprite == nullptr || bitmap == nullptr) return nullptr;
  uint8_t *pixels = sprite->LockSurfacePtr(m_pDevice, 0);
  if (pixels == nullptr) return nullptr;
  bitmap->SetData(pixels);
  return bitmap;
}

// Tests nothing, so it may be called only for a slot that LockSpriteSlot has just locked.
void rkGameManager::UnlockSpriteSlot(int32_t slot) {
  m_Sprites[slot]->ReleaseSurfacePtr(m_pDevice, 0);
}

// The range test comes first because the slot indexes both tables; a slot outside them counts as a
// step that did nothing.
int32_t rkGameManager::StepClip(rkVmd *clip, int32_t slot, int32_t rewind) {
  if (slot < 0 || slot >= RKGAME_SPRITES) return 0;
  return StepClipIntoSprite(clip, m_Sprites[slot], m_SpriteBitmaps[slot], rewind) ? 1 : 0;
}

// A sprite made current with its picture, its bitmap laid over its surface.
static QnSprite *MakeSprite(rkGameManager *game, const char *name, const char *file,
                            int32_t transparent, rkBitmap **bitmap) {
  QnSprite *sprite = game->MakeScreenSprite(name, file, transparent, bitmap);
  // The extra reference balances the Release in FreeScreenTables or FreePanel. The sprite gets
  // none, and those two methods leave it alone.
  if (sprite != nullptr && *bitmap != nullptr) (*bitmap)->Hold();  // the table's reference
  return sprite;
}

void rkGameManager::CreateIcons() {
  if (m_SceneManager == nullptr || m_pDevice == nullptr) return;
  const char *questionText = nullptr;
  // The question's text has a picture for each exact display mode, whereas the other sprites use
  // one file for all modes.
  if (m_Width == 640 && m_Height == 480) questionText = "Map\\OuiNon640.bmp";
  else if (m_Width == 512 && m_Height == 384) questionText = "Map\\OuiNon512.bmp";
  else if (m_Width == 320 && m_Height == 240) questionText = "Map\\OuiNon320.bmp";
  for (const SpriteRow &row : kSprites) {
    const char *file = row.m_File != nullptr ? row.m_File : questionText;
    // Stored by the row's slot and not by the loop's position, since slot 34 is made in the middle
    // of the table.
    m_Sprites[row.m_Slot] =
        MakeSprite(this, row.m_Name, file, row.m_Transparent, &m_SpriteBitmaps[row.m_Slot]);
    // The loading screen goes on after slots 4, 34 and 19, and below after 26 and 33.
    if (row.m_Slot == 4 || row.m_Slot == 34 || row.m_Slot == 19) StepLoadingScreen();
  }
  for (int i = 0; i < 14; ++i) {
    // The reference held by LoadPicture passes to the table, which is why no Hold follows here. A
    // failed load leaves null, which the drawing code tests for.
    m_SpriteBitmaps[RKBITMAP_CIRCUIT + i] = LoadPicture(kRaceBitmaps[i]);
    if (RKBITMAP_CIRCUIT + i == 26 || RKBITMAP_CIRCUIT + i == 33) StepLoadingScreen();
  }
}

void rkGameManager::CreateIconClips() {
  for (int i = 0; i < RKGAME_ICONCLIPS; ++i) {
    // A clip already there is kept, so calling this again fills only the gaps and leaks nothing.
    if (m_IconClips[i] != nullptr) continue;
    m_IconClips[i] = new rkVmd(kClips[i].m_File, kClips[i].m_Mode);
    m_IconClips[i]->Hold();
    m_IconClips[i]->m_PosX = kClips[i].m_X;
    m_IconClips[i]->m_PosY = kClips[i].m_Y;
  }
}

void rkGameManager::CreateCursors() {
  if (m_SceneManager == nullptr || m_pDevice == nullptr) return;
  // The smallest mode has its own pictures, with an L before the name: "Map\LCMain.bmp" in place
  // of "Map\CMain.bmp".
  const bool small = m_Width == 320 && m_Height == 240;
  m_CursorSprite = MakeSprite(this, "Curseur", small ? "map\\LCMain.bmp" : "map\\CMain.bmp", 1,
                              &m_CursorBitmap);
  const std::string prefix = small ? "Map\\L" : "Map\\";
  for (int kind = 0; kind < RKGAME_CURSORS; ++kind) {
    if (m_Cursors[kind] != nullptr) continue;
    const CursorRow &row = kCursors[kind];
    // Every kind but the last is a single picture. The local reference is dropped once the cursor
    // has its own.
    if (kind < RKGAME_CURSORS - 1) {
      rkBitmap *picture = LoadPicture(prefix + row.m_Picture + ".bmp");
      m_Cursors[kind] = new rkCursor(row.m_Name, picture);  // holds the picture
      if (picture != nullptr) picture->Release();
    } else {
      rkList frames("LIST");
      for (int frame = 1; frame <= 3; ++frame) {
        rkBitmap *picture = LoadPicture(prefix + row.m_Picture + std::to_string(frame) + ".bmp");
        // A frame that does not load is left out, and the cursor is built from the remaining ones.
        if (picture == nullptr) continue;
        frames.AddRear(picture);
        picture->Release();
      }
      m_Cursors[kind] = new rkCursor(row.m_Name, &frames);
    }
    // The table's reference, released in FreeScreenTables.
    m_Cursors[kind]->Hold();
  }
}

void rkGameManager::DrawCursor(int32_t kind, int32_t x, int32_t y) {
  // A kind outside the table, such as -1, asks for whatever cursor the active cockpit manager
  // currently has.
  rkCursor *cursor = (kind >= 0 && kind < RKGAME_CURSORS) ? m_Cursors[kind]
                                                          : ManagerCursor(ActiveCockpitManager());
  DrawCursorPicture(cursor, x, y);
}

// Makes the four strips with their default pictures. It must come before LoadPanelPicture, which
// copies into these sprites and skips a strip that does not exist.
void rkGameManager::CreatePanel() {
  if (m_SceneManager == nullptr || m_pDevice == nullptr) return;
  for (int i = 0; i < RKGAME_PANELS; ++i)
    m_PanelSprites[i] = MakeSprite(this, kPanel[i].m_Name, kPanel[i].m_File, 1, &m_PanelBitmaps[i]);
}

// Releases the references taken in MakeSprite; setting the pointers to null lets a second call
// pass without releasing twice.
void rkGameManager::FreePanel() {
  for (int i = 0; i < RKGAME_PANELS; ++i) {
    if (m_PanelBitmaps[i] != nullptr) m_PanelBitmaps[i]->Release();
    m_PanelBitmaps[i] = nullptr;
  }
}

// Cuts one full cockpit picture into the four strips. The left strip, for example, takes the
// pixels 0,90 to 35,283 and puts them at 0,0 of its own sprite. The offsets shift the strips in
// DrawCockpit and are stored even when the picture does not load.
void rkGameManager::LoadPanelPicture(const char *file, int32_t offsetX, int32_t offsetY) {
  if (m_SceneManager == nullptr || m_pDevice == nullptr || file == nullptr) return;
  rkBitmap *picture = LoadPicture(std::string("Map\\") + file);
  if (picture != nullptr) {
    for (int i = 0; i < RKGAME_PANELS; ++i) {
      QnSprite *sprite = m_PanelSprites[i];
      rkBitmap *bitmap = m_PanelBitmaps[i];
      // A strip that is missing or cannot be locked keeps its old picture, and the others are
      // still filled.
      if (sprite == nullptr || bitmap == nullptr) continue;
      uint8_t *pixels = sprite->LockSurfacePtr(m_pDevice, 0);
      if (pixels == nullptr) continue;
      bitmap->SetData(pixels);
      const PanelRow &row = kPanel[i];
      picture->MoveTo(bitmap, row.m_X0, row.m_Y0, row.m_X1, row.m_Y1, 0, 0);
      sprite->ReleaseSurfacePtr(m_pDevice, 0);
      sprite->Restore();
    }
    picture->Release();
  }
  m_PanelOffsetX = offsetX;
  m_PanelOffsetY = offsetY;
}

// The wheel picture into sprite 12, turned by angle degrees unless detail 2 copies it plainly.
static void PutWheel(rkGameManager *game, int32_t angle) {
  // The unturned original. Each frame turns it afresh into the sprite, so rounding does not build
  // up as it would if the sprite's own picture were turned again.
  rkBitmap *wheel = game->m_pWheelBitmap;
  if (wheel == nullptr) return;
  rkBitmap *bitmap = game->LockSpriteSlot(RKSPRITE_WHEEL);
  if (bitmap == nullptr) return;
  if (game->m_Detail == 2) CopyWhole(wheel, bitmap, 0, 0);
  else wheel->MoveRotClipTo(bitmap, 0, 0, wheel->sizeX - 1, wheel->sizeY - 1, 0, 0, angle);
  game->UnlockSpriteSlot(RKSPRITE_WHEEL);
}

void rkGameManager::LoadWheel() {
  if (m_pDevice == nullptr) return;
  // Loaded once and kept until FreeWheel; a later call only sets the wheel straight and draws it.
  if (m_pWheelBitmap == nullptr) m_pWheelBitmap = LoadPicture("Map\\Cokvolan.bmp");
  PutWheel(this, 0);
  DrawSprite(m_Sprites[RKSPRITE_WHEEL], 216, 320);
}

void rkGameManager::DrawWheel() {
  if (m_pDevice == nullptr) return;
  rkActor *car = PlayerCar();
  float steering = car != nullptr ? car->m_Steering : 0.0f;
  // One unit of steering is 45 degrees, cut to whole degrees: 0.5 gives 22. Without a player car
  // the wheel stands straight.
  PutWheel(this, (int32_t)(steering * 45.0f));
  DrawSprite(m_Sprites[RKSPRITE_WHEEL], 216, 320);
}

void rkGameManager::FreeWheel() {
  if (m_pWheelBitmap != nullptr) m_pWheelBitmap->Release();
  m_pWheelBitmap = nullptr;
}

// Gives back the references of the cursors, clips and bitmaps, including the race pictures that
// have no sprite. The loops run over references to the pointers, so that setting one to null
// clears the table entry itself and a second call finds nothing to release.
void rkGameManager::FreeScreenTables() {
  for (rkCursor *&cursor : m_Cursors) {
    if (cursor != nullptr) cursor->Release();
    cursor = nullptr;
  }
  for (rkVmd *&clip : m_IconClips) {
    if (clip != nullptr) clip->Release();
    clip = nullptr;
  }
  for (rkBitmap *&bitmap : m_SpriteBitmaps) {
    if (bitmap != nullptr) bitmap->Release();
    bitmap = nullptr;
  }
  if (m_CursorBitmap != nullptr) m_CursorBitmap->Release();
  m_CursorBitmap = nullptr;
}

void rkGameManager::DrawCockpit(int32_t eventStep) {
  if (m_pDevice == nullptr) return;
  // From outside only the two icons are drawn; the event video, the wheel and the computer's face
  // are neither updated nor shown.
  if (!IsCameraInside()) {
    DrawSprite(m_Sprites[RKSPRITE_CAMERA], 0, 0);
    DrawSprite(m_Sprites[RKSPRITE_DOOR], 542, 416);
    return;
  }
  if (eventStep) UpdateEventVideo();
  for (int i = 0; i < RKGAME_PANELS; ++i) {
    QnSprite *sprite = m_PanelSprites[i];
    if (sprite == nullptr) continue;
    const PanelRow &row = kPanel[i];
    int32_t height = (int32_t)((float)sprite->GetHeight() * m_ScaleY);
    // Cutting to whole pixels loses a row here. At a scale of 0.8 the strip starts at 284 x 0.8 =
    // 227 and is 196 x 0.8 = 156 high, which ends one row short of 384; the extra row closes it.
    if (i == 1 && m_Width == 512 && m_Height == 384) ++height;  // no gap under the dashboard
    sprite->Draw(m_pDevice, (int32_t)((float)(row.m_X0 + m_PanelOffsetX) * m_ScaleX),
                 (int32_t)((float)(row.m_Y0 + m_PanelOffsetY) * m_ScaleY),
                 (int32_t)((float)sprite->GetWidth() * m_ScaleX), height);
  }
  // The wheel, face and icons lie over the strips and must be drawn after them. The mouth is
  // updated before its sprite is drawn, so the picture is this frame's.
  DrawWheel();
  UpdateComputerMouth();
  DrawSprite(m_Sprites[RKSPRITE_EYES], 508, 328);
  DrawSprite(m_Sprites[RKSPRITE_MOUTH], 530, 370);
  DrawSprite(m_Sprites[RKSPRITE_HELP], 475, 415);
  DrawSprite(m_Sprites[RKSPRITE_CAMERA], 0, 0);
  DrawSprite(m_Sprites[RKSPRITE_DOOR], 542, 416);
}

// The arrows, badges and lap number are drawn straight into these three sprites, so each frame has
// to wipe them and lay the fixed parts again; otherwise the cars would leave trails on the map.
// The drawing functions capture nothing, as plain function pointers require, and get the game as
// an argument.
void rkGameManager::RedrawRaceBackgrounds() {
  struct Background {
    int32_t m_Sprite;
    void (*m_Draw)(rkGameManager *game, rkBitmap *bitmap);
  };
  static const Background backgrounds[] = {
      {RKSPRITE_RACEMAP,
       [](rkGameManager *game, rkBitmap *bitmap) {
         CopyWhole(game->m_SpriteBitmaps[RKBITMAP_CIRCUIT], bitmap, 0, 0);
       }},
      {RKSPRITE_RANKING,
       [](rkGameManager *game, rkBitmap *bitmap) {
         // The places stand one below the other, 32 pixels apart: 1 at y = 0, 4 at y = 96.
         for (int n = 1; n <= 4; ++n) CopyWhole(NumberPicture(game, n), bitmap, 0, 32 * (n - 1));
       }},
      {RKSPRITE_LAPS,
       [](rkGameManager *game, rkBitmap *bitmap) {
         // The slash sits between the current lap at x = 0, which DrawLaps adds, and the total at
         // x = 64. Level 3 gives 6, the highest number that has a picture.
         CopyWhole(game->m_SpriteBitmaps[RKBITMAP_SLASH], bitmap, 32, 0);
         // The race has twice the level's laps.
         CopyWhole(NumberPicture(game, 2 * game->RaceLevel()), bitmap, 64, 0);
       }},
  };
  for (const Background &background : backgrounds) {
    rkBitmap *bitmap = LockSpriteSlot(background.m_Sprite);
    if (bitmap == nullptr) continue;
    bitmap->Clear(0);
    background.m_Draw(this, bitmap);
    UnlockSpriteSlot(background.m_Sprite);
  }
}

// Works in three steps that must keep their order: restore the backgrounds, draw the moving parts
// into the sprites' surfaces, then put the sprites on the screen. Without a race manager the map
// still shows its cars, while ranking and laps show their backgrounds alone.
void rkGameManager::DrawRaceDisplay(int32_t) {
  if (!m_bRacing || m_pDevice == nullptr) return;
  RedrawRaceBackgrounds();
  if (rkBitmap *mapBitmap = LockSpriteSlot(RKSPRITE_RACEMAP)) {
    for (int i = 3; i >= 0; --i) {  // the player's car last, on top
      QnMoveable *car = m_CarModels[i];
      rkBitmap *arrow = m_SpriteBitmaps[i == 0 ? RKBITMAP_PLAYERARROW : RKBITMAP_OTHERARROW];
      if (car == nullptr || arrow == nullptr) continue;
      QnVector p, d, up, right;
      car->GetPosition(p, nullptr);
      car->GetOrientation(d, up, right, nullptr);
      // World position to pixels of the map sprite; z is subtracted because screen y grows
      // downwards. With m_MapHalf = 200 and m_MapScale = 1, a car at x = 50, z = 20 lands on
      // 70,80.
      int32_t x = m_MapHalf + (int32_t)((double)p.x * m_MapScale) - 180;
      int32_t y = m_MapHalf - (int32_t)((double)p.z * m_MapScale) - 100;
      // Centred on the car's point by half the arrow's size, and clipped because a car near the
      // border would reach past the sprite.
      arrow->MoveRotTransClipTo(mapBitmap, 0, 0, arrow->sizeX - 1, arrow->sizeY - 1,
                                x - arrow->sizeX / 2, y - arrow->sizeY / 2, HeadingDegrees(d));
    }
    UnlockSpriteSlot(RKSPRITE_RACEMAP);
  }
  if (m_pRaceMan != nullptr) {
    DrawRanking();
    DrawLaps();
  }
  DrawSprite(m_Sprites[RKSPRITE_RACEMAP], 488, 8);
  DrawSprite(m_Sprites[RKSPRITE_RANKING], 0, 90);
  DrawSprite(m_Sprites[RKSPRITE_LAPS], 276, 55);
}

// Puts each racer's badge to the right of its place number. It uses m_pRaceMan untested, so the
// caller has to make sure there is one.
void rkGameManager::DrawRanking() {
  rkBitmap *bitmap = LockSpriteSlot(RKSPRITE_RANKING);
  if (bitmap == nullptr) return;
  // rank is unsigned, and the loop stops on reaching 0, before it could wrap round.
  for (uint32_t rank = 4; rank >= 1; --rank) {
    // A rank the race manager does not know, or a racer beyond the four badges, shows none.
    int32_t racer = m_pRaceMan->GetRankedRacer(rank);
    if (racer >= 0 && racer <= 3)
      CopyWhole(m_SpriteBitmaps[RKBITMAP_BADGES + racer], bitmap, 32, 32 * (int32_t)(rank - 1));
  }
  UnlockSpriteSlot(RKSPRITE_RANKING);
}

// Like DrawRanking, needs m_pRaceMan to be set. It also triggers the computer's lap announcement,
// so it does more than draw.
void rkGameManager::DrawLaps() {
  rkBitmap *bitmap = LockSpriteSlot(RKSPRITE_LAPS);
  if (bitmap == nullptr) return;
  rkActionRaceMan *race = m_pRaceMan;
  // Keeps the highest lap count reached: if m_PlayerLaps drops and rises again, the same lap is
  // not announced twice.
  if (race->m_AnnouncedLaps < race->m_PlayerLaps) race->m_AnnouncedLaps = race->m_PlayerLaps;
  const int32_t lap = race->m_AnnouncedLaps, laps = race->m_LapsToWin;
  // Compared as unsigned, so a negative m_AnnouncedLap counts as a huge number and holds back the
  // announcement. The second test leaves out the finish.
  if ((uint32_t)m_AnnouncedLap < (uint32_t)lap && lap < laps) {
    m_AnnouncedLap = lap;
    char line[64];
    // The digit is the number of laps left after the one now beginning: of 4 laps, finishing the
    // first gives "Synchro\KORNX22", finishing the third "Synchro\KORNX20".
    snprintf(line, sizeof(line), "Synchro\\KORNX2%01ld", (long)(laps - lap - 1));
    ComputerSays(line);
  }
  // The lap being driven, one more than those completed, and at most the total: with 4 laps and 3
  // completed it shows 4, and stays there after the finish. A value of 0 has no picture and leaves
  // the place blank.
  int32_t shown = m_AnnouncedLap + 1 < laps ? m_AnnouncedLap + 1 : laps;
  CopyWholeTrans(NumberPicture(this, shown), bitmap, 0, 0);
  UnlockSpriteSlot(RKSPRITE_LAPS);
}
