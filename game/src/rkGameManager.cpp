// The game object: construction, destruction and the settings files read at construction
// ("Velmor.ini", the detail level of the display configuration file, "Data\Volumes.ini") and
// during world loading (the place description file); the reason of a failure written back into
// "Velmor.ini".
#include "rkGameManager.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "rkGameMain.h"
#include "rkSoundMixer.h"

namespace {

const char kGeneral[] = "General";

// Rows 1 to 8 of the place table: the section of the place description file and the place code.
struct PlaceSection {
  const char *m_Section;
  int32_t m_Place;
};
const PlaceSection kPlaceSections[] = {
    {"Envi", 666}, {"Ville", 3}, {"Chateau", 2}, {"Espace", 5},
    {"Labo", 4},   {"Ferme", 1}, {"Garage", 51}, {"Circuit", 7},
};
static_assert(sizeof(kPlaceSections) / sizeof(kPlaceSections[0]) == RKGAME_PLACES - 2,
              "rows 1 to 8 of the place table come from sections");

// The channel volumes' keys of "Data\Volumes.ini", in the order of m_Volumes.
const char *const kVolumeKeys[] = {"Tiraso",   "Moteur",       "Klaxon",  "Radio",
                                   "Campagne", "MondeFantome", "Circuit", "EvtSons"};
static_assert(sizeof(kVolumeKeys) / sizeof(kVolumeKeys[0]) == RKGAME_VOLUMES,
              "one key per channel volume");

const float kDegreesToRadians = 3.14159265f / 180.0f;

}  // namespace

std::string rkReadProfileString(const char *section, const char *key, const char *defaultValue,
                                const std::string &file, size_t bufferSize) {
  std::vector<char> buffer(bufferSize ? bufferSize : 256);
  for (;;) {
    DWORD length = GetPrivateProfileStringA(section, key, defaultValue, buffer.data(),
                                            (DWORD)buffer.size(), file.c_str());
    // A read fills at most size - 1 characters: a full buffer may have cut the value.
    if (bufferSize || length + 1 < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

void rkAppendBackslash(std::string &path) {
  if (path.empty() || path.back() != '\\') path += '\\';
}

const char *rkDetailSuffix(int32_t detail) {
  if (detail == 1) return "l.ini";
  if (detail == 2) return "s.ini";
  return "x.ini";
}

rkGameManager::rkGameManager(const char * /*name: not kept*/) : rkCrashManager("CRASHMANAGER") {
  ReadSettings();
  if (m_Debug) {
    m_FpsLastFrame = m_FpsPeriodStart = timeGetTime();
    m_Fps = 0.0f;
    m_FpsText[0] = 0;
  }
}

rkGameManager::~rkGameManager() {
  ReleaseCameraActor();
  FreeComputerFace();
  if (m_pSoundMixer != nullptr) {
    m_pSoundMixer->Release();
    m_pSoundMixer = nullptr;
  }
  FreeViewZones();
  FreeCockpit();
  FreePanel();
  FreeWheel();
  FreeScreenTables();
  FreeSky();
  FreeStorm();
  m_pDevice = nullptr;  // deleted with every engine object
  FreeTriggers();
  FreeTriggerMap();
  FreeGrounds();
}

void rkGameManager::ReadKeyboard() { rkActorManager::ReadKeyboard(); }

rkSoundMixer *rkGameManager::GetSoundMixer() { return m_pSoundMixer; }

void rkGameManager::ReadSettings() {
  m_IniFile = ".\\Velmor.ini";

  m_C3DFile = rkReadProfileString(kGeneral, "IniDir", "..\\..\\", m_IniFile);
  rkAppendBackslash(m_C3DFile);
  m_C3DFile += "VELMOR.C3D";

  std::string shared = rkReadProfileString(kGeneral, "SharedDir", "..\\..\\Temp\\", m_IniFile);
  rkAppendBackslash(shared);
  m_StateFile = shared + "VELMOR.PHO";
  m_PlayerPictureFile = shared + "VELMOR.BMP";

  m_ViewZoneFile = rkReadProfileString(kGeneral, "ViewZone", ".\\ViewZon", m_IniFile);
  m_TexBasesFile = rkReadProfileString(kGeneral, "TexBases", ".\\Texbase", m_IniFile);
  m_ModulesDescFile = rkReadProfileString(kGeneral, "ModulesDesc", ".\\Modules.Ini", m_IniFile);

  m_Debug = (int32_t)GetPrivateProfileIntA(kGeneral, "Debug", 0, m_IniFile.c_str());
  m_Sound = (int32_t)GetPrivateProfileIntA(kGeneral, "Sound", 1, m_IniFile.c_str());

  // Kept as read: the suffixes and the world models of a level other than 0, 1 and 2 are the
  // highest level's.
  m_Detail = (int32_t)GetPrivateProfileIntA("Config", "Models", 0, m_C3DFile.c_str());
  m_TexBasesFile += rkDetailSuffix(m_Detail);
  m_ViewZoneFile += rkDetailSuffix(m_Detail);

  ReadVolumes();
}

void rkGameManager::WriteLastError(const char *reason) {
  if (!WritePrivateProfileStringA(kGeneral, "LastError", reason, m_IniFile.c_str()))
    SendToLauncher(KVL_DATA_REASONNOTWRITTEN, reason);
}

void rkGameManager::ReadVolumes() {
  for (int i = 0; i < RKGAME_VOLUMES; ++i) {
    char text[32];
    GetPrivateProfileStringA(kGeneral, kVolumeKeys[i], "1.0", text, sizeof(text),
                             ".\\Data\\Volumes.ini");
    m_Volumes[i] = (float)atof(text);
  }
}

void rkGameManager::ReadModulesDesc() {
  m_EntryPoints[0] = rkEntryPoint{0, 0.0f, 0.0f, 0.0f, 0.0f};
  for (int row = 1; row <= RKGAME_PLACES - 2; ++row) {
    const PlaceSection &place = kPlaceSections[row - 1];
    rkEntryPoint &entry = m_EntryPoints[row];
    entry = rkEntryPoint{place.m_Place, 0.0f, 0.0f, 0.0f, 0.0f};
    std::string position =
        rkReadProfileString(place.m_Section, "InPosition", "10.0,10.0,10.0", m_ModulesDescFile);
    // A value that does not scan keeps 0 in the coordinates it lacks.
    sscanf(position.c_str(), "%f,%f,%f", &entry.m_X, &entry.m_Y, &entry.m_Z);
    std::string heading =
        rkReadProfileString(place.m_Section, "InHeading", "0.0", m_ModulesDescFile);
    float degrees = 0.0f;
    sscanf(heading.c_str(), "%f", &degrees);
    entry.m_Heading = degrees * kDegreesToRadians;
  }
  m_EntryPoints[RKGAME_PLACES - 1] = rkEntryPoint{8, 0.0f, 0.0f, 0.0f, 0.0f};
}
