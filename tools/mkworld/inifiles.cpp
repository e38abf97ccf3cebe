// The INI files the game reads at start-up: its own Velmor.ini (the INI and shared folders
// beside it), the launcher's KVL.INI and the display configuration VELMOR.C3D in the INI
// folder, the places' entry points in Modules.Ini and the driving settings in
// Data\Reglages.ini.
#include <cstdio>

#include "ini_writer.h"
#include "mkworld.h"

namespace mkworld {
namespace {

bool WriteIniFiles(const World &world) {
  std::vector<std::string> velmor = {
      "[General]",
      "IniDir=.\\ini\\",
      "SharedDir=.\\shared\\",
      "ViewZone=.\\ViewZon",
      "TexBases=.\\Texbase",
      "ModulesDesc=.\\Modules.Ini",
      "Debug=0",
      "Sound=1",
      "Break=1",
      "Width=640",
      "Height=480",
      "Product=Velmor",
      "ForceAlea=-1",
      "AleaScr=1",
      "TestAlea=",
  };
  std::vector<std::string> modules;
  struct Entry {
    const char *section, *position, *heading;
  };
  const Entry entries[] = {
      {"Envi", "-90,0,175", "180"},  {"Ville", "108,0,165", "90"},  {"Chateau", "138,0,64", "90"},
      {"Espace", "138,0,0", "90"},   {"Labo", "142,0,-130", "90"},  {"Ferme", "-142,0,-10", "270"},
      {"Garage", "0,0,-28", "0"},    {"Circuit", "0,0,6", "0"},
  };
  for (const Entry &e : entries) {
    modules.push_back(std::string("[") + e.section + "]");
    modules.push_back(std::string("InPosition=") + e.position);
    modules.push_back(std::string("InHeading=") + e.heading);
  }
  std::vector<std::string> reglages = {
      "[General]",
      "VoitureUtil=0.05, 0.0035, 0.5, 0.025, 0.005, 0.4",
      "[Niv1]", "MinSpd=300", "MaxSpd=400",
      "[Niv2]", "MinSpd=400", "MaxSpd=500",
      "[Niv3]", "MinSpd=500", "MaxSpd=600",
  };
  // The 3D card (driver 1) and the software driver both at 640 x 480 x 16, with the first three
  // texture formats; the highest detail level. Naming the card makes the configuration tool
  // propose it, and with it 640 x 480 at the highest detail (for the software driver it would
  // propose 320 x 240 at the lowest).
  std::vector<std::string> display = {
      "[Config]",        "3DCard=1",         "3DHALSizeX=640",   "3DHALSizeY=480",
      "3DHALBpp=16",     "3DHALTex=1,2,3",   "3DHELSizeX=640",   "3DHELSizeY=480",
      "3DHELBpp=16",     "3DHELTex=1,2,3",   "Models=0",
  };
  std::vector<std::string> launcher = {"[General]", "WindowName=Loader Windows", "Language=FR"};
  struct {
    std::string path;
    const std::vector<std::string> &lines;
  } files[] = {
      {world.Path("Velmor.ini"), velmor},
      {world.Path("Modules.Ini"), modules},
      {world.Path("Data\\Reglages.ini"), reglages},
      {world.iniDir + "VELMOR.C3D", display},
      {world.iniDir + "KVL.INI", launcher},
  };
  for (const auto &file : files)
    if (!fixtures::WriteIniFile(file.path, file.lines)) {
      fprintf(stderr, "mkworld: cannot write %s\n", file.path.c_str());
      return false;
    }
  return true;
}

}  // namespace

MKWORLD_PART(5, "INI files", WriteIniFiles);

}  // namespace mkworld
