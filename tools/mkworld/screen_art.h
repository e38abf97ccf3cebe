// The pictures of the cockpit and of the 2D screens, each drawn at a phase: phase 0 is the
// resting picture written as a BMP file, phases 1 and up are the later frames of its clip.
// Shared by the picture part and the clip part of the generator.
#pragma once

#include "canvas.h"

namespace mkworld {

enum class Icon {
  Sheet,      // "Icone Fiche"
  Level,      // "Icone Niveau" at rest (stairs); Level1..3 are the level clips
  Level1,
  Level2,
  Level3,
  Help,       // "Icone Aide" of the icon bars
  Quit,       // "Icone Quitter" (100 wide)
  CockpitHelp,
  CockpitDoor,
  CameraIn,   // the camera icon shown while outside: back into the car
  CameraOut,  // shown while inside: out of the car
  Yes,
  No,
  BackToMap,
  BackToCar,
  Ladder1,  // the level chooser's three columns
  Ladder2,
  Ladder3,
};

// The icon at its own size and the given phase (0..7).
Canvas DrawIcon(Icon icon, int width, int height, int phase);

// The eyes of the cockpit, 80 x 40: look is -1 left, 0 ahead, 1 right; open 0..1.
Canvas DrawEyes(double look, double open);

// The keyboard of the help clips, 256 x 144, with one key lit (-1: none).
Canvas DrawKeyboard(int litKey);

// The cockpit seen from the driver's seat, 640 x 480, in one of the four body colours, with a
// black (transparent) windscreen; the controls lie under the cockpit's click zones.
Canvas DrawCockpit(uint32_t bodyColour);

// The steering wheel, 208 x 160, on black.
Canvas DrawWheel();

// The two question boards with their buttons at rest.
Canvas DrawYesNoBoard();    // 300 x 240
Canvas DrawCircuitBoard();  // 400 x 400
Canvas DrawLevelBoard();    // 450 x 400

// Places of the buttons inside the boards (the clips' positions).
struct ClipPlace {
  Icon icon;
  int x, y, width, height;
};
extern const ClipPlace kYesPlace, kNoPlace, kMapPlace, kCarPlace, kLadderPlaces[3];

}  // namespace mkworld
