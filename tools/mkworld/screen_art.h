// The pictures of the cockpit and of the 2D screens, each drawn at a phase: phase 0 is the
// resting picture written as a BMP file, phases 1 and up are the later frames of its clip.
// Shared by the picture part and the clip part of the generator.
#pragma once

#include <vector>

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
  Ladder1,  // the level chooser's three buttons
  Ladder2,
  Ladder3,
};

// The icon at its own size and the given phase (0..7). The icons of the bars are painted on
// the bar's colour, corners included, since their sprites have no transparent colour.
Canvas DrawIcon(Icon icon, int width, int height, int phase);

// The colour of the icon bar of the map, the level choice and the podium.
inline constexpr uint32_t kBarColour = 0x504438;
// The bar with nothing to click: the picture of "Icone Croix", the bar itself, so that the
// places of the bar without a zone look empty (and the level icon under it is hidden).
Canvas DrawEmptyBarSlot(int width, int height);
Canvas DrawIconBar();  // 640 x 80

// The eyes of the cockpit, 80 x 40: look is -1 left, 0 ahead, 1 right; open 0..1.
Canvas DrawEyes(double look, double open);

// The window of the cockpit's clips in the event sprite (256 x 144, drawn at 0, 0): right of
// the camera icon, so that the cockpit's roof, open over it, shows the whole clip.
inline constexpr int kEventX = 80, kEventY = 0, kEventWidth = 176, kEventHeight = 144;

// A frame of the help's keyboard clips (kEventWidth x kEventHeight): the arrow keys and the
// space bar, one of them lit.
enum class Key { None, Up, Down, Left, Right, Space };
Canvas DrawKeyboard(Key lit, bool pressed);

// The cockpit seen from the driver's seat, 640 x 480, in one of the four body colours, with a
// black (transparent) windscreen and event window; each control fills the cockpit's click zone
// over it.
Canvas DrawCockpit(uint32_t bodyColour);

// The steering wheel, 208 x 210, on black: turned about its centre, which the game draws at
// (320, 425), the middle of the horn's zone; its hub is the horn.
Canvas DrawWheel();

// The question boards: the yes/no board drawn at (140, 87.5), the circuit's at (120, 16) and the
// level chooser at (95, 0). Each button fills its zone; its clip is the board's rectangle from
// the clip's position to the zone's far corner, so that only the button moves.
enum class Board { YesNo, Circuit, Level };
struct BoardButton {
  Icon icon;
  int x0, y0, x1, y1;    // the zone, in the board's pixels (inclusive)
  int clipX, clipY;      // the clip's position in the board
};
const std::vector<BoardButton> &BoardButtons(Board board);
// The board with every button at rest, or with button `lit` at the phase.
Canvas DrawBoard(Board board, int lit = -1, int phase = 0);

}  // namespace mkworld
