// The game object: the actor and collision manager of the world, and the holder of every piece
// of the game's own state (settings and paths, display, input, sessions, world, race, screens,
// sounds). One instance, g_pGame, made by WinMain before the main window and deleted at exit.
// Single thread. Paths are std::string of any length; integer fields are int32 as the INI files
// and the shared state file give them; times are timeGetTime milliseconds (unsigned 32-bit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "Quon.h"
#include "rkCrashManager.h"
#include "rkGameScreens.h"
#include "windows.h"

class QnLight;
class QnSprite;
class QnSprite3D;
class QnTexture;
class rkActionRaceMan;
class rkBitmap;
class rkCursor;
class rkSoundMixerDirectX;
class rkSynchroManager;
class rkVmd;
class rkZone2D;
class rkZone2DFunc;
class rkZone2DManager;
struct rkCutScene;
struct rkTriggerZone;
struct rkViewObject;

// One row of the place table: where and facing where the car starts at a place.
struct rkEntryPoint {
  int32_t m_Place;  // place code, the Lieu of the shared state file
  float m_X, m_Y, m_Z;
  float m_Heading;  // radians
};

// One row of the random sound effect table.
struct rkSoundEffectSet {
  int32_t m_Letter;     // character code of the effect files' letter
  uint32_t m_Count;     // number of effect files
  uint32_t m_MinDelay;  // ms
  uint32_t m_MaxDelay;  // ms
};

// One scene object whose showing follows the view zones, with the textures only it uses.
struct rkViewObject {
  QnMoveable *m_Object;      // a hierarchy root of the scene (the engine's)
  QnTexture **m_LocalTex;    // owned array of m_NbLocalTex entries (NULL for a name not found),
                             // or NULL when there are none
  uint32_t m_NbLocalTex;
  int32_t m_Shown;           // 1 while the object is shown
  int32_t m_Resident;        // 1 once the local textures were made resident
};

// One row of the trigger table: the functions run on entering, leaving and staying on the
// row's trigger value, the argument word they get, and eight data words through which the rows
// keep their state and refer to each other. A data word holds a number, a flag, a sign code or
// another row of the same table, so it is pointer-sized.
struct rkTriggerZone {
  rkZone2DFunc *m_Enter;  // NULL for none; the functions belong to m_TriggerFuncs
  rkZone2DFunc *m_Exit;
  rkZone2DFunc *m_Stay;
  intptr_t m_Argument;
  intptr_t m_Data[8];
};

#define RKGAME_PLACES 10
#define RKGAME_SPRITES 35
#define RKGAME_ICONCLIPS 21
#define RKGAME_CURSORS 7
#define RKGAME_PANELS 4
#define RKGAME_VOLUMES 8
#define RKGAME_AMBIENTS 4
#define RKGAME_EFFECTSETS 9
#define RKGAME_TRIGGERFUNCS 10
#define RKGAME_STORMPICTURES 5
#define RKGAME_TEXTUREFORMATS 7   // rows of the texture format table
#define RKGAME_TEXTURELIST_MAX 8  // numbers taken from a 3DHALTex / 3DHELTex list

// A row of the texture format table: the numbers of the display configuration's texture lists
// index it. Only the four masks are compared; the depth is descriptive.
struct rkTextureFormatRow {
  int32_t m_Bits;
  uint32_t m_RedMask, m_GreenMask, m_BlueMask, m_AlphaMask;
};
extern const rkTextureFormatRow g_TextureFormats[RKGAME_TEXTUREFORMATS];

// Where the display set-up finds the display drivers: the engine's list unless a test hands in
// its own. Register builds the list for the window.
class rkDisplayDrivers {
 public:
  virtual ~rkDisplayDrivers() {}
  virtual long Register(HWND window) = 0;
  virtual int GetCount() = 0;
  virtual QnDriverDesc *Get(int index) = 0;  // NULL out of range
};
rkDisplayDrivers *rkEngineDisplayDrivers();  // the engine's list (one static instance)

// The value of a profile key read whole, however long it is; with a buffer size, read as into
// a buffer of that many characters (at most size - 1 kept), as the settings that have one are.
std::string rkReadProfileString(const char *section, const char *key, const char *defaultValue,
                                const std::string &file, size_t bufferSize = 0);
// Appends a backslash unless the text already ends with one.
void rkAppendBackslash(std::string &path);

