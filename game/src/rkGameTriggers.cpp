// Trigger map and road rules: a second top view of the world whose palette indices name the rows
// of a 256-row table. Leaving a value runs its row's exit function, arriving on one its enter
// function, staying on one its stay function. With ten small function classes the rows make the
// world's road rules: module gates, signs announced in one driving direction, stop signs and
// traffic lights where the car must stand still, a roundabout to be driven one way, and a zone
// where no petrol is used. The computer says what the rules find.
#include <cstdio>
#include <cstring>
#include <string>

#include "QuonImageSearch.h"
#include "rkActor.h"
#include "rkBitmap.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkGameScreens.h"
#include "rkImportExport.h"
#include "rkSoundMixer.h"
#include "rkSynchroManager.h"
#include "rkZone2D.h"

namespace {

// Data words of the rows, by use.
enum {
  kEntered = 0,  // first row of a pair: set by its enter function
  kExits = 1,    // first row of a pair: exits counted since
};

// Two-letter codes of the stop zones, first letter in bits 8..15.
const intptr_t kStopST = ('S' << 8) | 'T';
const intptr_t kStopFE = ('F' << 8) | 'E';

uint32_t Code(char a, char b, char c, char d) {
  return ((uint32_t)(uint8_t)a << 24) | ((uint32_t)(uint8_t)b << 16) |
         ((uint32_t)(uint8_t)c << 8) | (uint32_t)(uint8_t)d;
}

intptr_t *Row(intptr_t word) { return reinterpret_cast<intptr_t *>(word); }
intptr_t Word(rkTriggerZone *table, int row) {
  return reinterpret_cast<intptr_t>(table[row].m_Data);
}

rkGameManager *Game() { return g_pGame; }

// The car stands still when its speed is exactly 0; without a car nothing counts as a stop.
bool CarStopped() {
  rkActor *car = Game()->PlayerCar();
  return car != nullptr && car->m_Speed == 0.0f;
}

// Flag d6 of the light actor "Feu%02ld" d5; a missing actor or a flag number out of 0..7 reads
// as clear.
bool LightFlag(const intptr_t *d) {
  char name[32];
  snprintf(name, sizeof(name), "Feu%02ld", (long)d[5]);
  rkActor *light = Game()->FindActorByName(name);
  if (light == nullptr || d[6] < 0 || d[6] >= 8) return false;
  return light->m_Flags[d[6]] != 0;
}

// The stop zone's two letters with a line number: "Synchro\KORST02" and so on.
void SayStopLine(const intptr_t *d, int line) {
  char stem[64];
  snprintf(stem, sizeof(stem), "Synchro\\KOR%c%c%02d", (char)((d[0] >> 8) & 0xFF),
           (char)(d[0] & 0xFF), line);
  Game()->ComputerSays(stem);
}

}  // namespace

// --- the ten trigger function classes; Execute gets (the row's argument, the row's data)

class rkOutZoneNoConsoFunc : public rkZone2DFunc {
 public:
  using rkZone2DFunc::rkZone2DFunc;
  int32_t Execute(rkZone2D *, void *) override {
    Game()->ToggleFuelPause();
    return 0;
  }
};

class rkInPanneauFunc : public rkZone2DFunc {
 public:
  using rkZone2DFunc::rkZone2DFunc;
  int32_t Execute(rkZone2D *, void *data) override {
    intptr_t *d = static_cast<intptr_t *>(data);
    d[kEntered] = 1;
    d[kExits] = 0;
    return 0;
  }
};

class rkOutPanneauFunc : public rkZone2DFunc {
 public:
  using rkZone2DFunc::rkZone2DFunc;
  int32_t Execute(rkZone2D *, void *data) override {
    intptr_t *d = static_cast<intptr_t *>(data);
    // A first row's d1 is its exit count (0 or 1); a second row's is its sign code.
    intptr_t *state = d[1] < 2 ? d : Row(d[0]);
    ++state[kExits];
    if (state[kEntered] == 1 && state[kExits] == 2) {
      state[kEntered] = state[kExits] = 0;
      Game()->ComputerSaysCode((uint32_t)d[1]);
    } else if (d[1] >= 3) {
      state[kEntered] = state[kExits] = 0;
    }
    return 0;
  }
};

