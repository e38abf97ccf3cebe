// Writes the files the game reads at start-up: its own "Velmor.ini", the launcher's "KVL.INI"
// and the display configuration "VELMOR.C3D", for a directory to play in (velmor-setup) and for
// the game's tests (game_ini_writer.h of the fixtures).
#pragma once

#include <string>
#include <vector>

namespace fixtures {

// The path the Windows way: "C:" in front and backslashes, as the game's INI files name them.
std::string WindowsPath(const std::string &path);

// "Velmor.ini" in dir with a [General] section of the lines.
bool WriteGameIni(const std::string &dir, const std::vector<std::string> &general);
// "KVL.INI" in dir, naming the launcher's window title.
bool WriteLauncherIni(const std::string &dir, const std::string &windowName);
// "VELMOR.C3D" in dir with a [Config] section of the lines.
bool WriteDisplayConfig(const std::string &dir, const std::vector<std::string> &config);

// A display configuration the platform's drivers accept: driver 0 (software) at
// width x height x 16 with 5-6-5 textures, and the hardware driver likewise.
std::vector<std::string> PlayableDisplayConfig(int width = 640, int height = 480);

// One directory that is both the game's working directory and the launcher's INI directory:
// Velmor.ini (IniDir ".\", windowed when asked, then the extra lines), KVL.INI and VELMOR.C3D.
bool WriteGameDirectory(const std::string &dir, const std::string &windowName, bool windowed,
                        const std::vector<std::string> &extraGeneral = {});

}  // namespace fixtures