// The detail letters' INI suffix ("x.ini", "l.ini", "s.ini") for a detail level 0, 1, 2; any
// other level has the highest level's "x.ini".
const char *rkDetailSuffix(int32_t detail);

class rkGameManager : public rkCrashManager {
 public:
  // The name is not kept: the container is "CRASHMANAGER". Reads every setting; never fails.
  explicit rkGameManager(const char *name);
  ~rkGameManager() override;

  void ReadKeyboard() override;
  rkSoundMixer *GetSoundMixer() override;

  // --- settings
  void ReadSettings();
  void ReadVolumes();
  void ReadModulesDesc();

  // --- display set-up
  // 1 on success; 0 after reporting the failure and writing [General] LastError.
  int32_t Init3D(HWND window);
  void CreateDevice(int32_t driverIndex);
  void RestoreDevice();
  // A new bitmap of the texture's depth over the texture's surface memory, owned by the caller;
  // *bitmap is left as it is when the depth has no bitmap class or the surface cannot be had.
  // Works for any texture class with the engine texture's accessors.
  template <class Texture>
  void LockTextureAsBitmap(Texture *texture, rkBitmap **bitmap);
  // The bitmap part of LockTextureAsBitmap: NULL for a depth without a bitmap class.
  static rkBitmap *MakeSurfaceBitmap(int32_t bitsPerPixel, uint32_t greenMask, int32_t width,
                                     int32_t height, int32_t bytesPerLine, uint8_t *pixels);

  // Each block below belongs to one concern and lives in its own source file; new operations of
  // a concern are declared inside its block.
  // --- world loading (rkGameWorld.cpp)
  // 1 once the world is loaded; 0 for a null marker, without a scene manager or a device (the
  // reason then in [General] LastError).
  int32_t LoadWorld(const char *marker);
  void RestoreCarTextures();
  void FreeGrounds();  // drops the game's reference on each ground (at exit)
  void ShowLoadingScreen();
  void StepLoadingScreen();
  void EndLoadingScreen();
  void LoadCarModels();
  // The scene object of that name holding the class bits, or NULL (reported).
  QnObject *FindWorldObject(const char *name, int classID);
  int32_t FailLoadWorld(const char *text, const char *reason);  // reports, writes LastError: 0
  bool LockLoadingSprite();         // the loading bitmap on the locked sprite; false: not locked
  void DrawLoadingClip();           // the clip's frame into it, then the sprite released
  void DrawLoadingFrame(int32_t clear);  // the sprite drawn on the screen and presented
  // --- end of world loading

  // --- world actors and scripts (rkGameActors.cpp)
  // The player's car, the opponents, the race manager and the camera, then the scripts; nothing
  // without a device. Once, in the first session.
  void CreateActors();
  // Drops the camera actor the game object holds (its sequences first).
  void ReleaseCameraActor();
  void LoadRaceScripts();
  void LoadLifeScripts();
  void LoadRandomScripts();
  // The three opponents' speeds for m_Level, from "Data\\Reglages.ini".
  void SetOpponentSpeeds();
  // The level's row in what has one for each of the three levels (the opponents' speeds, the
  // race's laps, the level icon): m_Level, a level outside 1..3 taking the nearest one.
  int32_t RaceLevel() const;
  // --- end of world actors

  // --- sessions and the shared state file (rkGameSession.cpp)
  // Reads [DEV] of the shared state file; with first = 1 builds the actors, with 0 places the
  // car and resets the session's state.
  int32_t StartSession(int32_t first);
  // Ends a session the player ended: both buffers black in full screen, then the results.
  // 1 when they were saved, 0 when not (see WriteResults).
  int32_t EndSession();
  // Writes [Dozurive], its text kept in m_ResultsText; 1 only when every key landed in the file
  // and the flush after it succeeded, 0 otherwise (the file then as it was).
  int32_t WriteResults();
  // The frame's end of a session the player ended: EndSession, and results it could not save
  // marked for the launcher (m_bResultsUnsaved).
  void EndSessionWithResults();
  // The car's colour: panel picture, body material, race-display picture.
  void SetCarColour();
  // The on-board computer's idle comments during a race.
  void UpdateIdleVoices();
  void RestartIdleVoiceTimer();
  // --- end of sessions

  // --- the frame and drawing (rkGameFrame.cpp)
  // 0 when the session ends, 1 to go on.
  int32_t Tick();
  void Render();
  void Present();
  int32_t IsCameraInside();  // 1 without a camera actor or in the cockpit view
  // Until the world's actors exist, the view stands at the driver's eye in the player's car.
  void ViewFromPlayerCar();
  // --- end of the frame