class rkOutCheckVitesseFunc : public rkZone2DFunc {
 public:
  using rkZone2DFunc::rkZone2DFunc;
  int32_t Execute(rkZone2D *, void *data) override {
    intptr_t *d = static_cast<intptr_t *>(data);
    intptr_t *first = Row(d[0]);
    intptr_t *stop = Row(d[1]);
    intptr_t *exit = d[4] != 0 ? Row(d[4]) : nullptr;
    ++first[kExits];
    if (first[kEntered] == 1 && first[kExits] == 2) {
      first[kEntered] = first[kExits] = 0;
      stop[1] = 1;
      stop[2] = 0;
      if (exit != nullptr) exit[1] = 1;
      if (d[3] != 0) Game()->ComputerSaysCode((uint32_t)d[2]);
    } else {
      first[kEntered] = first[kExits] = 0;
      stop[1] = stop[2] = 0;
      if (exit != nullptr) exit[1] = 0;
    }
    return 0;
  }
};

class rkOverTestVitesseFunc : public rkZone2DFunc {
 public:
  using rkZone2DFunc::rkZone2DFunc;
  int32_t Execute(rkZone2D *, void *data) override {
    intptr_t *d = static_cast<intptr_t *>(data);
    if (d[1] == 1 && d[2] == 0) {  // just armed: from now on the car must stop
      d[1] = 0;
      d[2] = 1;
      d[3] = 0;
      return 0;
    }
    if (d[2] == 1) {
      if (!CarStopped()) return 0;
      d[2] = 0;
      d[3] = 1;
      if (d[4] == 0) {
        SayStopLine(d, 2);
        return 0;
      }
    } else {
      if (d[3] != 1 && d[7] != 1) return 0;
      if (!CarStopped()) return 0;
      if (LightFlag(d)) {
        if (d[7] == 0) {
          SayStopLine(d, 4);
          d[3] = 2;
          d[7] = 1;
        }
        return 0;
      }
      d[3] = 1;
    }
    d[7] = 0;
    return 0;
  }
};

class rkOutTestVitesseFunc : public rkZone2DFunc {
 public:
  using rkZone2DFunc::rkZone2DFunc;
  int32_t Execute(rkZone2D *, void *data) override {
    intptr_t *d = static_cast<intptr_t *>(data);
    if (d[4] == 0) {  // the stop sign's zone
      if (d[2] == 1 && d[3] == 0) SayStopLine(d, 3);
      d[3] = 1;
      d[1] = 0;
      d[2] = 0;
      return 0;
    }
    bool flag = LightFlag(d);
    if (d[1] == 0 || flag) {
      intptr_t *stop = d[7] != 0 ? Row(d[7]) : nullptr;
      if (stop != nullptr && stop[3] == 2) {
        stop[3] = 0;
        SayStopLine(d, 2);
      }
    } else {
      SayStopLine(d, 3);
    }
    d[1] = 0;
    return 0;
  }
};

class rkOutInitRPFunc : public rkZone2DFunc {
 public:
  using rkZone2DFunc::rkZone2DFunc;
  int32_t Execute(rkZone2D *, void *data) override {
    intptr_t *d = static_cast<intptr_t *>(data);
    intptr_t *approach = Row(d[1]);
    ++approach[kExits];
    if (approach[kEntered] == 1 && approach[kExits] == 2) {
      approach[kEntered] = approach[kExits] = 0;
      d[0] = 0;
      Game()->ComputerSays("Synchro\\KORRP02");
    } else {
      approach[kEntered] = approach[kExits] = 0;
    }
    return 0;
  }
};

class rkOutTestRPFunc : public rkZone2DFunc {
 public:
  using rkZone2DFunc::rkZone2DFunc;
  int32_t Execute(rkZone2D *, void *data) override {
    const uintptr_t kSectors = 8;
    intptr_t *d = static_cast<intptr_t *>(data);
    intptr_t *entry = Row(d[0]);
    uintptr_t current = (uintptr_t)d[1];
    uintptr_t last = (uintptr_t)entry[0];
    entry[0] = (intptr_t)current;
    if (last == 0) return 0;
    if (last <= current && !(last == 1 && current == kSectors)) return 0;
    if (last == kSectors || current == 1) return 0;
    rkGameManager *game = Game();
    if (game->m_pSoundMixer != nullptr && game->m_pSynchro != nullptr &&
        game->m_pSoundMixer->GetState(game->m_pSynchro->m_SoundID) != RKSOUND_PLAYING)
      game->ComputerSays("Synchro\\KORRP03");
    return 0;
  }
};

class rkResetPanneauxFunc : public rkZone2DFunc {
 public:
  using rkZone2DFunc::rkZone2DFunc;
  int32_t Execute(rkZone2D *, void *) override {
    Game()->ResetSignPairs();
    return 0;
  }
};

// --- the game's side

