// World loading: the scene manager, the sound mixer, the device, the world's models of the
// chosen detail level, the car models, the grounds and the circuit lanes, behind the loading
// screen whose clip advances one frame at each step. The set-up of every other part of the
// world is called from its step of LoadWorld (see the step comments there).
#include <cstdio>
#include <string>

#include "rkBitmap.h"
#include "rkDDDLoader.h"
#include "rkGameFiles.h"
#include "rkGameManager.h"
#include "rkMeshInfo.h"
#include "rkPathSet.h"
#include "rkSoundMixer.h"
#include "rkVmd.h"

namespace {

// The world models in load order: "Models\" + letter + stem + ".ddd"; alea has no letter at
// detail 0 and route none at any detail.
const char *const kWorldStems[RKGAME_WORLDMODELS] = {
    "chateau", "circuit", "envi", "espace", "ferme", "garage",
    "sapin", "troute0", "verger", "ville", "alea", "route",
};
const int32_t kAleaRow = 10, kRouteRow = 11;

// Car model files in load order, and the roots of m_CarModels in its own order.
const char *const kCarFiles[4] = {"Models\\carplop.ddd", "Models\\velmor.ddd",
                                  "Models\\carglou.ddd", "Models\\carfan.ddd"};
const char *const kCarRoots[4] = {"x3ds_velmor", "x3ds_carplop", "x3ds_carglou", "x3ds_carfan"};

const int32_t kCircuitLanes = 21;

}  // namespace

std::string rkWorldModelFile(int32_t order, int32_t detail) {
  if (order < 0 || order >= RKGAME_WORLDMODELS) return std::string();
  std::string letter = detail == 1 ? "l" : detail == 2 ? "s" : "x";
  if (order == kRouteRow || (order == kAleaRow && letter == "x")) letter.clear();
  return "Models\\" + letter + kWorldStems[order] + ".ddd";
}

