// View zones and texture bases: the zone map under the car chooses which top-level scene
// objects are drawn and which textures stay in video memory. The view-zone file lists, for each
// zone, the objects it hides; the texture-base file lists each object's own textures and the
// textures that stay resident all the time. Four zone crossings switch the ghost world.
#include <cstring>
#include <string>
#include <vector>

#include "QuonImageSearch.h"
#include "rkBitmap.h"
#include "rkGameManager.h"
#include "rkImportExport.h"

namespace {

// Map pixels per world unit for a map of this width.
double MapScaleOf(int32_t width) { return (double)width * (double)0.002349624f; }

// The names of a ',' list: every item between commas as it stands, each cut to 79 characters.
std::vector<std::string> CommaList(const std::string &text) {
  std::vector<std::string> names;
  size_t at = 0;
  for (;;) {
    size_t comma = text.find(',', at);
    std::string name = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    names.push_back(name.substr(0, 79));
    if (comma == std::string::npos) return names;
    at = comma + 1;
  }
}

// The names of a ';' list: runs of ';' are one separator, leading and trailing ones skipped;
// each name cut to 255 characters.
std::vector<std::string> SemicolonList(const std::string &text) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ';') {
      ++at;
      continue;
    }
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    names.push_back(text.substr(at, end - at).substr(0, 255));
    at = end;
  }
  return names;
}

// A list key read into a buffer of 2048 characters, as the files are written for.
std::string ReadList(const char *section, const char *key, const std::string &file) {
  char buffer[2048];
  GetPrivateProfileStringA(section, key, "", buffer, sizeof(buffer), file.c_str());
  return buffer;
}

// The first count names of the list looked up among the textures (NULL when not found).
QnTexture **FindTextures(QnObjectArray &textures, const std::string &list, uint32_t count) {
  QnTexture **found = new QnTexture *[count]();
  std::vector<std::string> names = SemicolonList(list);
  for (uint32_t i = 0; i < count && i < names.size(); ++i)
    found[i] = static_cast<QnTexture *>(textures.FindByName(names[i].c_str()));
  return found;
}

}  // namespace

int32_t rkGameManager::MapIndexAt(rkBitmap *map, int32_t half, double scale, float x, float z) {
  if (map == nullptr) return -1;
  int32_t column = (int32_t)(x * scale) + half;
  int32_t row = half - (int32_t)(z * scale);
  uint32_t index = map->GetPixel08(column, row);
  return index > 255 ? -1 : (int32_t)index;
}

void rkGameManager::LoadViewZones() {
  LoadZoneMap();
  ReadTextureBases();
  ReadViewZones();
}

void rkGameManager::LoadZoneMap() {
  rkImportExport *images = GetImportExport();
  rkBitmap *map = nullptr;
  if (images == nullptr || images->LoadImage("MAP\\PLANVIEW.BMP", &map, 1) != 0 || map == nullptr)
    return;
  SetZoneMap(map);
}

void rkGameManager::SetZoneMap(rkBitmap *map) {
  if (m_pZoneMap != nullptr) m_pZoneMap->Release();
  m_pZoneMap = map;
  m_MapHalf = map->sizeX / 2;
  m_MapScale = MapScaleOf(map->sizeX);
}

void rkGameManager::ReadTextureBases() {
  if (m_SceneManager == nullptr) return;
  QnObjectArray *roots = m_SceneManager->GetParentsArray();
  m_ViewObjects = new rkViewObject[roots->GetCount() > 0 ? roots->GetCount() : 1]();
  m_ViewObjectCount = 0;

  QnObjectArray textures;
  m_SceneManager->GetObjectList(QNCID_TEXTURE, &textures);

  int32_t permanent =
      (int32_t)GetPrivateProfileIntA("Permanent", "NbTex", 0, m_TexBasesFile.c_str());
  m_PermanentTextureCount = permanent > 0 ? (uint32_t)permanent : 0;
  m_PermanentTextures = FindTextures(textures, ReadList("Permanent", "TexName", m_TexBasesFile),
                                     m_PermanentTextureCount);

  for (roots->Reset(); !roots->EndOfList(); roots->Next()) {
    QnMoveable *object = static_cast<QnMoveable *>(roots->GetData());
    if (object == nullptr) continue;
    const char *name = object->GetName() != nullptr ? object->GetName() : "";
    if (strstr(name, "car") != nullptr) continue;  // the cars are never managed here
    if (m_ViewObjectCount >= roots->GetCount()) break;
    rkViewObject &row = m_ViewObjects[m_ViewObjectCount++];
    object->Hide();
    row.m_Object = object;
    row.m_Shown = 0;
    row.m_Resident = 0;
    int32_t local = (int32_t)GetPrivateProfileIntA(name, "NbLocalTex", 0, m_TexBasesFile.c_str());
    row.m_NbLocalTex = local > 0 ? (uint32_t)local : 0;
    row.m_LocalTex = row.m_NbLocalTex != 0
                         ? FindTextures(textures, ReadList(name, "LocalTex", m_TexBasesFile),
                                        row.m_NbLocalTex)
                         : nullptr;
  }
}

void rkGameManager::ReadViewZones() {
  for (int zone = 1; zone < 256; ++zone) {
    delete[] m_ZoneVisibility[zone];
    uint8_t *visible = new uint8_t[m_ViewObjectCount > 0 ? m_ViewObjectCount : 1];
    memset(visible, 1, m_ViewObjectCount > 0 ? (size_t)m_ViewObjectCount : 1);
    m_ZoneVisibility[zone] = visible;
    char section[16];
    snprintf(section, sizeof(section), "Zone%03ld", (long)zone);
    std::string hide = ReadList(section, "Hide", m_ViewZoneFile);
    if (hide.empty()) continue;
    for (const std::string &name : CommaList(hide)) {
      for (int32_t i = 0; i < m_ViewObjectCount; ++i) {
        const char *objectName = m_ViewObjects[i].m_Object->GetName();
        if (objectName != nullptr && name == objectName) {
          visible[i] = 0;
          break;
        }
      }
    }
  }
  m_Zone = 0;
  m_ZoneForced = 0;
}