void rkGameManager::ComputerSays(const char *stem) {
  if (m_pSynchro == nullptr) return;
  std::string sound = std::string(stem) + ".S8B";
  std::string table = std::string(stem) + ".TAC";
  m_pSynchro->InitSynchro(sound.c_str(), 0, 0, table.c_str());
  m_pSynchro->StartSynchro();
}

void rkGameManager::ComputerSaysCode(uint32_t code) {
  char stem[64];
  snprintf(stem, sizeof(stem), "Synchro\\KOR%c%c%c%c", (char)(code >> 24), (char)(code >> 16),
           (char)(code >> 8), (char)code);
  ComputerSays(stem);
}

void rkGameManager::ResetSignPairs() {
  if (m_pTriggers == nullptr) return;
  auto reset = [this](int row) {
    m_pTriggers[row].m_Data[kEntered] = 0;
    m_pTriggers[row].m_Data[kExits] = 0;
  };
  for (int row = 21; row <= 55; row += 2) reset(row);
  for (int row = 61; row <= 79; row += 2) reset(row);
  reset(89);
  for (int row = 110; row <= 126; row += 2) reset(row);
}

void rkGameManager::LoadTriggerMap(const char *name) {
  if (name == nullptr) return;
  std::string path = std::string("Map\\") + name;
  if (path.size() > 255) path.resize(255);
  rkImportExport *images = GetImportExport();
  rkBitmap *map = nullptr;
  if (images == nullptr || images->LoadImage(path.c_str(), &map, 1) != 0 || map == nullptr) return;
  SetTriggerMap(map);
}

void rkGameManager::SetTriggerMap(rkBitmap *map) {
  FreeTriggerMap();
  m_pTriggerMap = map;
  m_TriggerHalf = map->sizeX / 2;
  m_TriggerScale = (double)map->sizeX * (double)0.002349624f;
}

