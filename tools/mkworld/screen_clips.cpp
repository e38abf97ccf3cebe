// The clips of the cockpit and of the 2D screens: the animated icons of the bars, of the
// cockpit and of the question boards, the cockpit's eyes and the help's keyboards. Frame 0 of
// each clip is its icon's resting picture.
#include <string>
#include <vector>

#include "mkworld.h"
#include "screen_art.h"

namespace mkworld {
namespace {

const int kIconFrames = 8;

bool IconClip(const World &world, const std::string &path, Icon icon, int width, int height) {
  std::vector<Canvas> frames;
  for (int phase = 0; phase < kIconFrames; ++phase)
    frames.push_back(DrawIcon(icon, width, height, phase));
  return SaveClip(world.Path(path), 0, 0, frames);
}

// A board button's clip: the board's rectangle from the clip's position to the button's far
// corner, with the button at each phase.
bool BoardClip(const World &world, const std::string &path, Board board, int button) {
  const BoardButton &k = BoardButtons(board)[size_t(button)];
  const int w = k.x1 - k.clipX + 1, h = k.y1 - k.clipY + 1;
  std::vector<Canvas> frames;
  for (int phase = 0; phase < kIconFrames; ++phase) {
    Canvas whole = DrawBoard(board, button, phase), part(w, h);
    part.Blit(whole, k.clipX, k.clipY, w, h, 0, 0);
    frames.push_back(part);
  }
  return SaveClip(world.Path(path), uint16_t(k.clipX), uint16_t(k.clipY), frames);
}

bool WriteClips(const World &world) {
  bool ok = IconClip(world, "Vmd\\Icoxxk01.vmd", Icon::Sheet, 90, 80) &&
            IconClip(world, "Vmd\\Icoxxc05.vmd", Icon::Level1, 88, 80) &&
            IconClip(world, "Vmd\\Icoxxb05.vmd", Icon::Level2, 88, 80) &&
            IconClip(world, "Vmd\\Icoxxa05.vmd", Icon::Level3, 88, 80) &&
            IconClip(world, "Vmd\\Icoxxn03.vmd", Icon::Help, 84, 80) &&
            IconClip(world, "Vmd\\Icoxxn02.vmd", Icon::Quit, 100, 80) &&
            BoardClip(world, "Vmd\\Icoxxx03.vmd", Board::Level, 0) &&
            BoardClip(world, "Vmd\\Icoxxx04.vmd", Board::Level, 1) &&
            BoardClip(world, "Vmd\\Icoxxx05.vmd", Board::Level, 2) &&
            BoardClip(world, "Vmd\\IcoXXX07.vmd", Board::YesNo, 0) &&
            BoardClip(world, "Vmd\\IcoXXX06.vmd", Board::YesNo, 1) &&
            BoardClip(world, "Vmd\\IcoXXX98.vmd", Board::Circuit, 0) &&
            BoardClip(world, "Vmd\\IcoXXX99.vmd", Board::Circuit, 1) &&
            IconClip(world, "Vmd\\CokAide.vmd", Icon::CockpitHelp, 45, 64) &&
            IconClip(world, "Vmd\\CokPort.vmd", Icon::CockpitDoor, 58, 64) &&
            IconClip(world, "Vmd\\CamIn.vmd", Icon::CameraIn, 72, 60) &&
            IconClip(world, "Vmd\\CamOut.vmd", Icon::CameraOut, 72, 60);
  if (!ok) return false;
  // The eyes: a look to the left, a look to the right, a blink; each back at rest at the end.
  const double looks[3][6] = {{0, -0.5, -1, -1, -0.5, 0}, {0, 0.5, 1, 1, 0.5, 0}, {0, 0, 0, 0, 0, 0}};
  const double opens[3][6] = {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 0.5, 0, 0, 0.5, 1}};
  for (int clip = 0; clip < 3; ++clip) {
    std::vector<Canvas> frames;
    for (int f = 0; f < 6; ++f) frames.push_back(DrawEyes(looks[clip][f], opens[clip][f]));
    if (!SaveClip(world.Path("Vmd\\CokYeux" + std::to_string(clip + 1) + ".vmd"), 0, 0, frames))
      return false;
  }
  // The keyboards of the help, in the event window: clip 1 at rest, then the key of each line
  // lit and pressed in turn (2 up, 3 down, 4 right, 5 left, 6 the space bar of the horn).
  const Key keys[6] = {Key::None, Key::Up, Key::Down, Key::Right, Key::Left, Key::Space};
  for (int clip = 1; clip <= 6; ++clip) {
    std::vector<Canvas> frames;
    for (int f = 0; f < 8; ++f) frames.push_back(DrawKeyboard(keys[clip - 1], f % 2 == 1));
    if (!SaveClip(world.Path("Vmd\\Clavier" + std::to_string(clip) + ".vmd"), kEventX, kEventY,
                  frames))
      return false;
  }
  return true;
}

}  // namespace

MKWORLD_PART(61, "screen clips", WriteClips);

}  // namespace mkworld