  // --- sound channels and volumes (rkGameSounds.cpp)
  // Every operation here does nothing without a mixer, except that Horn still posts STIM_HORN.
  void CreateVoiceChannel();
  // Stops the voice; with a file, plays that line from its start at the Tiraso volume.
  void Say(const char *file);
  void SayRandomLine();
  void CreateRadio();
  void ToggleRadio();
  void ResumeRadio();
  void StopRadio();
  void TuneGhostStation();
  void TuneChosenStation();
  void CreateInteriorSounds();
  void StartEngineSound();
  void StopEngineSound();
  void UpdateEnginePitch();
  void CreateAmbientSounds();
  void PlayAmbient(int32_t index);  // 0..3, or -1 for the current one again
  void StopAmbient();
  void InitRandomEffects();
  void UpdateRandomEffects();
  void Horn();
  void SendHornStimulus();
  // The player's car actor (the first car actor, else the actor manager's player), or NULL.
  rkActor *PlayerCar();
  // The row of m_EffectSets for the ghost world flag and a view zone.
  static int32_t EffectSetOfZone(int32_t ghostWorld, int32_t zone);
  // --- end of sound channels

  // --- view zones and texture bases (rkGameViewZones.cpp)
  // The palette index of an 8-bit map (zone map or trigger map, both centred on the world's
  // origin) under the world position (x, z); -1 without a map or for an index above 255.
  static int32_t MapIndexAt(rkBitmap *map, int32_t half, double scale, float x, float z);
  void LoadViewZones();
  // The zone map "MAP\\PLANVIEW.BMP" with its half width and scale; a map that does not load
  // leaves the one before.
  void LoadZoneMap();
  // Makes the map the zone map (the one before released), with its half width and scale.
  void SetZoneMap(rkBitmap *map);
  void ReadTextureBases();
  void ReadViewZones();
  void LoadPermanentTextures();
  void UpdateViewZones();
  void RefreshViewZone(int32_t toVideo);
  void ShowViewObject(int32_t index, int32_t force, int32_t toVideo);
  void HideViewObject(int32_t index, int32_t force);
  void FreeViewZones();
  // --- end of view zones

  // --- trigger map and road rules (rkGameTriggers.cpp)
  // "Map\\" + name: the trigger map, 8-bit, mapped on the world as the zone map.
  void LoadTriggerMap(const char *name);
  // Makes the map the trigger map (the one before released), with its half width and scale.
  void SetTriggerMap(rkBitmap *map);
  void BuildTriggerTable();
  void UpdateTriggers();
  // The on-board computer says a line: stem + ".S8B" with stem + ".TAC"; nothing without the
  // lip-sync manager.
  void ComputerSays(const char *stem);
  // The line of a sign code (four characters, the first in the top byte): "Synchro\\KOR" + code.
  void ComputerSaysCode(uint32_t code);
  // Every sign pair (and the roundabout's approach) back to idle: what the reset row does, and
  // what each session start does with m_TriggerValue = 0.
  void ResetSignPairs();
  void FreeTriggers();
  void FreeTriggerMap();
  // --- end of trigger map

  // --- lights, day and night, storm (rkGameLights.cpp)
  // first: 1 at world loading (the lights and storm objects are made), 0 at each session start
  // (back to full day, no transition, no storm).
  void CreateLights(int32_t first);
  void CreateStorm(int32_t first);
  void SetSoftwareFiltering();
  void UpdateDayNight();
  void UpdateStorm();
  // A new place for the next strike near the car; the storm light and sprite moved there.
  void PlaceStrike();
  // Storm light and sprite shown (1) or hidden (0).
  void ShowStrike(int32_t shown);
  // Draws storm picture `index` into the storm sprite's texture; a missing picture is skipped.
  void DrawStormPicture(int32_t index);
  void FreeStorm();
  // --- end of lights

  // --- sky and mountains (rkGameSky.cpp)
  void CreateSky(int32_t first);
  void UpdateSky();
  void FreeSky();
  // --- end of sky