void rkGameManager::BuildTriggerTable() {
  FreeTriggers();
  m_pTriggers = new rkTriggerZone[256]();
  rkZone2DFunc *functions[RKGAME_TRIGGERFUNCS] = {
      new rkModuleFunc("Fonction Module"),
      new rkOutZoneNoConsoFunc("Fonction Out Zone no conso"),
      new rkInPanneauFunc("In Panneau Func"),
      new rkOutPanneauFunc("Out Panneau Func"),
      new rkOutCheckVitesseFunc("Out Check Vitesse Func"),
      new rkOverTestVitesseFunc("Over Test Vitesse Func"),
      new rkOutTestVitesseFunc("Out Test Vitesse Func"),
      new rkOutInitRPFunc("Out Init RP"),
      new rkOutTestRPFunc("Out Test RP"),
      new rkResetPanneauxFunc("Reset Panneaux Func"),
  };
  for (int i = 0; i < RKGAME_TRIGGERFUNCS; ++i) {
    functions[i]->Hold();
    m_TriggerFuncs[i] = functions[i];
  }
  rkZone2DFunc *module = functions[0], *noConso = functions[1], *in = functions[2],
               *out = functions[3], *check = functions[4], *over = functions[5],
               *test = functions[6], *initRP = functions[7], *testRP = functions[8],
               *reset = functions[9];
  rkTriggerZone *t = m_pTriggers;

  for (int m = 1; m <= 8; ++m) {
    rkTriggerZone &row = t[10 + m - 1];
    row.m_Enter = module;
    row.m_Argument = reinterpret_cast<intptr_t>(m_pQuitZone);
    row.m_Data[0] = m;
    row.m_Data[1] = reinterpret_cast<intptr_t>(m_pCockpitManager);
  }

  // The stop sign: the pair 21, 22 arms the stop zone 82.
  t[21].m_Enter = in;
  t[21].m_Exit = out;
  t[22].m_Exit = check;
  t[22].m_Data[0] = Word(t, 21);
  t[22].m_Data[1] = Word(t, 82);
  t[82].m_Exit = test;
  t[82].m_Stay = over;
  t[82].m_Data[0] = kStopST;

  struct Sign {
    int first;
    uint32_t code;
  };
  const Sign signs[] = {
      {23, Code('C', 'D', '0', '1')}, {25, Code('C', 'G', '0', '1')},
      {27, Code('M', 'G', '0', '1')}, {29, Code('M', 'D', '0', '1')},
      {31, Code('N', 'D', '0', '1')}, {33, Code('N', 'G', '0', '1')},
      {35, Code('F', 'D', '0', '1')}, {37, Code('F', 'G', '0', '1')},
      {39, Code('L', 'D', '0', '1')}, {41, Code('L', 'G', '0', '1')},
      {43, Code('E', 'D', '0', '1')}, {45, Code('E', 'G', '0', '1')},
      {47, Code('G', 'D', '0', '2')}, {49, Code('G', 'D', '0', '1')},
      {51, Code('V', 'D', '0', '1')}, {53, Code('O', 'D', '0', '2')},
      {55, Code('O', 'G', '0', '1')}, {61, Code('V', '2', '0', '1')},
      {63, Code('V', '1', '0', '1')}, {65, Code('R', 'P', '0', '1')},
      {69, Code('L', 'I', '0', '1')}, {71, Code('N', 'D', '0', '2')},
      {73, Code('G', 'G', '0', '1')}, {75, Code('O', 'D', '0', '1')},
      {77, Code('M', 'G', '0', '2')}, {79, Code('M', 'D', '0', '2')},
  };
  for (const Sign &sign : signs) {
    t[sign.first].m_Enter = in;
    t[sign.first].m_Exit = out;
    t[sign.first + 1].m_Exit = out;
    t[sign.first + 1].m_Data[0] = Word(t, sign.first);
    t[sign.first + 1].m_Data[1] = (intptr_t)sign.code;
  }

  // Traffic lights 1 to 9: the pair announces the light and arms its stop and exit rows.
  for (int k = 1; k <= 9; ++k) {
    int first = 110 + 2 * (k - 1), second = first + 1, stop = 129 + k, exit = 139 + k;
    t[first].m_Enter = in;
    t[first].m_Exit = out;
    t[second].m_Exit = check;
    t[second].m_Data[0] = Word(t, first);
    t[second].m_Data[1] = Word(t, stop);
    t[second].m_Data[2] = (intptr_t)Code('F', 'E', '0', '1');
    t[second].m_Data[3] = 1;
    t[second].m_Data[4] = Word(t, exit);
    t[stop].m_Stay = over;
    t[stop].m_Data[0] = kStopFE;
    t[stop].m_Data[4] = 1;
    t[stop].m_Data[5] = k;
    t[exit].m_Exit = test;
    t[exit].m_Data[0] = kStopFE;
    t[exit].m_Data[4] = 1;
    t[exit].m_Data[5] = k;
    t[exit].m_Data[7] = Word(t, stop);
  }

  // The roundabout: approach 89, entry 90, sectors 91..98 in the driving order.
  t[89].m_Enter = in;
  t[89].m_Exit = out;
  t[90].m_Exit = initRP;
  t[90].m_Data[1] = Word(t, 89);
  for (int s = 1; s <= 8; ++s) {
    t[90 + s].m_Exit = testRP;
    t[90 + s].m_Data[0] = Word(t, 90);
    t[90 + s].m_Data[1] = s;
  }

  t[100].m_Enter = noConso;
  t[100].m_Exit = noConso;

  t[255].m_Enter = reset;
  t[255].m_Data[0] = reinterpret_cast<intptr_t>(t);
}

void rkGameManager::UpdateTriggers() {
  if (m_pTriggers == nullptr) return;
  // Without a map, or on a pixel outside the table, the rules are not followed this frame.
  int32_t v =
      MapIndexAt(m_pTriggerMap, m_TriggerHalf, m_TriggerScale, m_CarPosition[0], m_CarPosition[2]);
  if (v < 0) return;
  if (v == m_TriggerValue) {
    rkTriggerZone &row = m_pTriggers[v];
    if (row.m_Stay != nullptr)
      row.m_Stay->Execute(reinterpret_cast<rkZone2D *>(row.m_Argument), row.m_Data);
    return;
  }
  rkTriggerZone &old = m_pTriggers[m_TriggerValue];
  if (old.m_Exit != nullptr)
    old.m_Exit->Execute(reinterpret_cast<rkZone2D *>(old.m_Argument), old.m_Data);
  m_TriggerValue = (uint8_t)v;
  rkTriggerZone &row = m_pTriggers[v];
  if (row.m_Enter != nullptr)
    row.m_Enter->Execute(reinterpret_cast<rkZone2D *>(row.m_Argument), row.m_Data);
}

void rkGameManager::FreeTriggers() {
  for (int i = 0; i < RKGAME_TRIGGERFUNCS; ++i) {
    if (m_TriggerFuncs[i] != nullptr) m_TriggerFuncs[i]->Release();
    m_TriggerFuncs[i] = nullptr;
  }
  delete[] m_pTriggers;
  m_pTriggers = nullptr;
}

void rkGameManager::FreeTriggerMap() {
  if (m_pTriggerMap != nullptr) m_pTriggerMap->Release();
  m_pTriggerMap = nullptr;
}