int32_t rkGameManager::LoadWorld(const char *marker) {
  // 1. The marker only says that there is a world to load.
  if (marker == nullptr) return 0;
  // 2. The scene.
  m_SceneManager = QuonCreateSceneManager("Velmor SceneManager Principal");
  if (m_SceneManager == nullptr) return FailLoadWorld("Pas de SceneManager", "No Scene Manager");
  // 3. The background colour, except at the lowest detail.
  if (m_Detail != 2 && m_SceneManager->GetBackgroundMaterial() != nullptr)
    m_SceneManager->GetBackgroundMaterial()->SetDiffuse(16, 64, 16, 1);
  // 4. The sound mixer.
  if (m_Sound) {
    m_pSoundMixer = new rkSoundMixerDirectX("LeMixerDirectX", m_hWnd, -1, 1, nullptr, 0, 1, 0);
    m_pSoundMixer->Hold();
  }
  // 5. The character voice channel, saying "Sounds\Dozurive.S8B" while the world loads.
  CreateVoiceChannel();
  Say("Sounds\\Dozurive.S8B");
  // 6. The device and its field of view. Without a device nothing can be shown: the session
  //    does not start on a world without one.
  CreateDevice(m_DriverIndex);
  if (m_pDevice == nullptr) return FailLoadWorld("Pas de Device", "No 3D Device");
  m_pDevice->SetFov(3.14159265f * (1.0f / 3.0f));
  // 7. The loading screen's first picture.
  ShowLoadingScreen();
  // 8. The world models of the detail level, a step after every other file.
  rkDDDLoader *loader = new rkDDDLoader("TheDDDLOader", rkWorldModelFile(0, m_Detail).c_str());
  for (int32_t i = 0; i < RKGAME_WORLDMODELS; ++i) {
    if (i > 0) loader->Open(rkWorldModelFile(i, m_Detail).c_str());
    if (loader->IsLoaded()) loader->Build(m_SceneManager, nullptr, nullptr);
    if (i % 2 == 0) StepLoadingScreen();
  }
  // 9. The hierarchies; the route object, never drawn.
  m_SceneManager->BuildHierarchies();
  m_pRoute = (QnMoveable *)FindWorldObject("x3ds_Route", QNCID_MOVEABLE);
  if (m_pRoute != nullptr) m_pRoute->Hide();
  delete loader;
  StepLoadingScreen();
  // 10. The cars.
  LoadCarModels();
  m_SceneManager->BuildHierarchies();
  // 11. The two road grounds and the circuit's lanes.
  QnMesh *route = (QnMesh *)FindWorldObject("Route", QNCID_MESH);
  m_Grounds[0] = new rkMeshInfo(route, "Ground\\Road.nfa", "Quads\\Route85.vrt",
                                "Quads\\Rvelmor.qad", 2);
  m_Grounds[1] = new rkMeshInfo(route, "Ground\\Road.nfa", "Quads\\Route65.vrt",
                                "Quads\\Rvelmor.qad", 2);
  rkPathSet *lanes = new rkPathSet(kCircuitLanes);
  for (int32_t k = 0; k < kCircuitLanes; ++k) {
    char file[64];
    snprintf(file, sizeof file, "Pathes\\Circuit%d.pth", (int)(5 * k));
    lanes->AddPath(file);
  }
  m_Grounds[2] = lanes;
  StepLoadingScreen();
  // 12. The circuit's ground.
  m_Grounds[3] = new rkMeshInfo(nullptr, nullptr, "Pathes\\Circuit90.dph", nullptr, 2);
  for (rkContainer *ground : m_Grounds) ground->Hold();
  // 13. Lights, sky, the zone map and view objects, the cursors.
  CreateLights(1);
  CreateSky(1);
  LoadViewZones();
  CreateCursors();
  StepLoadingScreen();
  // 14. The icon clips, the icons and race display pictures.
  CreateIconClips();
  CreateIcons();
  StepLoadingScreen();
  // 15. The cockpit panel and the wheel.
  CreatePanel();
  LoadWheel();
  StepLoadingScreen();
  // 16. The cockpit zone managers; the place table; the interior sound channels.
  CreateCockpit();
  ReadModulesDesc();
  CreateInteriorSounds();
  StepLoadingScreen();
  // 17. The ambient and effects channels, the computer's face, the radio, the trigger map and
  //     its table.
  CreateAmbientSounds();
  CreateComputerFace();
  CreateRadio();
  LoadTriggerMap("planinter.bmp");
  BuildTriggerTable();
  // 18. The loading screen's last picture.
  EndLoadingScreen();
  // 19. The permanent textures.
  LoadPermanentTextures();
  // 20. A clean back buffer.
  m_pDevice->ClearBackBuffer();
  return 1;
}

int32_t rkGameManager::FailLoadWorld(const char *text, const char *reason) {
  Error((std::string("rkGameManager::LoadWorld -> ") + text).c_str(), 0);
  WriteLastError(reason);
  return 0;
}

QnObject *rkGameManager::FindWorldObject(const char *name, int classID) {
  QnObject *object = m_SceneManager->GetObjectByName(name);
  if (object != nullptr && (object->GetClassID() & classID) != classID) object = nullptr;
  if (object == nullptr)
    Error((std::string("rkGameManager::LoadWorld -> Objet introuvable : ") + name).c_str(), 0);
  return object;
}

void rkGameManager::FreeGrounds() {
  for (rkContainer *&ground : m_Grounds) {
    if (ground != nullptr) ground->Release();
    ground = nullptr;
  }
}

// --- the loading screen

void rkGameManager::DrawLoadingFrame(int32_t clear) {
  m_pLoadingSprite->Restore();
  if (clear) m_pDevice->Clear(1, 1);
  m_pLoadingSprite->Draw(m_pDevice, 0, 0, (int)(m_pLoadingSprite->GetWidth() * m_ScaleX),
                         (int)(m_pLoadingSprite->GetHeight() * m_ScaleY));
  Present();
}