  // --- modal screens and shared zone functions (rkGameScreens.cpp)
  // The standard zone manager of a screen (hand cursor, 2 buttons, 3 cursor states, the
  // design-space scales, the stop-voice function on the right button); NULL when it cannot be
  // made or the cursors do not exist.
  rkZone2DManager *CreateScreenManager(const char *name);
  // Appends an icon zone (the finger and click cursors, rewind on enter and leave, animate on
  // hover, words 0 and 1 the clip and sprite) or, with clip -1, a plain zone; click may be NULL.
  rkZone2D *AddIconZone(rkZone2DManager *manager, const rkIconZoneDesc &desc,
                        rkZone2DFunc *rewind, rkZone2DFunc *animate, rkZone2DFunc *click);
  // Entry steps: 0 without a device; else waits for the buttons' release, pauses petrol
  // consumption when it runs (remembered in entry) and stops the car.
  int32_t EnterScreen(rkScreenEntry &entry, int32_t pauseFuel);
  // The frame loop of a zone screen: pump, update (mouse x with bit 0 cleared), clear, the
  // screen's drawing, the manager's cursor, present, until a zone ends the update. Also ends
  // when the launcher asks to quit or is gone, the request being left for the frame loop.
  // 1 when a zone ended it, 0 when it was left for a quit.
  int32_t RunScreenLoop(rkZone2DManager *manager, void *data, const std::function<void()> &draw);
  // Waits until no mouse button is down, the window's messages going on meanwhile.
  void WaitForButtonsUp();
  // Exit steps: deletes the screen's manager (NULL: none), waits for the buttons' release,
  // resumes petrol consumption when the entry paused it and drops the keys pressed meanwhile.
  void LeaveScreen(rkZone2DManager *manager, const rkScreenEntry &entry);
  // The petrol-consumption pause toggle: inverts both pause flags; resuming restarts the tick.
  void ToggleFuelPause();
  // A sprite at a design-space position, with its own size, both scaled and truncated.
  void DrawSprite(QnSprite *sprite, float x, float y);
  // Draws the cursor's picture into the cursor sprite; false when the sprite cannot be locked.
  bool PutCursor(rkCursor *cursor);
  // Draws the cursor into the cursor sprite and the sprite at (x, y) in screen pixels.
  void DrawCursorPicture(rkCursor *cursor, int32_t x, int32_t y);
  // The cursor a manager shows: its current zone's for the cursor state, else its default.
  static rkCursor *ManagerCursor(rkZone2DManager *manager);
  // True while a screen may go on: the game window was not closed. Nothing else ends a screen
  // early; the launcher's requests wait for the frame loop.
  static bool ScreenMayGoOn();
  // --- end of modal screens

  // --- cockpit zones, controls, cursors and overlays (rkGameCockpit.cpp, rkGameOverlays.cpp)
  void CreateCockpit();
  void FreeCockpit();
  // The manager of the view in use: the cockpit's while the camera is inside.
  rkZone2DManager *ActiveCockpitManager();
  // Forgets zones, cursor state, click and result of a manager, and restarts its timeouts.
  static void ResetManagerInput(rkZone2DManager *manager);
  // Runs a zone's enter function with (zone, 0).
  static void RunEnterFunc(rkZone2D *zone);
  // The left-click function of both quit zones (the quit or the circuit question).
  void SetQuitZonesFunc(rkZone2DFunc *func);
  // Cursors, icons, panel, wheel, cockpit overlay and race display (rkGameOverlays.cpp).
  void CreateCursors();
  void CreateIconClips();
  void CreateIcons();
  void CreatePanel();
  void FreePanel();
  void LoadPanelPicture(const char *file, int32_t offsetX, int32_t offsetY);
  void LoadWheel();
  void DrawWheel();
  void FreeWheel();
  // Kinds 0 to 6: that cursor of m_Cursors; any other: the active cockpit manager's cursor.
  void DrawCursor(int32_t kind, int32_t x, int32_t y);
  void DrawCockpit(int32_t eventStep);
  void DrawRaceDisplay(int32_t unused);
  void RedrawRaceBackgrounds();
  void DrawRanking();  // the racers' badges beside the numbers 1 to 4
  void DrawLaps();     // the lap number, and the computer's line for the laps still to go
  // The bitmap of a sprite slot laid over the sprite's locked surface; NULL when the slot, its
  // sprite or bitmap, the device or the lock is missing. UnlockSpriteSlot releases the lock.
  rkBitmap *LockSpriteSlot(int32_t slot);
  void UnlockSpriteSlot(int32_t slot);
  // The clip rewound to its first frame, or one frame on, drawn into a sprite slot when it
  // plays; 0 when the sprite could not be locked.
  int32_t StepClip(rkVmd *clip, int32_t slot, int32_t rewind);
  // Frees the cursors, icon clips and sprite bitmaps (the sprites are the engine's).
  void FreeScreenTables();
  // --- end of cockpit

