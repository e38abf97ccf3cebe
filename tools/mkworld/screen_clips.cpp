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

bool IconClip(const World &world, const std::string &path, Icon icon, int width, int height,
              int x = 0, int y = 0) {
  std::vector<Canvas> frames;
  for (int phase = 0; phase < kIconFrames; ++phase)
    frames.push_back(DrawIcon(icon, width, height, phase));
  return SaveClip(world.Path(path), uint16_t(x), uint16_t(y), frames);
}

bool PlacedClip(const World &world, const std::string &path, const ClipPlace &place) {
  return IconClip(world, path, place.icon, place.width, place.height, place.x, place.y);
}

bool WriteClips(const World &world) {
  bool ok = IconClip(world, "Vmd\\Icoxxk01.vmd", Icon::Sheet, 90, 80) &&
            IconClip(world, "Vmd\\Icoxxc05.vmd", Icon::Level1, 90, 80) &&
            IconClip(world, "Vmd\\Icoxxb05.vmd", Icon::Level2, 90, 80) &&
            IconClip(world, "Vmd\\Icoxxa05.vmd", Icon::Level3, 90, 80) &&
            IconClip(world, "Vmd\\Icoxxn03.vmd", Icon::Help, 90, 80) &&
            IconClip(world, "Vmd\\Icoxxn02.vmd", Icon::Quit, 100, 80) &&
            PlacedClip(world, "Vmd\\Icoxxx03.vmd", kLadderPlaces[0]) &&
            PlacedClip(world, "Vmd\\Icoxxx04.vmd", kLadderPlaces[1]) &&
            PlacedClip(world, "Vmd\\Icoxxx05.vmd", kLadderPlaces[2]) &&
            PlacedClip(world, "Vmd\\IcoXXX07.vmd", kYesPlace) &&
            PlacedClip(world, "Vmd\\IcoXXX06.vmd", kNoPlace) &&
            PlacedClip(world, "Vmd\\IcoXXX98.vmd", kMapPlace) &&
            PlacedClip(world, "Vmd\\IcoXXX99.vmd", kCarPlace) &&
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
  // The keyboards of the help: each lights its own keys in turn.
  for (int clip = 1; clip <= 6; ++clip) {
    std::vector<Canvas> frames;
    for (int f = 0; f < 8; ++f) frames.push_back(DrawKeyboard(f % 2 ? (clip * 7 + f) % 41 : -1));
    if (!SaveClip(world.Path("Vmd\\Clavier" + std::to_string(clip) + ".vmd"), 0, 0, frames))
      return false;
  }
  return true;
}

}  // namespace

MKWORLD_PART(61, "screen clips", WriteClips);

}  // namespace mkworld