// Locks the sprite and points the bitmap at it: false when it cannot be had.
bool rkGameManager::LockLoadingSprite() {
  if (m_pLoadingSprite == nullptr || m_pLoadingBitmap == nullptr) return false;
  uint8_t *pixels = m_pLoadingSprite->LockSurfacePtr(m_pDevice, 0);
  if (pixels == nullptr) return false;
  m_pLoadingBitmap->SetData(pixels);
  return true;
}

void rkGameManager::DrawLoadingClip() {
  if (m_pLoadingVmd != nullptr && m_pLoadingVmd->m_State == rkVmd::Playing)
    m_pLoadingVmd->DrawFrame(m_pLoadingBitmap);
  m_pLoadingSprite->ReleaseSurfacePtr(m_pDevice, 0);
}

void rkGameManager::ShowLoadingScreen() {
  m_pLoadingSprite = QuonCreateSprite(m_SceneManager, "Loading Sprite");
  if (m_pLoadingSprite == nullptr) return;
  m_pLoadingSprite->Load("Map\\Loading.bmp", 0);
  m_pLoadingSprite->SetAsCurrent(m_pDevice);
  LockTextureAsBitmap(m_pLoadingSprite, &m_pLoadingBitmap);
  m_pLoadingVmd = new rkVmd("Vmd\\ChargOto.vmd", rkVmd::InMemory);
  if (!LockLoadingSprite()) return;
  m_pLoadingVmd->GotoFrame(0);
  DrawLoadingClip();
  DrawLoadingFrame(1);
}

void rkGameManager::StepLoadingScreen() {
  if (!LockLoadingSprite()) return;
  if (m_pLoadingVmd != nullptr) m_pLoadingVmd->NextFrame();
  DrawLoadingClip();
  DrawLoadingFrame(0);
}

void rkGameManager::EndLoadingScreen() {
  if (LockLoadingSprite()) {
    if (m_pLoadingVmd != nullptr && m_pLoadingVmd->m_FrameCount > 0)
      m_pLoadingVmd->GotoFrame(m_pLoadingVmd->m_FrameCount - 1);
    DrawLoadingClip();
    DrawLoadingFrame(0);
  }
  delete m_pLoadingBitmap;
  m_pLoadingBitmap = nullptr;
  if (m_pLoadingSprite != nullptr) QuonDeleteObject(m_pLoadingSprite);
  m_pLoadingSprite = nullptr;
  delete m_pLoadingVmd;
  m_pLoadingVmd = nullptr;
}

// --- the cars

void rkGameManager::LoadCarModels() {
  rkDDDLoader *loader = new rkDDDLoader("TheDDDLOader", kCarFiles[0]);
  for (int i = 0; i < 4; ++i) {
    if (i > 0) loader->Open(kCarFiles[i]);
    if (loader->IsLoaded()) loader->Build(m_SceneManager, nullptr, nullptr);
  }
  delete loader;
  for (int i = 0; i < 4; ++i) {
    m_CarModels[i] = (QnMoveable *)FindWorldObject(kCarRoots[i], QNCID_MOVEABLE);
    if (m_CarModels[i] != nullptr) m_CarModels[i]->Hide();
  }
  RestoreCarTextures();
}

void rkGameManager::RestoreCarTextures() {
  if (m_pDevice == nullptr) return;
  for (QnMoveable *car : m_CarModels) {
    QnMesh *mesh = car != nullptr ? car->GetMesh() : nullptr;
    if (mesh == nullptr) continue;
    // Face by face: a texture shared by several faces is restored once for each of them.
    for (int face = 0; face < mesh->GetFaceCount(); ++face) {
      QnMaterial *material = mesh->GetFaceMaterial(face);
      QnTexture *texture = material != nullptr ? material->GetTexture() : nullptr;
      if (texture == nullptr) continue;
      if (!texture->IsCurrent(m_pDevice)) texture->SetAsCurrent(m_pDevice);
      texture->Restore();
      if (texture->GetTransparency()) texture->SetTransparentColor(texture->GetTransparentColor());
    }
  }
}