  // --- module arrival, quit and circuit questions (rkGameQuestions.cpp)
  // "OuiNonManager": "Oui" with the given result, "Non" with 0, and the help zone.
  rkZone2DManager *CreateYesNoManager(int32_t yesResult);
  // The world standing still behind a question, with the cockpit overlay.
  void DrawQuestionScene(int32_t eventStep);
  // The yes/no board, and its words at the fixed rectangle of the display mode.
  void DrawYesNoPictures();
  // The car standing at a place's entry point (row of m_EntryPoints), turned round when asked.
  void PlaceCarAtEntry(int32_t row, int32_t turned);
  // The module question's "Oui" at the circuit: the race is set up.
  void EnterCircuit();
  // Both circuit answers that leave the race: back to the open world.
  void LeaveCircuit();
  // --- end of questions

  // --- race start, podium, map, level choice, help (their own files)
  // The race step of the frame: the start sequence in state 1, the wrong-way line while racing,
  // the race end and the podium once the race is finished (rkGameRaceStart.cpp).
  void UpdateRace();
  // The modal start of a race: camera flight (first race of a visit), cockpit lines, the wait
  // for the click, the countdown clips; leaves the race manager racing (state 5).
  void RaceStartSequence();
  // A new stimulus of the type posted to every active actor.
  void BroadcastStimulus(int32_t type, int32_t param1, int32_t param2);
  // 1 while the character's voice channel plays; 0 without a mixer.
  int32_t VoicePlaying();
  // One picture of the race start: the scene, the cockpit and race display when asked, the
  // cursor of that kind (-2: none).
  void DrawRaceStartFrame(int32_t cockpit, int32_t cursorKind);
  // A screen's own sprite made current with its picture (none when file is NULL) and its bitmap;
  // NULL when it cannot be made. DeleteScreenSprite deletes both (either may be NULL) and clears
  // them.
  QnSprite *MakeScreenSprite(const char *name, const char *file, int32_t transparent,
                             rkBitmap **bitmap);
  void DeleteScreenSprite(QnSprite *&sprite, rkBitmap *&bitmap);
  // A picture through the image loader, owned by the caller; NULL when it cannot be read.
  static rkBitmap *LoadScreenPicture(const char *file);
  // A clip's first frame (rewind) or next frame into a sprite; false when it cannot be locked.
  bool StepClipIntoSprite(rkVmd *clip, QnSprite *sprite, rkBitmap *bitmap, int32_t rewind);
  // After the buttons' release, says the line of the format (one %02ld) with the zone's voice.
  void SayZoneLine(rkZone2D *zone, const char *format);
  // The default cursor of a manager, with its reference moved.
  static void SetManagerCursor(rkZone2DManager *manager, rkCursor *cursor);
  // The podium (rkGamePodium.cpp).
  void ShowPodium();
  void DrawPodiumFrame(rkZone2DManager *manager, QnSprite *podium, rkBitmap *podiumBitmap,
                       QnSprite *bar, QnSprite *dance, QnSprite *question, int32_t wait);
  void DrawPodiumPortrait(int32_t place, QnSprite *podium, rkBitmap *podiumBitmap,
                          const int32_t *ranking);
  void PresentRacer(int32_t place, int32_t portrait, QnSprite *podium, rkBitmap *podiumBitmap,
                    QnSprite *bar, rkZone2DManager *manager, const int32_t *ranking);
  // Until no button is down, podium frames drawn meanwhile.
  void WaitForButtonsUpOnPodium(rkZone2DManager *manager, QnSprite *podium,
                                rkBitmap *podiumBitmap, QnSprite *bar);
  // The map's transform of a world position: the design point of the car (rkGameMap.cpp).
  static void MapPoint(float x, float z, int32_t *px, int32_t *pz);
  // The help's keyboard clip in the event window while its line plays (rkGameHelp.cpp).
  void PlayKeyboardClip(const char *clip, const char *line);
  // --- end of race screens