void rkGameManager::LoadPermanentTextures() {
  if (m_pDevice == nullptr) return;
  for (uint32_t i = 0; i < m_PermanentTextureCount; ++i) {
    QnTexture *texture = m_PermanentTextures[i];
    if (texture == nullptr) continue;
    if (!texture->IsCurrent(m_pDevice)) texture->SetAsCurrent(m_pDevice);
    texture->Restore();
    if (texture->GetTransparency()) texture->SetTransparentColor(0);
  }
}

void rkGameManager::ShowViewObject(int32_t index, int32_t force, int32_t toVideo) {
  if (index < 0 || index >= m_ViewObjectCount) return;
  rkViewObject &row = m_ViewObjects[index];
  if (!row.m_Shown) {
    row.m_Object->Show();
    row.m_Shown = 1;
  }
  if (row.m_NbLocalTex == 0 || (row.m_Resident && !force)) return;
  if (m_pDevice != nullptr) {
    for (uint32_t i = 0; i < row.m_NbLocalTex; ++i) {
      QnTexture *texture = row.m_LocalTex[i];
      if (texture == nullptr) continue;
      if (!texture->IsCurrent(m_pDevice)) texture->SetAsCurrent(m_pDevice);
      if (toVideo)
        texture->SystemToVideoMemory(m_pDevice);
      else
        texture->Restore();
      if (texture->GetTransparency()) texture->SetTransparentColor(texture->GetTransparentColor());
    }
  }
  row.m_Resident = 1;
}

void rkGameManager::HideViewObject(int32_t index, int32_t force) {
  if (index < 0 || index >= m_ViewObjectCount) return;
  rkViewObject &row = m_ViewObjects[index];
  if (row.m_Shown) {
    row.m_Object->Hide();
    row.m_Shown = 0;
  }
  if (row.m_NbLocalTex == 0 || (!row.m_Resident && !force)) return;
  for (uint32_t i = 0; i < row.m_NbLocalTex; ++i)
    if (row.m_LocalTex[i] != nullptr) row.m_LocalTex[i]->FreeVideoMemory();
  row.m_Resident = 0;
}

void rkGameManager::UpdateViewZones() {
  int32_t n;
  if (m_ZoneForced) {
    n = m_ForcedZone;
  } else {
    // Without a zone map (or on a pixel that is no zone number) nothing changes.
    n = MapIndexAt(m_pZoneMap, m_MapHalf, m_MapScale, m_CarPosition[0], m_CarPosition[2]);
    if (n < 0) return;
  }

  if ((n == 42 && m_Zone == 41) || (n == 47 && m_Zone == 36)) {
    m_bInGhostZone = 1;
    if (!m_bGhostForced) {
      m_bGhostWorld = 1;
      TuneGhostStation();
      m_bSkyChange = 1;
      m_DayNightStep = -1;
      PlayAmbient(1);
    }
  } else if ((n == 41 && m_Zone == 42) || (n == 36 && m_Zone == 47)) {
    m_bInGhostZone = 0;
    if (!m_bGhostForced) {
      m_bGhostWorld = 0;
      TuneChosenStation();
      m_bSkyChange = 1;
      m_DayNightStep = 1;
      PlayAmbient(0);
    }
  }

  if (n != 0) {
    if (n == m_Zone) return;
    m_Zone = (uint8_t)n;
  }
  // Before the car has stood in any zone there is no row: every object stays as loaded.
  const uint8_t *visible = m_ZoneVisibility[m_Zone];
  if (m_Zone == 0 || visible == nullptr) return;
  // Hiding first gives back video memory before the new zone's textures come in.
  for (int32_t i = 0; i < m_ViewObjectCount; ++i)
    if (!visible[i]) HideViewObject(i, 0);
  for (int32_t i = 0; i < m_ViewObjectCount; ++i)
    if (visible[i]) ShowViewObject(i, 0, 1);
}

void rkGameManager::RefreshViewZone(int32_t toVideo) {
  int32_t n = m_ZoneForced
                  ? m_ForcedZone
                  : MapIndexAt(m_pZoneMap, m_MapHalf, m_MapScale, m_CarPosition[0], m_CarPosition[2]);
  if (n > 0) m_Zone = (uint8_t)n;
  const uint8_t *visible = m_ZoneVisibility[m_Zone];
  if (m_Zone == 0 || visible == nullptr) return;
  for (int32_t i = 0; i < m_ViewObjectCount; ++i) {
    if (visible[i])
      ShowViewObject(i, 1, toVideo);
    else
      HideViewObject(i, 0);
  }
}

void rkGameManager::FreeViewZones() {
  if (m_pZoneMap != nullptr) {
    m_pZoneMap->Release();
    m_pZoneMap = nullptr;
  }
  delete[] m_PermanentTextures;
  m_PermanentTextures = nullptr;
  m_PermanentTextureCount = 0;
  for (int32_t i = 0; i < m_ViewObjectCount; ++i) delete[] m_ViewObjects[i].m_LocalTex;
  delete[] m_ViewObjects;
  m_ViewObjects = nullptr;
  m_ViewObjectCount = 0;
  for (int zone = 0; zone < 256; ++zone) {
    delete[] m_ZoneVisibility[zone];
    m_ZoneVisibility[zone] = nullptr;
  }
}
