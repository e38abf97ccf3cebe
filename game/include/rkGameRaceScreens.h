// The zone functions of the help, podium, map and level choice screens. Each is an rkZone2DFunc
// (the timed ones rkZone2DTimeoutFunc) made with the empty name, held by the zones and managers
// that use it, acting on the one game object g_pGame; every Execute returns 0.
#pragma once

#include <cstdint>

#include "rkZone2D.h"

class QnSprite;

// Help: the cockpit's help zone opens the help screen; its zones explain the cockpit.
class rkHelpFunc : public rkZone2DFunc {
 public:
  rkHelpFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};
// Says "Sounds\\KTRIC%02ld.S8B" with the zone's voice word.
class rkHelpVoiceFunc : public rkZone2DFunc {
 public:
  rkHelpVoiceFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};
// While racing, says "Sounds\\KTRAI%02ld.S8B" with the zone's voice word.
class rkHelpRaceFunc : public rkZone2DFunc {
 public:
  rkHelpRaceFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};
// The steering line, then the four keyboard clips of the arrow keys with their lines.
class rkHelpWheelFunc : public rkZone2DFunc {
 public:
  rkHelpWheelFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};
// The keyboard clip of the horn's key with its line.
class rkHelpHornFunc : public rkZone2DFunc {
 public:
  rkHelpHornFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};

// The reminder of a screen after 45 s without a line: says its line; skipped (IsDone 1) while
// the voice channel plays, so that it never cuts a line.
class rkVoiceIdleFunc : public rkZone2DTimeoutFunc {
 public:
  explicit rkVoiceIdleFunc(const char *line) : rkZone2DTimeoutFunc("", 45000), m_Line(line) {}
  int32_t Execute(rkZone2D *zone, void *data) override;
  int32_t IsDone() override;
  const char *m_Line;  // a constant text
};
class rkHelpIdleFunc : public rkVoiceIdleFunc {
 public:
  rkHelpIdleFunc() : rkVoiceIdleFunc("Sounds\\KTRAI02.S8B") {}
};
class rkPodiumIdleFunc : public rkVoiceIdleFunc {
 public:
  rkPodiumIdleFunc() : rkVoiceIdleFunc("Sounds\\KTRNX80.S8B") {}
};
class rkMapIdleFunc : public rkVoiceIdleFunc {
 public:
  rkMapIdleFunc() : rkVoiceIdleFunc("Sounds\\KTRCA02.S8B") {}
};

// Podium: the help icon's line, and a racer presented again on a click of its portrait.
class rkPodiumHelpFunc : public rkZone2DFunc {
 public:
  rkPodiumHelpFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};
class rkPodiumRacerFunc : public rkZone2DFunc {
 public:
  rkPodiumRacerFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};
// The words of a podium portrait zone.
enum {
  RKPODIUM_PLACE = 0,
  RKPODIUM_SPRITE = 1,   // the podium sprite
  RKPODIUM_BITMAP = 2,   // the podium bitmap
  RKPODIUM_BAR = 3,      // the icon bar sprite
  RKPODIUM_MANAGER = 4,  // the podium's manager
  RKPODIUM_RANKING = 5,  // the ranking: four int32 racers, places 1 to 4
};

// Map: the map screen, the lines of its places and icons.
class rkMapFunc : public rkZone2DFunc {
 public:
  rkMapFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};
class rkMapVoiceFunc : public rkZone2DFunc {
 public:
  rkMapVoiceFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};
// What the map hands to its zone functions (the level choice draws the map's pictures).
struct rkMapScreenData {
  QnSprite *m_Map;        // "La Carte"
  QnSprite *m_Bar;        // "Barre d'icone"
  rkZone2D *m_LevelZone;  // "Barico Niveau", or NULL during a race
};

// Level choice: the screen, the three figures and its help icon.
class rkLevelChoiceFunc : public rkZone2DFunc {
 public:
  rkLevelChoiceFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};
// Sets the level and says its line.
class rkLevelFunc : public rkZone2DFunc {
 public:
  explicit rkLevelFunc(int32_t level) : rkZone2DFunc(""), m_Level(level) {}
  int32_t Execute(rkZone2D *zone, void *data) override;
  int32_t m_Level;
};
class rkLevel1Func : public rkLevelFunc {
 public:
  rkLevel1Func() : rkLevelFunc(1) {}
};
class rkLevel2Func : public rkLevelFunc {
 public:
  rkLevel2Func() : rkLevelFunc(2) {}
};
class rkLevel3Func : public rkLevelFunc {
 public:
  rkLevel3Func() : rkLevelFunc(3) {}
};
class rkLevelHelpFunc : public rkZone2DFunc {
 public:
  rkLevelHelpFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};