  // --- on-board computer, event clips, cut scenes, hidden pictures (their own files)
  // The computer's lip-sync manager with its six mouth pictures (rkGameComputer.cpp).
  void CreateComputerFace();
  void FreeComputerFace();
  // The mouth picture of the line playing, into the mouth sprite; inside view only.
  void UpdateComputerMouth();
  // The cockpit's event clips (rkGameEventVideo.cpp): one step, drawing sprite 6 while a clip
  // shows; and the end of any clip, with a new pause from the next step.
  void UpdateEventVideo();
  void StopEventVideo();
  // Sprite 6 at (0, 0) at its scaled size.
  void DrawEventSprite();
  // Distance, punctures and petrol with their scenes (rkGameCutScenes.cpp): every frame, after
  // the car's position is stored; the petrol gauge drawn into the cockpit's lower panel.
  void UpdatePuncture();
  // The distance to the next puncture: 1500 + r mod 3500.
  static float NextPunctureDistance();
  void UpdateFuel(float distance);
  void DrawFuelGauge();
  // A full-screen clip (and its sound) over a background picture, at fps frames a second; a
  // click ends it.
  void PlayCutScene(const char *video, const char *sound, const char *background, int32_t fps);
  // The garage's or the petrol station's scene: lines, event-window clip, cut scene.
  void PlayScene(const rkCutScene &scene);
  // The computer's line said, then wait frames while it plays.
  void ComputerSaysAndWaits(const char *stem);
  // A clip in the event window with its sound while the computer says the line.
  void PlayEventIconClip(const char *video, const char *sound, const char *line);
  // One frame of the world standing still behind a scene, with the wait cursor; false (the
  // computer's line stopped) when a mouse button is down. With eventWindow, that draws the
  // event window and the cockpit goes without its event step.
  bool SceneWaitFrame(const std::function<void()> &eventWindow);
  void WaitWhileSounding(uint32_t id);  // wait frames while that sound plays
  bool SoundPlays(uint32_t id);         // the mixer's state of the sound is playing
  bool ComputerSpeaks();
  // Hidden pictures 0 to 2 in the event window until a click, or 3: the ghost world switched
  // (rkGameHidden.cpp).
  void ShowHiddenPicture(int32_t index);
  // --- end of computer and cut scenes

  // --- test seam: the driver list Init3D uses (not owned; the engine's by default)
  rkDisplayDrivers *m_pDrivers = rkEngineDisplayDrivers();
  // --- test seam: told every line Say starts (the file, NULL when it only silences)
  std::function<void(const char *)> m_OnSay{};
  // --- test seam: told after every frame Present shows
  std::function<void()> m_OnPresent{};

  // --- settings and paths
  std::string m_IniFile = ".\\Velmor.ini";
  std::string m_C3DFile{};                  // IniDir + "VELMOR.C3D"
  std::string m_StateFile{};                // SharedDir + "VELMOR.PHO"
  std::string m_PlayerPictureFile{};        // SharedDir + "VELMOR.BMP"
  std::string m_ViewZoneFile{};             // ViewZone + detail suffix
  std::string m_TexBasesFile{};             // TexBases + detail suffix
  std::string m_ModulesDescFile{};          // the place description file
  int32_t m_Debug{};                        // statistics overlay
  int32_t m_Sound = 1;                      // 0: no sound mixer at all
  int32_t m_Detail{};                       // 0 highest, 1 middle, 2 lowest, as read

  // --- display
  HWND m_hWnd{};                              // the main window once 3D set-up succeeded
  QnDevice *m_pDevice{};                      // not owned: deleted with every engine object at exit
  float m_Fov = 3.14159265f * (1.0f / 3.0f);  // radians
  int32_t m_DriverIndex = -1;                 // -1 until chosen
  QnDriverDesc *m_pDriver{};                  // the chosen driver's description (engine's)
  DDPIXELFORMAT m_TextureFormat{};
  int32_t m_TextureFormatIndex = -1;       // row of g_TextureFormats; -1 until one matched
  int32_t m_Width = 640, m_Height = 480;   // display mode, pixels
  float m_ScaleX = 1.0f, m_ScaleY = 1.0f;  // m_Width / 640, m_Height / 480
  int32_t m_Bpp = 16;
  int32_t m_Windowed{};  // 1 with [General] Break
  float m_Fps{};         // Debug only
  char m_FpsText[256]{};
  uint32_t m_FpsLastFrame{}, m_FpsPeriodStart{};

  // --- input (window procedure writes, frame reads)
  int32_t m_MouseX{}, m_MouseY{};  // client pixels
  int32_t m_MouseButtons{};        // 0 none, 1 left, 2 right

  // --- session and progress
  uint32_t m_StartTime = timeGetTime();
  int32_t m_Place{};  // row of m_EntryPoints
  int32_t m_FirstTime{}, m_FirstTimeMap{};
  int32_t m_Fuel = 10000;
  int32_t m_CarState = 100;
  int32_t m_CarColour = 1;   // 1..4
  int32_t m_HornNumber = 1;  // 1..10
  int32_t m_Level = 1;       // 1..3 expected; kept as the state file gave it
  int32_t m_QuitVoluntary{};
  // The text of the last results written: "[Dozurive]\n" then "KEY=VALUE\n" in the order
  // written; m_bResultsUnsaved set when the frame ended a session whose results were not saved,
  // until the launcher has been sent them.
  std::string m_ResultsText{};
  int32_t m_bResultsUnsaved{};
  uint32_t m_DrivingTime{};
  uint32_t m_DrivingStamp{};
  float m_Distance{};
  float m_PunctureDistance = 1500.0f;  // until the first session draws one
  int32_t m_bFuelWarned{};
  uint32_t m_FuelTickTime{};
  float m_FuelOwed{};  // the part of a unit of petrol driven but not yet taken, 0 to 1
  int32_t m_bFuelPaused[2]{};  // always equal: [0] read by the petrol update, [1] by punctures

  // --- world (m_SceneManager, m_PlayerActor and m_CameraActor are the actor manager's)
  QnMoveable *m_pRoute{};  // "x3ds_Route", kept hidden
  QnSprite *m_pLoadingSprite{};
  rkBitmap *m_pLoadingBitmap{};
  rkVmd *m_pLoadingVmd{};
  int32_t m_bWorldChanged{};
  QnMoveable *m_CarModels[4]{};
  rkActor *m_CarActors[4]{};    // the player's car, then opponents 1 to 3
  rkContainer *m_Grounds[4]{};  // two road grounds, the circuit lanes, the circuit ground
  float m_CarPosition[3]{};
  float m_PrevCarPosition[3]{};
  float m_Heading{};  // degrees, 0..360
  rkEntryPoint m_EntryPoints[RKGAME_PLACES]{};

  // --- race
  rkActionRaceMan *m_pRaceMan{};
  int32_t m_bRacing{};
  int32_t m_bWrongWaySaid{};
  int32_t m_bRaceIntro{};
  uint32_t m_IdleVoiceStart{}, m_IdleVoiceDelay{};

  // --- 2D managers and cockpit
  rkZone2DManager *m_pCockpitManager{};
  rkZone2DManager *m_pOutsideManager{};
  rkZone2DFunc *m_pQuitFunc{};
  rkZone2DFunc *m_pCircuitFunc{};
  rkZone2DFunc *m_pStopVoiceFunc{};
  rkZone2D *m_pQuitZone{};
  rkZone2D *m_pOutsideQuitZone{};
  rkZone2D *m_pCamInZone{};
  rkZone2D *m_pCamOutZone{};
  rkZone2D *m_pHelpZone{};

  // --- screen sprites, cursors, cockpit panel and wheel
  QnSprite *m_Sprites[RKGAME_SPRITES]{};
  rkBitmap *m_SpriteBitmaps[RKGAME_SPRITES]{};
  rkVmd *m_IconClips[RKGAME_ICONCLIPS]{};
  rkCursor *m_Cursors[RKGAME_CURSORS]{};
  QnSprite *m_CursorSprite{};
  rkBitmap *m_CursorBitmap{};
  QnSprite *m_PanelSprites[RKGAME_PANELS]{};
  rkBitmap *m_PanelBitmaps[RKGAME_PANELS]{};
  int32_t m_PanelOffsetX{}, m_PanelOffsetY{};
  rkBitmap *m_pWheelBitmap{};
  int32_t m_AnnouncedLap{};

  // --- on-board computer
  rkSynchroManager *m_pSynchro{};

  // --- zone map, view objects, ghost world
  rkBitmap *m_pZoneMap{};
  int32_t m_MapHalf{};
  double m_MapScale{};
  uint8_t m_Zone{};
  uint8_t m_ForcedZone{};
  int32_t m_ZoneForced{};
  rkViewObject *m_ViewObjects{};
  int32_t m_ViewObjectCount{};
  QnTexture **m_PermanentTextures{};
  uint32_t m_PermanentTextureCount{};
  uint8_t *m_ZoneVisibility[256]{};
  int32_t m_bGhostWorld{};
  int32_t m_bInGhostZone{};
  int32_t m_bGhostForced{};

  // --- trigger map and table
  rkBitmap *m_pTriggerMap{};
  int32_t m_TriggerHalf{};
  double m_TriggerScale{};
  uint8_t m_TriggerValue{};
  rkTriggerZone *m_pTriggers{};  // 256 rows once built
  rkZone2DFunc *m_TriggerFuncs[RKGAME_TRIGGERFUNCS]{};

  // --- lights, day and night, storm
  QnLight *m_pSun{};
  QnLight *m_pHeadlights{};
  int32_t m_LightSwitch = 1;  // 1: the lights follow day and night
  int32_t m_DayNightStep{};
  int32_t m_DayNightSteps{};
  int32_t m_bStormFlash{};
  int32_t m_bStormWaiting{};
  uint32_t m_StormPhaseStart{};
  uint32_t m_StormPause{};
  uint32_t m_StormFlashLength{};
  uint32_t m_StormFlickerTime{};
  uint32_t m_StormFlickerPeriod{};
  float m_StormPosition[3]{};
  QnLight *m_pStormLight{};
  rkBitmap *m_StormPictures[RKGAME_STORMPICTURES]{};
  QnSprite3D *m_pStormSprite{};

  // --- sky and mountains
  rkVmd *m_pSkyClip{};
  rkVmd *m_pMountainClip{};
  QnTexture *m_pSkyTexture{};
  QnTexture *m_pMountainTexture{};
  rkBitmap *m_pSkyBitmap{};
  rkBitmap *m_pMountainBitmap{};
  int32_t m_bSkyChange{};

  // --- cockpit event clips
  int32_t m_EventWaiting{};
  int32_t m_EventPlaying{};
  uint32_t m_EventWaitStart{};
  uint32_t m_EventDelay{};
  uint32_t m_EventFrameTime{};

  // --- sound channels
  rkSoundMixerDirectX *m_pSoundMixer{};  // one reference held; NULL with sound off
  float m_Volumes[RKGAME_VOLUMES]{};     // Tiraso, Moteur, Klaxon, Radio, Campagne,
                                         // MondeFantome, Circuit, EvtSons
  uint32_t m_VoiceID{};
  uint32_t m_RadioID{};
  int32_t m_RadioOn{};
  uint32_t m_RadioStation = 1;  // 1..m_RadioStationCount
  uint32_t m_RadioStationCount = 6;
  uint32_t m_EngineID{}, m_BrakeID{}, m_HornID{}, m_PunctureID{};
  uint32_t m_AmbientID[RKGAME_AMBIENTS]{};  // countryside, ghost world, storm, circuit
  int32_t m_AmbientIndex{};
  uint32_t m_EffectsID{};
  rkSoundEffectSet m_EffectSets[RKGAME_EFFECTSETS]{};
  int32_t m_EffectArmed{};
  uint32_t m_EffectStart{};
  uint32_t m_EffectDelay{};
  int32_t m_bBraking{};

 private:
  // Reports the text through Error, writes the reason into [General] LastError; returns 0.
  int32_t FailInit3D(const char *text, const char *reason);
  // Writes the reason of a failure into [General] LastError of m_IniFile; when that is refused,
  // sends it to the launcher (KVL_DATA_REASONNOTWRITTEN), which then says it.
  void WriteLastError(const char *reason);
  // The mode keys of the driver kind into m_Width, m_Height, m_Bpp, and the scales.
  void ReadDisplayMode(int32_t softwareWidth, int32_t softwareHeight);
  int32_t HasDisplayMode() const;
};

// The frame's: reads and drops the asynchronous state of A to Z, F1 to F12, space, return and
// the arrows, so that presses made before are not seen afterwards.
void FlushKeyStates();

template <class Texture>
void rkGameManager::LockTextureAsBitmap(Texture *texture, rkBitmap **bitmap) {
  int32_t depth = texture->GetBitsPerPixel();
  if (depth < 0 || depth > 32) return;
  uint8_t *pixels = (uint8_t *)texture->LockSurfacePtr(m_pDevice, 0);
  if (pixels == nullptr) return;
  rkBitmap *made = MakeSurfaceBitmap(depth, (uint32_t)texture->GetGreenMask(), texture->GetWidth(),
                                     texture->GetHeight(), texture->GetBytesPerLine(), pixels);
  if (made != nullptr) *bitmap = made;
  texture->ReleaseSurfacePtr(m_pDevice, 0);
}
